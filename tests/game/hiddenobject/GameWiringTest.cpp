// The board in the running game: without services of its own it reaches the game object's busy
// cursor and cursor choice, its sound service and the current profile's effect settings.
#include "tests/game/GameFixture.h"

#include "engine/scene/effects/Instance_Effect.h"
#include "engine/scene/ui/UserInterface.h"
#include "game/hiddenobject/HiddenObjectRegistrations.h"
#include "game/hiddenobject/ISpyBoard.h"
#include "game/hiddenobject/ISpyItem.h"

namespace
{

using namespace TarnEngine;

// Builds a board in the running game with no services of its own: a sparkle effect and one active
// item. The tests can then only observe the game object's busy state and the profile's settings
// through that board.
class BoardInTheGame : public GameFixture
{
protected:
    ISpyBoard* MakeBoard()
    {
        Instance_Movie* root = UserInterface::Get()->GetRoot();
        // The cast yields null if ISpyBoard is not a registered class, so the test registers the
        // board classes before Start. MakeBoard then returns nullptr, and the test stops on its
        // ASSERT.
        auto* board = RObjectCast<ISpyBoard>(
            InstanceOf(Instance_Movie::CreateInstanceByClassName(root, L"", L"wired", L"ISpyBoard")));
        if (!board)
            return nullptr;
        Instance_Base* made = nullptr;
        Instance_Movie::CreateInstanceCore(board, L"", L"fx_sparkle", true, Instance_Effect::StaticClass(),
                                           &made);
        // The effect is left pending to start. After one frame the test checks that Ann's
        // SETTINGS_FX_ON="0" keeps it invisible.
        if (auto* effect = RObjectCast<Instance_Effect>(made))
            effect->startPending = true;
        Instance_Movie::CreateInstanceCore(board, L"", L"item", true, ISpyItem::StaticClass(), &made);
        item = RObjectCast<ISpyItem>(made);
        board->AddItem(item);
        // With an item active and hidden-object mode on, a mouse-up on the board itself is the
        // miss that the test expects to cost the penalty.
        item->SetState(ITEM_ACTIVE);
        board->hiddenObjectMode = true;
        return board;
    }
    ISpyItem* item = nullptr;
};

TEST_F(BoardInTheGame, APenaltyShowsTheGamesBusyCursorAndTheProfileDecidesTheEffects)
{
    WriteProfileFile("Ann", "<PROFILE NAME=\"Ann\"><SETTINGS_KEY SETTINGS_FX_ON=\"0\"/></PROFILE>");
    RegisterHiddenObjectBoardClasses();
    ASSERT_TRUE(Start());
    // Removes the script-side setting query, so the effect setting checked below has to come from
    // the profile written above.
    ASSERT_TRUE(Lua("__QueryGameSetting = nil"));
    ISpyBoard* board = MakeBoard();
    ASSERT_NE(board, nullptr);
    Frames(1); // the board's attach
    Instance_Base* sparkle = InstanceOf(board->FindChildByPath(L"fx_sparkle"));
    ASSERT_NE(sparkle, nullptr);
    EXPECT_FALSE(sparkle->visible) << "effects are off in Ann's settings";

    EXPECT_FLOAT_EQ(Game().GetBusyCountdown(), 0.0f);
    board->OnMouseUp(board->movieHandle, 0);
    // The penalty raises the game's countdown from 0 to exactly PenaltyBusySeconds.
    EXPECT_FLOAT_EQ(Game().GetBusyCountdown(), ISpyBoard::PenaltyBusySeconds);
    board->UpdateCursor();
    // UpdateCursor keeps input off while the game's countdown is still running, and turns it back
    // on once the countdown reaches zero.
    EXPECT_FALSE(board->inputEnabled);
    Frames(400); // more than five seconds of game time
    EXPECT_LE(Game().GetBusyCountdown(), 0.0f);
    board->UpdateCursor();
    EXPECT_TRUE(board->inputEnabled);
    Stop();
}

} // namespace
