// The hidden-object screen's skip question, end of level and console functions, and what happens
// when the screen goes while its guess dialog is open or without being closed.
#include "tests/game/hiddenobject/ScreenFixture.h"

#include "engine/core/diagnostics/Console.h"
#include "engine/scene/widgets/Button.h"
#include "engine/scene/widgets/TextField.h"

namespace BoardTest
{
namespace
{

// Stands in for a console function's handler.
struct Probe final : IConsoleHandler
{
    // Only counts calls; Registered uses the probe just to occupy a console name for a moment.
    void ExecuteCommand(const std::vector<std::wstring>&, const InstanceHandle&) override { ++calls; }
    int calls = 0;
};

class ScreenLifetime : public ScreenFixture
{
protected:
    Console& TheConsole() { return *ui->GetConsole(); }
    // Whether a console function of that name is registered: a registration of our own succeeds
    // only when it is not.
    bool Registered(const wchar_t* name)
    {
        // The probe lives on the stack, but a registration that succeeds is undone before the
        // function returns, so the console never keeps a pointer to it past this call.
        Probe probe;
        if (!TheConsole().RegisterFunction(name, &probe, 0))
            return true;
        TheConsole().UnregisterFunction(name);
        return false;
    }
    // Clicks 10 pixels inside the top-left corner of the guess button and runs two frames. Returns
    // null when no "dlg_guess" screen opened.
    DlgGuess* OpenGuess(HOScreen* screen)
    {
        RechargableButton* guess = Button(screen, L"btn_guess");
        Click(int(guess->GetX()) + 10, int(guess->GetY()) + 10);
        Step(2);
        return RObjectCast<DlgGuess>(screens->FindScreen(L"dlg_guess"));
    }
    // The hidden-object mode's Leave: close, then one step of the screen manager.
    void Leave()
    {
        // The true argument and the single screen-manager Update stand for the mode's own Leave;
        // the clocks and the display tree do not advance here.
        screens->CloseScreen(L"scr_ispy", true);
        screens->Update();
    }
};

TEST_F(ScreenLifetime, SkipAsksAndCancelLeavesTheButtonUsable)
{
    HOScreen* screen = OpenScreen();
    ASSERT_NE(screen, nullptr);
    // The skip button is only shown in the puzzle mode, set here with 2. Complete(true) makes it
    // ready to press.
    ASSERT_TRUE(Run("theScreen:SetMode(2)"));
    RechargableButton* skip = Button(screen, L"btn_skip");
    skip->Complete(true);
    ASSERT_TRUE(skip->visible);
    // Drops the script calls made so far, so the later reads hold only what the answers cause.
    Calls();
    Click(int(skip->GetX()) + 10, int(skip->GetY()) + 10);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0]->GetId(), HOScreen::SkipQuestionId);
    EXPECT_EQ(Boxes()[0]->GetListener(), static_cast<UIMessageBoxListener*>(screen));
    // The button stays disabled while the question is open.
    EXPECT_FALSE(skip->enabled);
    // ResultRight cancels: the button is usable again, and no script function runs.
    screen->HandleMsgBox(HOScreen::SkipQuestionId, UIMessageBox::ResultRight);
    EXPECT_TRUE(skip->enabled) << "usable at once";
    EXPECT_EQ(Calls(), "");
    screen->HandleMsgBox(HOScreen::NothingToHintId, UIMessageBox::ResultLeft);
    EXPECT_EQ(Calls(), "") << "another id";
    // Only ResultLeft under SkipQuestionId reaches the script as OnSkipQuest.
    screen->HandleMsgBox(HOScreen::SkipQuestionId, UIMessageBox::ResultLeft);
    EXPECT_EQ(Calls(), "OnSkipQuest");
}

TEST_F(ScreenLifetime, EndsOfLevelOpenNumberedDialogs)
{
    HOScreen* screen = OpenScreen();
    ASSERT_NE(screen, nullptr);
    // The number is read before either end of level. The script's FinishLevel and the console's
    // "ispywin" must then open "dlg_endlevel_<first>" and "dlg_endlevel_<first+1>", both made from
    // the "dlg_endlevel" definition.
    const int32_t first = HOScreen::GetNextEndLevelNumber();
    ASSERT_TRUE(Run("theScreen:FinishLevel()"));
    TheConsole().HandleConsoleFunction(L"ispywin");
    Step(1);
    for (int32_t n : {first, first + 1})
    {
        const std::wstring name = L"dlg_endlevel_" + std::to_wstring(n);
        Screen* dialog = screens->FindScreen(name);
        ASSERT_NE(dialog, nullptr) << Narrow(name);
        EXPECT_EQ(dialog->definitionName, L"dlg_endlevel");
        EXPECT_TRUE(dialog->eatsMouse) << "modal";
    }
    EXPECT_FALSE(screen->IsHintEnabled());
    EXPECT_FALSE(screen->IsGuessEnabled());
    EXPECT_FALSE(screen->GetBoard()->inputEnabled);
    EXPECT_FALSE(Button(screen, L"btn_hint")->enabled);
    EXPECT_FALSE(Button(screen, L"btn_guess")->enabled);
}

TEST_F(ScreenLifetime, AfterTheEndOfTheLevelTheBoardStaysOutOfPlay)
{
    HOScreen* screen = OpenScreen();
    ASSERT_NE(screen, nullptr);
    screen->SelectGroups(4);
    ISpyItem* bell = Item(screen, L"bell");
    ASSERT_EQ(bell->GetState(), ITEM_ACTIVE);
    // Reading the number first lets the test close exactly the dialog that this FinishLevel opens.
    const int32_t number = HOScreen::GetNextEndLevelNumber();
    ASSERT_TRUE(Run("theScreen:FinishLevel()"));
    Step(2);
    EXPECT_FALSE(screen->GetBoard()->inputEnabled);
    // The end dialog goes (or never came): the frames after it do not bring the board back.
    ASSERT_TRUE(screens->CloseScreen(L"dlg_endlevel_" + std::to_wstring(number), true));
    // Waits at most 60 frames for the modal screens to go, so a dialog that never closes fails the
    // next assertion instead of looping forever.
    for (int frame = 0; frame < 60 && screens->GetTopModalScreen(); ++frame)
        Step(1);
    ASSERT_EQ(screens->GetTopModalScreen(), nullptr);
    Step(2);
    EXPECT_FALSE(screen->GetBoard()->inputEnabled);
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
    bell->GetBounds(left, top, right, bottom, true);
    // Clicks the centre of the bell's global bounds; in play, this click would find it.
    Click(int((left + right) / 2), int((top + bottom) / 2));
    EXPECT_EQ(bell->GetState(), ITEM_ACTIVE) << "no find after the end";
}

TEST_F(ScreenLifetime, ConsoleFunctionsLiveWhileTheScreenIsOpen)
{
    HOScreen* screen = OpenScreen();
    ASSERT_NE(screen, nullptr);
    // True here means the open screen holds these console names.
    EXPECT_TRUE(Registered(L"findall"));
    EXPECT_TRUE(Registered(L"ispywin"));
    screen->SelectGroups(4);
    Calls();
    // "findall" must hide every item of the selected groups, so the script hears OnFound for each
    // one and then AllItemsFound. The letter "letter_a" stays active.
    TheConsole().HandleConsoleFunction(L"findall");
    for (const wchar_t* name : {L"key", L"hammer", L"cup", L"coin", L"bell"})
        EXPECT_EQ(Item(screen, name)->GetState(), ITEM_HIDDEN) << Narrow(name);
    const std::string calls = Calls();
    EXPECT_NE(calls.find("OnFound bell hidden"), std::string::npos) << calls;
    EXPECT_NE(calls.find("AllItemsFound"), std::string::npos) << calls;
    EXPECT_EQ(Item(screen, L"letter_a")->GetState(), ITEM_ACTIVE) << "letters are not items";
    EXPECT_TRUE(screen->IsHOCompleted());

    Leave();
    Step(2);
    EXPECT_FALSE(Registered(L"findall"));
    EXPECT_FALSE(Registered(L"ispywin"));
    // With the names gone, this command must run without reaching the closed screen.
    TheConsole().HandleConsoleFunction(L"findall");
}

TEST_F(ScreenLifetime, AScreenDeletedWithoutClosingTakesItsConsoleFunctions)
{
    HOScreen* screen = OpenScreen();
    ASSERT_NE(screen, nullptr);
    // Deleted without CloseScreen; the console names must still be released by the next frame.
    screen->Delete(false);
    Step(1);
    EXPECT_FALSE(Registered(L"findall"));
    TheConsole().HandleConsoleFunction(L"findall");
    TheConsole().HandleConsoleFunction(L"ispywin");
}

TEST_F(ScreenLifetime, LeavingWithTheGuessDialogOpen)
{
    HOScreen* screen = OpenScreen();
    ASSERT_NE(screen, nullptr);
    DlgGuess* dialog = OpenGuess(screen);
    ASSERT_NE(dialog, nullptr);
    Leave();
    Step(2);
    ASSERT_EQ(screens->FindScreen(L"scr_ispy"), nullptr);
    ASSERT_EQ(screens->FindScreen(L"dlg_guess"), dialog) << "the modal dialog is still open";
    // The dialog outlives its screen with its owner cleared.
    EXPECT_EQ(dialog->GetOwner(), nullptr);
    // A guess now is wrong, and cancelling reaches no screen.
    Child<TextField>(dialog, L"lbl_text")->text = L"ABC";
    // "ABC" is the secret word the level sets, yet the guess is judged wrong, because the dialog
    // has no owner to check against.
    EXPECT_FALSE(dialog->Judge());
    dialog->HandleButtonPressed(Child<TarnEngine::Button>(dialog, L"cancelButton"));
    Step(3);
    EXPECT_EQ(screens->FindScreen(L"dlg_guess"), nullptr);
}

// The old screen's dialog closes only after the next screen has opened. The new board's
// letterFoundEvent must then hold just one row, so the closing dialog adds nothing to it.
TEST_F(ScreenLifetime, SwitchingModeWithTheGuessDialogOpenAndAnotherLevelAfter)
{
    HOScreen* screen = OpenScreen();
    ASSERT_NE(screen, nullptr);
    DlgGuess* dialog = OpenGuess(screen);
    ASSERT_NE(dialog, nullptr);
    Leave();
    // The next mode's screen comes while the dialog is still there; the dialog closes later.
    HOScreen* next = OpenScreen();
    ASSERT_NE(next, nullptr);
    dialog->Close(false);
    Step(3);
    EXPECT_EQ(next->GetBoard()->letterFoundEvent.Size(), 1u) << "only the new screen's row";
    Leave();
    Step(2);
}

TEST_F(ScreenLifetime, QuittingWithTheGuessDialogOpen)
{
    HOScreen* screen = OpenScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(OpenGuess(screen), nullptr);
    // The whole tree goes at once, in whatever order the engine deletes it.
    screens.reset();
    ui.reset();
}

TEST_F(ScreenLifetime, BoardReadyStepsSetUpTheScreen)
{
    HOScreen* screen = OpenScreen();
    ASSERT_NE(screen, nullptr);
    auto* shield = RObjectCast<Instance_Movie>(InstanceOf(screen->GetShield()));
    ASSERT_NE(shield, nullptr);
    EXPECT_EQ(Narrow(shield->name), "shield");
    EXPECT_FALSE(shield->visible);
    EXPECT_FLOAT_EQ(shield->opacity, 0.5f);
    EXPECT_FALSE(shield->eatingMouse);
    EXPECT_EQ(shield->GetEventHandler(), static_cast<IInstanceEventHandler*>(screen));
    EXPECT_FLOAT_EQ(shield->ComputeWidth(false), 1024.0f);
    EXPECT_FLOAT_EQ(shield->ComputeHeight(false), 768.0f);
    EXPECT_EQ(screen->GetList()->GetShield(), screen->GetShield());
    // Drawing order, back to front: the board, the shield, the blurred copy, then the HUD.
    const std::vector<Instance_Base*>& order = screen->drawOrder;
    // Gives an instance's index in drawOrder, or order.size() when the instance is absent, so a
    // missing instance fails every equality below.
    auto at = [&](Instance_Base* instance)
    { return std::find(order.begin(), order.end(), instance) - order.begin(); };
    // Back to front, as the code checks it: the board at 0, the blurred image at 1 and the shield
    // at 2, with the list somewhere after the shield.
    EXPECT_EQ(at(screen->GetBoard()), 0);
    EXPECT_EQ(at(screen->GetBlurImage()), 1);
    EXPECT_EQ(at(shield), 2);
    EXPECT_LT(at(shield), at(screen->GetList()));
    EXPECT_TRUE(On<Instance_Movie>(screen, L"bg")->eatingMouse);
    EXPECT_TRUE(screen->GetList()->eatingMouse);
    EXPECT_TRUE(std::find(screens->GetOpenScreens().begin(), screens->GetOpenScreens().end(), screen) !=
                screens->GetOpenScreens().end())
        << "open, so that it hears the game's events";
}

TEST_F(ScreenLifetime, AmbientSceneLoadsWhenItsFileExists)
{
    ASSERT_NE(OpenScreen(), nullptr);
    // The ambient path is built from the level name as audio\ambient\<level>.xml.
    EXPECT_EQ(screenServices.ambient, (std::vector<std::wstring>{L"audio\\ambient\\ho_level.xml"}));
    Leave();
    Step(2);
    screenServices.ambient.clear();
    // This level name is expected to have no ambient file, so nothing is recorded for it.
    screenServices.levelName = L"ho_level_quiet";
    HOScreen* quiet = OpenScreen();
    ASSERT_NE(quiet, nullptr);
    EXPECT_EQ(quiet->GetBoard()->name, L"ho_level_quiet");
    EXPECT_TRUE(screenServices.ambient.empty());
}

} // namespace
} // namespace BoardTest
