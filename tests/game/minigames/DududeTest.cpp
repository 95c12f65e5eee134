// The Dudude puzzle: parsing of its two strings, the board's set-up (fixed and rollable cells, the
// targets, every way it stays inert), rolling by button presses, the sums' colours, the win and its
// event, and the script function that places the board.
#include "tests/game/minigames/MiniGameFixture.h"

#include "engine/core/base/RandomGenerator.h"
#include "engine/scene/display/text/Instance_Text.h"
#include "engine/scene/script/LuaBinding.h"
#include "engine/scene/ui/ScreenMgr.h"
#include "engine/scene/ui/UserInterface.h"
#include "engine/scene/widgets/Button.h"
#include "game/minigames/OctaneAnimController.h"
#include "game/minigames/OctaneBoard.h"
#include "game/spine/Core.h"

#include <set>

using namespace TarnEngine;

namespace
{

// ---- Parsing.

TEST(DududeParsing, NumbersTakeTheirBaseFromThePrefix)
{
    // Each case is text and the number the test expects from it: "0x1F" is read as hex (1×16+15 =
    // 31), a leading zero as octal ("017" is 1×8+7 = 15), and surrounding blanks are skipped. Only
    // the leading digits count ("7up" gives 7), and text with no digits, or no text at all, gives
    // 0.
    const std::pair<const wchar_t*, int32_t> cases[] = {
        {L"0x1F", 31}, {L"017", 15}, {L" 42 ", 42}, {L"-3", -3}, {L"abc", 0}, {L"7up", 7}, {L"", 0},
    };
    // The failure message narrows each wide character to a char, which is enough for these ASCII
    // cases.
    for (const auto& [text, value] : cases)
        EXPECT_EQ(OctaneBoard::ParseNumber(text), value) << std::string(text, text + std::wcslen(text));
}

TEST(DududeParsing, ValueItemsFillAtMostTwelveCells)
{
    std::vector<std::vector<int32_t>> items;
    bool extra = false;
    // Items are split on ';' and numbers within an item on ','. The blank item before the first
    // ';' is dropped rather than rejected, while the spaces around numbers are skipped.
    EXPECT_TRUE(OctaneBoard::ParseValues(L" ; 4 ; 3, 5 ,7;0x1F", items, extra));
    EXPECT_EQ(items, (std::vector<std::vector<int32_t>>{{4}, {3, 5, 7}, {31}}));
    EXPECT_FALSE(extra);

    // "0;1;…;12" is thirteen items, one more than the twelve cells of the 3×4 grid.
    std::wstring thirteen;
    for (int i = 0; i < 13; ++i)
        thirteen += (i ? L";" : L"") + std::to_wstring(i);
    // Parsing still succeeds. Only the first twelve items are kept (the last kept is {11}), and
    // `extra` reports the dropped one.
    EXPECT_TRUE(OctaneBoard::ParseValues(thirteen, items, extra));
    EXPECT_EQ(items.size(), 12u);
    EXPECT_EQ(items[11], std::vector<int32_t>{11});
    EXPECT_TRUE(extra);

    // Rejected inputs: nothing at all, only blanks, an item of two numbers, and an empty item
    // between two others.
    for (const wchar_t* bad : {L"", L" ; ", L"1;3,5;2", L"1;;2"})
        EXPECT_FALSE(OctaneBoard::ParseValues(bad, items, extra));
}

TEST(DududeParsing, TargetsAreExactlySeven)
{
    std::vector<std::wstring> texts;
    std::vector<int32_t> values;
    // Seven comma-separated targets, with spaces allowed. Each target keeps its text as written
    // ("0x05") next to its parsed value (5), so a label can show the original spelling.
    EXPECT_TRUE(OctaneBoard::ParseTargets(L"6, 6,8,5,5,5,0x05", texts, values));
    EXPECT_EQ(values, (std::vector<int32_t>{6, 6, 8, 5, 5, 5, 5}));
    EXPECT_EQ(texts[6], L"0x05");
    EXPECT_FALSE(OctaneBoard::ParseTargets(L"1,2,3,4,5,6", texts, values));
    EXPECT_FALSE(OctaneBoard::ParseTargets(L"1,2,3,4,5,6,7,8", texts, values));
    EXPECT_FALSE(OctaneBoard::ParseTargets(L"Dudude Const Values", texts, values));
}

TEST(DududeParsing, IndicesWrapAndAnEmptyListStays)
{
    // With `false` the index moves forward and wraps (2 → 0 of 3). With `true` it moves back and
    // wraps (0 → 2). Press passes `true` for the up button, so up goes to the previous number in
    // the list. An empty list always gives 0, and an index past the end (9 of 3) still lands
    // inside the list.
    EXPECT_EQ(OctaneBoard::NextIndex(2, 3, false), 0u);
    EXPECT_EQ(OctaneBoard::NextIndex(1, 3, false), 2u);
    EXPECT_EQ(OctaneBoard::NextIndex(0, 3, true), 2u);
    EXPECT_EQ(OctaneBoard::NextIndex(1, 3, true), 0u);
    EXPECT_EQ(OctaneBoard::NextIndex(0, 0, true), 0u);
    EXPECT_EQ(OctaneBoard::NextIndex(0, 0, false), 0u);
    EXPECT_EQ(OctaneBoard::NextIndex(9, 3, true), 2u);
}

TEST(DududeParsing, OnlyNamesInsideTheGridAct)
{
    uint32_t r = 9, c = 9;
    // "cont_2_3" names row 2, column 3. The grid has rows 0–2 and columns 0–3, so "cont_3_0" and
    // "cont_0_4" fall outside it.
    EXPECT_TRUE(OctaneBoard::ParseCellName(L"cont_2_3", L"cont", r, c));
    EXPECT_EQ(r, 2u);
    EXPECT_EQ(c, 3u);
    // Also rejected: a negative or non-digit part, a third or missing part, another prefix, an
    // empty part, and 4294967296 (2^32), which does not fit in the 32-bit out-parameters.
    for (const wchar_t* name : {L"cont_-1_2", L"cont_a_b", L"cont_3_0", L"cont_0_4", L"cont_1_2_3", L"cont_1",
                                L"anim_1_1", L"cont__1", L"cont_4294967296_0"})
        EXPECT_FALSE(OctaneBoard::ParseCellName(name, L"cont", r, c))
            << std::string(name, name + std::wcslen(name));
}

// ---- The board on the game.

// Every row and every column has a rollable cell of 3, 5, 7; the rest are 1; all rollables at 3 solve
// it, which is never where they start.
const char* const kSolvable = "3,5,7;1;1;1; 1;3,5,7;1;1; 1;1;3,5,7;3,5,7";
// Three row sums, then four column sums. With every rollable at 3, row 0 is 3+1+1+1 = 6, row 1 is
// 6, and row 2 is 1+1+3+3 = 8. Each column is 3+1+1 = 5.
const char* const kSolvableTargets = "6,6,8,5,5,5,5";

class Dudude : public MiniGameFixture
{
public:
    // A null string leaves its key out of the strings entirely, rather than setting it empty.
    bool StartWith(const char* anim, const char* consts, const std::vector<std::string>& leaveOut = {})
    {
        WriteOctaneContent(leaveOut);
        std::map<std::string, std::string> strings;
        if (anim)
            strings["Dudude Anim Values"] = anim;
        if (consts)
            strings["Dudude Const Values"] = consts;
        SetStrings(strings);
        if (!StartInMenu())
            return false;
        // Events raised while the menu starts are cleared, so later ScriptEvents checks see only
        // what the board raised.
        ClearScriptEvents();
        return Game().EnsureLibraryLoaded(L"octane");
    }

    // A board made under the root with the generator seeded; its set-up runs on the next frame.
    OctaneBoard* Make(uint32_t seed = 1)
    {
        // The generator is seeded before the board exists, because its set-up draws the rollable
        // cells' start numbers during the next Frame. The same seed therefore gives the same
        // starts.
        RandomGenerator::ForThread().Seed(seed);
        // The serial gives every board its own name, so one test can make several under the same
        // root.
        const InstanceHandle made =
            Instance_Movie::CreateChild(UserInterface::Get()->GetRoot(), L"mov_octane_board",
                                        L"octane_" + std::to_wstring(serial++), nullptr);
        // The set-up runs in this frame, so the returned board's state and cells are already
        // settled.
        Frame();
        return RObjectCast<OctaneBoard>(InstanceOf(made));
    }

    static Instance_Text* Label(OctaneBoard* board, const std::wstring& name)
    {
        return RObjectCast<Instance_Text>(InstanceOf(board->FindChildByPath(name)));
    }

    static std::wstring Shown(OctaneBoard* board, uint32_t r, uint32_t c)
    {
        Instance_Text* upper = board->GetRoller(r, c)->GetUpper();
        Instance_Text* lower = board->GetRoller(r, c)->GetLower();
        if (!upper || !lower)
            return L"<none>";
        return upper->text == lower->text ? upper->text : upper->text + L"|" + lower->text;
    }

    // Presses a cell's button and lets the roll finish.
    void Press(OctaneBoard* board, uint32_t r, uint32_t c, bool up)
    {
        // The button's handler is called directly, without any input events.
        OctaneBoard::OctaneBtnContainer* buttons = board->GetButtons(r, c);
        auto* button =
            RObjectCast<Button>(InstanceOf(buttons->FindChildByPath(up ? L"btn_up" : L"btn_down")));
        ASSERT_NE(button, nullptr);
        buttons->HandleButtonPressed(button);
        // The frame limit keeps a roll that never ends from hanging the test.
        for (int i = 0; i < 60 && board->GetRoller(r, c)->IsRolling(); ++i)
            Frame();
        // One more frame after the roll stops, so whatever the board does at the end of a roll has
        // run before the caller checks colours or state.
        Frame();
    }

    // This is the index into the cell's number list; CellValue gives the number at that index.
    uint32_t Current(OctaneBoard* board, uint32_t r, uint32_t c) { return board->GetCell(r, c)->current; }

    uint32_t serial = 0;
};

TEST_F(Dudude, FixedAndRollableCellsAndRedTargets)
{
    // Cell (0,0) is fixed at 4, cell (0,1) rolls through 3, 5, 7, and the other ten cells have no
    // values. Every target is 0 except the seventh, column 3, written as "0x1F".
    ASSERT_TRUE(StartWith("4;3,5,7", "0,0,0,0,0,0, 0x1F"));
    std::set<int32_t> starts;
    // Twelve seeds are used so that both possible start numbers are likely to show up.
    for (uint32_t seed = 1; seed <= 12; ++seed)
    {
        OctaneBoard* board = Make(seed);
        ASSERT_NE(board, nullptr);
        ASSERT_EQ(board->GetState(), OctaneBoard::StatePlaying);
        // The fixed cell: blue digits showing its number, its buttons hidden and disabled.
        EXPECT_EQ(board->CellValue(0, 0), 4);
        EXPECT_EQ(Shown(board, 0, 0), L"4");
        EXPECT_EQ(board->GetRoller(0, 0)->GetUpper()->colour, OctaneBoard::Blue);
        EXPECT_FALSE(board->GetButtons(0, 0)->visible);
        EXPECT_FALSE(board->GetButtons(0, 0)->enabled);
        // The rollable one starts on its second or third number, in black.
        const int32_t start = board->CellValue(0, 1);
        EXPECT_TRUE(start == 5 || start == 7) << start;
        EXPECT_EQ(Shown(board, 0, 1), std::to_wstring(start));
        EXPECT_EQ(board->GetRoller(0, 1)->GetLower()->colour, OctaneBoard::Black);
        starts.insert(start);
        // Cells without values count -1.
        EXPECT_EQ(board->CellValue(2, 3), -1);
        // The targets: red, as written.
        for (const wchar_t* name : {L"lbl_0_x", L"lbl_2_x", L"lbl_x_0", L"lbl_x_3"})
            EXPECT_EQ(Label(board, name)->colour, OctaneBoard::Red);
        EXPECT_EQ(Label(board, L"lbl_x_3")->text, L"0x1F");
        EXPECT_EQ(board->GetTargets()[6].target, 31);
    }
    // Across the seeds, both non-first numbers were drawn, and never the 3.
    EXPECT_EQ(starts, (std::set<int32_t>{5, 7}));
}

TEST_F(Dudude, TargetsStartRedEvenWhenTheSumsAreAlreadyRight)
{
    // All cells are 1, so each row sums to 4 and each column to 3. The targets already match, yet
    // the board must not count as solved before a roll.
    ASSERT_TRUE(StartWith("1;1;1;1; 1;1;1;1; 1;1;1;1", "4,4,4,3,3,3,3"));
    OctaneBoard* board = Make();
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->GetState(), OctaneBoard::StatePlaying);
    for (const OctaneBoard::Target& target : board->GetTargets())
        EXPECT_EQ(RObjectCast<Instance_Text>(InstanceOf(target.label))->colour, OctaneBoard::Red);
    EXPECT_TRUE(ScriptEvents("MinigameComplete").empty());
}

TEST_F(Dudude, RollingWrapsThroughTheListAndARollBlocksItsCell)
{
    // A single rollable cell, at (0,0).
    ASSERT_TRUE(StartWith("3,5,7", "0,0,0,0,0,0,0"));
    bool sawFive = false, sawSeven = false;
    for (uint32_t seed = 1; seed <= 12 && !(sawFive && sawSeven); ++seed)
    {
        OctaneBoard* board = Make(seed);
        ASSERT_NE(board, nullptr);
        const int32_t start = board->CellValue(0, 0);
        // From 7 (index 2), down wraps forward to index 0, which is 3. From 5 (index 1), up steps
        // back to 3.
        if (start == 7)
        {
            sawSeven = true;
            Press(board, 0, 0, false);
        }
        else
        {
            sawFive = true;
            Press(board, 0, 0, true);
        }
        EXPECT_EQ(board->CellValue(0, 0), 3);
        EXPECT_EQ(Shown(board, 0, 0), L"3");
    }
    EXPECT_TRUE(sawFive && sawSeven);

    // A press while the cell rolls is ignored.
    OctaneBoard* board = Make(3);
    OctaneBoard::OctaneBtnContainer* buttons = board->GetButtons(0, 0);
    auto* down = RObjectCast<Button>(InstanceOf(buttons->FindChildByPath(L"btn_down")));
    const uint32_t before = Current(board, 0, 0);
    buttons->HandleButtonPressed(down);
    ASSERT_TRUE(board->GetRoller(0, 0)->IsRolling());
    buttons->HandleButtonPressed(down);
    buttons->HandleButtonPressed(down);
    EXPECT_EQ(Current(board, 0, 0), OctaneBoard::NextIndex(before, 3, false));
}

TEST_F(Dudude, CellsWithoutValuesRollToMinusOne)
{
    // Cell (0,1) is fixed at 4 and cell (1,2) has no list. Pressing it keeps index 0 in both
    // directions, since NextIndex of an empty list is 0, and the value shown is -1.
    ASSERT_TRUE(StartWith("3,5,7;4", "0,0,0,0,0,0,0"));
    OctaneBoard* board = Make();
    ASSERT_NE(board, nullptr);
    ASSERT_EQ(board->GetState(), OctaneBoard::StatePlaying);
    Press(board, 1, 2, false);
    EXPECT_EQ(Current(board, 1, 2), 0u);
    EXPECT_EQ(board->CellValue(1, 2), -1);
    EXPECT_EQ(Shown(board, 1, 2), L"-1");
    Press(board, 1, 2, true);
    EXPECT_EQ(Current(board, 1, 2), 0u);
}

TEST_F(Dudude, TheAnimKeyMissingGivesAFixedZeroAndThirteenItemsUseTwelve)
{
    // With no anim key, cell (0,0) becomes a fixed 0 with its buttons hidden. The other cells hold
    // -1.
    ASSERT_TRUE(StartWith(nullptr, "0,0,0,0,0,0,0"));
    OctaneBoard* board = Make();
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->GetState(), OctaneBoard::StatePlaying);
    EXPECT_EQ(board->CellValue(0, 0), 0);
    EXPECT_FALSE(board->GetButtons(0, 0)->visible);
    EXPECT_EQ(board->CellValue(0, 1), -1);
    Stop();

    // The game is stopped and the fixture rebuilt, so the next start reads new strings.
    TearDown();
    SetUp();
    ASSERT_TRUE(StartWith("1;2;3;4;5;6;7;8;9;10;11;12;13", "0,0,0,0,0,0,0"));
    board = Make();
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->GetState(), OctaneBoard::StatePlaying);
    // The twelfth item, 12, lands on the last cell, row 2, column 3, because items fill the grid
    // row by row. Item 13 is dropped.
    EXPECT_EQ(board->CellValue(2, 3), 12);
}

TEST_F(Dudude, ABoardWithoutAllItsPartsStaysInert)
{
    struct Case
    {
        const char* anim;
        const char* consts;
        std::vector<std::string> leaveOut;
    };
    // In order: a two-number item; the same in a longer list; six targets; eight targets; no
    // target key; and a full set of strings with one container, roller, column label or row label
    // left out of the content.
    const Case cases[] = {
        {"3,5", "0,0,0,0,0,0,0", {}},
        {"4;3,5;4", "0,0,0,0,0,0,0", {}},
        {kSolvable, "6,6,8,5,5,5", {}},
        {kSolvable, "6,6,8,5,5,5,5,5", {}},
        {kSolvable, nullptr, {}},
        {kSolvable, kSolvableTargets, {"cont_1_2"}},
        {kSolvable, kSolvableTargets, {"anim_2_3"}},
        {kSolvable, kSolvableTargets, {"lbl_x_2"}},
        {kSolvable, kSolvableTargets, {"lbl_1_x"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.anim) + " / " + (c.consts ? c.consts : "(none)") +
                     (c.leaveOut.empty() ? "" : " without " + c.leaveOut[0]));
        TearDown();
        SetUp();
        ASSERT_TRUE(StartWith(c.anim, c.consts, c.leaveOut));
        OctaneBoard* board = Make();
        ASSERT_NE(board, nullptr);
        EXPECT_EQ(board->GetState(), OctaneBoard::StateNotReady);
        // The press check runs only when nothing is left out, or when only a label is.
        if (c.leaveOut.empty() || c.leaveOut[0].rfind("lbl", 0) == 0)
        {
            const uint32_t before = Current(board, 0, 0);
            // Pressing the not-ready board directly neither moves the index nor starts a roll.
            board->Press(0, 0, false);
            EXPECT_EQ(Current(board, 0, 0), before);
            EXPECT_FALSE(board->GetRoller(0, 0)->IsRolling());
        }
        Stop();
    }
}

TEST_F(Dudude, RollsColourTheirRowAndColumnAndAllSevenGreenWin)
{
    ASSERT_TRUE(StartWith(kSolvable, kSolvableTargets));
    OctaneBoard* board = Make(5);
    ASSERT_NE(board, nullptr);
    ASSERT_EQ(board->GetState(), OctaneBoard::StatePlaying);
    // The four rollable cells of kSolvable. Each must reach 3 to solve the board.
    const std::pair<uint32_t, uint32_t> rollables[] = {{0, 0}, {1, 1}, {2, 2}, {2, 3}};

    // A roll to a wrong number: its row and column stay red; to the right one they turn green.
    const auto solve = [&](uint32_t r, uint32_t c) { Press(board, r, c, board->CellValue(r, c) == 5); };
    const auto wrong = [&](uint32_t r, uint32_t c)
    {
        // From 5 down is 7; from 7 down is 3 (right), so go up to 5 instead.
        Press(board, r, c, board->CellValue(r, c) == 7);
    };
    // Row 0 sums to 6 and column 0 to 5 only when (0,0) is 3, so any other number leaves both
    // labels red.
    wrong(0, 0);
    EXPECT_NE(board->CellValue(0, 0), 3);
    EXPECT_EQ(Label(board, L"lbl_0_x")->colour, OctaneBoard::Red);
    EXPECT_EQ(Label(board, L"lbl_x_0")->colour, OctaneBoard::Red);
    solve(0, 0);
    EXPECT_EQ(board->CellValue(0, 0), 3);
    EXPECT_EQ(Label(board, L"lbl_0_x")->colour, OctaneBoard::Green);
    EXPECT_EQ(Label(board, L"lbl_x_0")->colour, OctaneBoard::Green);
    // Row 1 still waits on cell (1,1), so its label stays red after (0,0) is solved.
    EXPECT_EQ(Label(board, L"lbl_1_x")->colour, OctaneBoard::Red);
    EXPECT_TRUE(ScriptEvents("MinigameComplete").empty());

    for (size_t i = 1; i < 4; ++i)
        solve(rollables[i].first, rollables[i].second);
    EXPECT_EQ(board->GetState(), OctaneBoard::StateSolved);
    // One event is raised, carrying the puzzle's name.
    EXPECT_EQ(ScriptEvents("MinigameComplete"), std::vector<std::string>{"MinigameComplete OctanePuzzle"});

    // Solved: presses change nothing and no label changes.
    Press(board, 0, 0, false);
    EXPECT_EQ(board->CellValue(0, 0), 3);
    EXPECT_EQ(Label(board, L"lbl_0_x")->colour, OctaneBoard::Green);
    EXPECT_EQ(ScriptEvents("MinigameComplete").size(), 1u);
}

// The last right roll ends while another cell, already moved off its right number, still rolls: the
// labels of that cell's row and column are still green from before, but the puzzle is not solved.
TEST_F(Dudude, ARollStillRunningElsewhereKeepsAStaleGreenFromWinning)
{
    ASSERT_TRUE(StartWith(kSolvable, kSolvableTargets));
    OctaneBoard* board = Make(5);
    ASSERT_NE(board, nullptr);
    const auto toThree = [&](uint32_t r, uint32_t c) { Press(board, r, c, board->CellValue(r, c) == 5); };
    // Three rollables are at 3. Column 3 (1+1+x) still needs (2,3), so its label is red while row
    // 0 is green.
    toThree(0, 0);
    toThree(1, 1);
    toThree(2, 2);
    ASSERT_EQ(Label(board, L"lbl_0_x")->colour, OctaneBoard::Green);
    ASSERT_EQ(Label(board, L"lbl_x_3")->colour, OctaneBoard::Red);

    // Unlike Press, this does not wait for the roll, so two rolls can run at once.
    const auto click = [&](uint32_t r, uint32_t c, bool up)
    {
        OctaneBoard::OctaneBtnContainer* buttons = board->GetButtons(r, c);
        buttons->HandleButtonPressed(
            RObjectCast<Button>(InstanceOf(buttons->FindChildByPath(up ? L"btn_up" : L"btn_down"))));
    };
    click(2, 3, board->CellValue(2, 3) == 5); // to its right number
    Frame();
    // This roll starts one frame after (2,3)'s, so it ends last. Row 0's label is still green from
    // before while it runs.
    click(0, 0, false); // 3 becomes 5, a frame later: its roll ends after the other one
    ASSERT_TRUE(board->GetRoller(0, 0)->IsRolling());
    // Both rolls get up to 120 frames to finish.
    for (int i = 0; i < 120 && (board->GetRoller(0, 0)->IsRolling() || board->GetRoller(2, 3)->IsRolling());
         ++i)
        Frame();
    Frame();
    EXPECT_EQ(board->CellValue(2, 3), 3);
    EXPECT_EQ(board->CellValue(0, 0), 5);
    // Cell (2,3) ended on its right number while (0,0) was off its own, so there is no win. Once
    // (0,0)'s roll ends, row 0 turns red.
    EXPECT_EQ(board->GetState(), OctaneBoard::StatePlaying);
    EXPECT_TRUE(ScriptEvents("MinigameComplete").empty());
    EXPECT_EQ(Label(board, L"lbl_0_x")->colour, OctaneBoard::Red);

    // Back to 3: now it is solved.
    Press(board, 0, 0, true);
    EXPECT_EQ(board->GetState(), OctaneBoard::StateSolved);
    EXPECT_EQ(ScriptEvents("MinigameComplete").size(), 1u);
}

TEST_F(Dudude, AContainerNamedOutsideTheGridDoesNothing)
{
    ASSERT_TRUE(StartWith(kSolvable, kSolvableTargets));
    OctaneBoard* board = Make();
    ASSERT_NE(board, nullptr);
    auto* up = RObjectCast<Button>(InstanceOf(board->GetButtons(0, 0)->FindChildByPath(L"btn_up")));
    // The index of every cell before the stray presses, to compare with afterwards.
    uint32_t before[3][4];
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t c = 0; c < 4; ++c)
            before[r][c] = Current(board, r, c);
    // The names are negative, non-numeric and out of the grid, so none of them parses to a cell.
    for (const wchar_t* name : {L"cont_-1_2", L"cont_a_b", L"cont_0_9"})
    {
        const InstanceHandle made =
            Instance_Movie::CreateInstanceByClassName(board, L"", name, L"OctaneBtnContainer");
        auto* stray = RObjectCast<OctaneBoard::OctaneBtnContainer>(InstanceOf(made));
        ASSERT_NE(stray, nullptr);
        // The stray container is pointed at the real board, so only its unparseable name can keep
        // the press from reaching a cell.
        stray->board = board;
        stray->HandleButtonPressed(up);
    }
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t c = 0; c < 4; ++c)
        {
            EXPECT_EQ(Current(board, r, c), before[r][c]);
            EXPECT_FALSE(board->GetRoller(r, c)->IsRolling());
        }
}

TEST_F(Dudude, EnterOctanePuzzlePlacesTheBoardUnderAnInstance)
{
    // Without the library the script gets false; without an instance no result at all.
    ASSERT_TRUE(StartInMenu());
    // select('#', …) counts the returned values, so 0 means the function returned nothing at all,
    // not even nil.
    ASSERT_TRUE(
        Lua("Fixture.n = select('#', EnterOctanePuzzle())\nFixture.m = select('#', EnterOctanePuzzle(3))"));
    EXPECT_EQ(LuaNumber("Fixture.n"), 0);
    EXPECT_EQ(LuaNumber("Fixture.m"), 0);
    Instance_Movie* host = Dialog(L"scr_mainmenu");
    ASSERT_NE(host, nullptr);
    lua_State* state = LuaBinding::GetState();
    // The host needs a Lua table, made here if missing, so that it can be passed to the script as
    // the global "host".
    ASSERT_TRUE(host->HasTable() || host->CreateLuaTable());
    ASSERT_TRUE(host->PushTable());
    lua_setglobal(state, "host");
    ASSERT_TRUE(Lua("Fixture.r = EnterOctanePuzzle(host)"));
    EXPECT_EQ(LuaString("Fixture.r"), "false");
    Stop();

    // The fixture is rebuilt with the octane content and the solvable strings.
    TearDown();
    SetUp();
    WriteOctaneContent();
    SetStrings({{"Dudude Anim Values", kSolvable}, {"Dudude Const Values", kSolvableTargets}});
    ASSERT_TRUE(StartInMenu());
    host = Dialog(L"scr_mainmenu");
    ASSERT_NE(host, nullptr);
    state = LuaBinding::GetState();
    ASSERT_TRUE(host->HasTable() || host->CreateLuaTable());
    ASSERT_TRUE(host->PushTable());
    lua_setglobal(state, "host");
    ASSERT_TRUE(Lua("Fixture.r = EnterOctanePuzzle(host)"));
    EXPECT_EQ(LuaString("Fixture.r"), "true");
    // The board's set-up runs on this frame, after it is placed under the host as "octane".
    Frame();
    auto* board = RObjectCast<OctaneBoard>(InstanceOf(host->FindChildByPath(L"octane")));
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->GetState(), OctaneBoard::StatePlaying);
    // A second board of the same name cannot be made.
    ASSERT_TRUE(Lua("Fixture.r = EnterOctanePuzzle(host)"));
    EXPECT_EQ(LuaString("Fixture.r"), "false");
}

} // namespace
