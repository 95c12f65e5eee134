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
#include "engine/graphics/device/DirectXDevice.h"
#include "engine/graphics/text/FontManager.h"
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
#include "engine/scene/script/LuaBinding.h"
#include "engine/scene/script/LuaMgr.h"
#include "engine/scene/ui/Screen.h"
#include "engine/scene/ui/ScreenMgr.h"
#include "engine/scene/ui/UserInterface.h"
#include "engine/scene/widgets/BitmapNumber.h"
#include "engine/scene/widgets/Component.h"
#include "engine/scene/widgets/Container.h"
#include "engine/scene/widgets/Panel.h"
#include "engine/scene/widgets/Slider.h"
#include "engine/scene/widgets/TextField.h"
#include "game/hiddenobject/HOScreen.h"
#include "game/hiddenobject/ISpyBoard.h"
#include "game/hiddenobject/ISpyItem.h"
#include "platform/raster/RasterDevice.h"
#include "platform/raster/RasterPresenter.h"
#include "tests/game/GameFixture.h"
#include "tests/platform/RasterImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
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
    L"mov_loading",    L"mov_pause",       L"mov_wide_left", L"mov_wide_right", L"scr_mainmenu",
    L"scr_prologue",   L"scr_ispy",        L"dlg_guess",     L"dlg_endlevel",   L"mov_itemtext",
    L"mov_letter",     L"mov_white_blank", L"cursor_mask",   L"blur_rt.png",    L"dlg_msgbox",
    L"dlg_ingamemenu", L"dlg_new_profile", L"dlg_profile",   L"dlg_options",    L"dlg_help",
    L"text_hint",      L"Attic",
};

const std::vector<std::wstring> kEffects = {L"scav_wave", L"click_penalty_2", L"find_Item_UI", L"buttons_UI",
                                            L"fx_glow"};

const std::vector<std::wstring> kSounds = {L"empty_click", L"bttn_click",  L"bttn_recharged", L"screen_close",
                                           L"find_item",   L"attic_music", L"attic_wind",     L"attic_creak"};

const std::vector<std::wstring> kSoundClasses = {L"Sound", L"Music", L"Ambient", L"Effects", L"Voice"};

// String-table keys of the game's questions, messages and buttons, and the level's tooltips (one
// with a state variant).
const std::vector<std::wstring> kStrings = {
    L"ExitGame",
    L"AreYouSureMenuReq",
    L"AreYouSureMenuReqSaved",
    L"AreYouSureGameReq",
    L"GameFinishedTitle",
    L"GameFinishedText",
    L"GameAlreadyFinishedTitle",
    L"GameAlreadyFinishedText",
    L"ConfirmSkipQuest",
    L"AllHOInvisible_TITLE",
    L"AllHOInvisible_MSG",
    L"Slow Detection Header",
    L"Slow Detection Text",
    L"BadGuessTitle",
    L"BadGuessText",
    L"Allowed Symbols",
    L"Yes",
    L"No",
    L"Ok",
    L"OK",
    L"Skip",
    L"Cancel",
    L"TOOLTIP_lever",
    L"TOOLTIP_lever_stuck",
    L"TOOLTIP_chest",
    L"TOOLTIP_chest_unlocked",
    L"TOOLTIP_key",
    L"TOOLTIP_treasure",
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
    return movie ? RObjectCast<T>(InstanceOf(movie->FindChildByPath(path))) : nullptr;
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
            if (!entry.is_regular_file() ||
                entry.path().filename().string().find("_meta") == std::string::npos)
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
        cursors = bytes && ReadCursorFile(bytes.get(), size, picture) && shown &&
                  shown->width == picture.width && shown->height == picture.height &&
                  shown->hotX == picture.hotX && shown->hotY == picture.hotY;
    }
    need(cursors, "the eight cursors as files named by resource id, in use");

    // A delayed sparkle: the menu's twinkle comes from an effect nugget with a random start delay.
    Screen* menu = ScreenMgr::Get()->FindScreen(L"scr_mainmenu");
    Instance_Base* twinkle = menu ? InstanceOf(menu->FindChildByPath(L"twinkle")) : nullptr;
    need(delayedEffect(L"menu_twinkle") && twinkle && holdsEffect(twinkle),
         "an effect nugget with a delayed start on the main menu");

    // The credits' playlist of clips, every clip present.
    ASSERT_TRUE(Lua("if Sample and Sample.OpenCredits then Sample.OpenCredits() end"));
    Frames(3);
    Screen* credits = ScreenMgr::Get()->FindScreen(L"scr_credits");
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
    Screen* help =
        RObjectCast<Screen>(InstanceOf(ScreenMgr::Get()->OpenScreen(L"dlg_help", L"", true, true)));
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
    if (Instance_Base* made = InstanceOf(
            Instance_Movie::CreateChild(UserInterface::Get()->GetRoot(), L"hud_score", L"probe", nullptr)))
    {
        number = RObjectCast<BitmapNumber>(made) != nullptr;
        Frames(1);
        if (auto* digits = RObjectCast<BitmapNumber>(made))
            number = number && digits->slotCount >= 4;
        made->Delete(true);
    }
    const std::string hud = readText(content / "input" / "definitions" / "game.xml");
    need(number && hud.find("instancename=\"num_score\" definition=\"hud_score\"") != std::string::npos &&
             scripts.find("\"num_score\"") != std::string::npos &&
             scripts.find(":SetValue(") != std::string::npos,
         "the score shown with a BitmapNumber on the HUD");

    // The game events the screens hear, the level's ambient scene, the profile's Lua table.
    need(scripts.find("OnScreenEvent") != std::string::npos &&
             scripts.find("GAME_EVENT_PAUSE") != std::string::npos &&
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
        const char* open;      // the script that opens the screen, empty for what is there from the start
        const wchar_t* holder; // a screen, or else a movie under the user interface's root
        const wchar_t* back;   // the background's path in it
        bool close;            // whether the screen closes after this case
        // Moved by the prologue's camera, which starts the nearer layers small: a layer covers the
        // window in its own space.
        bool camera;
    };
    const Case cases[] = {{"", L"scr_mainmenu", L"back", false, false},
                          {"", L"mov_loading", L"back", false, false},
                          {"", L"mov_pause", L"back", false, false},
                          {"g_ScreenMgr2:CreateScreen('scr_prologue', '', true, false)", L"scr_prologue",
                           L"layers.arch", false, true},
                          {"", L"scr_prologue", L"layers.house", false, true},
                          {"", L"scr_prologue", L"layers.window", true, true},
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
        Screen* screen = ScreenMgr::Get()->FindScreen(c.holder);
        for (int frame = 0; !screen && *c.open && frame < 300; ++frame)
        {
            Frames(1);
            screen = ScreenMgr::Get()->FindScreen(c.holder);
        }
        Instance_Movie* holder = screen;
        if (!holder)
            holder = RObjectCast<Instance_Movie>(
                InstanceOf(UserInterface::Get()->GetRoot()->FindChildByName(c.holder)));
        ASSERT_NE(holder, nullptr);
        // The background: an image, or a movie holding one.
        Instance_Base* back = InstanceOf(holder->FindChildByPath(c.back));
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
    auto* hud = find<Instance_Image>(InstanceOf(Instance_Movie::CreateChild(root, L"ho_bg", L"hud", nullptr)),
                                     L"picture");
    ASSERT_NE(hud, nullptr);
    hud->GetBounds(left, top, right, bottom, true);
    const float hudTop = top;
    ASSERT_GT(hudTop, 0.0f);
    ASSERT_LT(hudTop, windowHeight);

    Instance_Base* board = InstanceOf(Instance_Movie::CreateChild(root, L"Attic", L"board", nullptr));
    ASSERT_NE(board, nullptr);
    auto* image = find<Instance_Image>(board, L"background");
    ASSERT_TRUE(image && image->texture);
    ExpectCoversAndFillsItsTexture(*image, windowWidth, hudTop, true);
}

// Whether the instance is drawn: it and every ancestor visible.
static bool drawn(Instance_Base* instance)
{
    for (int depth = 0; instance && depth < 64; ++depth)
    {
        if (!instance->visible)
            return false;
        instance = InstanceOf(instance->parent);
    }
    return true;
}

// The level's effects: everything the level names as an effect ("fx_" effects, "video" pictures)
// goes with the visual-effects setting, and the candle's glow goes with the candle when it is
// found. Found by the dusty light shaft staying, pixel for pixel, with the effects off, and the
// glow left in mid-air over the found candle.
TEST_F(SampleContent, TheLevelsEffectsFollowTheSettingAndTheirItems)
{
    for (const bool effectsOn : {false, true})
    {
        SCOPED_TRACE(effectsOn ? "effects on" : "effects off");
        WriteProfileFile("Ann", std::string("<PROFILE NAME=\"Ann\"><SETTINGS_KEY SETTINGS_FX_ON=\"") +
                                    (effectsOn ? "1" : "0") + "\"/></PROFILE>");
        ASSERT_TRUE(Start());
        Frames(2);
        ASSERT_TRUE(Game().EnsureLibraryLoaded(L"Attic"));
        auto* board = RObjectCast<Instance_Movie>(InstanceOf(
            Instance_Movie::CreateChild(UserInterface::Get()->GetRoot(), L"Attic", L"board", nullptr)));
        ASSERT_NE(board, nullptr);
        Frames(2);
        std::vector<InstanceHandle> effects;
        board->CollectChildrenByPartialName(effects, L"fx_");
        board->CollectChildrenByPartialName(effects, L"video");
        std::set<std::wstring> names;
        for (const InstanceHandle& handle : effects)
            if (Instance_Base* effect = InstanceOf(handle))
            {
                names.insert(effect->name);
                EXPECT_EQ(drawn(effect), effectsOn) << narrow(effect->name);
            }
        EXPECT_EQ(names, (std::set<std::wstring>{L"fx_glow", L"video_dust"}));
        if (effectsOn)
        {
            auto* candle = RObjectCast<Instance_Movie>(InstanceOf(board->FindChildByName(L"candle_1")));
            ASSERT_NE(candle, nullptr);
            Instance_Base* glow = InstanceOf(board->FindChildByPath(L"candle_1.fx_glow"));
            ASSERT_NE(glow, nullptr) << "the glow is not the candle's";
            auto* item = RObjectCast<ISpyItem>(candle);
            ASSERT_NE(item, nullptr);
            item->SetState(ITEM_HIDDEN); // found
            Frames(2);
            EXPECT_FALSE(drawn(candle));
            EXPECT_FALSE(drawn(glow));
        }
        TearDown();
        SetUp();
    }
}

// In full screen on a wide display the side bars fill the borders and leave the picture alone: on
// the scripted 1920 x 1080 monitor, the picture's pixels are the same with the bars drawn and
// without them, and each border shows its bar. Found by the left bar drawn over the left sixth of
// the scene (the person, the ring, a candle, the key) while clicks still reached the items under it.
TEST_F(SampleContent, TheWidescreenBarsLieOutsideThePicture)
{
    // Effects off, so that nothing on the board moves between two frames.
    WriteProfileFile("Ann", "<PROFILE NAME=\"Ann\"><SETTINGS_KEY SETTINGS_FX_ON=\"0\"/></PROFILE>");
    startFullscreen = true;
    fullscreen = true;
    ASSERT_TRUE(Start());
    Frames(2);
    ASSERT_TRUE(Game().EnsureLibraryLoaded(L"Attic"));
    ASSERT_TRUE(
        Instance_Movie::CreateChild(UserInterface::Get()->GetRoot(), L"Attic", L"board", nullptr).IsValid());
    // Until the loading shield of the start has gone.
    Instance_Base* shield = InstanceOf(Game().GetLoadingMovie());
    ASSERT_NE(shield, nullptr);
    for (int i = 0; i < 300 && shield->visible; ++i)
        Frame();
    ASSERT_FALSE(shield->visible);
    Frames(2);
    IGIL* device = Engine().GetDevice();
    const int offset = device->GetViewOffsetX();
    const float scale = device->GetViewScale();
    ASSERT_GT(offset, 0) << "not the widescreen look";
    Instance_Base* left = InstanceOf(Game().GetLeftBar());
    Instance_Base* right = InstanceOf(Game().GetRightBar());
    ASSERT_TRUE(left && right);
    auto& presenter = dynamic_cast<Raster::NullPresenter&>(
        dynamic_cast<DirectXDevice*>(device)->GetRasterDevice()->Presenter());
    const std::vector<uint32_t> withBars = presenter.LastFrame();
    left->SetVisible(false);
    right->SetVisible(false);
    Frame();
    const std::vector<uint32_t> withoutBars = presenter.LastFrame();
    left->SetVisible(true);
    right->SetVisible(true);
    const int width = int(presenter.Width()), height = int(presenter.Height());
    ASSERT_EQ(width, 1920);
    ASSERT_EQ(withBars.size(), withoutBars.size());
    const int pictureRight = offset + int(1024.0f * scale);
    size_t covered = 0, leftBar = 0, rightBar = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const size_t at = size_t(y) * width + x;
            const bool differs = (withBars[at] & 0xFFFFFF) != (withoutBars[at] & 0xFFFFFF);
            if (x >= offset + 1 && x < pictureRight - 1)
                covered += differs;
            else if (x < offset)
                leftBar += differs;
            else if (x >= pictureRight)
                rightBar += differs;
        }
    EXPECT_EQ(covered, 0u) << "pixels of the picture under a bar";
    EXPECT_GT(leftBar, 0u) << "the left border shows no bar";
    EXPECT_GT(rightBar, 0u) << "the right border shows no bar";
}

namespace
{

// A picture under the prologue's camera as the frame shows it: the map from the window to its
// texels, its opacity with its ancestors', and its texels' alpha.
struct LayerPicture
{
    float ax = 0, bx = 0, cx = 0, ay = 0, by = 0, cy = 0; // texel = (ax wx + bx wy + cx, ay wx + by wy + cy)
    float opacity = 1.0f;
    uint32_t width = 0, height = 0;
    const std::vector<uint32_t>* pixels = nullptr;

    float Alpha(float wx, float wy) const
    {
        const float u = ax * wx + bx * wy + cx, v = ay * wx + by * wy + cy;
        if (!(u >= 0.0f && v >= 0.0f && u < float(width) && v < float(height)))
            return 0.0f;
        return float((*pixels)[size_t(v) * width + size_t(u)] >> 24) / 255.0f * opacity;
    }
};

// Every image under `node` that the frame draws (it and its ancestors up to `top` visible), with its
// place on the window; the pixels are read once per image and kept in `cache`.
void collectPictures(Instance_Base* node, Instance_Base* top, std::vector<LayerPicture>& out,
                     std::map<Instance_Image*, std::vector<uint32_t>>& cache, int depth = 0)
{
    if (!node || !node->visible || depth > 16)
        return;
    if (auto* movie = RObjectCast<Instance_Movie>(node))
    {
        for (Instance_Base* child : movie->children)
            collectPictures(child, top, out, cache, depth + 1);
        return;
    }
    auto* image = RObjectCast<Instance_Image>(node);
    if (!image)
        return;
    LayerPicture picture;
    for (Instance_Base* up = image; up; up = InstanceOf(up->parent))
    {
        if (!up->visible)
            return;
        picture.opacity *= up->opacity;
        if (up == top)
            break;
    }
    auto cached = cache.find(image);
    if (cached == cache.end())
    {
        uint32_t w = 0, h = 0;
        cached = cache.emplace(image, image->ReadPixels(w, h)).first;
    }
    picture.pixels = &cached->second;
    picture.width = image->width;
    picture.height = image->height;
    if (picture.pixels->size() != size_t(picture.width) * picture.height)
        return;
    // The affine map from texels to the window, inverted.
    float ox = 0, oy = 0, ux = 1, uy = 0, vx = 0, vy = 1;
    image->LocalToGlobal(ox, oy);
    image->LocalToGlobal(ux, uy);
    image->LocalToGlobal(vx, vy);
    const float m00 = ux - ox, m10 = uy - oy, m01 = vx - ox, m11 = vy - oy;
    const float det = m00 * m11 - m01 * m10;
    if (det == 0.0f)
        return;
    picture.ax = m11 / det;
    picture.bx = -m01 / det;
    picture.ay = -m10 / det;
    picture.by = m00 / det;
    picture.cx = -(picture.ax * ox + picture.bx * oy);
    picture.cy = -(picture.ay * ox + picture.by * oy);
    out.push_back(picture);
}

} // namespace

// The prologue's camera shows its first layer at natural size and hands over to each later one as
// that one grows to its natural size, so the layers are listed nearest first and drawn with the
// nearest in front; each frame of the pass the layers' pictures (with their own alpha and their
// opacities) must cover the window, and the camera must not move while the loading shield is over
// it, so that the pass is seen from its first frame. Found by the hills showing as a rectangle
// floating in the sky and the last half of the pass black but for the page and the caption: the
// layers were ordered sky, hills, arch, and the one the camera keeps to the end was the arch, whose
// middle is empty.
TEST_F(SampleContent, TheProloguesLayersCoverTheWindowThroughoutThePass)
{
    WriteProfileFile("Ann", "<PROFILE NAME=\"Ann\"/>");
    ASSERT_TRUE(Start());
    Frames(30);
    float windowWidth = 0.0f, windowHeight = 0.0f;
    GetWindowSize(windowWidth, windowHeight);
    ASSERT_GT(windowWidth, 0.0f);
    auto* shield = RObjectCast<Instance_Movie>(
        InstanceOf(UserInterface::Get()->GetRoot()->FindChildByName(L"mov_loading")));
    ASSERT_NE(shield, nullptr);
    // A new player's game starts with the prologue.
    ASSERT_TRUE(Lua("svc.GameMgr:EnterGame()"));

    std::map<Instance_Image*, std::vector<uint32_t>> cache;
    // The first few frames of each fault, and how many frames had it.
    std::vector<std::string> underShield, uncovered;
    int framesUnderShield = 0, framesUncovered = 0;
    bool ordered = false, seen = false;
    float last = 0.0f;
    int framesInView = 0;
    for (int frame = 0; frame < 1200; ++frame)
    {
        Frames(1);
        Screen* screen = ScreenMgr::Get()->FindScreen(L"scr_prologue");
        auto* layers = screen ? find<Instance_Movie>(screen, L"layers") : nullptr;
        if (!layers)
        {
            if (seen)
                break; // the pass has ended and the level is on its way
            continue;
        }
        if (!seen)
        {
            seen = true;
            // Nearest first, and drawn in front of the farther ones.
            const std::vector<Instance_Base*>& listed = layers->children;
            ordered = listed.size() == 3 && layers->drawOrder.size() == 3;
            for (size_t i = 0; ordered && i < 3; ++i)
                ordered = layers->drawOrder[2 - i] == listed[i];
            ordered = ordered && listed[0]->GetScaleX() == 1.0f && listed[1]->GetScaleX() < 1.0f &&
                      listed[2]->GetScaleX() < listed[1]->GetScaleX();
        }
        // The camera scales the layers' holder by e^t.
        const float t = std::log(layers->GetScaleX());
        if (t < last - 1.0f)
            break; // a second pass would start: the first one is over
        last = std::max(last, t);
        if (shield->visible)
        {
            if (t > 1e-4f && framesUnderShield++ < 3)
                underShield.push_back("t " + std::to_string(t));
            continue;
        }
        ++framesInView;
        std::vector<LayerPicture> pictures;
        for (Instance_Base* layer : layers->children)
            collectPictures(layer, screen, pictures, cache);
        std::string holes;
        int count = 0;
        for (float y = 0.5f; y < windowHeight; y += (y < 1.0f ? 7.5f : 16.0f))
            for (float x = 0.5f; x < windowWidth; x += (x < 1.0f ? 7.5f : 16.0f))
            {
                const float at[2] = {std::min(x, windowWidth - 0.5f), std::min(y, windowHeight - 0.5f)};
                float through = 1.0f;
                for (const LayerPicture& picture : pictures)
                    through *= 1.0f - picture.Alpha(at[0], at[1]);
                if (through > 0.02f && count++ < 3)
                    holes += " (" + std::to_string(int(at[0])) + ", " + std::to_string(int(at[1])) + ")";
            }
        if (count > 0 && framesUncovered++ < 5)
            uncovered.push_back("t " + std::to_string(t) + ": " + std::to_string(count) + " points, as" +
                                holes);
    }
    EXPECT_TRUE(seen) << "the prologue did not open";
    EXPECT_TRUE(ordered) << "the layers are not listed nearest first (the first at its natural size, the "
                            "others smaller) and drawn nearest in front";
    EXPECT_GE(last, 5.9f) << "the pass did not run to its end";
    EXPECT_GT(framesInView, 300);
    EXPECT_EQ(framesUnderShield, 0) << "the camera moves under the loading shield, first at "
                                    << join(underShield);
    EXPECT_EQ(framesUncovered, 0) << "the window is not covered by the layers in " << framesUncovered
                                  << " frames, first at " << join(uncovered);
}

namespace
{

// The sample's level played without the prologue: the screen once its script has set the level up.
HOScreen* enterLevel(GameFixture& game)
{
    if (!game.Lua("Game.Data().prologueSeen = true") || !game.Lua("svc.GameMgr:EnterGame()"))
        return nullptr;
    for (int frame = 0; frame < 600; ++frame)
    {
        game.Frames(1);
        auto* screen = RObjectCast<HOScreen>(ScreenMgr::Get()->FindScreen(L"scr_ispy"));
        if (screen && screen->GetBoard() && game.LuaBool("Game.screen ~= nil and Game.board ~= nil"))
            return screen;
    }
    return nullptr;
}

// The notice the level shows on its screen ("mov_notice"): its text, and whether it is fully shown.
struct Notice
{
    std::wstring text;
    bool shown = false;
};

std::vector<Notice> notices(HOScreen& screen)
{
    std::vector<Notice> out;
    for (Instance_Base* child : screen.children)
    {
        auto* notice = RObjectCast<Instance_Movie>(child);
        if (!notice || notice->definitionName != L"mov_notice" || notice->unloaded)
            continue;
        auto* box = find<Instance_Movie>(notice, L"box");
        auto* line = box ? find<Instance_Text>(box, L"text") : nullptr;
        const bool shown = notice->visible && box->visible && box->opacity * notice->opacity > 0.95f;
        out.push_back({line ? line->text : L"", shown});
    }
    return out;
}

// Seconds of game time for which the screen shows one notice, fully, with a text that begins as
// given (a frame is 17 ms of the fixture's clock).
float secondsShown(GameFixture& game, HOScreen& screen, const std::wstring& text, int limit = 600)
{
    int shown = 0;
    for (int frame = 0; frame < limit; ++frame)
    {
        const std::vector<Notice> now = notices(screen);
        if (now.size() == 1 && now[0].shown && now[0].text.rfind(text, 0) == 0)
            ++shown;
        else if (shown > 0)
            break;
        game.Frames(1);
    }
    return float(shown) * 0.017f;
}

std::wstring widen(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

} // namespace

// The secret word is a word: its letters fill every place, so that the player types it as it is,
// and the guess dialog's caption tells of no gap. Found by the word "OW L", whose gap had to be
// typed as a space, and then by the caption that still asked for it. The level says that the word
// is complete when its last letter is found (the guess button goes dark then), long enough to be
// read.
TEST_F(SampleContent, TheWordIsAWordAndTheLevelSaysWhenItIsComplete)
{
    WriteProfileFile("Ann", "<PROFILE NAME=\"Ann\"/>");
    ASSERT_TRUE(Start());
    Frames(30);
    HOScreen* screen = enterLevel(*this);
    ASSERT_NE(screen, nullptr) << "the level did not open";
    const std::string word = LuaString("Game.secretWord");
    EXPECT_TRUE(std::regex_match(word, std::regex("[A-Z]{3,12}"))) << "the word \"" << word << "\"";
    // The word the end-to-end test types, with the sample's click points.
    EXPECT_NE(readText(content / "clickpoints.txt").find("the secret word is \"" + word + "\""),
              std::string::npos);
    const std::wstring caption = StringTable::GetKeyed()->GetText(L"GuessCaption");
    EXPECT_EQ(caption.find(L"gap"), std::wstring::npos) << narrow(caption);
    EXPECT_EQ(caption.find(L"space"), std::wstring::npos) << narrow(caption);

    std::vector<ISpyItem*> letters = screen->GetBoard()->GetLetters();
    ASSERT_EQ(letters.size(), word.size());
    for (ISpyItem* letter : letters)
    {
        ASSERT_TRUE(Lua("local l = Game.board:GetChildByName('" + narrow(letter->name) +
                        "'); l:SetState(Const['ITEM_HIDDEN']); l:OnFound()"));
        Frames(1);
    }
    auto* guess = find<Component>(screen, L"btn_guess");
    ASSERT_NE(guess, nullptr);
    EXPECT_FALSE(guess->enabled) << "the guess button is still usable";
    // About three seconds, from the find on.
    EXPECT_GE(secondsShown(*this, *screen, L"The word is complete: " + widen(word)), 2.8f);
    Frames(240);
    EXPECT_TRUE(notices(*screen).empty()) << "the notice stays";
}

// What the player did is seen where it happens, long enough: a correct guess and a penalty for
// random clicks each bring a notice over the scene for three seconds, and a hint's sparkle lasts
// more than two seconds. Found by a correct guess that showed nothing, a penalty seen only in the
// score, and a hint that sparkled for less than a second, like the dust in the attic's light.
TEST_F(SampleContent, TheLevelShowsAGuessAPenaltyAndAHintLongEnough)
{
    WriteProfileFile("Ann", "<PROFILE NAME=\"Ann\"/>");
    ASSERT_TRUE(Start());
    Frames(30);
    HOScreen* screen = enterLevel(*this);
    ASSERT_NE(screen, nullptr) << "the level did not open";
    ISpyBoard* board = screen->GetBoard();
    const std::wstring word = widen(LuaString("Game.secretWord"));

    // Random clicks on the bare scene, as many as bring the penalty.
    const int clicks = int(LuaNumber("__QueryGameSetting('RandomClicksCount')"));
    ASSERT_GT(clicks, 0);
    for (int i = 0; i < clicks; ++i)
        board->OnMouseUp(board->handle, 0);
    const int penalty = int(LuaNumber("__QueryGameSetting('RandomClickPenalty')"));
    const std::wstring penaltyText =
        L"Too many clicks at random: " + std::to_wstring(penalty) + L" points off";
    EXPECT_GE(secondsShown(*this, *screen, penaltyText), 2.8f);

    board->OnWordGuessed();
    EXPECT_GE(secondsShown(*this, *screen, L"Right! The word is " + word), 2.8f);

    // A hint on an item still to be found: its sparkle, the effect it adds to the board, still
    // sparkles two and a half seconds later.
    std::set<Instance_Base*> before(board->children.begin(), board->children.end());
    ASSERT_TRUE(Lua("Game.board:GetChildByName('Clock'):OnHint()"));
    auto sparkles = [&]
    {
        int live = 0;
        for (Instance_Base* child : board->children)
            if (auto* effect = RObjectCast<Instance_Effect>(child); effect && !before.count(child))
                live += effect->GetLiveParticleCount();
        return live;
    };
    Frames(1);
    EXPECT_GT(sparkles(), 0);
    Frames(150);
    EXPECT_GT(sparkles(), 5) << "the hint's sparkle is over within two and a half seconds";
}

// A first start asks for the player's name before the menu is there: the menu's theme plays over
// that screen already. Found by the first screen being silent for as long as the player typed.
TEST_F(SampleContent, TheMenusThemePlaysFromTheFirstScreen)
{
    ASSERT_TRUE(Start());
    Frames(10);
    ASSERT_NE(ScreenMgr::Get()->FindScreen(L"dlg_new_profile"), nullptr)
        << "no new-player screen on a first start";
    EXPECT_TRUE(LuaBool("svc.Sound:IsSoundPlaying('theme')"));
}

// The screen points the end-to-end test clicks (clickpoints.txt) that name something of the level's
// board lie on an opaque pixel of it, where the item takes the pointer. Found by the key's point in
// the hole of its ring, which the first press missed.
TEST_F(SampleContent, TheClickPointsOfTheBoardLieOnWhatTheyName)
{
    ASSERT_TRUE(Start());
    Frames(2);
    ASSERT_TRUE(Game().EnsureLibraryLoaded(L"Attic"));
    Instance_Movie* root = UserInterface::Get()->GetRoot();
    auto* board = RObjectCast<Instance_Movie>(
        InstanceOf(Instance_Movie::CreateChild(root, L"Attic", L"board", nullptr)));
    ASSERT_NE(board, nullptr);
    Frames(1);
    std::istringstream lines(readText(content / "clickpoints.txt"));
    std::vector<std::string> off;
    int checked = 0;
    for (std::string line; std::getline(lines, line);)
    {
        std::istringstream fields(line);
        std::string name;
        float x = 0, y = 0;
        if (line.empty() || line[0] == '#' || !(fields >> name >> x >> y))
            continue;
        Instance_Base* named = InstanceOf(board->FindChildByName(std::wstring(name.begin(), name.end())));
        if (!RObjectCast<Instance_Movie>(named))
            continue;
        ++checked;
        if (!named->HitTestAtGlobal(x, y, false, false, nullptr).IsValid())
            off.push_back(name);
    }
    EXPECT_GE(checked, 20);
    EXPECT_TRUE(off.empty()) << "click points off what they name: " << join(off);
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
                       << "alpha " << (picture.pixels[size_t(y) * picture.width + x] >> 24) << " at " << x
                       << ", " << y;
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
        {L"dlg_msgbox", L"panel"},       {L"dlg_help", L"panel"},    {L"dlg_options", L"panel"},
        {L"dlg_speech_setup", L"panel"}, {L"dlg_profile", L"panel"}, {L"dlg_new_profile", L"panel"},
        {L"dlg_ingamemenu", L"panel"},   {L"dlg_guess", L"panel"},   {L"dlg_endlevel", L"panel"},
        {L"dlg_facebook", L"panel"},     {L"dlg_help_pad", L"face"},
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
        Screen* open = ScreenMgr::Get()->FindScreen(screen);
        Instance_Base* back = open ? InstanceOf(open->FindChildByPath(child)) : nullptr;
        return back ? back->opacity : -1.0f;
    };
    ASSERT_TRUE(ScreenMgr::Get()->OpenScreen(L"dlg_options", L"", true, true).IsValid());
    Frames(30);
    ASSERT_TRUE(ScreenMgr::Get()->OpenScreen(L"dlg_speech_setup", L"", true, true).IsValid());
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
    for (wchar_t c :
         std::wstring(L"azAZ09 -.'\u00F6\u00EB\u00C5\u00E9\u00C7\u00F1\u00DF\u00C6\u00F8\u0141\u0144"
                      L"\u0160\u017E\u0151\u0218\u021B"))
        if (allowed.find(c) == std::wstring::npos)
            missing += c;
    EXPECT_TRUE(missing.empty()) << "not allowed: " << missing.size() << " characters, the first U+"
                                 << std::hex << (missing.empty() ? 0 : unsigned(missing[0]));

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
        for (int frame = 0; frame < 120 && !(screen && screen->GetScreenState() == Screen::StateOpen);
             ++frame)
        {
            Frames(1);
            screen = ScreenMgr::Get()->FindScreen(screenName);
        }
        return screen ? find<TextField>(screen, fieldName) : nullptr;
    };
    const auto caretShown = [](TextField* field)
    {
        Instance_Base* caret = InstanceOf(field->caretChild);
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
    type("Zo\xC3\xAB \xC3\x85"
         "berg");
    EXPECT_EQ(name->GetText(), L"Zo\u00EB \u00C5berg");
    TypeKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
    Frames(60);
    std::vector<std::wstring> names;
    Game().GetProfileStore().ListProfileNames(names);
    EXPECT_EQ(names, std::vector<std::wstring>{L"Zo\u00EB \u00C5berg"});

    // "New player".
    ASSERT_TRUE(ScreenMgr::Get()->OpenScreen(L"dlg_new_profile", L"", true, true).IsValid());
    name = fieldOf(L"dlg_new_profile", L"textfield");
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(caretShown(name));
    type("Ann");
    EXPECT_EQ(name->GetText(), L"Ann");
    TypeKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    Frames(60);

    // The guess.
    ASSERT_TRUE(ScreenMgr::Get()->OpenScreen(L"dlg_guess", L"", true, true).IsValid());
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
    Screen* Tip() { return ScreenMgr::Get()->FindScreen(L"Options"); }
    bool TipOpen() { return Tip() != nullptr; }
    // Frames (at most `seconds`) until the tip has opened and faded in; whether it did.
    bool TipWithin(double seconds)
    {
        for (int frame = 0;
             frame < int(seconds * 60) && !(Tip() && Tip()->GetScreenState() == Screen::StateOpen); ++frame)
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
        for (int frame = 0; frame < 60 && ScreenMgr::Get()->FindScreen(L"scr_mainmenu"); ++frame)
            Frames(1);
        ASSERT_EQ(ScreenMgr::Get()->FindScreen(L"scr_mainmenu"), nullptr);
        Frames(2); // the closed screen is deleted
        ASSERT_TRUE(
            Lua("Game.menu = nil g_ScreenMgr2:CreateScreen('scr_mainmenu', 'scr_mainmenu', true, false)"));
        Frames(10);
        ASSERT_TRUE(LuaBool("Game.menu ~= nil")) << "the menu shows again";
    }
};

TEST_F(FirstTip, OncePerPlayerKeptInThePlayersData)
{
    WriteProfileFile("Ann", "<PROFILE NAME=\"Ann\"/>");
    ASSERT_TRUE(Start());
    ASSERT_TRUE(TipWithin(5.0));
    EXPECT_NE(ProfileFileText().find(L"tipSeen"), std::wstring::npos)
        << "the profile keeps that it was shown";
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
