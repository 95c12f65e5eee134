// The classes by name, the script function SetupHitType, registration by the level script and the
// items' script methods.
#include "tests/game/hiddenobject/BoardFixture.h"

namespace BoardTest
{

namespace
{

// Adds nothing to BoardFixture; the derived class only gives these tests their own suite name.
class Registration : public BoardFixture
{
};

TEST_F(Registration, TheClassesAreMadeByNameAndByScripts)
{
    // Each class is made through CreateInstanceByClassName under root with the instance name
    // "made_" plus the class name, so "PuzzleItem" gives "made_PuzzleItem"; each must come back
    // non-null and report that same class name.
    for (const wchar_t* className : {L"ISpyBoard", L"BaseItem", L"ISpyItem", L"PuzzleItem"})
    {
        const std::wstring name = std::wstring(L"made_") + className;
        Instance_Base* made =
            InstanceOf(Instance_Movie::CreateInstanceByClassName(root, L"", name, className));
        ASSERT_NE(made, nullptr) << std::string(name.begin(), name.end());
        EXPECT_EQ(std::string(made->GetClass()->GetName()),
                  std::string(className, className + wcslen(className)));
    }
    // The script classes carry their own methods and those of their parents.
    ASSERT_NE(MakeBoard(), nullptr);
    // Inherited script methods are probed by testing members for nil. The lever must have both
    // EnableDrag and SetState. The key must have GetState and SetFrame but no EnableDrag. The
    // board must have AddPuzzleItem but no SetState. Each result is stored as a global and read
    // back as the string "true".
    EXPECT_TRUE(Run("local lever = board:GetChildByName('lever') local key = board:GetChildByName('key') "
                    "isPuzzle = lever.EnableDrag ~= nil and lever.SetState ~= nil and key.EnableDrag == nil "
                    "hasGetState = key.GetState ~= nil and key.SetFrame ~= nil "
                    "boardAdds = board.AddPuzzleItem ~= nil and board.SetState == nil"));
    EXPECT_EQ(Global("isPuzzle"), "true");
    EXPECT_EQ(Global("hasGetState"), "true");
    EXPECT_EQ(Global("boardAdds"), "true");
    // The item states and the cursor values are checked as script globals, read back as strings.
    EXPECT_EQ(Global("ITEM_HIDDEN"), "2") << "the item states are script constants";
    EXPECT_EQ(Global("CF_FREEZE"), "7");
}

TEST_F(Registration, SetupHitTypeReachesImagesAtEveryDepthAndLeavesNestedHandlersAlone)
{
    ISpyBoard* board = MakeBoard();
    ASSERT_NE(board, nullptr);
    // The key item must already handle its body's events; this is what makes the later check that
    // SetupHitType leaves nested handlers alone meaningful.
    Instance_Movie* body = Child(board, L"key.body");
    ISpyItem* key = Child<ISpyItem>(board, L"key");
    ASSERT_EQ(body->GetEventHandler(), static_cast<IInstanceEventHandler*>(key));
    // After this call, every listed image must hold HTT_None: the background sits directly under
    // the board, and the pictures sit two movies deep.
    ASSERT_TRUE(Run("SetupHitType(board, 2)"));
    for (const wchar_t* path :
         {L"background", L"key.body.picture", L"lever.look.picture", L"innkeeper.body.picture"})
        EXPECT_EQ(Child<Instance_Image>(board, path)->hitTestType, uint32_t(HTT_None))
            << std::string(path, path + wcslen(path));
    EXPECT_EQ(body->GetEventHandler(), static_cast<IInstanceEventHandler*>(key))
        << "nested handlers unchanged";
    EXPECT_EQ(board->GetEventHandler(), static_cast<IInstanceEventHandler*>(board));

    // Missing or wrong arguments do nothing; a picture is not a movie.
    ASSERT_TRUE(Run("SetupHitType(board) SetupHitType(nil, 0) SetupHitType(board, 'x') "
                    "SetupHitType(board:GetChildByName('background'), 0)"));
    EXPECT_EQ(Child<Instance_Image>(board, L"background")->hitTestType, uint32_t(HTT_None));
    // Called on the key with type 0, the key's own picture becomes HTT_All. The call therefore
    // reaches down from whichever movie it is given, not only from the board.
    ASSERT_TRUE(Run("SetupHitType(board:GetChildByName('key'), 0)"));
    EXPECT_EQ(Child<Instance_Image>(board, L"key.body.picture")->hitTestType, uint32_t(HTT_All));
}

TEST_F(Registration, TheLevelScriptRegistersWhatItIsGiven)
{
    ISpyBoard* board = MakeBoard();
    ASSERT_NE(board, nullptr);
    // The level script has already registered its own content. These calls add the cup a second
    // time. They also pass a wrong-typed object to each of the other registration functions, then
    // nil, an unknown person and one real person. The last part reads the puzzle items back as a
    // script array.
    ASSERT_TRUE(Run("board:AddItem(board:GetChildByName('cup')) "
                    "board:AddLetter(board:GetChildByName('lever')) "   // a puzzle item is no ISpyItem
                    "board:AddPuzzleItem(board:GetChildByName('key')) " // nor an item a puzzle item
                    "board:AddItem(board:GetChildByName('innkeeper')) " // a plain movie
                    "board:AddItem(nil) board:AddPerson('nobody', 'x') board:AddPerson('innkeeper') "
                    "pieces = board:GetPuzzleItems() count = #pieces first = pieces[1].s_name"));
    const std::vector<ISpyItem*> items = board->GetItems();
    // The cup was already in the list and is appended again, so it appears a second time as the
    // last entry, at index 5.
    ASSERT_EQ(items.size(), 6u) << "registered twice: listed twice";
    EXPECT_EQ(items[5]->name, L"cup");
    EXPECT_EQ(board->GetLetters().size(), 3u);
    EXPECT_EQ(board->GetPuzzleItems().size(), 2u);
    EXPECT_EQ(Global("count"), "2");
    // GetPuzzleItems gives a 1-based script array of item objects; its first entry's s_name is the
    // lever.
    EXPECT_EQ(Global("first"), "lever");
    // Only AddPerson('innkeeper') adds a tooltip control: 'nobody' names no child of the board,
    // and puzzle items add none.
    EXPECT_EQ(board->tooltips.GetControls().size(), 1u) << "the person; the puzzle items are not active";
}

TEST_F(Registration, ItemStatesFromScriptsAndTheirVisibility)
{
    ISpyBoard* board = MakeBoard();
    ASSERT_NE(board, nullptr);
    ISpyItem* cup = Child<ISpyItem>(board, L"cup");
    ASSERT_TRUE(Run("cup = board:GetChildByName('cup') cup:SetState(ITEM_HIDDEN) hidden = cup:GetState()"));
    EXPECT_EQ(Global("hidden"), "2");
    EXPECT_FALSE(cup->visible);
    // Each of 4, -1 and 'a' is rejected, so the state read afterwards is still the hidden state,
    // 2.
    ASSERT_TRUE(Run("cup:SetState(4) cup:SetState(-1) cup:SetState('a') after = cup:GetState()"));
    EXPECT_EQ(Global("after"), "2") << "values outside 0 to 3 are ignored";
    ASSERT_TRUE(Run("cup:SetState(ITEM_INVALID)"));
    EXPECT_FALSE(cup->visible) << "invalid leaves visibility alone";
    ASSERT_TRUE(Run("cup:SetState(ITEM_ACTIVE)"));
    EXPECT_TRUE(cup->visible);
    // The click point is taken to be over the cup. Once the cup is active again, the click finds
    // it and hides it.
    Click(320, 120);
    EXPECT_EQ(cup->GetState(), ITEM_HIDDEN) << "active again: clickable again";
    // A disabled item keeps the visibility that ITEM_ACTIVE gave it.
    ASSERT_TRUE(Run("cup:SetState(ITEM_DISABLED)"));
    EXPECT_TRUE(cup->visible);
}

} // namespace

} // namespace BoardTest
