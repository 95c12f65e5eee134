// Empty clicks on the fixture board: the wave and the panned sound of every counted click, and the
// penalty for too many of them within the window.
#include "tests/game/hiddenobject/BoardFixture.h"

#include <sstream>

namespace BoardTest
{

namespace
{

class WrongClicks : public BoardFixture
{
protected:
    // Makes a fresh board for each test and activates its key, so the board is incomplete and
    // takes empty clicks. The Calls() read here only clears the record of setup calls, so later
    // Calls() texts start with the test's own steps.
    void SetUp() override
    {
        BoardFixture::SetUp();
        board = MakeBoard();
        ASSERT_NE(board, nullptr);
        Child<ISpyItem>(board, L"key")->SetState(ITEM_ACTIVE);
        board->hiddenObjectMode = true;
        Calls();
    }

    // Steps: "click" (left, on empty scene), "right", "middle", "wait <ms>", "find" (the key is
    // found), "busy" (the busy countdown runs), "idle" (it has run out). The board's cursor pass
    // runs before every click, as the screen runs it every frame.
    void Play(const std::string& steps)
    {
        // Steps are whitespace-separated words. "wait" also reads the next word as its number.
        std::istringstream words(steps);
        std::string word;
        while (words >> word)
        {
            if (word == "wait")
            {
                // If the number after "wait" is missing or not a number, ms stays 0. The failed
                // stream read then also ends the loop.
                uint32_t ms = 0;
                words >> ms;
                Advance(ms);
            }
            else if (word == "find")
            {
                ISpyItem* key = Child<ISpyItem>(board, L"key");
                // Makes the key active again, so every "find" clicks a findable key at (120, 120)
                // and resets the wrong-click count.
                key->SetState(ITEM_ACTIVE);
                Click(120, 120);
                Child<ISpyItem>(board, L"hammer")->SetState(ITEM_ACTIVE); // the board stays incomplete
            }
            else if (word == "busy")
                services.busy = 3.0f;
            else if (word == "idle")
                services.busy = 0.0f;
            else
            {
                // Any word not handled above is a click at (50, 700), which is empty scene.
                // "right" uses button 1, "middle" button 2, and every other word, including
                // "click", button 0.
                board->UpdateCursor();
                Click(50, 700, word == "right" ? 1 : word == "middle" ? 2 : 0);
            }
        }
    }

    // Counts matches that may overlap, because each search restarts one past the last match. For
    // example, "aa" in "aaa" counts 2.
    static int Count(const std::string& text, const std::string& part)
    {
        int count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    }

    ISpyBoard* board = nullptr;
};

TEST_F(WrongClicks, PenaltiesFollowTheLimitTheWindowFindsButtonsAndTheBusyCursor)
{
    const struct
    {
        const char* name;
        const char* settings; // script run first
        const char* steps;
        // Expected count of both "WrongClick" and "PenaltyScore" calls, since each penalty makes
        // one of each.
        int penalties;
        int busyStarts;
        int sounds;
        // The board's wrongClickCount after the case. For example, the too-slow case clicks at 0,
        // 1500 and 2500 ms, so no three fall within 2 s and the count reaches 4 with no penalty.
        uint32_t countAfter;
    } cases[] = {
        {"no setting function: every click", "__QueryGameSetting = nil", "click idle click", 2, 2, 2, 0},
        {"three within the window", "settings = {RandomClicksCount = 3, RandomClicksTime = 2.0}",
         "click wait 500 click wait 500 click", 1, 1, 3, 0},
        {"three, too slow, then no more until a find",
         "settings = {RandomClicksCount = 3, RandomClicksTime = 2.0}",
         "click wait 1500 click wait 1000 click click", 0, 0, 4, 4},
        {"a find in between resets the count", "settings = {RandomClicksCount = 3, RandomClicksTime = 2.0}",
         "click click find click", 0, 0, 3, 1},
        {"a letter found resets it too", "settings = {RandomClicksCount = 2, RandomClicksTime = 2.0}",
         "click", 0, 0, 2, 1},
        {"window 0 with both clicks at once", "settings = {RandomClicksCount = 2}", "click click", 1, 1, 2,
         0},
        {"right and middle buttons count nothing", "settings = {RandomClicksCount = 1}", "right middle right",
         0, 0, 0, 0},
        {"busy: no input at all", "settings = {RandomClicksCount = 1}", "busy click click", 0, 0, 0, 0},
        {"busy ran out: counting starts again", "settings = {RandomClicksCount = 1}", "busy click idle click",
         1, 1, 1, 0},
        {"not a number: defaults", "settings = {RandomClicksCount = 0/0, RandomClicksTime = 0/0}", "click", 1,
         1, 1, 0},
        {"beyond the integer range: defaults",
         "settings = {RandomClicksCount = 1e300, RandomClickPenalty = -1e300}", "click", 1, 1, 1, 0},
        {"a fraction converts toward zero", "settings = {RandomClicksCount = 2.7}", "click click", 1, 1, 2,
         0},
        {"infinite window: default 0", "settings = {RandomClicksCount = 2, RandomClicksTime = math.huge}",
         "click wait 1 click", 0, 0, 2, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts from a zero count and a fresh RecordingContext, so sounds, busy time
        // and busyStarts from earlier cases don't carry over.
        board->wrongClickCount = 0;
        services = RecordingContext();
        // Installs a __QueryGameSetting that reads the settings table. Each case script then fills
        // the table or removes the function.
        ASSERT_TRUE(Run("settings = {} function __QueryGameSetting(name) return settings[name] end"));
        ASSERT_TRUE(Run(c.settings));
        Play(c.steps);
        // The letter case clicks once, then finds letter_a, which must zero the count, then clicks
        // again. With limit 2 the case ends at count 1 with no penalty.
        if (std::string(c.name) == "a letter found resets it too")
        {
            Child<ISpyItem>(board, L"letter_a")->SetState(ITEM_ACTIVE);
            Click(110, 610);
            EXPECT_EQ(board->wrongClickCount, 0u);
            Play("click");
        }
        const std::string calls = Calls();
        EXPECT_EQ(Count(calls, "WrongClick"), c.penalties) << calls;
        EXPECT_EQ(Count(calls, "PenaltyScore"), c.penalties) << calls;
        EXPECT_EQ(services.busyStarts, c.busyStarts);
        EXPECT_EQ(int(services.sounds.size()), c.sounds);
        EXPECT_EQ(board->wrongClickCount, c.countAfter);
        // The freeze cursor is only checked when a penalty happened.
        if (c.penalties)
            EXPECT_EQ(services.cursor, CF_FREEZE);
    }
}

TEST_F(WrongClicks, APenaltyStartsTheBusyCursorForFiveSecondsAndPassesThePenaltyScore)
{
    // Two clicks 1400 ms apart fall inside the 1.5 s window, so the limit of 2 is reached and one
    // penalty of 25 follows.
    ASSERT_TRUE(Run("settings = {RandomClicksCount = 2, RandomClicksTime = 1.5, RandomClickPenalty = 25}"));
    Play("click wait 1400 click");
    EXPECT_EQ(Calls(), "PenaltyScore 25; WrongClick");
    EXPECT_FLOAT_EQ(services.busy, ISpyBoard::PenaltyBusySeconds);
    EXPECT_EQ(services.cursor, CF_FREEZE);
    board->UpdateCursor();
    EXPECT_FALSE(board->inputEnabled) << "no input while the busy cursor shows";
    EXPECT_EQ(services.cursor, CF_FREEZE) << "no other cursor applies meanwhile";
    services.busy = 0.0f;
    board->UpdateCursor();
    EXPECT_TRUE(board->inputEnabled);

    // A penalty while the countdown still runs (in the same frame) leaves the countdown alone.
    services.busy = 2.0f;
    // Both mouse-ups come with no cursor pass between them, so input stays enabled. The second
    // click reaches the limit while busy is still 2.0.
    services.busyStarts = 0;
    board->OnMouseUp(board->movieHandle, 0);
    board->OnMouseUp(board->movieHandle, 0);
    EXPECT_EQ(Calls(), "PenaltyScore 25; WrongClick");
    EXPECT_EQ(services.busyStarts, 0);
    EXPECT_FLOAT_EQ(services.busy, 2.0f);
}

TEST_F(WrongClicks, TheSoundIsPannedByThePlaceOnTheBoard)
{
    // A limit of 100 keeps penalties out of the pan checks.
    ASSERT_TRUE(Run("settings = {RandomClicksCount = 100}"));
    // The expected pans fit x / 1024 - 0.5. For example, 768 gives 0.25.
    for (const auto& [x, pan] : {std::pair{0, -0.5f}, std::pair{512, 0.0f}, std::pair{768, 0.25f}})
    {
        services.sounds.clear();
        Click(x, 700);
        ASSERT_EQ(services.sounds.size(), 1u) << x;
        EXPECT_EQ(services.sounds[0].first, L"empty_click");
        EXPECT_FLOAT_EQ(services.sounds[0].second, pan) << x;
    }
    // A board without width: pan 0, not a division by zero.
    board->extentRect = {0, 0, 0, 768};
    board->useExtentRect = true;
    // Makes the board use the zero-width extent set just above.
    Instance_Base::InvalidateMatrix(board, false);
    services.sounds.clear();
    board->OnMouseUp(board->movieHandle, 0);
    ASSERT_EQ(services.sounds.size(), 1u);
    EXPECT_EQ(services.sounds[0].second, 0.0f);
}

TEST_F(WrongClicks, ACompleteBoardOneOutsideTheHiddenObjectModeOrAPausedGameIgnoresEmptyClicks)
{
    // With no setting function every counted click would be a penalty, so an empty call record
    // proves the click was ignored.
    ASSERT_TRUE(Run("__QueryGameSetting = nil"));
    Child<ISpyItem>(board, L"key")->SetState(ITEM_HIDDEN);
    ASSERT_TRUE(board->IsComplete());
    Play("click click");
    EXPECT_EQ(Calls(), "");
    EXPECT_TRUE(services.sounds.empty());
    EXPECT_EQ(board->wrongClickCount, 0u);

    Child<ISpyItem>(board, L"key")->SetState(ITEM_ACTIVE);
    board->hiddenObjectMode = false;
    Play("click");
    EXPECT_TRUE(services.sounds.empty());

    // Nor does a paused game (in the background, or under a modal screen) take them.
    board->hiddenObjectMode = true;
    // Pausing the game clock must stop empty clicks. Unpausing afterwards shows the same click
    // counts again.
    time->SetPaused(1, true);
    Play("click click");
    EXPECT_EQ(Calls(), "");
    EXPECT_TRUE(services.sounds.empty());
    EXPECT_EQ(board->wrongClickCount, 0u);
    time->SetPaused(1, false);
    Play("click");
    EXPECT_EQ(services.sounds.size(), 1u);
}

} // namespace

} // namespace BoardTest
