// The sample game's content against what the game's code and scripts name: the game started
// headless on a copy of sample/ (its five start-up groups load with the definitions validated, and
// the level's group on demand), then every definition, effect, sound, sound class and string key
// the code opens is looked up, and every script class a definition's Lua-class nugget names must
// have been built by the scripts that main.lua runs. The engine pieces the game puts to use (the
// cursor files, a playlist of clips, a panel with a scrolling list, a bitmap number, a delayed
// effect, the screens' game events, the ambient scene, the profile's Lua table) are each looked for
// where the game uses them. Each check lists what is missing. Then what a player meets first:
// opaque dialogs and tooltips, modal screens that dim alike, one list of what names may be typed
// with, text fields that take the keyboard as they open, and the menu's first tip.
#include "engine/core/app/CursorFile.h"
#include "engine/core/app/Window.h"
#include "engine/core/files/FileSystem.h"
#include "engine/core/text/StringTable.h"
#include "engine/media/sound/ISoundManager.h"
#include "engine/scene/definitions/DefinitionMap.h"
#include "engine/scene/definitions/Definition_Base.h"
#include "engine/scene/definitions/Definition_Image.h"
#include "engine/scene/definitions/Definition_Movie.h"
#include "engine/scene/definitions/nuggets/REffectNugget.h"
#include "engine/scene/display/image/Instance_Image.h"
#include "engine/scene/display/image/MultipleVideo.h"
#include "engine/scene/display/movie/Instance_Movie.h"
#include "engine/scene/display/text/Instance_Text.h"
#include "engine/scene/effects/Instance_Effect.h"
#include "engine/scene/ui/Screen.h"
#include "engine/scene/ui/_ScreenMgr.h"
#include "engine/scene/widgets/BitmapNumber.h"
#include "engine/scene/widgets/Container.h"
#include "engine/scene/widgets/Panel.h"
#include "engine/scene/widgets/Slider.h"
#include "engine/scene/widgets/TextField.h"
#include "engine/graphics/text/FontManager.h"
#include "engine/scene/script/LuaBinding.h"
#include "engine/scene/script/LuaMgr.h"
#include "engine/scene/ui/UserInterface.h"
#include "tests/game/GameFixture.h"
#include "tests/platform/RasterImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace TarnEngine;

namespace
{

const char* const kLevel = "Attic";

// Definitions the game's code opens by name (the shell, the modes' screens, the hidden-object
// screen's parts, the dialogs of the other screens) and the level's board.
const std::vector<std::wstring> kDefinitions = {
    L"mov_loading",     L"mov_pause",    L"mov_wide_left",   L"mov_wide_right",  L"scr_mainmenu",
    L"scr_prologue",    L"scr_ispy",     L"dlg_guess",       L"dlg_endlevel",    L"mov_itemtext",
    L"mov_letter",      L"mov_white_blank", L"cursor_mask",  L"blur_rt.png",     L"dlg_msgbox",
    L"dlg_ingamemenu",  L"dlg_new_profile", L"dlg_profile",  L"dlg_options",     L"dlg_help",
    L"text_hint",       L"Attic",
};

const std::vector<std::wstring> kEffects = {L"scav_wave", L"click_penalty_2", L"find_Item_UI", L"buttons_UI",
                                            L"fx_glow"};

const std::vector<std::wstring> kSounds = {L"empty_click", L"bttn_click", L"bttn_recharged", L"screen_close",
                                           L"find_item", L"attic_music", L"attic_wind"};

const std::vector<std::wstring> kSoundClasses = {L"Sound", L"Music", L"Ambient", L"Effects", L"Voice"};

// String-table keys of the game's questions, messages and buttons, and the level's tooltips (one
// with a state variant).
const std::vector<std::wstring> kStrings = {
    L"ExitGame",          L"AreYouSureMenuReq",     L"AreYouSureMenuReqSaved", L"AreYouSureGameReq",
    L"GameFinishedTitle", L"GameFinishedText",      L"GameAlreadyFinishedTitle", L"GameAlreadyFinishedText",
    L"ConfirmSkipQuest",  L"AllHOInvisible_TITLE",  L"AllHOInvisible_MSG",     L"Slow Detection Header",
    L"Slow Detection Text", L"BadGuessTitle",       L"BadGuessText",           L"Allowed Symbols",
    L"Yes",               L"No",                    L"Ok",                     L"OK",
    L"Skip",              L"Cancel",                L"TOOLTIP_lever",          L"TOOLTIP_lever_stuck",
    L"TOOLTIP_chest",     L"TOOLTIP_chest_unlocked", L"TOOLTIP_key",           L"TOOLTIP_treasure",
};

std::string narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

std::string join(const std::vector<std::string>& names)
{
    std::string out;
    for (const std::string& name : names)
        out += (out.empty() ? "" : ", ") + name;
    return out;
}

std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

template <class T> T* find(Instance_Base* node, const std::wstring& path)
{
    auto* movie = RObjectCast<Instance_Movie>(node);
    return movie ? RObjectCast<T>(movie->FindChildByPath(path).GetInstance()) : nullptr;
}

// Whether the tree under the node holds a particle effect.
bool holdsEffect(Instance_Base* node, int depth = 0)
{
    if (RObjectCast<Instance_Effect>(node))
        return true;
    auto* movie = RObjectCast<Instance_Movie>(node);
    if (!movie || depth > 32)
        return false;
    for (Instance_Base* child : movie->children)
        if (holdsEffect(child, depth + 1))
            return true;
    return false;
}

// The effect nugget of a definition that starts its effect after a delay (through the timer
// service), when its effect file is present; null otherwise.
const REffectNugget* delayedEffect(const std::wstring& definition)
{
    const Definition_Base* found = UserInterface::Get()->GetDefinitionMap()->FindDefinition(definition);
    if (!found)
        return nullptr;
    for (const auto& nugget : found->nuggets.nuggets)
        if (const auto* effect = RObjectCast<REffectNugget>(nugget.get()))
            if (effect->autoPlay && effect->startDelay > 0.0f &&
                FileSystem::Get()->FileExists(L"effects\\" + effect->effectName + L".xml"))
                return effect;
    return nullptr;
}

class SampleContent : public GameFixture
{
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        std::filesystem::remove_all(content);
        std::filesystem::copy(std::string(PELLWOOD_SOURCE_DIR) + "/sample", content,
                              std::filesystem::copy_options::recursive);
    }

    // The text of every script of the sample.
    std::string Scripts() const
    {
        std::string all;
        for (const auto& entry : std::filesystem::directory_iterator(content / "input" / "script"))
            all += readText(entry.path());
        return all;
    }

    // Every "LuaClassName" of the sample's meta files.
    std::set<std::string> NuggetClasses() const
    {
        std::set<std::string> names;
        const std::regex nugget("<LuaClassName>([^<]+)</LuaClassName>");
        for (const auto& entry : std::filesystem::recursive_directory_iterator(content))
        {
            if (!entry.is_regular_file() || entry.path().filename().string().find("_meta") == std::string::npos)
                continue;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            const std::string all = text.str();
            for (std::sregex_iterator it(all.begin(), all.end(), nugget), end; it != end; ++it)
                names.insert((*it)[1].str());
        }
        return names;
    }
};

} // namespace

TEST_F(SampleContent, EverythingTheGameNamesIsPresent)
{
    ASSERT_TRUE(Start()) << "the start-up groups did not all load with their definitions validated";
    Frames(2);
    ASSERT_TRUE(Game().EnsureLibraryLoaded(L"Attic")) << "the level's group did not load";

    std::vector<std::string> missing;
    const DefinitionMap* definitions = UserInterface::Get()->GetDefinitionMap();
    for (const std::wstring& name : kDefinitions)
        if (!definitions->HasName(name))
            missing.push_back("definition " + narrow(name));
    FileSystem* files = FileSystem::Get();
    for (const std::wstring& name : kEffects)
        if (!files->FileExists(L"effects\\" + name + L".xml"))
            missing.push_back("effect " + narrow(name));
    if (!files->FileExists(L"audio\\ambient\\Attic.xml"))
        missing.push_back("the level's ambient sound scene");
    ISoundManager* sounds = ISoundManager::Get();
    std::set<std::wstring> classes;
    for (const std::wstring& name : kSounds)
    {
        const std::wstring soundClass = sounds ? sounds->GetSoundClass(name) : std::wstring();
        if (soundClass.empty())
            missing.push_back("sound " + narrow(name));
        classes.insert(soundClass);
    }
    for (const std::wstring& name : kSoundClasses)
        if (!classes.count(name) && name != L"Voice")
            missing.push_back("a game sound of the class " + narrow(name));
    const StringTable* strings = StringTable::GetKeyed();
    for (const std::wstring& key : kStrings)
        if (!strings || !strings->HasText(key))
            missing.push_back("string " + narrow(key));
    EXPECT_TRUE(missing.empty()) << "missing from the sample: " << join(missing);
}

TEST_F(SampleContent, EveryScriptClassOfTheDefinitionsIsBuiltByTheScripts)
{
    ASSERT_TRUE(Start());
    lua_State* state = LuaMgr::Get()->GetState();
    const std::set<std::string> named = NuggetClasses();
    EXPECT_GE(named.size(), 10u);
    std::vector<std::string> missing;
    for (const std::string& name : named)
    {
        if (LuaPushTypeMetatable(state, name.c_str(), false))
            lua_pop(state, 1);
        else
            missing.push_back(name);
    }
    EXPECT_TRUE(missing.empty()) << "script classes named by definitions but not built: " << join(missing);
}

TEST_F(SampleContent, TheScriptsReadTheSystemMacrosIntoTheirConstantTable)
{
    ASSERT_TRUE(Start());
    // The values come from the game's registrations, not from numbers in the scripts. (The
    // expressions are preprocessed too, so the names are written as strings.)
    EXPECT_EQ(LuaNumber("Const[\"GAME_ISPY\"]"), 1.0);
    EXPECT_EQ(LuaNumber("Const[\"GAME_PROLOGUE\"]"), 7.0);
    EXPECT_EQ(LuaNumber("Const[\"MODE_PUZZLE\"]"), 2.0);
    EXPECT_EQ(LuaNumber("Const[\"ITEM_HIDDEN\"]"), 2.0);
    EXPECT_EQ(LuaNumber("Const[\"CF_FREEZE\"]"), 7.0);
    EXPECT_EQ(LuaString("Const[\"GAME_EVENT_PAUSE\"]"), "PAUSE");
    // The game manager's questions and the tuning values are answered.
    EXPECT_EQ(LuaString("GameManager:GetCurrentLevelName()"), kLevel);
    EXPECT_EQ(LuaNumber("__QueryGameSetting('RandomClicksCount')"), 5.0);
    EXPECT_TRUE(LuaBool("type(svc.PlayerState.PenaltyScore) == 'function'"));
    EXPECT_TRUE(LuaBool("type(svc.PlayerState.SetSecretWord) == 'function'"));
}

TEST_F(SampleContent, TheGameUsesTheEnginesPieces)
{
    WriteProfileFile("Ann", "<PROFILE NAME=\"Ann\"/>");
    ASSERT_TRUE(Start());
    Frames(30); // the main menu, its extras and its title's twinkle
    std::vector<std::string> missing;
    const auto need = [&](bool present, const std::string& what)
    {
        if (!present)
            missing.push_back(what);
    };

    // The eight cursors come from the content's files named by resource id.
    Window* window = Engine().GetWindow();
    bool cursors = window && window->cursors.Count() == std::size(Core::CursorIds);
    for (size_t i = 0; cursors && i < std::size(Core::CursorIds); ++i)
    {
        Stream file = FileSystem::Get()->OpenStream(CursorFileName(Core::CursorIds[i]));
        uint32_t size = 0;
        const ByteBlock bytes = file.IsValid() ? file.ReadRemaining(&size) : ByteBlock();
        Platform::ResourcePicture picture;
        const auto* shown = windows.Cursor(window->cursors.At(i));
        cursors = bytes && ReadCursorFile(bytes.get(), size, picture) && shown && shown->width == picture.width &&
                  shown->height == picture.height && shown->hotX == picture.hotX && shown->hotY == picture.hotY;
    }
    need(cursors, "the eight cursors as files named by resource id, in use");

    // A delayed sparkle: the menu's twinkle comes from an effect nugget with a random start delay.
    Screen* menu = _ScreenMgr::Get()->FindScreen(L"scr_mainmenu");
    Instance_Base* twinkle = menu ? menu->FindChildByPath(L"twinkle").GetInstance() : nullptr;
    need(delayedEffect(L"menu_twinkle") && twinkle && holdsEffect(twinkle),
         "an effect nugget with a delayed start on the main menu");

    // The credits' playlist of clips, every clip present.
    ASSERT_TRUE(Lua("if Sample and Sample.OpenCredits then Sample.OpenCredits() end"));
    Frames(3);
    Screen* credits = _ScreenMgr::Get()->FindScreen(L"scr_credits");
    auto* clips = credits ? find<Instance_Image>(credits, L"clips") : nullptr;
    MultipleVideo* playlist = clips ? MultipleVideo::ShownBy(clips->GetVideoSource()) : nullptr;
    bool clipsPresent = playlist && playlist->GetEntryCount() >= 2;
    if (playlist)
        for (const std::wstring& file : playlist->GetVideoFiles())
            clipsPresent = clipsPresent && FileSystem::Get()->FileExists(file);
    need(clipsPresent, "a playlist of clips (MultipleVideo) in the credits");
    if (credits)
        credits->Close(0);
    Frames(60);

    // The help page's list of keys on a panel, scrolled by its vertical slider: at the slider's end
    // the rows show the end of the list.
    Screen* help = RObjectCast<Screen>(_ScreenMgr::Get()->OpenScreen(L"dlg_help", L"", true, true).GetInstance());
    Frames(3);
    auto* keys = help ? find<Panel>(help, L"keys") : nullptr;
    auto* slider = keys ? find<VSlider>(keys, L"scroller") : nullptr;
    auto* firstRow = keys ? find<Instance_Text>(keys, L"row_0") : nullptr;
    const std::wstring top = firstRow ? firstRow->text : L"";
    if (slider)
        slider->SetValue(100.0f);
    Frames(3);
    need(keys && firstRow && !top.empty(), "a help page on a Panel");
    need(slider && firstRow && !firstRow->text.empty() && firstRow->text != top,
         "a scrolling list with a VSlider on the help page");

    // The score on the hidden-object HUD as a bitmap number that the level's script sets.
    const std::string scripts = Scripts();
    bool number = false;
    if (Instance_Base* made = Instance_Movie::CreateChild(UserInterface::Get()->GetRoot(), L"hud_score", L"probe", nullptr)
                                  .GetInstance())
    {
        number = RObjectCast<BitmapNumber>(made) != nullptr;
        Frames(1);
        if (auto* digits = RObjectCast<BitmapNumber>(made))
            number = number && digits->slotCount >= 4;
        made->Delete(true);
    }
    const std::string hud = readText(content / "input" / "definitions" / "game.xml");
    need(number && hud.find("instancename=\"num_score\" definition=\"hud_score\"") != std::string::npos &&
             scripts.find("\"num_score\"") != std::string::npos && scripts.find(":SetValue(") != std::string::npos,
         "the score shown with a BitmapNumber on the HUD");

    // The game events the screens hear, the level's ambient scene, the profile's Lua table.
    need(scripts.find("OnScreenEvent") != std::string::npos && scripts.find("GAME_EVENT_PAUSE") != std::string::npos &&
             scripts.find("GAME_EVENT_SETTINGS") != std::string::npos,
         "the screens' pause and settings events heard by the scripts");
    need(FileSystem::Get()->FileExists(L"audio\\ambient\\Attic.xml"), "the level's ambient sound scene");
    ASSERT_TRUE(Lua("Game.Data().finds = 7"));
    PlayerState& state = Game().GetGameMgr().GetPlayerState();
    const bool saved = state.Save();
    ASSERT_TRUE(Lua("Game.Data().finds = 0"));
    need(saved && state.Load() && LuaNumber("Game.Data().finds") == 7.0,
         "the game's Lua table saved through the profile");

    EXPECT_TRUE(missing.empty()) << "not in use in the sample: " << join(missing);
}

// A background picture covers (0, 0) to (right, bottom) and fills its power-of-two texture, so that
// the filter at its edges reads only its own texels.
static void ExpectCoversAndFillsItsTexture(Instance_Image& image, float right, float bottom, bool onScreen)
{
    float l, t, r, b;
    image.GetBounds(l, t, r, b, onScreen);
    EXPECT_LE(l, 0.0f);
    EXPECT_LE(t, 0.0f);
    EXPECT_GE(r, right);
    EXPECT_GE(b, bottom);
    uint32_t textureWidth = 0, textureHeight = 0;
    image.texture->GetTextureSize(&textureWidth, &textureHeight);
    EXPECT_EQ(image.width, textureWidth);
    EXPECT_EQ(image.height, textureHeight);
}

// The full-window pictures under the menu, the prologue's layers, the loading shield, the pause
// overlay, the typewriter's board and the extras' modal screens (centred by the screen manager on
// their children's bounds) must cover the window to its last column and row, and, being drawn
// scaled with filtering, fill their power-of-two textures: the filter at their edges would
// otherwise blend in the texture's empty padding. Found by the window's right column showing the
// menu through the Dudude screen, and the bottom rows of the menu and the loading shield half as
// bright as the rest.
TEST_F(SampleContent, FullWindowPicturesReachTheWindowsEdges)
{
    WriteProfileFile("Ann", "<PROFILE NAME=\"Ann\"/>");
    ASSERT_TRUE(Start());
    Frames(30);
    float windowWidth = 0.0f, windowHeight = 0.0f;
    GetWindowSize(windowWidth, windowHeight);
    ASSERT_GT(windowWidth, 0.0f);

    struct Case
    {
        const char* open; // the script that opens the screen, empty for what is there from the start
        const wchar_t* holder; // a screen, or else a movie under the user interface's root
        const wchar_t* back; // the background's path in it
        bool close; // whether the screen closes after this case
        // Moved by the prologue's camera, which starts the nearer layers small: a layer covers the
        // window in its own space.
        bool camera;
    };
    const Case cases[] = {{"", L"scr_mainmenu", L"back", false, false},
                          {"", L"mov_loading", L"back", false, false},
                          {"", L"mov_pause", L"back", false, false},
                          {"g_ScreenMgr2:CreateScreen('scr_prologue', '', true, false)", L"scr_prologue",
                           L"layers.sky", false, true},
                          {"", L"scr_prologue", L"layers.hills", false, true},
                          {"", L"scr_prologue", L"layers.arch", true, true},
                          {"Sample.OpenDudude()", L"scr_dudude", L"back", true, false},
                          {"Sample.OpenCredits()", L"scr_credits", L"back", true, false},
                          {"Sample.StartTypewriter()", L"typewriter_board", L"back", false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(narrow(c.holder) + " " + narrow(c.back));
        if (*c.open)
        {
            ASSERT_TRUE(Lua(c.open));
            Frames(3);
        }
        // The typewriter's board opens once the game has entered its mode, behind the loading shield.
        Screen* screen = _ScreenMgr::Get()->FindScreen(c.holder);
        for (int frame = 0; !screen && *c.open && frame < 300; ++frame)
        {
            Frames(1);
            screen = _ScreenMgr::Get()->FindScreen(c.holder);
        }
        Instance_Movie* holder = screen;
        if (!holder)
            holder = RObjectCast<Instance_Movie>(
                UserInterface::Get()->GetRoot()->FindChildByName(c.holder).GetInstance());
        ASSERT_NE(holder, nullptr);
        // The background: an image, or a movie holding one.
        Instance_Base* back = holder->FindChildByPath(c.back).GetInstance();
        for (int depth = 0; back && !RObjectCast<Instance_Image>(back) && depth < 4; ++depth)
        {
            auto* movie = RObjectCast<Instance_Movie>(back);
            back = movie && !movie->children.empty() ? movie->children.front() : nullptr;
        }
        auto* image = RObjectCast<Instance_Image>(back);
        ASSERT_TRUE(image && image->texture);
        ExpectCoversAndFillsItsTexture(*image, windowWidth, windowHeight, !c.camera);
        if (screen && c.close)
        {
            screen->Close(0);
            Frames(60);
        }
    }
}

// The level's board background covers the board, the window above the HUD's panel, and, drawn
// scaled with filtering, fills its power-of-two texture. Found by the board's bottom row, just
// above the HUD, darker than the floor above it.
TEST_F(SampleContent, TheBoardsBackgroundCoversTheBoardAndFillsItsTexture)
{
    ASSERT_TRUE(Start());
    Frames(2);
    ASSERT_TRUE(Game().EnsureLibraryLoaded(L"Attic"));
    float windowWidth = 0.0f, windowHeight = 0.0f;
    GetWindowSize(windowWidth, windowHeight);
    ASSERT_GT(windowWidth, 0.0f);
    Instance_Movie* root = UserInterface::Get()->GetRoot();
    float left, top, right, bottom;
    // The HUD's panel, below the board.
    auto* hud = find<Instance_Image>(Instance_Movie::CreateChild(root, L"ho_bg", L"hud", nullptr).GetInstance(),
                                     L"picture");
    ASSERT_NE(hud, nullptr);
    hud->GetBounds(left, top, right, bottom, true);
    const float hudTop = top;
    ASSERT_GT(hudTop, 0.0f);
    ASSERT_LT(hudTop, windowHeight);

    Instance_Base* board = Instance_Movie::CreateChild(root, L"Attic", L"board", nullptr).GetInstance();
    ASSERT_NE(board, nullptr);
    auto* image = find<Instance_Image>(board, L"background");
    ASSERT_TRUE(image && image->texture);
    ExpectCoversAndFillsItsTexture(*image, windowWidth, hudTop, true);
}

// ---- What a player meets first: the dialogs, typing, the first tip.

namespace
{

// The picture behind an image definition, read from the content's files; empty when it cannot be.
RasterTest::Picture pictureOf(const std::filesystem::path& content, const std::wstring& imageName)
{
    RasterTest::Picture picture;
    const auto* image = dynamic_cast<const Definition_Image*>(
        UserInterface::Get()->GetDefinitionMap()->FindDefinition(imageName));
    if (!image)
        return picture;
    std::string relative = narrow(image->source);
    std::replace(relative.begin(), relative.end(), '\\', '/');
    RasterTest::ReadPng((content / "input" / relative).string(), picture);
    return picture;
}

// The image definition that a movie definition's child entry shows; empty when there is none.
std::wstring entrySource(const std::wstring& movieName, const std::wstring& childName)
{
    const auto* movie = dynamic_cast<const Definition_Movie*>(
        UserInterface::Get()->GetDefinitionMap()->FindDefinition(movieName));
    if (movie)
        for (const InstanceEntry& entry : movie->entries)
            if (entry.instanceName == childName && entry.kind == eEntryLibrary)
                return entry.source;
    return L"";
}

// Whether every pixel of the picture inside the rectangle inset by `inset` is fully opaque; the
// first one that is not is described.
::testing::AssertionResult opaqueInside(const RasterTest::Picture& picture, uint32_t inset)
{
    if (picture.width <= 2 * inset || picture.height <= 2 * inset)
        return ::testing::AssertionFailure() << "a picture of " << picture.width << " x " << picture.height;
    for (uint32_t y = inset; y < picture.height - inset; ++y)
        for (uint32_t x = inset; x < picture.width - inset; ++x)
            if ((picture.pixels[size_t(y) * picture.width + x] >> 24) != 0xFF)
                return ::testing::AssertionFailure()
                       << "alpha " << (picture.pixels[size_t(y) * picture.width + x] >> 24) << " at " << x << ", "
                       << y;
    return ::testing::AssertionSuccess();
}

} // namespace

// Nothing shows through a dialog's panel or a tooltip. Found by the dialog below showing through
// Speech, the delete question and "New player", the menu's greeting through the options, and the
// button under a tooltip through it.
TEST_F(SampleContent, DialogPanelsAndTooltipsAreOpaque)
{
    ASSERT_TRUE(Start());
    Frames(2);
    // Each dialog's panel, opaque but for its rounded corners (a radius of 18 pixels).
    const std::pair<const wchar_t*, const wchar_t*> panels[] = {
        {L"dlg_msgbox", L"panel"},      {L"dlg_help", L"panel"},         {L"dlg_options", L"panel"},
        {L"dlg_speech_setup", L"panel"}, {L"dlg_profile", L"panel"},     {L"dlg_new_profile", L"panel"},
        {L"dlg_ingamemenu", L"panel"},  {L"dlg_guess", L"panel"},        {L"dlg_endlevel", L"panel"},
        {L"dlg_facebook", L"panel"},    {L"dlg_help_pad", L"face"},
    };
    for (const auto& [dialog, child] : panels)
    {
        const std::wstring image = entrySource(dialog, child);
        EXPECT_TRUE(opaqueInside(pictureOf(content, image), 18)) << narrow(dialog) << "'s " << narrow(image);
    }
    // The tooltips' background, stretched to the text: opaque to its edges.
    EXPECT_TRUE(opaqueInside(pictureOf(content, L"hint_bg.png"), 0)) << "the tooltips' background";
}

// Every modal screen dims what lies under it by the same amount: Speech over Options as much as
// Options over the menu (the engine's own backdrop would leave the options undimmed under Speech,
// their panels running into one another), while the extras' screens keep their black background.
TEST_F(SampleContent, EveryModalScreenDimsWhatLiesUnderItAlike)
{
    WriteProfileFile("Ann", "<PROFILE NAME=\"Ann\"/>");
    ASSERT_TRUE(Start());
    Frames(30);
    const auto backdrop = [](const wchar_t* screen, const wchar_t* child)
    {
        Screen* open = _ScreenMgr::Get()->FindScreen(screen);
        Instance_Base* back = open ? open->FindChildByPath(child).GetInstance() : nullptr;
        return back ? back->opacity : -1.0f;
    };
    ASSERT_TRUE(_ScreenMgr::Get()->OpenScreen(L"dlg_options", L"", true, true).IsValid());
    Frames(30);
    ASSERT_TRUE(_ScreenMgr::Get()->OpenScreen(L"dlg_speech_setup", L"", true, true).IsValid());
    Frames(30);
    const float underOptions = backdrop(L"dlg_options", L"__UIScreenBack");
    EXPECT_GE(underOptions, 0.3f);
    EXPECT_LT(underOptions, 1.0f);
    EXPECT_FLOAT_EQ(backdrop(L"dlg_speech_setup", L"__UIScreenBack"), underOptions);
    ASSERT_TRUE(Lua("Sample.OpenDudude()"));
    Frames(30);
    EXPECT_FLOAT_EQ(backdrop(L"scr_dudude", L"back"), 1.0f);
    EXPECT_FLOAT_EQ(backdrop(L"scr_dudude", L"__UIScreenBack"), underOptions);
}

// One "Allowed Symbols" serves the names and the guessed word, and takes the Latin letters with
// accents (and the other letters names are written with), every one of which the sample's fonts
// draw. Found by ö, ë and Å vanishing from names without a word, the key being defined twice.
TEST_F(SampleContent, OneAllowedSymbolsTakesTheAccentedLettersTheFontsDraw)
{
    size_t definitions = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(content))
    {
        const std::string file = entry.path().filename().string();
        if (entry.is_regular_file() && file.rfind("translator", 0) == 0)
        {
            const std::string text = readText(entry.path());
            for (size_t at = text.find("\"Allowed Symbols\""); at != std::string::npos;
                 at = text.find("\"Allowed Symbols\"", at + 1))
                ++definitions;
        }
    }
    EXPECT_EQ(definitions, 1u);

    ASSERT_TRUE(Start());
    const std::wstring allowed = StringTable::GetKeyed()->GetText(L"Allowed Symbols");
    std::wstring missing;
    for (wchar_t c : std::wstring(L"azAZ09 -.'\u00F6\u00EB\u00C5\u00E9\u00C7\u00F1\u00DF\u00C6\u00F8\u0141\u0144"
                                  L"\u0160\u017E\u0151\u0218\u021B"))
        if (allowed.find(c) == std::wstring::npos)
            missing += c;
    EXPECT_TRUE(missing.empty()) << "not allowed: " << missing.size() << " characters, the first U+" << std::hex
                                 << (missing.empty() ? 0 : unsigned(missing[0]));

    // The faces of the text styles that show a name: the fields and slots, the titles, the menu's
    // greeting.
    FontManager* fonts = FontManager::Get();
    ASSERT_NE(fonts, nullptr);
    for (const wchar_t* style : {L"Body", L"Title", L"Note"})
    {
        const FT_Face face = fonts->FindFace(FontDesc(style, 20, false, false)).face;
        ASSERT_NE(face, nullptr) << narrow(style);
        for (wchar_t c : allowed)
            EXPECT_NE(FT_Get_Char_Index(face, FT_ULong(c)), 0u)
                << narrow(style) << " draws no U+" << std::hex << unsigned(c);
    }
}

// The first start's name field, "New player" and the guess field take the keyboard as their dialogs
// open: the caret shows and what the player types goes in without a click first, accented letters
// too. Found by the first keys of a name going nowhere until the field was clicked.
TEST_F(SampleContent, TextFieldsTakeTheKeyboardAsTheirDialogsOpen)
{
    ASSERT_TRUE(Start());
    const auto fieldOf = [&](const wchar_t* screenName, const wchar_t* fieldName) -> TextField*
    {
        Screen* screen = nullptr;
        for (int frame = 0; frame < 120 && !(screen && screen->GetScreenState() == Screen::StateOpen); ++frame)
        {
            Frames(1);
            screen = _ScreenMgr::Get()->FindScreen(screenName);
        }
        return screen ? find<TextField>(screen, fieldName) : nullptr;
    };
    const auto caretShown = [](TextField* field)
    {
        Instance_Base* caret = field->caretChild.GetInstance();
        return field->focused && caret && caret->visible;
    };
    const auto type = [&](const char* utf8)
    {
        windows.TypeText(Engine().GetWindow()->GetHandle(), utf8);
        Pump();
        Frames(2);
    };

    // The first start asks who is playing.
    TextField* name = fieldOf(L"dlg_new_profile", L"textfield");
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(caretShown(name));
    type("Zo\xC3\xAB \xC3\x85" "berg");
    EXPECT_EQ(name->GetText(), L"Zo\u00EB \u00C5berg");
    TypeKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
    Frames(60);
    std::vector<std::wstring> names;
    Game().GetProfileStore().ListProfileNames(names);
    EXPECT_EQ(names, std::vector<std::wstring>{L"Zo\u00EB \u00C5berg"});

    // "New player".
    ASSERT_TRUE(_ScreenMgr::Get()->OpenScreen(L"dlg_new_profile", L"", true, true).IsValid());
    name = fieldOf(L"dlg_new_profile", L"textfield");
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(caretShown(name));
    type("Ann");
    EXPECT_EQ(name->GetText(), L"Ann");
    TypeKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    Frames(60);

    // The guess.
    ASSERT_TRUE(_ScreenMgr::Get()->OpenScreen(L"dlg_guess", L"", true, true).IsValid());
    TextField* guess = fieldOf(L"dlg_guess", L"lbl_text");
    ASSERT_NE(guess, nullptr);
    EXPECT_TRUE(caretShown(guess));
    type("owl");
    EXPECT_EQ(guess->GetText(), L"owl");
}

// The menu's first tip comes once per player, kept in the player's data, and only to a player who
// has not started clicking; it closes at a click. Found by the tip dimming the menu on every start
// and holding a click on Play for three seconds.
class FirstTip : public SampleContent
{
protected:
    Screen* Tip() { return _ScreenMgr::Get()->FindScreen(L"Options"); }
    bool TipOpen() { return Tip() != nullptr; }
    // Frames (at most `seconds`) until the tip has opened and faded in; whether it did.
    bool TipWithin(double seconds)
    {
        for (int frame = 0; frame < int(seconds * 60) && !(Tip() && Tip()->GetScreenState() == Screen::StateOpen);
             ++frame)
            Frames(1);
        return TipOpen();
    }
    void ClickAt(int x, int y)
    {
        const auto window = Engine().GetWindow()->GetHandle();
        windows.MovePointer(window, x, y);
        Pump();
        windows.PressButton(window, SDL_BUTTON_LEFT);
        Pump();
        windows.ReleaseButton(window, SDL_BUTTON_LEFT);
        Pump();
        Frames(1);
    }
    // The menu shown again, as after a level.
    void MenuAgain()
    {
        ASSERT_TRUE(Lua("g_ScreenMgr2:CloseScreen('scr_mainmenu', true)"));
        for (int frame = 0; frame < 60 && _ScreenMgr::Get()->FindScreen(L"scr_mainmenu"); ++frame)
            Frames(1);
        ASSERT_EQ(_ScreenMgr::Get()->FindScreen(L"scr_mainmenu"), nullptr);
        Frames(2); // the closed screen is deleted
        ASSERT_TRUE(Lua("Game.menu = nil g_ScreenMgr2:CreateScreen('scr_mainmenu', 'scr_mainmenu', true, false)"));
        Frames(10);
        ASSERT_TRUE(LuaBool("Game.menu ~= nil")) << "the menu shows again";
    }
};

TEST_F(FirstTip, OncePerPlayerKeptInThePlayersData)
{
    WriteProfileFile("Ann", "<PROFILE NAME=\"Ann\"/>");
    ASSERT_TRUE(Start());
    ASSERT_TRUE(TipWithin(5.0));
    EXPECT_NE(ProfileFileText().find(L"tipSeen"), std::wstring::npos) << "the profile keeps that it was shown";
    // A click anywhere closes it.
    ClickAt(600, 700);
    Frames(60);
    EXPECT_FALSE(TipOpen());
    MenuAgain();
    EXPECT_FALSE(TipWithin(5.0)) << "a second time for the same player";
}

TEST_F(FirstTip, NotForAPlayerWhoIsAlreadyClicking)
{
    WriteProfileFile("Ann", "<PROFILE NAME=\"Ann\"/>");
    ASSERT_TRUE(Start());
    Frames(60); // the menu takes clicks
    ClickAt(600, 700);
    EXPECT_FALSE(TipWithin(5.0));
    EXPECT_FALSE(LuaBool("Game.Data().tipSeen"));
    // A later visit of the menu, left alone, brings it.
    MenuAgain();
    EXPECT_TRUE(TipWithin(5.0));
}

TEST_F(FirstTip, NotWithTutorialsOff)
{
    WriteProfileFile("Ann", "<PROFILE NAME=\"Ann\"><SETTINGS_KEY SETTINGS_TUTORIALS_ON=\"0\"/></PROFILE>");
    ASSERT_TRUE(Start());
    EXPECT_FALSE(TipWithin(5.0));
}
