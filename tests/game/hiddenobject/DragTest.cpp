// Puzzle items of the fixture board dragged and dropped through the user interface: the position,
// the frame of the first child, the drawing order and the order of the script calls.
#include "tests/game/hiddenobject/BoardFixture.h"

#include <algorithm>

namespace BoardTest
{

namespace
{

// Each test starts with the fixture board loaded, both puzzle items active, the lever's home
// drawing slot recorded, and the call log emptied.
class Drags : public BoardFixture
{
protected:
    void SetUp() override
    {
        BoardFixture::SetUp();
        board = MakeBoard();
        ASSERT_NE(board, nullptr);
        lever = Child<PuzzleItem>(board, L"lever");
        gear = Child<PuzzleItem>(board, L"gear");
        ASSERT_NE(lever, nullptr);
        ASSERT_NE(gear, nullptr);
        lever->SetState(ITEM_ACTIVE);
        gear->SetState(ITEM_ACTIVE);
        // Taken after activation, so later checks can compare the lever's slot with where it sat
        // before any drag.
        homeIndex = DrawIndex(lever);
        // Reads and clears the log, so the set-up's own script calls never reach a test's
        // expectations.
        Calls();
    }

    // Gives the item's position in the board's drawing order. If the item is absent it gives the
    // order's size.
    size_t DrawIndex(Instance_Base* item)
    {
        return size_t(std::find(board->drawOrder.begin(), board->drawOrder.end(), item) -
                      board->drawOrder.begin());
    }
    // Reads the frame requested of the item's first child. The tests here expect 0 at rest, 1 on
    // hover and 2 while dragged.
    static uint32_t Frame(PuzzleItem* item)
    {
        return RObjectCast<Instance_Movie>(item->children.front())->requestedFrame;
    }

    // Picks the lever up at (620, 320), 20 pixels into it, and carries it over the gear.
    void PickAndCarry()
    {
        MoveTo(620, 320);
        Frames(1);
        EXPECT_EQ(Frame(lever), 1u) << "hover";
        Press();
        EXPECT_TRUE(lever->IsDragging());
        EXPECT_EQ(Frame(lever), 2u);
        EXPECT_EQ(board->drawOrder.back(), lever) << "to the front";
        // The lever rests at (600, 300) and was grabbed at (620, 320), an offset of (20, 20).
        // Moving the pointer to (720, 330) should therefore put the lever at (700, 310).
        MoveTo(720, 330);
        // Two frames give the dragged item time to follow the pointer before its position is read.
        Frames(2);
        EXPECT_FLOAT_EQ(lever->x, 700.0f) << "the grabbed point stays under the pointer";
        EXPECT_FLOAT_EQ(lever->y, 310.0f);
    }

    ISpyBoard* board = nullptr;
    PuzzleItem* lever = nullptr;
    PuzzleItem* gear = nullptr;
    size_t homeIndex = 0;
};

// The script sees the pick with an empty list, then the drop with the item under the lever,
// [gear]. An accepted drop leaves the lever at its new place and on top of the drawing order.
TEST_F(Drags, AnAcceptedDropStaysWhereItFell)
{
    PickAndCarry();
    Release();
    EXPECT_EQ(Calls(), "OnPicked lever []; OnDropped lever [gear]");
    EXPECT_FALSE(lever->IsDragging());
    EXPECT_FLOAT_EQ(lever->x, 700.0f);
    EXPECT_FLOAT_EQ(lever->y, 310.0f);
    // The pointer, still at (720, 330), lies inside the lever at (700, 310), so the hover frame
    // returns.
    EXPECT_EQ(Frame(lever), 1u) << "the pointer is over it";
    EXPECT_EQ(board->drawOrder.back(), lever);
}

TEST_F(Drags, ARejectedDropOrOneWithoutOnDroppedGoesHome)
{
    // Both variants run in the same fixture. The second pass starts from wherever the first pass
    // left the lever, so the first one's return home is relied on.
    for (const char* script : {"acceptDrop = false", "board.OnDropped = nil"})
    {
        SCOPED_TRACE(script);
        ASSERT_TRUE(Run(script));
        PickAndCarry();
        Release();
        const std::string calls = Calls();
        // rfind with position 0 checks only that the log starts with the pick. Whatever follows
        // the pick may differ between the two variants.
        EXPECT_EQ(calls.rfind("OnPicked lever []", 0), 0u) << calls;
        EXPECT_FALSE(lever->IsDragging());
        EXPECT_FLOAT_EQ(lever->x, 600.0f);
        EXPECT_FLOAT_EQ(lever->y, 300.0f);
        EXPECT_EQ(Frame(lever), 0u) << "the pointer is no longer over it";
        EXPECT_EQ(DrawIndex(lever), homeIndex) << "back in its drawing order";
    }
}

// With the pointer off the lever at release, the lever is back at (600, 300) before
// OnItemDragRejected runs. The script therefore reads the home position, not (300, 700).
TEST_F(Drags, AReleaseOutsideGoesHomeBeforeTheScriptHearsOfIt)
{
    ASSERT_TRUE(Run("board.OnItemDragRejected = function(self, item) "
                    "note('rejected at ' .. item:GetX() .. ',' .. item:GetY()) end"));
    MoveTo(620, 320);
    Press();
    MoveTo(300, 700); // the pointer leaves the lever with the button held
    Release();
    EXPECT_EQ(Calls(), "OnPicked lever []; rejected at 600,300");
    EXPECT_FALSE(lever->IsDragging());
    EXPECT_EQ(DrawIndex(lever), homeIndex);
    EXPECT_EQ(Frame(lever), 0u);
}

TEST_F(Drags, TheReleaseThatEndsADragIsNoWrongClick)
{
    // In the search every empty click is punished (no limit is set); the release of a drag that
    // ends off the item lands on the scene, but it is the end of the drag.
    board->hiddenObjectMode = true;
    Child<ISpyItem>(board, L"key")->SetState(ITEM_ACTIVE); // the search is not over
    // The first release point matches the plain click at the end of the test. The only difference
    // between the two cases is that these releases end a drag.
    for (const auto& [x, y] : {std::pair{50, 700}, std::pair{300, 500}})
    {
        MoveTo(620, 320);
        Frames(1);
        Press();
        ASSERT_TRUE(lever->IsDragging());
        MoveTo(x, y); // released before the item has followed the pointer
        Release();
        EXPECT_FALSE(lever->IsDragging());
        const std::string calls = Calls();
        EXPECT_EQ(calls.find("WrongClick"), std::string::npos) << calls;
        // The count stays at 0 across both passes, so neither release was counted even though no
        // limit is set.
        EXPECT_EQ(board->wrongClickCount, 0u);
    }
    Click(50, 700);
    EXPECT_NE(Calls().find("WrongClick"), std::string::npos) << "a plain empty click still is";
}

// A state change in the middle of a drag ends it on the spot. The lever goes back to its home
// position and drawing slot, and the release that follows produces no drop.
TEST_F(Drags, ANewStateDuringADragSendsTheItemHome)
{
    PickAndCarry();
    lever->SetState(ITEM_HIDDEN);
    EXPECT_FALSE(lever->IsDragging());
    EXPECT_FLOAT_EQ(lever->x, 600.0f);
    EXPECT_FALSE(lever->visible);
    EXPECT_EQ(DrawIndex(lever), homeIndex);
    Release();
    EXPECT_EQ(Calls(), "OnPicked lever []") << "no drop after the drag ended";
}

// With dragging disabled from the script, a click uses the lever instead of picking it up. Once
// the lever is disabled, a click produces no script call at all.
TEST_F(Drags, ANonDraggableItemIsUsedAndAnInactiveOneIgnored)
{
    ASSERT_TRUE(Run("local lever = board:GetChildByName('lever') lever:EnableDrag(false) "
                    "dragEnabled = lever:IsDragEnabled()"));
    EXPECT_EQ(Global("dragEnabled"), "false");
    Click(620, 320);
    EXPECT_EQ(Calls(), "OnItemUsed lever");
    EXPECT_FALSE(lever->IsDragging());
    lever->EnableDrag(true);
    lever->SetState(ITEM_DISABLED);
    Click(620, 320);
    EXPECT_FALSE(lever->IsDragging());
    EXPECT_EQ(Calls(), "");
}

// Before any drag, the original position is the position from the definition. After the accepted
// drop at (700, 310), restoring goes back to (600, 300), where that drag began.
TEST_F(Drags, RestoringTheOriginalPositionBeforeAnyDragKeepsTheItemInPlace)
{
    ASSERT_TRUE(Run("board:GetChildByName('lever'):RestoreOriginalPosition()"));
    EXPECT_FLOAT_EQ(lever->x, 600.0f);
    EXPECT_FLOAT_EQ(lever->y, 300.0f);
    PickAndCarry();
    Release();
    lever->RestoreOriginalPosition();
    EXPECT_FLOAT_EQ(lever->x, 600.0f) << "home is where the last drag started";
    EXPECT_EQ(DrawIndex(lever), homeIndex);
}

TEST_F(Drags, WithoutABoardEveryDropIsRejected)
{
    Instance_Base* made = nullptr;
    // Made directly under the root and never added to a board, so no board script can accept its
    // drop.
    Instance_Movie::CreateInstanceCore(root, L"", L"loose", true, PuzzleItem::StaticClass(), &made);
    auto* loose = RObjectCast<PuzzleItem>(made);
    ASSERT_NE(loose, nullptr);
    // The look child gives the item a size and a picture that the pointer can hit.
    Instance_Movie::CreateChild(loose, L"ho_look", L"look", nullptr);
    loose->SetPosition(100, 400);
    Frames(1);
    loose->SetState(ITEM_ACTIVE);
    // The press lands 20 pixels into the item in both directions. Moving to (160, 450) then puts
    // the item's x at 140.
    MoveTo(120, 420);
    Press();
    EXPECT_TRUE(loose->IsDragging());
    MoveTo(160, 450);
    Frames(1);
    EXPECT_FLOAT_EQ(loose->x, 140.0f);
    Release();
    EXPECT_FALSE(loose->IsDragging());
    // With no board to accept it, the release sends the item back to (100, 400).
    EXPECT_FLOAT_EQ(loose->x, 100.0f);
    EXPECT_FLOAT_EQ(loose->y, 400.0f);
    loose->EnableDrag(false);
    Click(120, 420);
    EXPECT_EQ(Calls(), "") << "no board: a press on a non-draggable item does nothing";
}

TEST_F(Drags, AFirstChildThatIsNoMovieOrHasTooFewFramesKeepsItsFrame)
{
    // One pass uses a first child that is no movie, and the other a movie with too few frames. In
    // both, a press and release must leave the state frame unchanged.
    for (const wchar_t* firstChild : {L"ho_piece", L"ho_disc_body"})
    {
        Instance_Base* made = nullptr;
        Instance_Movie::CreateInstanceCore(board, L"", std::wstring(L"odd_") + firstChild, true,
                                           PuzzleItem::StaticClass(), &made);
        auto* odd = RObjectCast<PuzzleItem>(made);
        ASSERT_NE(odd, nullptr);
        Instance_Movie::CreateChild(odd, firstChild, L"first", nullptr);
        Instance_Movie::CreateChild(odd, L"ho_look", L"second", nullptr);
        odd->SetPosition(300, 400);
        // Registered with the board so it is handled like the fixture's puzzle items.
        board->AddPuzzleItem(odd);
        Frames(1);
        odd->SetState(ITEM_ACTIVE);
        MoveTo(320, 420);
        Frames(1);
        Press();
        EXPECT_TRUE(odd->IsDragging());
        Release();
        auto* second = Child(odd, L"second");
        EXPECT_EQ(second->requestedFrame, 0u) << "only the first child shows the state";
        // Child gives null when the first child is no movie, so this check runs only in the second
        // pass.
        if (auto* first = Child(odd, L"first"))
            EXPECT_EQ(first->requestedFrame, 0u);
        // Deleting the item and running a frame ensures the second pass's item is the only one at
        // (300, 400).
        odd->Delete(false);
        Frames(1);
    }
}

// The pictures that a sub-movie makes when it changes frame (the item's hover and drag looks) answer
// the pointer only on their opaque pixels, as those made with the item do. Found by the sample's
// key: a press in the hole of its ring missed it until the pointer had once passed over the key,
// after which the whole of its box took presses.
TEST_F(Drags, PicturesOfALaterFrameAnswerOnlyOnTheirOpaquePixels)
{
    Instance_Base* made = nullptr;
    Instance_Movie::CreateInstanceCore(board, L"", L"framed", true, PuzzleItem::StaticClass(), &made);
    auto* framed = RObjectCast<PuzzleItem>(made);
    ASSERT_NE(framed, nullptr);
    Instance_Movie::CreateChild(framed, L"ho_look_frames", L"look", nullptr);
    framed->SetPosition(300, 400);
    board->AddPuzzleItem(framed);
    Frames(1);
    framed->SetState(ITEM_ACTIVE);
    const auto hitsItem = [&](int x, int y)
    {
        MoveTo(x, y);
        Frames(1);
        for (const InstanceHandle& hit : ui->GetHitList())
            if (InstanceOf(hit) == framed)
                return true;
        return false;
    };
    const auto imagesAnswerOnOpaquePixels = [&]
    {
        // A picture that has not been made yet is passed over. Only the pictures that exist must
        // hit-test on opaque pixels.
        for (const wchar_t* path : {L"look.picture", L"look.picture_over", L"look.picture_drag"})
        {
            auto* image = Child<Instance_Image>(framed, path);
            if (image && image->hitTestType != HTT_NonAlpha)
                return false;
        }
        return true;
    };
    // The piece's picture has a transparent border of 4 pixels.
    EXPECT_FALSE(hitsItem(301, 401)) << "the transparent border before any hover";
    // (320, 420) lies 20 pixels inside the item, well past the transparent border of 4 pixels.
    EXPECT_TRUE(hitsItem(320, 420));
    Frames(2);
    EXPECT_EQ(Frame(framed), 1u) << "hover";
    ASSERT_NE(Child<Instance_Image>(framed, L"look.picture_over"), nullptr);
    EXPECT_TRUE(imagesAnswerOnOpaquePixels());
    EXPECT_FALSE(hitsItem(301, 401)) << "the transparent border of the hover's picture";
    // Moving away returns the look to frame 0, which makes the first picture again. That picture
    // must also keep the opaque-pixel test.
    MoveTo(10, 10);
    Frames(2);
    EXPECT_EQ(Frame(framed), 0u);
    EXPECT_TRUE(imagesAnswerOnOpaquePixels());
    EXPECT_FALSE(hitsItem(301, 401)) << "the transparent border once the first picture is made again";
    // Dragged: the drag's picture too.
    MoveTo(320, 420);
    Frames(1);
    Press();
    ASSERT_TRUE(framed->IsDragging());
    Frames(2);
    EXPECT_EQ(Frame(framed), 2u);
    ASSERT_NE(Child<Instance_Image>(framed, L"look.picture_drag"), nullptr);
    EXPECT_TRUE(imagesAnswerOnOpaquePixels());
    Release();
}

// The lever is the event handler of its look. Events carrying the look's handle reach the lever's
// script, while events carrying the lever's own handle do not.
TEST_F(Drags, LabelHitsAndTimelineStopsOfSubMoviesReachTheItemsScript)
{
    ASSERT_TRUE(Run("local lever = board:GetChildByName('lever') "
                    "lever.OnLabelHit = function(self, label) note('label ' .. label) end "
                    "lever.OnTimeLineStop = function(self) note('stop') end"));
    Instance_Movie* look = Child(lever, L"look");
    ASSERT_EQ(look->GetEventHandler(), static_cast<IInstanceEventHandler*>(lever));
    lever->OnLabelHit(look->movieHandle, L"open");
    lever->OnTimelineStop(look->movieHandle);
    lever->OnLabelHit(lever->movieHandle, L"own");
    lever->OnTimelineStop(lever->movieHandle);
    EXPECT_EQ(Calls(), "label open; stop") << "the item's own events are not passed on";
}

} // namespace

} // namespace BoardTest
