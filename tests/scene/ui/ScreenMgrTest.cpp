// The screen manager: "_dialogs", showing an existing name, the open stack and drawing order, the
// top modal screen, the closing list, game events, its script methods, and screens that go
// another way than through the manager.
#include "tests/scene/widgets/WidgetFixture.h"

namespace WidgetTest
{

// A screen that records the game events it hears.
class EventScreen : public Screen
{
    TARN_RCLASS(EventScreen)
public:
    // Appends "name:event=value" to the shared log. The log must point at a vector before the
    // screen hears any event.
    void OnGameEvent(const std::wstring& event, const std::wstring& value) override
    {
        log->push_back(name + L":" + event + L"=" + value);
    }
    // Shared by several screens, so the order of the entries is the order the manager told them.
    std::vector<std::wstring>* log = nullptr;
};
// Gives EventScreen a factory under the name "EventScreen", so ShowScreen can build one from that
// class name.
TARN_IMPLEMENT_RINSTANCECLASS(EventScreen, Screen, RObjectFactory<EventScreen>, L"EventScreen", nullptr)

namespace
{

class ScreenManager : public WidgetFixture
{
protected:
    Instance_Movie* Dialogs() { return RObjectCast<Instance_Movie>(InstanceOf(screens->GetDialogsHandle())); }
    // Empty first argument, fourth argument true. Returns null when the handle names no Screen.
    Screen* Show(const std::wstring& name, bool modal, const std::wstring& className = L"Screen")
    {
        return RObjectCast<Screen>(InstanceOf(screens->ShowScreen(L"", className, name, true, modal)));
    }
};

TEST_F(ScreenManager, DialogsIsAnEmptyMovieUnderTheRoot)
{
    Instance_Movie* dialogs = Dialogs();
    ASSERT_NE(dialogs, nullptr);
    EXPECT_EQ(dialogs->name, L"_dialogs");
    EXPECT_TRUE(dialogs->parent == root->movieHandle);
    EXPECT_EQ(dialogs->GetEventHandler(), static_cast<IInstanceEventHandler*>(screens.get()));
    // Hidden first, so the check below shows that OnLoad itself makes the dialogs visible.
    dialogs->SetVisible(false);
    screens->OnLoad(dialogs->movieHandle);
    EXPECT_TRUE(dialogs->visible);
    EXPECT_NE(Global("g_ScreenMgr2"), "nil");
}

TEST_F(ScreenManager, ShowingAnExistingNameReturnsItWithoutOpeningItAgain)
{
    Screen* a = Show(L"A", false);
    ASSERT_NE(a, nullptr);
    // Drains the sounds from the first open, so the check below sees only what the second call
    // made.
    TakeSounds();
    const InstanceHandle again = screens->ShowScreen(L"", L"Screen", L"A", true, true);
    EXPECT_TRUE(again == a->movieHandle);
    // The second call asks for a modal screen, but the existing one comes back as it was, still
    // not eating the mouse.
    EXPECT_FALSE(a->eatsMouse) << "not opened again";
    EXPECT_TRUE(TakeSounds().empty());

    a->Close(false); // closing, not yet deleted
    // A closing screen is still found by its name, but it is not put back on the open stack.
    EXPECT_TRUE(screens->ShowScreen(L"", L"Screen", L"A", true, false) == a->movieHandle);
    EXPECT_TRUE(screens->GetOpenScreens().empty());

    // A first argument that names no definition gives an invalid handle.
    EXPECT_FALSE(screens->ShowScreen(L"missing", L"", L"", true, false).IsValid()) << "no such definition";
}

TEST_F(ScreenManager, ReopeningBringsAScreenToTheTopAndTheFront)
{
    Screen* a = Show(L"A", false);
    Screen* b = Show(L"B", false);
    EXPECT_EQ(screens->GetOpenScreens(), (std::vector<Screen*>{a, b}));
    EXPECT_EQ(Dialogs()->drawOrder.back(), b);
    // Opening an open screen moves it to the top of the stack and to the end of the draw order, so
    // it is drawn in front.
    a->Open(false);
    EXPECT_EQ(screens->GetOpenScreens(), (std::vector<Screen*>{b, a}));
    EXPECT_EQ(Dialogs()->drawOrder.back(), a);
    EXPECT_EQ(screens->FindScreen(L"B"), b);
    EXPECT_EQ(screens->FindScreen(L"C"), nullptr);

    Instance_Movie* later = Movie(root, L"later");
    EXPECT_EQ(root->drawOrder.back(), later);
    // Opening a screen also moves the dialogs movie back to the end of the root's draw order, past
    // the later movie.
    b->Open(false);
    EXPECT_EQ(root->drawOrder.back(), Dialogs()) << "the dialogs come to the front of the root";
}

TEST_F(ScreenManager, TheTopModalScreenWhileADialogIsOpenAndAfterItsFade)
{
    Screen* menu = Show(L"menu", false);
    EXPECT_EQ(screens->GetTopModalScreen(), nullptr);
    Screen* dialog = Show(L"dialog", true);
    EXPECT_EQ(screens->GetTopModalScreen(), dialog);
    // Closing with true starts a fade, so the screen stays on the stack until an Update ends it.
    EXPECT_TRUE(screens->CloseScreen(L"dialog", true));
    EXPECT_FALSE(screens->CloseScreen(L"nothing", true));
    EXPECT_EQ(screens->GetTopModalScreen(), dialog) << "fading out, still on the stack";
    screens->Update();
    EXPECT_EQ(screens->GetTopModalScreen(), nullptr);
    EXPECT_EQ(screens->GetOpenScreens(), std::vector<Screen*>{menu});
}

TEST_F(ScreenManager, AClosingScreenIsSteppedWhileItFadesAndDeletedAfter)
{
    Screen* dialog = Show(L"dialog", true);
    // A backdrop and an opacity of 0.2 make the fade take steps. The updates go 0.2 to 0.1, then
    // 0.0, then onto the closing list, and the fourth removes it.
    Instance_Movie* back = Movie(dialog, L"back");
    dialog->backdrop = back->movieHandle;
    dialog->SetOpacity(0.2f);
    dialog->Close(false);
    EXPECT_EQ(screens->GetClosingScreens(), std::vector<Screen*>{}) << "still open while it fades";
    screens->Update(); // 0.1
    screens->Update(); // 0.0
    screens->Update(); // closed: handed to the closing list
    ASSERT_EQ(screens->GetClosingScreens(), std::vector<Screen*>{dialog});
    EXPECT_TRUE(dialog->movieHandle.IsValid());
    screens->Update();
    EXPECT_TRUE(screens->GetClosingScreens().empty());
    EXPECT_TRUE(Dialogs()->children.empty()) << "removed, to be deleted at the end of the dialogs' update";
}

TEST_F(ScreenManager, GameEventsReachTheOpenScreensBottomFirst)
{
    std::vector<std::wstring> log;
    // Called before ShowScreen asks for the class by name.
    EventScreen::StaticClass();
    // Shown with the fourth argument false and then opened in turn, so the stack runs lower,
    // upper, gone.
    auto* lower = RObjectCast<EventScreen>(
        InstanceOf(screens->ShowScreen(L"", L"EventScreen", L"lower", false, false)));
    auto* upper = RObjectCast<EventScreen>(
        InstanceOf(screens->ShowScreen(L"", L"EventScreen", L"upper", false, false)));
    auto* gone =
        RObjectCast<EventScreen>(InstanceOf(screens->ShowScreen(L"", L"EventScreen", L"gone", false, false)));
    ASSERT_TRUE(lower && upper && gone);
    lower->log = upper->log = gone->log = &log;
    lower->Open(false);
    upper->Open(false);
    gone->Open(false);
    // Closing gone takes it out of the notification. The other two are told bottom first.
    gone->Close(false);
    screens->NotifyScreens(L"PAUSE", L"1");
    EXPECT_EQ(log, (std::vector<std::wstring>{L"lower:PAUSE=1", L"upper:PAUSE=1"}));
}

TEST_F(ScreenManager, ScriptMethods)
{
    // CreateScreen makes nothing without a fourth argument. It also makes nothing when the first
    // argument is a number or the fourth is not a boolean.
    ASSERT_TRUE(Run("made = g_ScreenMgr2:CreateScreen(nil, 'x', true)"));
    EXPECT_EQ(Global("made"), "nil") << "three arguments do nothing";
    EXPECT_TRUE(Dialogs()->children.empty());
    ASSERT_TRUE(Run("made = g_ScreenMgr2:CreateScreen(nil, 'x', true, 1)"));
    EXPECT_TRUE(Dialogs()->children.empty());
    ASSERT_TRUE(Run("made = g_ScreenMgr2:CreateScreen(3, 'x', true, false)"));
    EXPECT_TRUE(Dialogs()->children.empty());

    Screen* screen = Show(L"x", false);
    // Creating an existing name returns it. Closing returns true for a known name, false for nil,
    // and nil when the second argument is missing.
    ASSERT_TRUE(Run("made = g_ScreenMgr2:CreateScreen('', 'x', true, false) "
                    "closed = g_ScreenMgr2:CloseScreen('x', true) "
                    "missing = g_ScreenMgr2:CloseScreen(nil, true) "
                    "bad = g_ScreenMgr2:CloseScreen('x')"));
    EXPECT_NE(Global("made"), "nil");
    EXPECT_EQ(Global("closed"), "true");
    EXPECT_EQ(Global("missing"), "false");
    EXPECT_EQ(Global("bad"), "nil");
    EXPECT_EQ(screen->GetScreenState(), Screen::StateClosed);
}

TEST_F(ScreenManager, AScreenDeletedAnotherWayLeavesTheManager)
{
    Screen* a = Show(L"A", true);
    Screen* b = Show(L"B", false);
    b->Close(false);
    // Deletes a modal open screen and a closing one behind the manager's back. The manager must
    // drop both from every list, and the Update and notify after it run over empty lists.
    Dialogs()->RemoveAndQueueDelete(a);
    Dialogs()->RemoveAndQueueDelete(b);
    Dialogs()->DeletePending();
    EXPECT_TRUE(screens->GetOpenScreens().empty());
    EXPECT_TRUE(screens->GetClosingScreens().empty());
    EXPECT_EQ(screens->GetTopModalScreen(), nullptr);
    screens->Update();
    screens->NotifyScreens(L"SAVE", L"1");
}

TEST_F(ScreenManager, WithoutDialogsNothingOpens)
{
    // Made straight under the root, not through ShowScreen.
    Screen* loose = Make<Screen>(root, L"loose", L"screen");
    root->RemoveAndQueueDelete(Dialogs());
    EXPECT_FALSE(screens->ShowScreen(L"", L"Screen", L"A", true, false).IsValid());
    TakeSounds();
    // With no dialogs movie, opening neither stacks the screen, nor plays a sound, nor starts a
    // fade.
    loose->Open(true);
    EXPECT_TRUE(screens->GetOpenScreens().empty());
    EXPECT_TRUE(TakeSounds().empty());
    EXPECT_FLOAT_EQ(loose->opacity, 1.0f) << "untouched";
}

} // namespace
} // namespace WidgetTest
