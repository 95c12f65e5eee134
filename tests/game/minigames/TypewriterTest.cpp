// The typewriter: set-up from the level's strings, typing by characters from the user interface,
// homing and tumbling letters, missed words, the end with the closing text's scroll and fade, the
// buttons and boxes, and the pure parts (the aim, the status line, the closing view).
#include "tests/game/minigames/MiniGameFixture.h"

#include "engine/core/time/TimeManager.h"
#include "engine/scene/display/text/Instance_Text.h"
#include "engine/scene/ui/ScreenMgr.h"
#include "engine/scene/ui/UserInterface.h"
#include "engine/scene/widgets/Button.h"
#include "game/minigames/TypeBoard.h"
#include "game/minigames/TypeLetter.h"
#include "game/minigames/TypeWord.h"
#include "game/spine/Core.h"

#include <cmath>
#include <cwctype>

using namespace TarnEngine;

namespace
{

using Words = std::vector<TypeBoard::ClosingWord>;

// ---- The pure parts.

TEST(TypewriterStatus, StatusLineShowsPrintedWordsAndScore)
{
    // The score is 3000 per printed word: 2 printed words give 6000 and 0 give 0. The printed
    // count follows the green code, and the total follows the black one.
    EXPECT_EQ(TypeBoard::StatusLine(2, 5), L"^000000\r\n\r\nPrinted Words: ^0099002^000000/5. Score: 6000.");
    EXPECT_EQ(TypeBoard::StatusLine(0, 1), L"^000000\r\n\r\nPrinted Words: ^0099000^000000/1. Score: 0.");
}

// The fade value shows up as the two decimal digits of a colour channel: 99 gives 009900 for
// printed words and 990000 for missed ones, 9 gives 000900 and 090000, and 0 gives black for both.
// Fade 100 adds no codes at all.
TEST(TypewriterClosingView, PrintedWordsShadeFromGreenAndMissedOnesFromRed)
{
    const Words words = {{L"cat", true}, {L"dog", false}};
    const std::wstring text = L"a cat, a dog";
    struct Case
    {
        int32_t fade;
        std::wstring coloured;
    };
    const Case cases[] = {
        {99, L"a ^009900cat^000000, a ^990000dog^000000"},
        {9, L"a ^000900cat^000000, a ^090000dog^000000"},
        {0, L"a ^000000cat^000000, a ^000000dog^000000"},
        {100, L"a cat, a dog"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fade);
        EXPECT_EQ(TypeBoard::ColourClosingText(text, words, c.fade), c.coloured);
        // ClosingView is the coloured text followed by the status line and three line breaks. Here
        // 1 word is printed out of the list's 2.
        EXPECT_EQ(TypeBoard::ClosingView(text, words, c.fade, 1),
                  c.coloured + TypeBoard::StatusLine(1, 2) + L"\r\n\r\n\r\n");
    }
}

// Words are coloured in list order, one after another, so a later word recolours whatever an
// earlier one already covered.
TEST(TypewriterClosingView, AShorterWordInsideALongerOneGetsItsOwnColour)
{
    // "the" printed, "he" missed: the "he" of "the" is red, as replacing word after word gives.
    EXPECT_EQ(TypeBoard::ColourClosingText(L"the hen", {{L"the", true}, {L"he", false}}, 99),
              L"^009900t^990000he^000000 ^990000he^000000n");
    // The other order: "the" comes last and wins its whole occurrence.
    EXPECT_EQ(TypeBoard::ColourClosingText(L"the hen", {{L"he", false}, {L"the", true}}, 99),
              L"^009900the^000000 ^990000he^000000n");
}

// Every "^" is followed by six hexadecimal digits, and removing the codes gives back the text.
void expectWellFormed(const std::wstring& view, const std::wstring& text)
{
    // Rebuilds the plain text by dropping each caret together with its six digits; the result must
    // equal the original.
    std::wstring plain;
    for (size_t i = 0; i < view.size(); ++i)
    {
        if (view[i] != L'^')
        {
            plain += view[i];
            continue;
        }
        // A caret needs six more characters after it, so i + 7 may not exceed the size. A failing
        // ASSERT returns only from this helper, and the test records the failure.
        ASSERT_LE(i + 7, view.size()) << "a code cut short";
        for (size_t k = 1; k <= 6; ++k)
            ASSERT_TRUE(std::iswxdigit(view[i + k])) << "at " << i;
        // Together with the loop's ++i, this skips the caret's six digits.
        i += 6;
    }
    EXPECT_EQ(plain, text);
}

TEST(TypewriterClosingView, WordsThatLookLikeColourCodesLeaveEveryCodeWellFormed)
{
    const std::wstring text = L"In 1990 there were 99 of 0 to 9";
    // Words made of digits, or containing a caret, could match text inside codes already inserted
    // for earlier words. Each list is checked at four fade levels.
    const Words cases[] = {
        {{L"0", true}},
        {{L"99", false}},
        {{L"0", true}, {L"99", false}, {L"9", true}},
        {{L"^0", true}, {L"0", false}},
        {{L"00", true}, {L"^", false}},
    };
    for (const Words& words : cases)
        for (int32_t fade : {99, 42, 9, 0})
            expectWellFormed(TypeBoard::ColourClosingText(text, words, fade), text);
}

// ---- The aim.

TEST(TypewriterAim, LettersHomeOnTheSlotOfAMovingWord)
{
    struct Case
    {
        float px, py, vx, vy;
    };
    const Case cases[] = {
        {700.0f, 20.0f, 0.0f, 1.0f},     // one second
        {300.0f, -280.0f, 1.0f, 1.0f},   // a second and a half
        {555.0f, 80.0f, 0.0f, 0.0f},     // straight up
        {900.0f, -1180.0f, -1.0f, 3.0f}, // two and a half seconds
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.py);
        TypeWord word;
        TypeLetter letter;
        letter.SetPosition(TypeBoard::LaunchX, TypeBoard::LaunchY);
        ASSERT_TRUE(letter.Aim(&word, c.px, c.py, c.vx, c.vy));
        // The letter climbs 9 pixels a frame, which is 540 a second at 60 frames, while the slot
        // drifts 60 * vy a second. t is therefore the time in seconds when the two meet
        // vertically. In the first case, the "one second" of its note holds when the launch point
        // is 600 pixels below py, since 540 + 60 close that gap in one second.
        const double t = (double(c.py) - TypeBoard::LaunchY) / (-540.0 - 60.0 * c.vy);
        // u is the horizontal speed per second that covers the gap over t seconds, plus the word's
        // own drift of 60 * vx.
        const double u = (double(c.px) - TypeBoard::LaunchX) / t + 60.0 * c.vx;
        EXPECT_NEAR(letter.stepX, u / 60.0, 1e-4);
        EXPECT_FLOAT_EQ(letter.stepY, -9.0f);
        // The frame count is t * 60, truncated.
        EXPECT_EQ(letter.frameCounter, uint32_t(t * 60.0));
        EXPECT_EQ(letter.state, TypeLetter::StateHoming);

        // Frame by frame, the word first: the letter arrives on the slot.
        float sx = c.px, sy = c.py;
        bool effect = false;
        int frames = 0;
        // Mirrors the board's order: the slot moves first, then the letter takes its step. The
        // loop stops at 1000 frames in case the letter never lands.
        for (; frames < 1000; ++frames)
        {
            sx += c.vx;
            sy += c.vy;
            if (letter.HomingStep(effect))
                break;
        }
        // The break happens on the landing frame's index, hence the + 1. The count matches the
        // rounded t * 60, and the position agrees to within a pixel.
        EXPECT_EQ(frames + 1, int(std::lround(t * 60.0)));
        EXPECT_NEAR(letter.x, sx, 1.0);
        EXPECT_NEAR(letter.y, sy, 1.0);
    }
}

TEST(TypewriterAim, NoAimWhenTheLetterCannotReachTheSlot)
{
    struct Case
    {
        float py, vy;
    };
    // As fast as the letter climbs, below the launch point, less than a frame away.
    for (const Case& c : {Case{20.0f, -9.0f}, Case{700.0f, 1.0f}, Case{615.0f, 1.0f}, Case{620.0f, 0.0f}})
    {
        SCOPED_TRACE(c.py);
        TypeWord word;
        TypeLetter letter;
        letter.SetPosition(TypeBoard::LaunchX, TypeBoard::LaunchY);
        EXPECT_FALSE(letter.Aim(&word, 600.0f, c.py, 0.0f, c.vy));
        // A refused aim leaves the letter untouched, with no frame count and in its new state.
        EXPECT_EQ(letter.frameCounter, 0u);
        EXPECT_EQ(letter.state, TypeLetter::StateNew);
    }
}

// ---- The board on the game.

class Typewriter : public MiniGameFixture
{
public:
    // The board of the writer mode with those words (null: no word list) and closing text.
    TypeBoard* Open(const char* words, const char* closing = "the cat and the dog",
                    const std::string& leaveOut = "")
    {
        // Content and strings must both be written before StartInMenu, which starts the program
        // that reads them.
        WriteTypewriterContent(leaveOut);
        // The voice key always points at voice_level1, one of the long sounds added by the
        // fixture. The closing test expects it to play.
        std::map<std::string, std::string> strings = {{"typewriter_Level1_voice", "voice_level1"}};
        // A null list leaves the key out of the translator altogether. The missing-list test then
        // sees the key's own name as the single word.
        if (words)
            strings["TypeWriterLevel1Words"] = words;
        if (closing)
            strings["TypeWriterLevel1Text"] = closing;
        SetStrings(strings);
        if (!StartInMenu())
            return nullptr;
        // Counts OnEndLevel calls from Lua, so the tests can tell whether the level ended.
        Lua("Fixture.levelEnds = 0\n"
            "function svc.PlayerState:OnEndLevel() Fixture.levelEnds = Fixture.levelEnds + 1 end");
        // One frame after switching to mode 3 lets the board appear among the dialogs. The cast
        // gives nullptr when it is absent or not a TypeBoard.
        Game().GetGameMgr().SwitchMode(3);
        Frame();
        return RObjectCast<TypeBoard>(Dialog(L"typewriter_board"));
    }

    TypeBoard* Play(const char* words, const char* closing = "the cat and the dog")
    {
        TypeBoard* board = Open(words, closing);
        // Answering 1 on the intro box is the one answer that starts play, as the set-up test
        // shows.
        if (board)
            board->HandleMsgBox(TypeBoard::IntroBoxId, 1);
        return board;
    }

    static void Type(const wchar_t* text)
    {
        // Sends each wide character as a code point through the same OnChar path as key input.
        for (const wchar_t* c = text; *c; ++c)
            UserInterface::Get()->OnChar(uint32_t(*c));
    }

    static std::wstring TextOf(TypeWord* word) { return word ? word->GetText() : L"<none>"; }

    static std::wstring Status(TypeBoard* board)
    {
        // The board's "text" child holds the status line during play and the closing view
        // afterwards.
        auto* text = RObjectCast<Instance_Text>(InstanceOf(board->FindChildByPath(L"text")));
        return text ? text->text : L"<none>";
    }

    // Frames until the condition holds; false after `limit`.
    template <class F> bool RunUntil(F condition, int limit = 2000)
    {
        // The condition is checked before each frame and once more after the last, so at most
        // `limit` frames run. It returns at once without a frame if the condition already holds.
        for (int i = 0; i < limit; ++i)
        {
            if (condition())
                return true;
            Frame();
        }
        return condition();
    }

    Button* HudButton(TypeBoard* board, const wchar_t* name)
    {
        Instance_Movie* hud = board->GetHud();
        return hud ? RObjectCast<Button>(InstanceOf(hud->FindChildByPath(name))) : nullptr;
    }

    // Types every word as it comes, each when it is in the zone, until the board leaves state 1.
    void TypeAll(TypeBoard* board)
    {
        RunUntil(
            [&]
            {
                // Each frame, the remaining letters of the current word are typed once its y is
                // above 0, i.e. on screen. Words wait at negative y before that.
                if (board->GetState() != TypeBoard::StatePlaying)
                    return true;
                const auto words = board->GetWords();
                const uint32_t i = board->GetCurrentWord();
                if (i < words.size() && words[i] && words[i]->y > 0.0f)
                    Type(words[i]->PlainWord().substr(board->GetCurrentLetter()).c_str());
                return false;
            });
    }
};

TEST_F(Typewriter, SetUpFromTheLevelsWordsShowsTheIntroBoxAndWaits)
{
    // Blanks around the commas are trimmed, so this list gives "cat", "dog" and "bird". The first
    // word is painted black from its first letter. The third word starts 400 pixels above the
    // first one's -100.
    TypeBoard* board = Open("cat, dog ,bird");
    ASSERT_NE(board, nullptr);
    const auto words = board->GetWords();
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(TextOf(words[0]), L"^000000cat");
    EXPECT_EQ(words[1]->PlainWord(), L"dog");
    EXPECT_FLOAT_EQ(words[2]->y, -500.0f);
    for (TypeWord* word : words)
    {
        // Words start between 30% and 70% of a 1024-pixel width. The fail line is at 70% of 768,
        // i.e. 537.6.
        EXPECT_GE(word->x, 0.3f * 1024.0f);
        EXPECT_LT(word->x, 0.7f * 1024.0f);
        EXPECT_EQ(word->state, TypeWord::StateFalling);
    }
    // The board runs on time channel 1, the channel the pause test stops.
    EXPECT_EQ(board->timeChannel, 1);
    EXPECT_FLOAT_EQ(board->GetFailLine(), 0.7f * 768.0f);
    EXPECT_EQ(Status(board), TypeBoard::StatusLine(0, 3));
    EXPECT_TRUE(Playing(L"TypewriterLevel1Music"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].id, TypeBoard::IntroBoxId);
    EXPECT_EQ(boxes[0].caption, L"|T|HINT_Typewriter_TITLE");
    EXPECT_EQ(boxes[0].message, L"|T|HINT_Typewriter_INFO");
    EXPECT_EQ(boxes[0].center, std::optional<std::wstring>(L"|T|Ok"));
    EXPECT_FALSE(boxes[0].left || boxes[0].right);
    EXPECT_EQ(boxes[0].listener, static_cast<UIMessageBoxListener*>(board));

    // In the intro nothing moves and nothing is typed; other answers change nothing.
    Frames(30);
    EXPECT_FLOAT_EQ(words[0]->y, -100.0f);
    Type(L"c");
    EXPECT_TRUE(board->GetLetters().empty());
    // Only the intro box with answer 1 leaves the intro; answer 0 and the skip box's answer 1
    // change nothing.
    board->HandleMsgBox(TypeBoard::IntroBoxId, 0);
    board->HandleMsgBox(TypeBoard::SkipBoxId, 1);
    EXPECT_EQ(board->GetState(), TypeBoard::StateIntro);
    board->HandleMsgBox(TypeBoard::IntroBoxId, 1);
    EXPECT_EQ(board->GetState(), TypeBoard::StatePlaying);
    Frame();
    EXPECT_FLOAT_EQ(words[0]->y, -99.0f);
}

TEST_F(Typewriter, AMissingOrEmptyWordListAndMissingChildren)
{
    {
        TypeBoard* board = Open(nullptr);
        ASSERT_NE(board, nullptr);
        // Without a list, the board gets a single word, the key's own name.
        ASSERT_EQ(board->GetWords().size(), 1u);
        EXPECT_EQ(board->GetWords()[0]->PlainWord(), L"TypeWriterLevel1Words");
        Stop();
    }
    // Each round restarts the fixture so the next board is built from freshly written content.
    // Stop ends the previous run first.
    for (const char* empty : {"", " , "})
    {
        TearDown();
        SetUp();
        TypeBoard* board = Open(empty);
        ASSERT_NE(board, nullptr);
        // A list with no words after trimming gives no words and no intro box, and the board stays
        // in the intro.
        EXPECT_TRUE(board->GetWords().empty());
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(board->GetState(), TypeBoard::StateIntro);
        Stop();
    }
    for (const char* missing : {"text", "paper", "hud"})
    {
        SCOPED_TRACE(missing);
        TearDown();
        SetUp();
        // Without any one of its three children, the board opens but shows no box and stays in the
        // intro.
        TypeBoard* board = Open("cat", "the cat", missing);
        ASSERT_NE(board, nullptr);
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(board->GetState(), TypeBoard::StateIntro);
        Stop();
    }
}

TEST_F(Typewriter, CharactersThatAreIgnored)
{
    TypeBoard* board = Play("cat");
    ASSERT_NE(board, nullptr);
    Silence();
    // Digits, blanks, other letters and code points beyond the allowed set.
    for (uint32_t c : {uint32_t('1'), uint32_t(' '), uint32_t(0xE9), uint32_t(0x10061), uint32_t(0)})
        UserInterface::Get()->OnChar(c);
    EXPECT_TRUE(board->GetLetters().empty());
    EXPECT_FALSE(Playing(L"bell_fail"));
    // A modal screen open: nothing either.
    ScreenMgr::Get()->OpenScreen(L"dlg_ingamemenu", L"", true, true);
    ASSERT_NE(ScreenMgr::Get()->GetTopModalScreen(), nullptr);
    Type(L"c");
    EXPECT_TRUE(board->GetLetters().empty());
    EXPECT_EQ(board->GetCurrentLetter(), 0u);
}

TEST_F(Typewriter, AWrongLetterTumblesAwayAndTheTypingPositionStays)
{
    TypeBoard* board = Play("cat");
    ASSERT_NE(board, nullptr);
    Silence();
    // The word is "cat", so an upper-case 'C' is wrong. It tumbles, rings the fail bell without
    // the key sound, and leaves the position at 0.
    Type(L"C");
    const auto letters = board->GetLetters();
    ASSERT_EQ(letters.size(), 1u);
    EXPECT_EQ(letters[0]->state, TypeLetter::StateFlyingOff);
    EXPECT_EQ(letters[0]->character, L'C');
    EXPECT_TRUE(Playing(L"bell_fail"));
    EXPECT_FALSE(Playing(L"Typewriter_key"));
    EXPECT_EQ(board->GetCurrentLetter(), 0u);
    // It falls off the screen and is removed.
    EXPECT_TRUE(RunUntil([&] { return board->GetLetters().empty(); }, 600));
}

TEST_F(Typewriter, CorrectLettersLandOneByOneAndFinishTheWord)
{
    TypeBoard* board = Play("cat, dog");
    ASSERT_NE(board, nullptr);
    TypeWord* cat = board->GetWords()[0];
    // The green code covers the landed letters and the black one the rest. Once every letter has
    // landed, no black code is left.
    const wchar_t* expected[] = {L"^009900c^000000at", L"^009900ca^000000t", L"^009900cat"};
    const wchar_t keys[] = {L'c', L'a', L't'};
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        Silence();
        const std::wstring before = TextOf(cat);
        UserInterface::Get()->OnChar(keys[i]);
        EXPECT_TRUE(Playing(L"Typewriter_key"));
        EXPECT_EQ(board->GetLetters().back()->state, TypeLetter::StateHoming);
        // The word's text changes only when the homing letter arrives, not when the key is typed.
        ASSERT_TRUE(RunUntil([&] { return TextOf(cat) != before; }, 300));
        EXPECT_EQ(TextOf(cat), expected[i]);
    }
    // The last letter rings the success bell, hides the word and moves on to word 1, with 1 of 2
    // printed.
    EXPECT_TRUE(Playing(L"success_bell"));
    EXPECT_FALSE(cat->visible);
    EXPECT_EQ(cat->state, TypeWord::StateFinished);
    EXPECT_TRUE(cat->completed);
    EXPECT_EQ(board->GetPrinted(), 1u);
    EXPECT_EQ(board->GetCurrentWord(), 1u);
    EXPECT_EQ(Status(board), TypeBoard::StatusLine(1, 2));
}

TEST_F(Typewriter, TheApostropheIsTypeableAndCaseMatters)
{
    TypeBoard* board = Play("Don't");
    ASSERT_NE(board, nullptr);
    // Case matters: a lower-case "d" does not match "Don't" and leaves the position at 0. The
    // apostrophe is typed like any letter.
    Type(L"d");
    EXPECT_EQ(board->GetCurrentLetter(), 0u);
    Type(L"Don't");
    EXPECT_EQ(board->GetPrinted(), 1u);
    EXPECT_TRUE(board->GetWords()[0]->completed);
}

TEST_F(Typewriter, ACurrentWordAtTheFailLineIsMissedAndItsLettersTumble)
{
    TypeBoard* board = Play("cat, dog");
    ASSERT_NE(board, nullptr);
    TypeWord* cat = board->GetWords()[0];
    // Typed just before the line: the letter cannot land in time.
    ASSERT_TRUE(RunUntil([&] { return cat->y >= board->GetFailLine() - 3.0f; }));
    Type(L"c");
    TypeLetter* letter = board->GetLetters().back();
    ASSERT_EQ(letter->state, TypeLetter::StateHoming);
    Silence();
    // Reaching the line finishes the word as missed within 10 frames and plays letter_fail. Its
    // letter turns to tumbling on the next frame.
    ASSERT_TRUE(RunUntil([&] { return cat->state == TypeWord::StateFinished; }, 10));
    EXPECT_FALSE(cat->visible);
    EXPECT_TRUE(Playing(L"letter_fail"));
    EXPECT_EQ(board->GetCurrentWord(), 1u);
    EXPECT_EQ(board->GetCurrentLetter(), 0u);
    Frame();
    EXPECT_EQ(letter->state, TypeLetter::StateFlyingOff);
    // Typing goes on with the next word.
    Type(L"d");
    EXPECT_EQ(board->GetCurrentLetter(), 1u);
    EXPECT_FALSE(cat->completed);
}

TEST_F(Typewriter, AWordTypedCompletelyButMissedBeforeItsLettersLandCountsAsPrinted)
{
    TypeBoard* board = Play("cat", "a cat");
    ASSERT_NE(board, nullptr);
    TypeWord* cat = board->GetWords()[0];
    ASSERT_TRUE(RunUntil([&] { return cat->y >= board->GetFailLine() - 3.0f; }));
    // The word counts as completed and printed as soon as its last key is typed, even though its
    // letters have not landed. The closing view then shows it green.
    Type(L"cat");
    EXPECT_TRUE(cat->completed);
    EXPECT_EQ(board->GetPrinted(), 1u);
    ASSERT_TRUE(RunUntil([&] { return board->GetState() == TypeBoard::StateScrolling; }, 1000));
    EXPECT_FALSE(cat->visible);
    EXPECT_NE(Status(board).find(L"a ^009900cat^000000"), std::wstring::npos);
}

TEST_F(Typewriter, ACorrectLetterThatCannotBeAimedArrivesAtOnce)
{
    TypeBoard* board = Play("ox", "an ox");
    ASSERT_NE(board, nullptr);
    TypeWord* ox = board->GetWords()[0];
    // A word climbing at 9 pixels a frame cannot be reached, so each correct letter finishes at
    // once and paints the word without any frames.
    ox->velocityY = -9.0f; // climbing as fast as a letter: no aim exists
    Type(L"o");
    EXPECT_EQ(TextOf(ox), L"^009900o^000000x");
    EXPECT_EQ(board->GetLetters().back()->state, TypeLetter::StateFinished);
    Type(L"x");
    EXPECT_EQ(ox->state, TypeWord::StateFinished);
    // Finishing the last word moves the board to scrolling within 5 frames.
    ASSERT_TRUE(RunUntil([&] { return board->GetState() != TypeBoard::StatePlaying; }, 5));
    EXPECT_EQ(board->GetState(), TypeBoard::StateScrolling);
}

TEST_F(Typewriter, TheEndScrollsTheClosingTextAndFadesItInThirtyFourViews)
{
    TypeBoard* board = Play("cat, dog");
    ASSERT_NE(board, nullptr);
    TypeAll(board);
    ASSERT_EQ(board->GetState(), TypeBoard::StateScrolling);
    EXPECT_EQ(board->GetClosingText(), L"the cat and the dog");
    EXPECT_TRUE(Playing(L"voice_level1"));
    // The hud is sent to its second frame, frame 1, when the end begins.
    EXPECT_EQ(board->GetHud()->requestedFrame, 1u);
    std::vector<TypeBoard::ClosingWord> words;
    for (TypeWord* word : board->GetWords())
        words.push_back({word->PlainWord(), word->completed});
    // The first closing view uses fade 99, with the colours taken from each word's completed flag.
    EXPECT_EQ(Status(board), TypeBoard::ClosingView(L"the cat and the dog", words, 99, board->GetPrinted()));

    // Scrolling two pixels a frame until the text passes the stop line.
    auto* text = InstanceOf(board->FindChildByPath(L"text"));
    const float startY = text->y;
    Frame();
    // The text scrolls up 2 pixels per frame until it passes the stop line, and then fading
    // begins.
    EXPECT_FLOAT_EQ(text->y, startY - 2.0f);
    ASSERT_TRUE(RunUntil([&] { return board->GetState() == TypeBoard::StateFading; }, 1000));
    EXPECT_LT(text->y, board->GetScrollStopLine());

    std::vector<int32_t> fades = {board->GetFade()};
    // The cap of 100 frames stops the loop if fading never ends. 34 readings from 99 down to 0
    // would mean steps of 3.
    while (board->GetState() == TypeBoard::StateFading && fades.size() < 100)
    {
        Frame();
        fades.push_back(board->GetFade());
        EXPECT_EQ(Status(board), TypeBoard::ClosingView(L"the cat and the dog", words, board->GetFade(),
                                                        board->GetPrinted()));
    }
    EXPECT_EQ(fades.size(), 34u);
    EXPECT_EQ(fades.back(), 0);
    EXPECT_EQ(board->GetState(), TypeBoard::StateDone);
    // Only in the done state does btn_done have the board as its listener.
    EXPECT_EQ(HudButton(board, L"btn_done")->listener, static_cast<ButtonListener*>(board));
}

TEST_F(Typewriter, DoneAddsTheScoreAndEndsTheLevel)
{
    // When AddScore is not overridden, the score stays at -1, yet the level still ends.
    for (bool withAddScore : {true, false})
    {
        SCOPED_TRACE(withAddScore);
        TearDown();
        SetUp();
        TypeBoard* board = Play("cat, dog");
        ASSERT_NE(board, nullptr);
        Lua("Fixture.score = -1");
        if (withAddScore)
            Lua("function svc.PlayerState:AddScore(n) Fixture.score = n end");
        // Before the end the button does nothing.
        board->HandleButtonPressed(HudButton(board, L"btn_done"));
        EXPECT_EQ(LuaNumber("Fixture.levelEnds"), 0);
        TypeAll(board);
        ASSERT_TRUE(RunUntil([&] { return board->GetState() == TypeBoard::StateDone; }, 2000));
        board->HandleButtonPressed(HudButton(board, L"btn_done"));
        // 6000 is 3000 for each of the two printed words.
        EXPECT_EQ(LuaNumber("Fixture.score"), withAddScore ? 6000 : -1);
        EXPECT_EQ(LuaNumber("Fixture.levelEnds"), 1);
        Stop();
    }
}

TEST_F(Typewriter, SkipAsksAndEndsTheLevelOnYesAndMenuOpensTheInGameMenu)
{
    TypeBoard* board = Play("cat");
    ASSERT_NE(board, nullptr);
    Lua("Fixture.score = -1\nfunction svc.PlayerState:AddScore(n) Fixture.score = n end");
    boxes.clear();
    board->HandleButtonPressed(HudButton(board, L"btn_skip"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].id, TypeBoard::SkipBoxId);
    EXPECT_EQ(boxes[0].caption, L"|T|TypeWriter Skip Header");
    EXPECT_EQ(boxes[0].message, L"|T|TypeWriter Skip Text");
    EXPECT_EQ(boxes[0].left, std::optional<std::wstring>(L"|T|Yes"));
    EXPECT_EQ(boxes[0].right, std::optional<std::wstring>(L"|T|No"));
    EXPECT_FALSE(boxes[0].center);
    // Answer 2 keeps the level going. Answer 0 ends it without adding a score.
    board->HandleMsgBox(TypeBoard::SkipBoxId, 2);
    EXPECT_EQ(LuaNumber("Fixture.levelEnds"), 0);

    // The menu button opens the in-game menu even while the level goes on.
    board->HandleButtonPressed(HudButton(board, L"btn_menu"));
    EXPECT_NE(ScreenMgr::Get()->FindScreen(L"dlg_ingamemenu"), nullptr);

    board->HandleMsgBox(TypeBoard::SkipBoxId, 0);
    EXPECT_EQ(LuaNumber("Fixture.levelEnds"), 1);
    EXPECT_EQ(LuaNumber("Fixture.score"), -1);
}

// Leaving a typewriter level for another one (skipped or done) opens a fresh board for it, not the
// one that is closing.
TEST_F(Typewriter, ATypewriterLevelAfterATypewriterLevelGetsAFreshBoard)
{
    for (bool skip : {true, false})
    {
        SCOPED_TRACE(skip);
        TearDown();
        SetUp();
        TypeBoard* board = Play("cat");
        ASSERT_NE(board, nullptr);
        const InstanceHandle old = board->movieHandle;
        // Sets the fixture's next level type to 3, the same number Open switches the mode to.
        Lua("Fixture.levelType = 3");
        if (skip)
            board->HandleMsgBox(TypeBoard::SkipBoxId, 0);
        else
        {
            TypeAll(board);
            ASSERT_TRUE(RunUntil([&] { return board->GetState() == TypeBoard::StateDone; }, 2000));
            board->HandleButtonPressed(HudButton(board, L"btn_done"));
        }
        EXPECT_EQ(LuaNumber("Fixture.levelEnds"), 1);
        // After three frames the closing board's handle is no longer valid, and a new board is
        // found under the same name.
        Frames(3);
        EXPECT_FALSE(old.IsValid());
        auto* next = RObjectCast<TypeBoard>(Dialog(L"typewriter_board"));
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->GetState(), TypeBoard::StateIntro);
        ASSERT_EQ(next->GetWords().size(), 1u);
        EXPECT_EQ(next->GetWords()[0]->state, TypeWord::StateFalling);
        EXPECT_NE(ScreenMgr::Get()->FindScreen(L"typewriter_board"), nullptr);
        next->HandleMsgBox(TypeBoard::IntroBoxId, 1);
        // Typing "c" moving the new board's position to 1 shows that the new board takes the keys.
        Type(L"c");
        EXPECT_EQ(next->GetCurrentLetter(), 1u);
        Stop();
    }
}

TEST_F(Typewriter, NothingMovesWhileTheGameClockIsPaused)
{
    TypeBoard* board = Play("cat");
    ASSERT_NE(board, nullptr);
    TypeWord* cat = board->GetWords()[0];
    // A wrong letter gives a tumbling letter, so both a word and a letter are in motion before the
    // pause.
    Type(L"x");
    TypeLetter* letter = board->GetLetters().back();
    Frame();
    const float wordY = cat->y, letterY = letter->y;
    // Pausing channel 1, the board's time channel, freezes the word and the letter. One frame
    // after the pause ends, the word moves its usual pixel.
    TimeManager::Get()->SetPaused(1, true);
    Frames(20);
    EXPECT_FLOAT_EQ(cat->y, wordY);
    EXPECT_FLOAT_EQ(letter->y, letterY);
    TimeManager::Get()->SetPaused(1, false);
    Frame();
    EXPECT_FLOAT_EQ(cat->y, wordY + 1.0f);
}

} // namespace
