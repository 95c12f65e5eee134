// The successive sets of items on the fixture board and on boards of plain items made in code.
#include "tests/game/hiddenobject/BoardFixture.h"

#include <cstdlib>

namespace BoardTest
{

namespace
{

// Adds bare boards built in code next to the fixture board, so grouping can be checked on chosen
// category layouts.
class Groups : public BoardFixture
{
protected:
    // A bare board with items of these categories (empty: none), named i0, i1, ...
    ISpyBoard* BoardOf(const std::vector<std::wstring>& categories)
    {
        Instance_Base* made = nullptr;
        // The counter gives each board its own name (plain0, plain1, ...), so several boards can
        // sit under the same root.
        Instance_Movie::CreateInstanceCore(root, L"", L"plain" + std::to_wstring(boards++), true,
                                           ISpyBoard::StaticClass(), &made);
        auto* plain = RObjectCast<ISpyBoard>(made);
        // If the board cast fails, the loop never runs and the null board is returned.
        for (size_t i = 0; plain && i < categories.size(); ++i)
        {
            Instance_Base* item = nullptr;
            Instance_Movie::CreateInstanceCore(plain, L"", L"i" + std::to_wstring(i), true,
                                               ISpyItem::StaticClass(), &item);
            auto* spy = RObjectCast<ISpyItem>(item);
            // An empty category leaves the item in a group of its own, as the tests below show.
            spy->s_category = categories[i];
            plain->AddItem(spy);
        }
        return plain;
    }

    // Joins the item names with bare commas, for example "i1,i4". An empty group gives "".
    static std::string Names(const std::vector<ISpyItem*>& group)
    {
        std::string out;
        for (const ISpyItem* item : group)
            out += (out.empty() ? "" : ",") + std::string(item->name.begin(), item->name.end());
        return out;
    }

    std::string AllGroups(ISpyBoard* plain)
    {
        std::string out;
        for (size_t i = 0; i < plain->GetGroupCount(); ++i)
            out += (i ? " " : "") + ("[" + Names(plain->GetGroup(int32_t(i))) + "]");
        return out;
    }

    int boards = 0;
};

TEST_F(Groups, CategoryGroupsComeFirstInTheOrderOfTheirFirstMembers)
{
    // Trace: b first appears at i1 and a at i2, so [i1,i4] comes before [i2,i5]. [i6] follows. The
    // uncategorised i0, i3 and i7 then each form a single group, after all category groups.
    ISpyBoard* plain = BoardOf({L"", L"b", L"a", L"", L"b", L"a", L"c", L""});
    plain->BuildGroups();
    EXPECT_EQ(AllGroups(plain), "[i1,i4] [i2,i5] [i6] [i0] [i3] [i7]");

    ISpyBoard* fixture = MakeBoard();
    ASSERT_NE(fixture, nullptr);
    fixture->BuildGroups();
    EXPECT_EQ(AllGroups(fixture), "[key,hammer] [cup] [coin] [bell]");
    // A second build replaces the groups; it does not add to them.
    fixture->BuildGroups();
    EXPECT_EQ(fixture->GetGroupCount(), 4u) << "built afresh, not appended";
}

TEST_F(Groups, EnoughRoomKeepsTheOrderAndShowsTheLastGroupFirst)
{
    ISpyBoard* fixture = MakeBoard();
    ASSERT_NE(fixture, nullptr);
    fixture->BuildGroups();
    // Both 4 and 9 are at least the group count of 4, so nothing is shuffled or cut and the order
    // stays 0..3.
    for (uint32_t count : {4u, 9u})
    {
        fixture->ChooseGroups(count);
        EXPECT_EQ(fixture->GetGroupOrder(), (std::vector<uint32_t>{0, 1, 2, 3})) << count;
    }
    // Groups are handed out from the back of the order: 3, 2, 1, 0, then -1 once the order is
    // empty. Each handed-out group's items become active.
    EXPECT_EQ(fixture->ActivateNextGroup(), 3);
    EXPECT_EQ(Child<ISpyItem>(fixture, L"bell")->GetState(), ITEM_ACTIVE);
    EXPECT_EQ(fixture->ActivateNextGroup(), 2);
    EXPECT_EQ(fixture->ActivateNextGroup(), 1);
    EXPECT_EQ(fixture->ActivateNextGroup(), 0);
    EXPECT_EQ(Child<ISpyItem>(fixture, L"key")->GetState(), ITEM_ACTIVE);
    EXPECT_EQ(Child<ISpyItem>(fixture, L"hammer")->GetState(), ITEM_ACTIVE);
    EXPECT_EQ(fixture->ActivateNextGroup(), -1);
    EXPECT_FALSE(fixture->IsComplete()) << "items still active";
}

TEST_F(Groups, TooLittleRoomShufflesOnlyTheSingleItemTailAndCutsIt)
{
    // Trace: x gives [i0,i1], y gives the single [i2], and the seven empty categories give seven
    // singles, 9 groups in all.
    ISpyBoard* plain = BoardOf({L"x", L"x", L"y", L"", L"", L"", L"", L"", L"", L""});
    plain->BuildGroups();
    ASSERT_EQ(plain->GetGroupCount(), 9u); // [i0,i1] [i2] then seven singles
    // [i2] is a group of one: the shuffled tail starts there.
    std::srand(7);
    // With 5 places for 9 groups, group 0 (two items) stays first. Groups 1..8 are shuffled using
    // std::rand and cut, so four distinct indices from 1..8 fill the rest.
    plain->ChooseGroups(5);
    const std::vector<uint32_t> first = plain->GetGroupOrder();
    ASSERT_EQ(first.size(), 5u);
    EXPECT_EQ(first[0], 0u) << "the group of two keeps its place";
    std::vector<uint32_t> seen(first.begin() + 1, first.end());
    for (uint32_t index : seen)
        EXPECT_TRUE(index >= 1 && index < 9) << index;
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end()) << "no group twice";

    // Reseeding std::rand with the same value repeats the shuffle exactly.
    std::srand(7);
    plain->ChooseGroups(5);
    EXPECT_EQ(plain->GetGroupOrder(), first) << "the same seed gives the same choice";

    bool differs = false;
    for (unsigned seed = 1; seed < 20 && !differs; ++seed)
    {
        std::srand(seed);
        plain->ChooseGroups(5);
        differs = plain->GetGroupOrder() != first;
    }
    EXPECT_TRUE(differs) << "the seed matters";

    // A count of zero empties the order, so nothing is left to activate.
    plain->ChooseGroups(0);
    EXPECT_TRUE(plain->GetGroupOrder().empty());
    EXPECT_EQ(plain->ActivateNextGroup(), -1);
}

TEST_F(Groups, GroupIndicesOutsideTheGroupsGiveEmptyLists)
{
    ISpyBoard* plain = BoardOf({L"a", L""});
    plain->BuildGroups();
    // Negative indices, INT32_MIN and indices past the end all give an empty list rather than
    // failing.
    EXPECT_TRUE(plain->GetGroup(-1).empty());
    EXPECT_TRUE(plain->GetGroup(2).empty());
    EXPECT_TRUE(plain->GetGroup(INT32_MIN).empty());
    EXPECT_EQ(Names(plain->GetGroup(1)), "i1");
    // A board without items has no groups and counts as complete from the start.
    ISpyBoard* none = BoardOf({});
    none->BuildGroups();
    none->ChooseGroups(3);
    EXPECT_EQ(none->GetGroupCount(), 0u);
    EXPECT_TRUE(none->IsComplete());
}

TEST_F(Groups, FoundItemsStayFoundAndGroupsWithNothingToFindArePassedOver)
{
    // i0 registered twice: a group of its own twice over. i2 goes away before its group is shown.
    ISpyBoard* plain = BoardOf({L"", L"", L""});
    ISpyItem* twice = Child<ISpyItem>(plain, L"i0");
    // Registering i0 a second time adds a fourth group, index 3, that holds i0 again.
    plain->AddItem(twice);
    plain->BuildGroups();
    ASSERT_EQ(AllGroups(plain), "[i0] [i1] [i2] [i0]");
    plain->ChooseGroups(4);
    // The order is 0..3, so group 3, i0's second registration, is shown first.
    EXPECT_EQ(plain->ActivateNextGroup(), 3);
    ASSERT_EQ(twice->GetState(), ITEM_ACTIVE);
    twice->SetState(ITEM_HIDDEN); // found
    // An unloaded item drops out of its group's list, leaving group 2 empty.
    Child<ISpyItem>(plain, L"i2")->Unload();
    ASSERT_EQ(Names(plain->GetGroup(2)), "");

    // Group 2 has nothing to find, so the call skips it and returns group 1.
    EXPECT_EQ(plain->ActivateNextGroup(), 1) << "the empty group is passed over";
    EXPECT_FALSE(plain->IsComplete());
    // The last find completes the level, though the found item's second group is still in
    // reserve: nothing is left to find in it.
    Child<ISpyItem>(plain, L"i1")->SetState(ITEM_HIDDEN);
    // With i0 and i1 found and i2 gone, no item is active, so the board is complete.
    EXPECT_TRUE(plain->IsComplete());
    // Group 0 holds only i0, which is already found, so it is skipped and the order runs out.
    EXPECT_EQ(plain->ActivateNextGroup(), -1) << "the found item's second group is passed over";
    EXPECT_EQ(twice->GetState(), ITEM_HIDDEN) << "not brought back to be found again";

    // Groups chosen again after finds: only what is left to find comes back.
    plain->ChooseGroups(4);
    EXPECT_TRUE(plain->IsComplete());
    EXPECT_EQ(plain->ActivateNextGroup(), -1);
    EXPECT_TRUE(plain->IsComplete());
}

} // namespace

} // namespace BoardTest
