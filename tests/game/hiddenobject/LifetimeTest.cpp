// Scripts and subscribers that delete items, puzzle items and the board from inside the board's own
// calls, and delegates that subscribe and unsubscribe while their list emits. Run under the address
// sanitizer, these show that nothing reaches freed memory.
#include "tests/game/hiddenobject/BoardFixture.h"

#include <memory>

namespace BoardTest
{

namespace
{

// Fixture with a frozen board in hidden-object mode: groups are built, ten are chosen and the
// first is active. board becomes dangling once a script deletes the board, so only boardAlive, a
// weak pointer, may tell whether it still exists.
class Lifetimes : public BoardFixture
{
protected:
    void SetUp() override
    {
        BoardFixture::SetUp();
        board = MakeBoard();
        ASSERT_NE(board, nullptr);
        boardAlive = board;
        board->SetFrozen(true); // its timeline children may be deleted by name
        board->hiddenObjectMode = true;
        board->BuildGroups();
        board->ChooseGroups(10);
        board->ActivateNextGroup();
        // Takes the set-up's calls so each test's first Calls() holds only its own.
        Calls();
    }

    // Everything that walks the board's lists, after the frames that free what was deleted.
    void UseTheBoard()
    {
        Frames(2);
        // Goes through the weak pointer: if the board was deleted, the walk below is skipped
        // rather than reaching freed memory.
        ISpyBoard* live = static_cast<ISpyBoard*>(boardAlive.Get());
        if (!live)
            return;
        live->UpdateCursor();
        (void)live->IsComplete();
        (void)live->AreAllLettersFound();
        for (int32_t i = 0; i < 6; ++i)
            (void)live->GetGroup(i);
        live->ChooseGroups(10);
        // Activates groups until none is left, which is signalled by a negative return.
        while (live->ActivateNextGroup() >= 0)
        {
        }
        std::wstring name;
        std::vector<int32_t> order;
        std::vector<ItemState> saved;
        // Saves the board's order and states, then loads those same parts back, walking both lists
        // once more.
        live->SaveStateParts(name, order, saved);
        live->LoadStateParts(order, saved);
        live->OnWordGuessed();
        Click(50, 700);
        Frames(1);
    }

    ISpyBoard* board = nullptr;
    WeakPtr<Instance_Movie> boardAlive;
};

TEST_F(Lifetimes, ItemsDeletedWhileTheyAreFound)
{
    // The found hook deletes the bell from inside its own find. Both the item's OnFound and the
    // board's ItemFound are still reported. Afterwards the board lives on with four items and no
    // child named bell.
    ASSERT_TRUE(Run("foundHook = function(item) item:DeleteSelf() end"));
    Click(520, 120); // the bell, the active group
    EXPECT_EQ(Calls(), "OnFound bell hidden; ItemFound bell");
    UseTheBoard();
    ASSERT_TRUE(boardAlive.IsAlive());
    EXPECT_EQ(board->GetItems().size(), 4u) << "the deleted item left the list";
    EXPECT_EQ(Child(board, L"bell"), nullptr);
}

TEST_F(Lifetimes, TheBoardDeletedFromInsideAFindOrItsEvents)
{
    // Each script deletes the board from a different point: inside a find, inside the ItemFound,
    // LetterFound or ISpyLoaded event, or in the after-load hook.
    for (const char* script :
         {"foundHook = function(item) board:DeleteSelf() end",
          "eventHook = function(name) if name == 'ItemFound' then board:DeleteSelf() end end",
          "eventHook = function(name) if name == 'LetterFound' then board:DeleteSelf() end end",
          "eventHook = function(name) if name == 'ISpyLoaded' then board:DeleteSelf() end end",
          "afterLoadHook = function(self) self:DeleteSelf() end"})
    {
        SCOPED_TRACE(script);
        // A board deleted by an earlier round is replaced, and all three hooks are cleared before
        // the round's own script is run.
        if (!boardAlive.IsAlive())
        {
            board = MakeBoard();
            ASSERT_NE(board, nullptr);
            boardAlive = board;
        }
        ASSERT_TRUE(Run("foundHook = nil eventHook = nil afterLoadHook = nil"));
        ASSERT_TRUE(Run(script));
        if (std::string(script).find("ISpyLoaded") != std::string::npos ||
            std::string(script).find("afterLoad") != std::string::npos)
        {
            // The load-time scripts act while a board is being made. So the current board is
            // deleted directly and freed by a frame, then a new board is made for the hook to
            // delete.
            board->Delete(false);
            Frames(1);
            board = MakeBoard(); // deleted by its own attach
        }
        else
        {
            // The other scripts need a find: the bell and letter_a are made active, then each is
            // clicked.
            Child<ISpyItem>(board, L"bell")->SetState(ITEM_ACTIVE);
            Child<ISpyItem>(board, L"letter_a")->SetState(ITEM_ACTIVE);
            Click(520, 120);
            Click(110, 610);
        }
        UseTheBoard();
        Frames(1);
        // Whichever point the script used, the board is gone after the following frames.
        EXPECT_FALSE(boardAlive.IsAlive());
        ASSERT_TRUE(Run("foundHook = nil eventHook = nil afterLoadHook = nil"));
        Calls();
    }
}

TEST_F(Lifetimes, PuzzleItemsDeletedWhenPickedOrDropped)
{
    PuzzleItem* lever = Child<PuzzleItem>(board, L"lever");
    PuzzleItem* gear = Child<PuzzleItem>(board, L"gear");
    lever->SetState(ITEM_ACTIVE);
    gear->SetState(ITEM_ACTIVE);
    // The drop hook deletes the lever, which was carried onto the gear, and accepts the drop. One
    // puzzle item is left.
    ASSERT_TRUE(Run("dropHook = function(self, item) item:DeleteSelf() return true end"));
    MoveTo(620, 320);
    Press();
    MoveTo(720, 330);
    Frames(1);
    Release();
    EXPECT_EQ(Calls(), "OnPicked lever []; OnDropped lever [gear]");
    UseTheBoard();
    EXPECT_EQ(board->GetPuzzleItems().size(), 1u);

    // Then the gear deletes itself when it is picked up, leaving the board with no puzzle items.
    ASSERT_TRUE(Run("dropHook = nil pickHook = function(self, item) item:DeleteSelf() end"));
    MoveTo(720, 320);
    Press();
    MoveTo(300, 700);
    Frames(1);
    Release();
    UseTheBoard();
    EXPECT_TRUE(board->GetPuzzleItems().empty());

    // The board itself from a drop and from a pick.
    board->Delete(false);
    Frames(1);
    for (const char* script :
         {"pickHook = nil dropHook = function(self, item) self:DeleteSelf() return false end",
          "dropHook = nil pickHook = function(self, item) self:DeleteSelf() end"})
    {
        SCOPED_TRACE(script);
        board = MakeBoard();
        ASSERT_NE(board, nullptr);
        boardAlive = board;
        // Frozen as in SetUp, before the lever is made active.
        board->SetFrozen(true);
        Child<PuzzleItem>(board, L"lever")->SetState(ITEM_ACTIVE);
        ASSERT_TRUE(Run(script));
        MoveTo(620, 320);
        Press();
        MoveTo(640, 340);
        Frames(1);
        Release();
        UseTheBoard();
        EXPECT_FALSE(boardAlive.IsAlive());
    }
}

// Items a script makes are in no display tree (nothing adopts them), so nothing in the engine deletes
// them: they go with the script state that holds their tables. The tree goes first, as at the
// engine's exit; the leak check of the sanitizer build would report any item left over.
TEST(ScriptMadeItems, GoWithTheScriptStateAndNeverWithTheTree)
{
    // A plain test with no fixture, so the board classes are registered here.
    RegisterHiddenObjectBoardClasses();
    std::vector<WeakPtr<Instance_Movie>> loose;
    WeakPtr<Instance_Movie> adopted;
    {
        LuaMgr lua;
        ASSERT_TRUE(lua.Init());
        lua_State* state = lua.GetState();
        {
            UserInterface ui(nullptr, nullptr);
            ASSERT_TRUE(ui.Init());
            auto* board = RObjectCast<ISpyBoard>(InstanceOf(
                Instance_Movie::CreateInstanceByClassName(ui.GetRoot(), L"", L"board", L"ISpyBoard")));
            auto* child = RObjectCast<ISpyItem>(
                InstanceOf(Instance_Movie::CreateInstanceByClassName(board, L"", L"child", L"ISpyItem")));
            ASSERT_NE(board, nullptr);
            ASSERT_NE(child, nullptr);
            adopted = child;
            for (auto [name, instance] : {std::pair{"board", static_cast<Instance_Base*>(board)},
                                          std::pair{"child", static_cast<Instance_Base*>(child)}})
            {
                ASSERT_TRUE(PushInstanceTable(instance));
                lua_setglobal(state, name);
            }
            // Five loose items are made; the board gets the second as an item, the third as a
            // puzzle item and the fourth as a letter. The tree's child is added as an item too.
            // Items then counts 2 (loose[2] and child), so puzzle items and letters stay out of
            // that list.
            ASSERT_TRUE(lua.DoString(std::string(
                "loose = { Make('BaseItem')(), Make('ISpyItem')(), Make('PuzzleItem')(), Make('ISpyItem')(),"
                "          Make('ISpyItem')() }\n"
                "board:AddItem(loose[2]) board:AddPuzzleItem(loose[3]) board:AddLetter(loose[4])\n"
                "board:AddItem(child)")));
            // Weak pointers to loose[1] to loose[5] are taken from the table, leaving the Lua
            // stack as it was.
            lua_getglobal(state, "loose");
            for (int i = 1; i <= 5; ++i)
            {
                lua_rawgeti(state, -1, i);
                loose.emplace_back(LuaGetObjectArg<BaseItem>(state, -1));
                lua_pop(state, 1);
            }
            lua_pop(state, 1);
            // The script lets go of one: an engine-owned object stays until the engine deletes it.
            ASSERT_TRUE(
                lua.DoString(std::string("loose[5]:_Release() loose[5] = nil collectgarbage('collect')")));
            for (const WeakPtr<Instance_Movie>& item : loose)
                ASSERT_TRUE(item.IsAlive());
            EXPECT_EQ(board->GetItems().size(), 2u);
        }
        // The child dies with the tree, although the board held it. The loose items outlive the
        // tree, including the three the board held.
        EXPECT_FALSE(adopted.IsAlive()) << "the tree's own item goes with the tree";
        for (const WeakPtr<Instance_Movie>& item : loose)
            EXPECT_TRUE(item.IsAlive()) << "no tree ever held it";
    }
    for (const WeakPtr<Instance_Movie>& item : loose)
        EXPECT_FALSE(item.IsAlive()) << "the script state that made it has closed";
}

// A subscriber that changes the list it is called from.
class Subscriber
{
public:
    using List = DelegateList<IDelegate1<void, int>>;
    void Count(int) { ++calls; }
    // On every call it appends a fresh delegate to other's Count, so each emission grows the list
    // by one.
    void AppendAnother(int)
    {
        ++calls;
        list->Append(new MethodDelegate1<Subscriber, void, int>(other, &Subscriber::Count));
    }
    // Removes its own entry by passing an equal temporary, meaning the same object and method,
    // then keeps running. That brings calls to 2 per call.
    void RemoveSelf(int)
    {
        ++calls;
        list->Remove(MethodDelegate1<Subscriber, void, int>(this, &Subscriber::RemoveSelf));
        ++calls; // still inside the removed delegate: it must not have been deleted
    }
    void RemoveOther(int)
    {
        ++calls;
        list->Remove(MethodDelegate1<Subscriber, void, int>(other, &Subscriber::Count));
    }
    // Resets the unique_ptr that owns the list, deleting the list in the middle of its emission.
    void DestroyList(int)
    {
        ++calls;
        owner->reset();
    }

    int calls = 0;
    // list is a raw pointer into the list; owner is used only by DestroyList.
    List* list = nullptr;
    Subscriber* other = nullptr;
    std::unique_ptr<List>* owner = nullptr;
};

// First emission, over appender, remover, removed and self: counted is appended and does not run
// yet, removed is taken out before its turn, and self removes itself. That leaves 4 − 2 + 1 = 3
// entries. The second emission runs counted once and appends another, giving 4.
TEST(DelegateLists, SubscribersChangeTheListWhileItEmits)
{
    using D = MethodDelegate1<Subscriber, void, int>;
    auto list = std::make_unique<Subscriber::List>();
    Subscriber appender, removed, remover, counted, self;
    for (Subscriber* s : {&appender, &removed, &remover, &counted, &self})
    {
        s->list = list.get();
        s->owner = &list;
    }
    appender.other = &counted;
    remover.other = &removed;
    list->Append(new D(&appender, &Subscriber::AppendAnother));
    list->Append(new D(&remover, &Subscriber::RemoveOther));
    list->Append(new D(&removed, &Subscriber::Count));
    list->Append(new D(&self, &Subscriber::RemoveSelf));
    list->Emit(1);
    EXPECT_EQ(appender.calls, 1);
    EXPECT_EQ(counted.calls, 0) << "appended during the emission: from the next one on";
    EXPECT_EQ(removed.calls, 0) << "removed before its turn: not called";
    EXPECT_EQ(self.calls, 2);
    EXPECT_EQ(list->Size(), 3u);
    list->Emit(2);
    EXPECT_EQ(counted.calls, 1);
    EXPECT_EQ(appender.calls, 2);
    EXPECT_EQ(self.calls, 2) << "removed itself: gone";
    EXPECT_EQ(list->Size(), 4u) << "each emission appends one more, none runs at once";

    // Removes one of the two Count entries for counted. Removing a method that was never added
    // returns false.
    EXPECT_TRUE(list->Remove(D(&counted, &Subscriber::Count)));
    EXPECT_FALSE(list->Remove(D(&counted, &Subscriber::AppendAnother)))
        << "equal means same object and method";

    Subscriber destroyer, after;
    destroyer.owner = &list;
    list->Append(new D(&destroyer, &Subscriber::DestroyList));
    list->Append(new D(&after, &Subscriber::Count));
    // Destroyer resets the list halfway through the walk. The later after entry is skipped, and
    // list ends null.
    list->Emit(3);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(destroyer.calls, 1);
    EXPECT_EQ(after.calls, 0) << "the list went away: the rest of the walk is skipped";
}

class LateSubscriber
{
public:
    // Subscribes Late while boardLoadedEvent is being emitted.
    void Ready(ISpyBoard* board)
    {
        ++readyCalls;
        // As the letter row does from inside the screen's board-ready handler.
        board->boardLoadedEvent.Append(
            new MethodDelegate1<LateSubscriber, void, ISpyBoard*>(this, &LateSubscriber::Late));
    }
    void Late(ISpyBoard*) { ++lateCalls; }
    int readyCalls = 0;
    int lateCalls = 0;
};

// After one frame, Ready has run once and Late has not. The list holds both entries.
TEST_F(Lifetimes, ASubscriberAddedInsideTheBoardLoadedEmissionRunsFromTheNextOne)
{
    auto* fresh = RObjectCast<ISpyBoard>(
        InstanceOf(Instance_Movie::CreateChild(root, L"level_board", L"fresh", nullptr)));
    ASSERT_NE(fresh, nullptr);
    LateSubscriber subscriber;
    fresh->boardLoadedEvent.Append(
        new MethodDelegate1<LateSubscriber, void, ISpyBoard*>(&subscriber, &LateSubscriber::Ready));
    Frames(1);
    EXPECT_EQ(subscriber.readyCalls, 1);
    EXPECT_EQ(subscriber.lateCalls, 0);
    EXPECT_EQ(fresh->boardLoadedEvent.Size(), 2u);
}

} // namespace

} // namespace BoardTest
