// The typewriter board; see TypeBoard.h.
#include "game/minigames/TypeBoard.h"

#include "engine/core/base/RandomGenerator.h"
#include "engine/core/diagnostics/Logger.h"
#include "engine/core/text/StringTable.h"
#include "engine/core/text/TextHelpers.h"
#include "engine/scene/display/text/Instance_Text.h"
#include "engine/scene/effects/Instance_Effect.h"
#include "engine/scene/script/LuaBinding.h"
#include "engine/scene/ui/ScreenMgr.h"
#include "engine/scene/ui/UserInterface.h"
#include "engine/scene/widgets/Button.h"
#include "game/core/GameLog.h"
#include "game/core/GameQuestions.h"
#include "game/core/IGameHost.h"
#include "game/core/PlayerState.h"
#include "game/media/SoundMgr.h"
#include "game/minigames/TypeLetter.h"
#include "game/minigames/TypeWord.h"

#include <cwchar>

using namespace TarnEngine;

// Registers TypeBoard with Screen as its parent class, RObjectFactory<TypeBoard> as its factory
// and RegisterLua as its script hook, under the name "TypeBoard".
TARN_IMPLEMENT_RINSTANCECLASS(TypeBoard, Screen, RObjectFactory<TypeBoard>, L"TypeBoard",
                              &TypeBoard::RegisterLua)

namespace
{

// Children are named from counters that live as long as the process.
uint32_t g_wordSerial = 0;
uint32_t g_letterSerial = 0;

// Returns the keyed string table's text for the key, or the key itself when no keyed table exists.
// With no table, OnScreenLoaded would split "TypeWriter<level>Words" into a one-word list, and
// endCheck would get a non-empty closing text.
std::wstring stringText(const std::wstring& key)
{
    const StringTable* strings = StringTable::GetKeyed();
    return strings ? strings->GetText(key) : key;
}

// Plays nothing when there is no game host, so sounds can be asked for safely where no host is
// running.
void playSound(const std::wstring& name)
{
    if (IGameHost* game = IGameHost::Get())
        game->GetSound().PlaySound(name, 0.0f, false);
}

// A particle effect at a point, as a free child of the user interface's root.
void spawnEffect(const wchar_t* effect, float px, float py)
{
    // Without a user interface or a root nothing is spawned; the handle of the made effect is not
    // kept, so the board never touches the effect again.
    UserInterface* ui = UserInterface::Get();
    if (!ui || !ui->GetRoot())
        return;
    InstanceHandle made;
    SpawnParticleEffect(effect, ui->GetRoot(), made, L"", px, py);
}

Instance_Text* textOf(const InstanceHandle& handle)
{
    return RObjectCast<Instance_Text>(InstanceOf(handle));
}

// Checks the instance type before casting, so a handle to some other kind of instance gives null
// rather than a cast attempt.
Instance_Movie* movieOf(const InstanceHandle& handle)
{
    Instance_Base* instance = InstanceOf(handle);
    return instance && instance->type == INSTANCE_MOVIE ? RObjectCast<Instance_Movie>(instance) : nullptr;
}

// Builds a seven-character code with the fade as the green or the red pair. Completed with fade 7
// gives "^000700"; not completed with fade 42 gives "^420000". At 99 the two codes equal
// TypedColour and MissedColour; at 0 both are "^000000". Any fade outside 0..99 gives an empty
// code, which ColourClosingText treats as uncoloured.
std::wstring colourCode(bool completed, int32_t fade)
{
    if (fade < 0 || fade > 99)
        return std::wstring();
    wchar_t buffer[16];
    if (completed)
        std::swprintf(buffer, 16, fade < 10 ? L"^000%d00" : L"^00%d00", int(fade));
    else
        std::swprintf(buffer, 16, fade < 10 ? L"^0%d0000" : L"^%d0000", int(fade));
    return buffer;
}

} // namespace

TypeBoard::TypeBoard() = default;

TypeBoard::~TypeBoard() = default;

// Exposes the class to scripts as a child of Screen, constructible through LuaConstruct.
void TypeBoard::RegisterLua(lua_State* state)
{
    LuaClassDef def(state);
    def.AddParent(Screen::StaticScriptName());
    def.SetConstructor(&LuaConstruct<TypeBoard>);
    def.Build(StaticScriptName());
}

// ---- The pure parts.

std::wstring TypeBoard::StatusLine(uint32_t printedWords, uint32_t total)
{
    // The score is multiplied in 64 bits, so it cannot overflow for any printed count. Two printed
    // of five gives "...Printed Words: ^0099002^000000/5. Score: 6000.".
    return std::wstring(UntypedColour) + L"\r\n\r\nPrinted Words: " + TypedColour +
           std::to_wstring(printedWords) + UntypedColour + L"/" + std::to_wstring(total) + L". Score: " +
           std::to_wstring(uint64_t(printedWords) * uint64_t(PointsPerWord)) + L".";
}

// First marks each character with the index + 1 of its colouring word, then walks the text and
// emits a code only where the colour changes. Matches are plain substrings, so "cat" also colours
// part of "concatenate". For text "cat cat", one completed word "cat" and fade 99, the output is
// "^009900cat^000000 ^009900cat^000000".
std::wstring TypeBoard::ColourClosingText(const std::wstring& text, const std::vector<ClosingWord>& list,
                                          int32_t fadeLevel)
{
    // Which word (index + 1) colours each character; 0 none.
    std::vector<uint32_t> owner(text.size(), 0);
    for (size_t i = 0; i < list.size(); ++i)
    {
        const std::wstring& word = list[i].plain;
        if (word.empty() || word.size() > text.size())
            continue;
        for (size_t at = text.find(word); at != std::wstring::npos; at = text.find(word, at + word.size()))
            for (size_t k = 0; k < word.size(); ++k)
                owner[at + k] = uint32_t(i + 1);
    }
    std::wstring out;
    out.reserve(text.size() * 2);
    std::wstring current; // the code in force; empty while uncoloured
    for (size_t k = 0; k < text.size(); ++k)
    {
        // With the fade out of range every code is empty and equals current, so the text comes
        // back with no codes at all.
        const std::wstring code =
            owner[k] ? colourCode(list[owner[k] - 1].completed, fadeLevel) : std::wstring();
        if (code != current)
        {
            out += code.empty() ? std::wstring(UntypedColour) : code;
            current = code;
        }
        out += text[k];
    }
    if (!current.empty())
        out += UntypedColour;
    return out;
}

std::wstring TypeBoard::ClosingView(const std::wstring& closing, const std::vector<ClosingWord>& list,
                                    int32_t fadeLevel, uint32_t printedWords)
{
    // The total in the status line is the number of live words passed in, not the number of words
    // listed in content.
    return ColourClosingText(closing, list, fadeLevel) + StatusLine(printedWords, uint32_t(list.size())) +
           L"\r\n\r\n\r\n";
}

// ---- Lookups.

std::vector<TypeWord*> TypeBoard::GetWords() const
{
    // Dead handles stay in the result as null, so indices match the words member and currentWord;
    // GetLetters drops them instead.
    std::vector<TypeWord*> out;
    for (const InstanceHandle& handle : words)
        out.push_back(RObjectCast<TypeWord>(InstanceOf(handle)));
    return out;
}

std::vector<TypeLetter*> TypeBoard::GetLetters() const
{
    std::vector<TypeLetter*> out;
    for (const InstanceHandle& handle : letters)
        if (auto* letter = RObjectCast<TypeLetter>(InstanceOf(handle)))
            out.push_back(letter);
    return out;
}

Instance_Movie* TypeBoard::GetHud() const
{
    return movieOf(hud);
}

// Dead words are skipped, so the closing view colours only the words whose instances still exist.
std::vector<TypeBoard::ClosingWord> TypeBoard::closingWords() const
{
    std::vector<ClosingWord> out;
    for (const InstanceHandle& handle : words)
        if (auto* word = RObjectCast<TypeWord>(InstanceOf(handle)))
            out.push_back({word->PlainWord(), word->completed});
    return out;
}

// ---- Set-up.

TypeWord* TypeBoard::createWord(const std::wstring& word, float px, float py)
{
    // Each child name is unique because the serial only grows. When the made instance is not a
    // TypeWord it is deleted and null comes back, so OnScreenLoaded leaves that word out of the
    // list.
    const std::wstring name = L"word_" + std::to_wstring(g_wordSerial++);
    const InstanceHandle made = Instance_Movie::CreateChild(this, L"mov_typewriter_word", name, nullptr);
    auto* typeWord = RObjectCast<TypeWord>(InstanceOf(made));
    if (!typeWord)
    {
        if (Instance_Base* stray = InstanceOf(made))
            stray->Delete(true);
        return nullptr;
    }
    typeWord->SetWord(word);
    typeWord->SetPosition(px, py);
    // A velocity of (0, 1) makes stepWords move the word straight down by one unit each frame.
    typeWord->velocityX = 0.0f;
    typeWord->velocityY = 1.0f;
    typeWord->StartMoving();
    return typeWord;
}

// The board becomes the listener of the named button inside the hud, so that button's presses
// reach HandleButtonPressed. With no hud or no such button nothing changes.
void TypeBoard::listenTo(const wchar_t* buttonName)
{
    Instance_Movie* hudMovie = GetHud();
    if (!hudMovie)
        return;
    if (auto* button = RObjectCast<Button>(InstanceOf(hudMovie->FindChildByPath(buttonName))))
        button->listener = this;
}

void TypeBoard::OnScreenLoaded()
{
    IGameHost* game = IGameHost::Get();
    levelName = game ? game->GetCurrentLevelName() : std::wstring();
    std::vector<std::wstring> list =
        SplitString(stringText(L"TypeWriter" + levelName + L"Words"), L',', true);
    // With an empty list the board returns here, before the lines, the children and the intro box
    // are set up, so its state stays StateIntro.
    if (list.empty())
        return;
    if (list.size() > MaxWords)
    {
        LogGameLine(
            StringPrintf(L"the typewriter takes the first %d of %d words", int(MaxWords), int(list.size())));
        list.resize(MaxWords);
    }

    SetTimeChannel(1);
    if (UserInterface* ui = UserInterface::Get())
    {
        ui->AddGlobalHandler(movieHandle);
        const float screenW = float(ui->screenWidth);
        const float screenH = float(ui->screenHeight);
        // The lines scale with the screen height; for a height of 600 the zone, fail, removal and
        // scroll-stop lines are 240, 420, 660 and 120.
        zoneLine = 0.4f * screenH;
        failLine = 0.7f * screenH;
        removalLine = 1.1f * screenH;
        scrollStopLine = 0.2f * screenH;
        for (size_t i = 0; i < list.size(); ++i)
        {
            const float px = PoolRandomRange(0.3f * screenW, 0.7f * screenW);
            // Words start 200 units apart above the top edge: word 0 at -100 and word 2 at -500.
            // At one unit a frame on a 600-high screen, word i reaches the zone line after 340 +
            // 200 i frames.
            const float py = -100.0f - 200.0f * float(i);
            if (TypeWord* word = createWord(list[i], px, py))
                words.push_back(word->movieHandle);
        }
    }

    text = AsText(FindChildByPath(L"text"));
    paper = AsMovie(FindChildByPath(L"paper"));
    hud = AsMovie(FindChildByPath(L"hud"));
    // Missing children stop set-up before the buttons, the music and the intro box, leaving the
    // board in StateIntro with its words already made.
    if (!text.IsValid() || !paper.IsValid() || !hud.IsValid())
    {
        LogGameLine(L"the typewriter board lacks \"text\", \"paper\" or \"hud\"");
        return;
    }
    listenTo(L"btn_menu");
    listenTo(L"btn_skip");
    if (Instance_Text* status = textOf(text))
    {
        status->SetColor(0xFFFFFF);
        status->SetText(StatusLine(printed, uint32_t(words.size())));
    }
    if (game)
        game->GetSound().PlayMusic(L"Typewriter" + levelName + L"Music", 0.0f, false);

    MessageBoxRequest request;
    request.caption = L"|T|HINT_Typewriter_TITLE";
    request.message = L"|T|HINT_Typewriter_INFO";
    request.center = L"|T|Ok";
    request.listener = this;
    request.id = IntroBoxId;
    // Play starts only when this box is answered; see HandleMsgBox.
    AskPlayer(request);
}

// ---- Typing.

TypeLetter* TypeBoard::createLetter(wchar_t c, bool correct)
{
    // A wrong letter is launched away at once. A right letter aims at the slot of currentLetter in
    // the current word, using that word's velocity. OnChar calls this before advance so that the
    // slot is still the one the typed letter belongs to.
    const std::wstring name = L"letter_" + std::to_wstring(g_letterSerial++);
    const InstanceHandle made = Instance_Movie::CreateChild(this, L"mov_typewriter_letter", name, nullptr);
    auto* letter = RObjectCast<TypeLetter>(InstanceOf(made));
    if (!letter)
    {
        if (Instance_Base* stray = InstanceOf(made))
            stray->Delete(true);
        return nullptr;
    }
    letter->SetCharacter(c);
    letter->SetPosition(LaunchX, LaunchY);
    if (!correct)
    {
        letter->LaunchOff();
        return letter;
    }
    auto* word = currentWord < words.size() ? RObjectCast<TypeWord>(InstanceOf(words[currentWord])) : nullptr;
    float px = 0.0f, py = 0.0f;
    if (word)
        word->LetterPosition(currentLetter, px, py);
    if (!word || !letter->Aim(word, px, py, word->velocityX, word->velocityY))
    {
        // No flight can reach the slot: the letter arrives at once, or it would fly for ever and
        // the board would never end.
        if (word && word->AcceptLetter(c))
        {
            spawnEffect(L"Tovan_Hint", word->x, word->y);
            playSound(L"success_bell");
            word->SetVisible(false);
            word->state = TypeWord::StateFinished;
        }
        spawnEffect(L"ScoreGlow", letter->x, letter->y);
        letter->state = TypeLetter::StateFinished;
    }
    return letter;
}

void TypeBoard::OnChar(InstanceHandle instance, uint32_t character)
{
    if (!IsSelf(instance))
        return;
    if (ScreenMgr* manager = ScreenMgr::Get(); manager && manager->GetTopModalScreen())
        return;
    // Character 0 is refused because wcschr would match the string's terminator. Values above
    // 0xFFFF are refused because, with a 16-bit wchar_t, 0x10061 would be cut to 'a'. Typing
    // during the intro, scrolling or fading is ignored.
    if (state != StatePlaying || character == 0 || character > 0xFFFF ||
        !std::wcschr(AllowedCharacters, wchar_t(character)))
        return;
    const wchar_t c = wchar_t(character);
    auto* word = currentWord < words.size() ? RObjectCast<TypeWord>(InstanceOf(words[currentWord])) : nullptr;
    // A character is right only while the typing position is still inside the current word; past
    // the last word it is always wrong.
    const bool correct = word && word->CharAt(currentLetter) == c && currentLetter < word->Length();
    // The aim is taken from the slot before the typing position moves on.
    TypeLetter* letter = createLetter(c, correct);
    if (!letter)
        return;
    // Keeping the letter here lets stepLetters move it each frame, and makes endCheck wait until
    // it is gone.
    letters.push_back(letter->movieHandle);
    if (correct)
    {
        advance(1);
        playSound(L"Typewriter_key");
    }
    else
    {
        playSound(L"bell_fail");
    }
}

void TypeBoard::setStatus()
{
    if (Instance_Text* status = textOf(text))
        status->SetText(StatusLine(printed, uint32_t(words.size())));
}

// Reason 1 is a right letter: the position moves on, and once it reaches the word's length the
// word is marked completed and counted. For "cat", the third right letter makes currentLetter 3,
// so printed grows and the next word becomes current. Any other reason skips the word without
// counting it. The word is marked completed when typed, not when its letters land.
void TypeBoard::advance(int reason)
{
    if (words.empty() || !text.IsValid())
        return;
    if (reason == 1)
    {
        auto* word =
            currentWord < words.size() ? RObjectCast<TypeWord>(InstanceOf(words[currentWord])) : nullptr;
        ++currentLetter;
        if (!word || currentLetter >= word->Length())
        {
            if (word)
                word->completed = true;
            ++currentWord;
            currentLetter = 0;
            ++printed;
            setStatus();
        }
    }
    else
    {
        ++currentWord;
        currentLetter = 0;
    }
}

// ---- The frame.

void TypeBoard::OnFrameUpdate(float)
{
    // The states run from StatePlaying to StateScrolling (set by endCheck), then StateFading and
    // StateDone; frames in StateIntro and StateDone do nothing.
    switch (state)
    {
    case StatePlaying:
        stepWords();
        stepLetters();
        endCheck();
        break;
    case StateScrolling:
    {
        Instance_Base* status = InstanceOf(text);
        Instance_Base* page = InstanceOf(paper);
        if (status)
            status->SetY(status->y - 2.0f);
        if (page)
            page->SetY(page->y - 2.0f);
        // Both pieces rise two units a frame until either one is above the scroll-stop line. A
        // status at y 400 with the line at 120 needs 141 frames.
        if ((status && status->y < scrollStopLine) || (page && page->y < scrollStopLine) ||
            (!status && !page))
            state = StateFading;
        break;
    }
    case StateFading:
        // The fade starts at 99 and falls by 3, so every frame passes the modulo test and redraws.
        // Thirty-three frames take it to 0, where both colours are black.
        fade -= 3;
        if (fade < 0)
            fade = 0;
        if (fade % 3 == 0)
            showClosingView();
        if (fade == 0)
        {
            state = StateDone;
            // The done button is listened to only now, and HandleButtonPressed also checks
            // StateDone.
            listenTo(L"btn_done");
        }
        break;
    default:
        break;
    }
}

void TypeBoard::stepWords()
{
    for (size_t i = 0; i < words.size(); ++i)
    {
        auto* word = RObjectCast<TypeWord>(InstanceOf(words[i]));
        if (!word)
            continue;
        // Only falling words move; resting words stay put but still pulse once inside the zone.
        if (word->state == TypeWord::StateFalling || word->state == TypeWord::StateFallingInZone)
            word->SetPosition(word->x + word->velocityX, word->y + word->velocityY);
        if (word->state == TypeWord::StateRestingInZone || word->state == TypeWord::StateFallingInZone)
            word->OpacityPulse();
        if ((word->state == TypeWord::StateResting || word->state == TypeWord::StateFalling) &&
            word->y >= zoneLine)
        {
            word->state = word->state == TypeWord::StateResting ? TypeWord::StateRestingInZone
                                                                : TypeWord::StateFallingInZone;
            // A word entering the zone skips the fail check for that frame.
            continue;
        }
        if (word->state != TypeWord::StateFinished && word->y >= failLine)
        {
            word->SetVisible(false);
            word->state = TypeWord::StateFinished;
            playSound(L"letter_fail");
            // Only a miss of the current word moves the typing position. A later word that is
            // missed is marked finished, so when it becomes current OnChar still takes its
            // letters, but any letter aimed at it is launched away.
            if (i == currentWord)
                advance(2);
        }
    }
}

void TypeBoard::stepLetters()
{
    // Iterators advance only when nothing is erased, because erase already returns the next
    // element.
    for (auto it = letters.begin(); it != letters.end();)
    {
        auto* letter = RObjectCast<TypeLetter>(InstanceOf(*it));
        if (!letter)
        {
            it = letters.erase(it);
            continue;
        }
        if (letter->state == TypeLetter::StateFinished)
        {
            // A letter marked finished later in this loop is removed on the next frame, after its
            // state change is seen here.
            RemoveAndQueueDelete(letter);
            it = letters.erase(it);
            continue;
        }
        if (letter->state == TypeLetter::StateHoming)
        {
            auto* word = RObjectCast<TypeWord>(InstanceOf(letter->word));
            // A homing letter whose target is gone or finished is turned into a flying-off letter
            // before it steps.
            if (!word || word->state == TypeWord::StateFinished)
                letter->LaunchOff();
        }
        if (letter->state == TypeLetter::StateFlyingOff)
        {
            if (letter->FlyOffStep())
                spawnEffect(L"pellwood_letter_1", letter->x, letter->y);
        }
        else if (letter->state == TypeLetter::StateHoming)
        {
            bool effectDue = false;
            if (letter->HomingStep(effectDue))
            {
                auto* word = RObjectCast<TypeWord>(InstanceOf(letter->word));
                if (word && word->AcceptLetter(letter->character))
                {
                    spawnEffect(L"Tovan_Hint", word->x, word->y);
                    playSound(L"success_bell");
                    word->SetVisible(false);
                    word->state = TypeWord::StateFinished;
                }
                spawnEffect(L"ScoreGlow", letter->x, letter->y);
                letter->state = TypeLetter::StateFinished;
            }
            else if (effectDue)
            {
                spawnEffect(L"pellwood_letter_2", letter->x, letter->y);
            }
        }
        if (letter->state != TypeLetter::StateFinished && letter->y >= removalLine)
        {
            letter->SetVisible(false);
            letter->state = TypeLetter::StateFinished;
        }
        ++it;
    }
}

void TypeBoard::endCheck()
{
    // The end waits until no letters are in flight. A dead word handle is skipped, so it does not
    // block the end.
    if (words.empty() || !letters.empty() || !text.IsValid())
        return;
    for (const InstanceHandle& handle : words)
        if (auto* word = RObjectCast<TypeWord>(InstanceOf(handle));
            word && word->state != TypeWord::StateFinished)
            return;
    closingText = stringText(L"TypeWriter" + levelName + L"Text");
    // With an empty closing text the board stays in StatePlaying and repeats this check every
    // frame.
    if (closingText.empty())
        return;
    IGameHost* game = IGameHost::Get();
    if (game)
        game->GetSound().StopMusic(1.0f);
    state = StateScrolling;
    // The voice's sound name is itself looked up in the string table, so with no table the key is
    // played as the name.
    playSound(stringText(L"typewriter_" + levelName + L"_voice"));
    // The fade is set before the first closing view, so that view is drawn at full colour.
    fade = 99;
    showClosingView();
    if (Instance_Movie* hudMovie = GetHud())
        hudMovie->SetFrame(1);
}

void TypeBoard::showClosingView()
{
    if (Instance_Text* status = textOf(text))
        status->SetText(ClosingView(closingText, closingWords(), fade, printed));
}

// ---- Buttons and boxes.

void TypeBoard::HandleButtonPressed(Button* button)
{
    if (!button)
        return;
    const std::wstring& name = button->name;
    if (name == L"btn_menu")
    {
        if (ScreenMgr* manager = ScreenMgr::Get())
            manager->OpenScreen(L"dlg_ingamemenu", L"", true, true);
    }
    else if (name == L"btn_skip")
    {
        MessageBoxRequest request;
        request.caption = L"|T|TypeWriter Skip Header";
        request.message = L"|T|TypeWriter Skip Text";
        request.left = L"|T|Yes";
        request.right = L"|T|No";
        request.listener = this;
        request.id = SkipBoxId;
        AskPlayer(request);
    }
    else if (name == L"btn_done" && state == StateDone)
    {
        IGameHost* game = IGameHost::Get();
        if (!game)
            return;
        PlayerState& player = game->GetPlayerState();
        if (player.GetLuaTable().GetMethod("AddScore"))
            LuaCallWithNumber(player.GetLuaTable().GetState(), double(printed) * PointsPerWord);
        game->EndLevel();
    }
}

void TypeBoard::HandleMsgBox(int32_t id, int32_t result)
{
    // A skip box answer of 0 ends the level from any state.
    if (id == SkipBoxId && result == 0)
    {
        if (IGameHost* game = IGameHost::Get())
            game->EndLevel();
    }
    else if (id == IntroBoxId && result == 1 && state == StateIntro)
    {
        state = StatePlaying;
        LogGameLine(StringPrintf(L"the typewriter starts with %d words", int(words.size())));
    }
}
