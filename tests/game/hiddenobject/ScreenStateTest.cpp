// The hidden-object screen's saved level: a first visit, a save and a restore through the profile's
// "ISPY_STATE", a state of another level, modes, and damaged saved values.
#include "tests/game/hiddenobject/ScreenFixture.h"

namespace BoardTest
{
namespace
{

using ScreenState = ScreenFixture;

TEST_F(ScreenState, FirstVisitWritesAFreshStateAndCallsOnNewLevel)
{
    HOScreen* screen = OpenScreen();
    ASSERT_NE(screen, nullptr);
    // On a first visit, the fresh state saves the board name, mode "0" typed "uint", and hint and
    // guess both enabled as "1".
    EXPECT_EQ(Attribute(L"m_board"), "ho_level");
    EXPECT_EQ(Attribute(L"m_mode"), "0");
    EXPECT_EQ(Attribute(L"m_mode", L"type"), "uint");
    EXPECT_EQ(Attribute(L"m_hintEnabled"), "1");
    EXPECT_EQ(Attribute(L"m_guessEnabled"), "1");
    EXPECT_EQ(screen->GetMode(), HOScreen::MODE_HO);
    const std::string calls = Calls();
    EXPECT_NE(calls.find("OnNewLevel"), std::string::npos) << calls;
    EXPECT_NE(calls.find("SetSecretWord"), std::string::npos) << calls;
    EXPECT_EQ(Global("secretWord"), "ABC");
}

TEST_F(ScreenState, PuzzleModeSavedAndRestoredWithItemsEntriesAndScriptTable)
{
    HOScreen* screen = OpenScreen();
    ASSERT_NE(screen, nullptr);
    // Shows four groups. Their entries' group numbers are kept so that the restore can be compared
    // with them.
    screen->SelectGroups(4);
    HUDList* list = screen->GetList();
    ASSERT_NE(list, nullptr);
    std::vector<int32_t> groups;
    for (HUDListEntry* entry : list->GetEntries())
        groups.push_back(entry->GetGroup());
    ISpyItem* coin = Item(screen, L"coin");
    ASSERT_EQ(coin->GetState(), ITEM_ACTIVE);
    // Finding the coin by hand means both marking it hidden and telling the board, in that order,
    // as a click would.
    coin->SetState(ITEM_HIDDEN);
    screen->GetBoard()->OnItemFound(coin);
    ASSERT_TRUE(Run("theScreen:SetMode(2)"));
    screen->EnableHint(false);
    Calls();
    // Calls was cleared just before, so the SAVE notification must cause OnSaveLevel and no other
    // script call.
    screens->NotifyScreens(L"SAVE", L"");
    EXPECT_EQ(Calls(), "OnSaveLevel");
    EXPECT_EQ(Attribute(L"m_mode"), "2");
    EXPECT_EQ(Attribute(L"m_hintEnabled"), "0");
    const std::string saved = SavedState();
    // The script's own table is saved under "m_lua" inside the state element.
    EXPECT_NE(saved.find("m_lua"), std::string::npos) << saved;

    ASSERT_TRUE(screens->CloseScreen(L"scr_ispy", true));
    Step(2);
    ASSERT_EQ(screens->FindScreen(L"scr_ispy"), nullptr);
    // The global changes after the save. The record expected next names "saved", the value from
    // before, so the restore must use the table saved in m_lua.
    ASSERT_TRUE(Run("saveNote = 'other'"));
    screen = OpenScreen();
    ASSERT_NE(screen, nullptr);
    const std::string calls = Calls();
    EXPECT_NE(calls.find("OnLoadLevel saved"), std::string::npos) << calls;
    // A matching saved state means OnLoadLevel runs in place of OnNewLevel.
    EXPECT_EQ(calls.find("OnNewLevel"), std::string::npos) << calls;
    EXPECT_EQ(screen->GetMode(), HOScreen::MODE_PUZZLE);
    EXPECT_TRUE(Button(screen, L"btn_skip")->visible);
    EXPECT_FALSE(screen->GetList()->visible);
    EXPECT_TRUE(On<Instance_Base>(screen, L"txt_quest")->visible);
    EXPECT_FALSE(screen->IsHintEnabled());
    EXPECT_EQ(Item(screen, L"coin")->GetState(), ITEM_HIDDEN);
    EXPECT_EQ(Item(screen, L"bell")->GetState(), ITEM_ACTIVE);
    std::vector<int32_t> restored;
    for (HUDListEntry* entry : screen->GetList()->GetEntries())
        restored.push_back(entry->GetGroup());
    // The restored list must hold the same groups in the same order.
    EXPECT_EQ(restored, groups);
}

// Every attribute value equal to `from` under the node becomes `to`.
void renameIn(XmlNode& node, const std::wstring& from, const std::wstring& to)
{
    // Matching keys are collected first and set afterwards, so the attribute container is never
    // changed while it is being iterated. Only whole values match, so "bell" changes but "bellows"
    // would not.
    std::vector<std::wstring> names;
    for (const auto& [key, text] : node.attributes)
        if (text == from)
            names.emplace_back(key);
    for (const std::wstring& name : names)
        node.SetAttribute(name, to);
    // Recurses into every child, so nested item elements are renamed too.
    for (auto& child : node.children)
        renameIn(*child, from, to);
}

// A saved level that lacks an item (the content renamed it since: the state names "bell_old")
// brings the item back disabled, and nobody can find it: its entry is not offered. Found by the
// list still showing "bell", which no click struck and the level could end with.
TEST_F(ScreenState, AnEntryWhoseItemsAreAllDisabledIsNotOffered)
{
    HOScreen* screen = OpenScreen();
    ASSERT_NE(screen, nullptr);
    // Four groups, all shown: "tools" (key, hammer), cup, coin, bell.
    screen->SelectGroups(4);
    // True when any list entry holds an item with that exact name.
    auto listed = [](HOScreen* where, const wchar_t* name)
    {
        for (HUDListEntry* entry : where->GetList()->GetEntries())
            for (ISpyItem* item : entry->GetItems())
                if (item->name == name)
                    return true;
        return false;
    };
    ASSERT_TRUE(listed(screen, L"bell"));
    screens->NotifyScreens(L"SAVE", L"");
    ASSERT_TRUE(screens->CloseScreen(L"scr_ispy", true));
    Step(2);
    XmlNode* state = screenServices.profile->FindChild(L"ISPY_STATE");
    ASSERT_NE(state, nullptr);
    // The profile element is changed after the close, so the next open reads a state that names
    // "bell_old" and no "bell".
    renameIn(*state, L"bell", L"bell_old");

    screen = OpenScreen();
    ASSERT_NE(screen, nullptr);
    // An item that the saved state does not mention comes back disabled.
    EXPECT_EQ(Item(screen, L"bell")->GetState(), ITEM_DISABLED);
    EXPECT_FALSE(listed(screen, L"bell"));
    int shown = 0;
    for (HUDListEntry* entry : screen->GetList()->GetEntries())
    {
        auto* name = Child<Instance_Base>(entry, L"item_name");
        // The check also passes when the entry has no "item_name" child at all.
        if (entry->GetItems().empty())
            EXPECT_FALSE(name && name->visible);
        else
        {
            ++shown;
            EXPECT_TRUE(entry->HasActiveItem());
        }
    }
    // The three entries still shown are the tools, the cup and the coin.
    EXPECT_EQ(shown, 3);
    // Finding the other items ends the level's search.
    for (const wchar_t* name : {L"key", L"hammer", L"cup", L"coin"})
    {
        // Each find is marked hidden and then reported, as a click would do. Once these four are
        // found, the search counts as complete without the disabled bell.
        Item(screen, name)->SetState(ITEM_HIDDEN);
        screen->GetBoard()->OnItemFound(Item(screen, name));
    }
    EXPECT_TRUE(screen->IsHOCompleted());
}

TEST_F(ScreenState, ARestoredPuzzlePhaseRechargesSkipForTheLevelsOwnTime)
{
    // The level gives its buttons their times when it is set up, a new level's or a restored one's.
    ASSERT_TRUE(Run("screenHook = function(screen, name)\n"
                    "  if name == 'OnLoadLevel' or name == 'OnNewLevel' then\n"
                    "    screen:GetChildByName('btn_skip'):SetTimeout(2)\n"
                    "  end\n"
                    "end"));
    HOScreen* screen = OpenScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(Run("theScreen:SetMode(2)"));
    // The hook has set a 2 s timeout, and entering the puzzle starts a recharge of that full
    // length.
    EXPECT_FLOAT_EQ(Button(screen, L"btn_skip")->GetRemainingTime(), 2.0f) << "a puzzle begun in play";
    screens->NotifyScreens(L"SAVE", L"");
    ASSERT_TRUE(screens->CloseScreen(L"scr_ispy", true));
    Step(2);

    screen = OpenScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->GetMode(), HOScreen::MODE_PUZZLE);
    RechargableButton* skip = Button(screen, L"btn_skip");
    EXPECT_FLOAT_EQ(skip->GetTotalTime(), 2.0f);
    // OpenScreen runs three frames of 1/60 s, about 0.05 s, which stays within the 0.1 tolerance
    // around the level's 2 s.
    EXPECT_NEAR(skip->GetRemainingTime(), 2.0f, 0.1f)
        << "the restored puzzle recharges for the level's time, not 60 s";

    // What the script does to the recharge itself stands.
    ASSERT_TRUE(screens->CloseScreen(L"scr_ispy", true));
    Step(2);
    // This hook also calls Recharge(true) on load. The button must end up not recharging, so the
    // screen's restore does not start a recharge after what the script did.
    ASSERT_TRUE(Run("screenHook = function(screen, name)\n"
                    "  if name == 'OnLoadLevel' then\n"
                    "    screen:GetChildByName('btn_skip'):SetTimeout(2)\n"
                    "    screen:GetChildByName('btn_skip'):Recharge(true)\n"
                    "  end\n"
                    "end"));
    screen = OpenScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(Button(screen, L"btn_skip")->IsRecharging());
}

TEST_F(ScreenState, StateOfAnotherLevelStartsFreshAndIsOverwritten)
{
    // The state belongs to another level and holds a puzzle mode, but it must not be restored.
    XmlNode* element = screenServices.profile->AddNewChild(L"ISPY_STATE");
    XmlNode* boardName = element->AddNewChild(L"m_board");
    boardName->SetAttribute(L"value", L"other_level");
    XmlNode* mode = element->AddNewChild(L"m_mode");
    mode->SetAttribute(L"value", L"2");
    HOScreen* screen = OpenScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_NE(Calls().find("OnNewLevel"), std::string::npos);
    EXPECT_EQ(screen->GetMode(), HOScreen::MODE_HO);
    EXPECT_EQ(Attribute(L"m_board"), "ho_level");
    EXPECT_EQ(Attribute(L"m_mode"), "0");
    // The fresh state replaces the old element rather than adding a second one.
    EXPECT_EQ(screenServices.profile->children.size(), 1u) << "one element, replaced";
}

TEST_F(ScreenState, SavedModeOtherThanOneOrTwoStartsTheLevelFresh)
{
    // The values include a number out of range, a negative number, a non-number and the largest
    // 32-bit unsigned value. For each one, the level must start fresh.
    for (const wchar_t* bad : {L"3", L"-1", L"x", L"4294967295"})
    {
        // A new profile on each pass keeps the previous pass's saved state out of the next open.
        screenServices.profile = std::make_unique<XmlNode>(L"PROFILE");
        XmlNode* element = screenServices.profile->AddNewChild(L"ISPY_STATE");
        element->AddNewChild(L"m_board")->SetAttribute(L"value", L"ho_level");
        element->AddNewChild(L"m_mode")->SetAttribute(L"value", bad);
        HOScreen* screen = OpenScreen();
        ASSERT_NE(screen, nullptr);
        const std::string calls = Calls();
        EXPECT_NE(calls.find("OnNewLevel"), std::string::npos) << Narrow(bad) << ": " << calls;
        EXPECT_EQ(calls.find("OnLoadLevel"), std::string::npos) << Narrow(bad);
        EXPECT_EQ(screen->GetMode(), HOScreen::MODE_HO);
        screens->CloseScreen(L"scr_ispy", true);
        Step(2);
    }
}

TEST_F(ScreenState, SetModeIgnoresValuesOtherThanOneAndTwo)
{
    HOScreen* screen = OpenScreen();
    ASSERT_NE(screen, nullptr);
    // Mode 0, mode 3 and the string '2' are all rejected; the list stays shown, and the skip
    // button and quest text stay hidden.
    for (const char* call : {"theScreen:SetMode(0)", "theScreen:SetMode(3)", "theScreen:SetMode('2')"})
    {
        ASSERT_TRUE(Run(call));
        EXPECT_EQ(screen->GetMode(), HOScreen::MODE_HO) << call;
        EXPECT_TRUE(screen->GetList()->visible) << call;
        EXPECT_FALSE(Button(screen, L"btn_skip")->visible) << call;
        EXPECT_FALSE(On<Instance_Base>(screen, L"txt_quest")->visible) << call;
    }
    EXPECT_EQ(Global("theScreen:GetMode()"), "1");
}

TEST_F(ScreenState, WithoutProfileNothingIsSavedAndTheLevelIsNotSetUp)
{
    // With no profile, the level is never set up: the mode stays MODE_INVALID, a SAVE does
    // nothing, and OnNewLevel never runs.
    screenServices.profile.reset();
    HOScreen* screen = OpenScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->GetMode(), HOScreen::MODE_INVALID);
    screens->NotifyScreens(L"SAVE", L"");
    EXPECT_EQ(Calls().find("OnNewLevel"), std::string::npos);
}

TEST_F(ScreenState, StateElementShapeRoundTrips)
{
    ISpyState state;
    state.m_board = L"ho_level";
    state.m_mode = 2;
    // The second item has an empty name and must still be written and read back.
    state.m_items = {ItemState(L"key", 1), ItemState(L"", 2)};
    state.m_groups_list = {3, -1};
    state.m_groups_board = {0};
    state.m_guessEnabled = false;
    XmlNode profile(L"PROFILE");
    ASSERT_TRUE(state.SaveToProfile(profile));
    // Saving twice replaces the children, so the order checked below is that of a single save.
    ASSERT_TRUE(state.SaveToProfile(profile)) << "replaces the children";
    const XmlNode* element = profile.FindChild(L"ISPY_STATE");
    ASSERT_NE(element, nullptr);
    std::vector<std::string> names;
    for (const auto& child : element->children)
        names.push_back(Narrow(child->name));
    // The children keep a fixed order. m_lua is written even though this state never set it.
    EXPECT_EQ(names, (std::vector<std::string>{"m_board", "m_mode", "m_lua", "m_items", "m_groups_list",
                                               "m_groups_board", "m_hintEnabled", "m_guessEnabled"}));
    // List elements are named after their container with the index appended, so the second entry
    // of m_items is "m_items1".
    EXPECT_EQ(Narrow(element->FindChild(L"m_items")->children[1]->name), "m_items1");
    EXPECT_EQ(Narrow(element->FindChild(L"m_groups_list")->children[1]->GetStringAttribute(L"value", L"")),
              "-1");
    EXPECT_EQ(Narrow(element->FindChild(L"m_groups_list")->children[1]->GetStringAttribute(L"type", L"")),
              "int");
    // Container elements carry no attributes; their values sit in the children.
    EXPECT_TRUE(element->FindChild(L"m_items")->attributes.empty());

    ISpyState read;
    ASSERT_TRUE(read.LoadFromProfile(profile));
    EXPECT_EQ(read.m_board, L"ho_level");
    EXPECT_EQ(read.m_mode, 2u);
    ASSERT_EQ(read.m_items.size(), 2u);
    EXPECT_EQ(read.m_items[0].m_name, L"key");
    EXPECT_EQ(read.m_items[1].m_state, 2);
    EXPECT_EQ(read.m_groups_list, (std::vector<int32_t>{3, -1}));
    EXPECT_EQ(read.m_groups_board, (std::vector<int32_t>{0}));
    // Never set above, so it reads back as the default, true.
    EXPECT_TRUE(read.m_hintEnabled);
    EXPECT_FALSE(read.m_guessEnabled);
    XmlNode empty(L"PROFILE");
    // A profile with no "ISPY_STATE" element fails to load.
    EXPECT_FALSE(read.LoadFromProfile(empty));
}

TEST_F(ScreenState, SaveBeforeTheBoardHasLoadedKeepsTheSavedProgress)
{
    HOScreen* screen = OpenScreen();
    ASSERT_NE(screen, nullptr);
    screen->SelectGroups(4);
    ISpyItem* coin = Item(screen, L"coin");
    coin->SetState(ITEM_HIDDEN);
    screen->GetBoard()->OnItemFound(coin);
    screens->NotifyScreens(L"SAVE", L"");
    const std::string progress = SavedState();
    ASSERT_NE(progress.find("coin"), std::string::npos) << progress;
    ASSERT_TRUE(screens->CloseScreen(L"scr_ispy", true));
    Step(2);

    // The game saves at any frame (quitting, changing player): also between the screen's attach,
    // which makes the board, and the board's own load, which registers its items.
    screen = RObjectCast<HOScreen>(InstanceOf(screens->OpenScreen(L"scr_ispy", L"scr_ispy", false, false)));
    ASSERT_NE(screen, nullptr);
    SetGlobal("theScreen", screen);
    bool sawUnloadedBoard = false;
    for (int frame = 0; frame < 3; ++frame)
    {
        ISpyBoard* board = screen->GetBoard();
        // Records whether any save in the loop came while the board existed but had not yet
        // registered its items.
        sawUnloadedBoard = sawUnloadedBoard || (board && board->GetItems().empty());
        screens->NotifyScreens(L"SAVE", L"");
        // Every save in these frames must leave the profile exactly as the earlier save wrote it.
        EXPECT_EQ(SavedState(), progress) << "frame " << frame;
        Step(1);
    }
    EXPECT_TRUE(sawUnloadedBoard) << "the save came while the board was still empty";
    EXPECT_EQ(Item(screen, L"coin")->GetState(), ITEM_HIDDEN);
    EXPECT_EQ(Item(screen, L"bell")->GetState(), ITEM_ACTIVE);
    screens->NotifyScreens(L"SAVE", L"");
    // Once the items are registered, saves write the live state again.
    EXPECT_NE(SavedState().find("coin"), std::string::npos) << "saves once the level is set up";
}

TEST_F(ScreenState, ItemsLeftActiveInPuzzleModeStayOutOfPlayAfterARestore)
{
    HOScreen* screen = OpenScreen();
    ASSERT_NE(screen, nullptr);
    screen->SelectGroups(4);
    ASSERT_EQ(Item(screen, L"bell")->GetState(), ITEM_ACTIVE);
    ASSERT_TRUE(Run("theScreen:SetMode(2)"));
    // Entering the puzzle turns off input on items that are still active.
    ASSERT_FALSE(Item(screen, L"bell")->inputEnabled) << "the search is off in the puzzle";
    screens->NotifyScreens(L"SAVE", L"");
    ASSERT_TRUE(screens->CloseScreen(L"scr_ispy", true));
    Step(2);

    screen = OpenScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->GetMode(), HOScreen::MODE_PUZZLE);
    ISpyItem* bell = Item(screen, L"bell");
    ASSERT_EQ(bell->GetState(), ITEM_ACTIVE);
    // The restore must keep input off for items that are active but out of play.
    EXPECT_FALSE(bell->inputEnabled) << "as before the save";
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
    bell->GetBounds(left, top, right, bottom, true);
    // One frame runs before the click, so the restored screen has settled when the click comes.
    Step(1);
    Click(int((left + right) / 2), int((top + bottom) / 2));
    EXPECT_EQ(bell->GetState(), ITEM_ACTIVE) << "not found in the puzzle";

    // Mode 1 brings the search back and turns the bell's input on again.
    ASSERT_TRUE(Run("theScreen:SetMode(1)"));
    EXPECT_TRUE(bell->inputEnabled) << "back in the search";
}

TEST_F(ScreenState, FailingRestoreScriptLeavesTheScriptStackAsItWas)
{
    HOScreen* screen = OpenScreen();
    ASSERT_NE(screen, nullptr);
    screens->NotifyScreens(L"SAVE", L"");
    ASSERT_TRUE(screens->CloseScreen(L"scr_ispy", true));
    Step(2);
    ASSERT_TRUE(Run("screenHook = function(s, name) if name == 'OnLoadLevel' then error('broken') end end"));

    // Whatever the engine holds on the stack while the level loads stays there.
    lua_State* state = lua.GetState();
    // A value pushed before the load stands for whatever the engine holds on the stack. The
    // failing OnLoadLevel must leave the stack top at the same height, with this value still on
    // top.
    lua_pushstring(state, "held");
    const int top = lua_gettop(state);
    screen = OpenScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_NE(Calls().find("OnLoadLevel"), std::string::npos);
    EXPECT_EQ(lua_gettop(state), top);
    ASSERT_GE(lua_gettop(state), 1);
    EXPECT_STREQ(lua_tostring(state, -1), "held");
    // Pops the pushed value so that the fixture's script stack is as it was before the test.
    lua_settop(state, top - 1);
}

} // namespace
} // namespace BoardTest
