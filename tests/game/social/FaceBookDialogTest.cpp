// The social-network dialog on the sample's "dlg_facebook", in the headless game, with a fake
// social-network object whose status the test sets: the offer through "srv.FB.OnPost", the refusal,
// posting, connecting from the options screen, failure and retry, pages and children that are
// missing, a name that looks like a key, settings re-applied on close and "srv.FB.IsEnabled".
#include "tests/game/ui/PlayerScreensFixture.h"

#include "engine/core/text/StringTable.h"
#include "engine/scene/display/text/Instance_Text.h"
#include "engine/scene/widgets/CheckBox.h"
#include "game/social/FaceBook.h"
#include "game/social/UIFaceBook.h"
#include "game/ui/UIOptions.h"

namespace PlayerScreensTest
{
namespace
{

// Shared by the test and every FakeSocial the fixture makes. The fake holds a reference to it, so
// a field the test sets between frames is what the dialog reads on the next frame. calls records,
// in order, each call the fake logs.
struct SocialState
{
    bool init = true;
    bool enabled = false;
    bool firstOffer = false;
    // Whether the connection takes a post while enabled (false: a post too long for it).
    bool takesPosts = true;
    // Returned as is by GetStatus. The fixture's Status() sets it and then runs one frame.
    int32_t status = 0;
    std::vector<std::string> calls;

    // Counts logged calls that start with prefix, since rfind from position 0 matches only at the
    // start. So "Post" counts every post, while "Post 2 p" counts posts of template 2 whose text
    // begins with "p".
    size_t Count(const std::string& prefix) const
    {
        size_t n = 0;
        for (const std::string& call : calls)
            n += call.rfind(prefix, 0) == 0;
        return n;
    }
};

// Implements the social-network interface over a SocialState reference. Init, LoadProfile,
// Disable, Restart and Post log a line; the getters and Update log nothing. The referenced state
// must outlive the fake.
class FakeSocial final : public IFaceBook
{
public:
    explicit FakeSocial(SocialState& state) : state(state) {}
    // Logs the game number and returns init. When init is false the game keeps no object, as the
    // last test checks.
    bool Init(int32_t game) override
    {
        state.calls.push_back("Init " + std::to_string(game));
        return state.init;
    }
    void LoadProfile() override { state.calls.push_back("LoadProfile"); }
    void Update() override {}
    bool IsEnabled() const override { return state.enabled; }
    // Also clears enabled, so after a refusal or a cancel, later posts see a disabled object.
    void Disable() override
    {
        state.enabled = false;
        state.calls.push_back("Disable");
    }
    void Restart() override { state.calls.push_back("Restart"); }
    int32_t GetStatus() override { return state.status; }
    // Each wide character is narrowed one to one into the log, which keeps the ASCII texts of
    // these tests readable. Only enabled together with takesPosts counts as taken; a false return
    // is what the dialog sees as a refused post.
    bool Post(int32_t templateId, const std::wstring& text) override
    {
        state.calls.push_back("Post " + std::to_string(templateId) + " " +
                              std::string(text.begin(), text.end()));
        return state.enabled && state.takesPosts;
    }
    bool IsFirstOffer() const override { return state.firstOffer; }
    // The only place firstOffer becomes false, so a false firstOffer after an offer shows that the
    // dialog called this.
    void ClearFirstOffer() override { state.firstOffer = false; }

private:
    SocialState& state;
};

// Runs the game headless with the sample's dialog definition and translations installed, and with
// the game's social object built as a FakeSocial over the social member.
class FaceBookDialogTest : public PlayerScreens
{
public:
    void SetUp() override
    {
        PlayerScreens::SetUp();
        const std::filesystem::path from = SampleInput();
        // Copies the sample's definition and translations into the content folder, replacing
        // earlier copies. The definition is then registered by inserting a library line before the
        // last "</libraries>".
        for (const char* file : {"definitions/facebook.xml", "translator_facebook.xml"})
            std::filesystem::copy_file(from / file, Content("input") / file,
                                       std::filesystem::copy_options::overwrite_existing);
        std::string libraries = ReadText(Content("input/libraries.xml"));
        libraries.insert(libraries.rfind("</libraries>"),
                         "  <library file=\"definitions\\facebook.xml\"/>\n");
        WriteContent("input/libraries.xml", libraries);
        // The maker captures this, so every object the game makes binds to this fixture's social.
        // TearDown resets the maker after the base teardown, so no later game gets a fake that
        // refers to a destroyed fixture.
        SetFaceBookMaker([this] { return std::make_unique<FakeSocial>(social); });
    }
    void TearDown() override
    {
        PlayerScreens::TearDown();
        SetFaceBookMaker({});
    }

    // The name goes into the profile's NAME attribute as is; the greeting on "l1" shows it back.
    void StartAnn(const std::string& name = "Ann") { StartWith(name, "<PROFILE NAME=\"" + name + "\"/>"); }

    UIFaceBook* Dialog()
    {
        // Looked up by definition name on every call, so tests can compare the result with null to
        // see that no dialog is open.
        Screen* found = Screens().FindScreen(UIFaceBook::DefinitionName);
        return RObjectCast<UIFaceBook>(found);
    }
    // The open dialog after frames enough for it to be fully open; null when none opened.
    UIFaceBook* OpenedDialog()
    {
        UIFaceBook* dialog = Dialog();
        // FramesUntilOpen only runs for a found dialog, so a test can assert on null right after.
        if (dialog)
            FramesUntilOpen(dialog);
        return dialog;
    }
    void Status(int32_t status)
    {
        // Set before the frame, so the dialog reads the new status during that frame.
        social.status = status;
        Frame();
    }
    std::wstring Text(const wchar_t* name)
    {
        auto* text = Child<Instance_Text>(Dialog(), name);
        // A missing text child gives "(missing)", which fails any expected text with a readable
        // value.
        return text ? text->text : L"(missing)";
    }
    // Expected texts come from the string table rather than fixed words, so the checks hold for
    // whatever the sample's translations say.
    std::wstring Translation(const wchar_t* key) { return StringTable::GetKeyed()->GetText(key); }
    // A page's buttons join the dialog on the frame after the page shows: a frame first.
    void Press(const wchar_t* button)
    {
        Frame();
        Instance_Base* found = Child(Dialog(), button);
        // Because this ASSERT sits in a helper, a failure returns from Press only; the test goes
        // on and its later checks report what follows.
        ASSERT_NE(found, nullptr) << "no button " << std::string(button, button + std::wcslen(button));
        Click(found);
    }

    // Tests set its fields before StartAnn, before a post, or between frames.
    SocialState social;
};

TEST_F(FaceBookDialogTest, AFirstPostIsOfferedOnceWithTheBoxCheckedAndTheGreeting)
{
    StartAnn();
    // Set after the start and before the post, so the post is what finds a first offer.
    social.firstOffer = true;
    ASSERT_TRUE(Lua("srv.FB.OnPost(1, 'Found the key')"));
    UIFaceBook* dialog = OpenedDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetPage(), L"new_user");
    EXPECT_EQ(dialog->GetMode(), UIFaceBook::ModeOffer);
    ASSERT_NE(Child<CheckBox>(dialog, L"enable"), nullptr);
    EXPECT_TRUE(Child<CheckBox>(dialog, L"enable")->ticked);
    // The greeting is the profile name followed directly by the translated "WouldConnect" text.
    EXPECT_EQ(Text(L"l1"), L"Ann" + Translation(L"WouldConnect"));
    EXPECT_NE(Translation(L"WouldConnect"), L"WouldConnect") << "the sample has the key";
    EXPECT_FALSE(social.firstOffer) << "offered once";
    EXPECT_EQ(social.Count("Post"), 0u) << "nothing posted before the player agrees";
    // The new_user page waits for the player whatever the status does.
    Status(IFaceBook::StatusWorking);
    EXPECT_EQ(dialog->GetPage(), L"new_user");

    // After this offer firstOffer is false and enabled was never set, so the second post below
    // opens nothing.
    dialog->Close(false);
    ASSERT_TRUE(FramesUntilGone(UIFaceBook::DefinitionName));
    ASSERT_TRUE(Lua("srv.FB.OnPost(1, 'again')"));
    Frames(3);
    EXPECT_EQ(Dialog(), nullptr) << "a player who did not enable it is not asked again";
}

TEST_F(FaceBookDialogTest, AgreeingPostsAndFollowsTheConnectionToPosted)
{
    StartAnn();
    social.firstOffer = true;
    ASSERT_TRUE(Lua("srv.FB.OnPost(2, 'Level 1 done')"));
    UIFaceBook* dialog = OpenedDialog();
    ASSERT_NE(dialog, nullptr);
    Press(L"btn_new_user");
    EXPECT_EQ(dialog->GetPage(), L"posting");
    // The press hands the post over once, but the object is not enabled, so Post returns false and
    // nothing was taken.
    EXPECT_EQ(social.Count("Post 2 Level 1 done"), 1u);
    // Not enabled yet: the object sent nothing and stays idle, so the dialog connects.
    Status(IFaceBook::StatusIdle);
    EXPECT_EQ(dialog->GetPage(), L"enable_connect");
    // Restart is logged when the dialog moves to enable_connect.
    EXPECT_EQ(social.Count("Restart"), 1u);
    Status(IFaceBook::StatusWorking);
    social.enabled = true;
    // Cleared just before the change, so the count below covers only the frame that reaches Ready.
    ClearScriptEvents();
    Status(IFaceBook::StatusReady);
    EXPECT_EQ(ScriptEvents("ConnectedToFacebook").size(), 1u);
    EXPECT_EQ(dialog->GetPage(), L"posting");
    // Once connected, the dialog goes back to posting and hands the same post over a second time.
    EXPECT_EQ(social.Count("Post 2 Level 1 done"), 2u);
    Status(IFaceBook::StatusPosting);
    EXPECT_EQ(dialog->GetPage(), L"posting") << "posting never changes the page";
    Status(IFaceBook::StatusReady);
    EXPECT_EQ(dialog->GetPage(), L"posted");
    Press(L"btn_close");
    EXPECT_TRUE(FramesUntilGone(UIFaceBook::DefinitionName));
}

TEST_F(FaceBookDialogTest, RefusingAsksOnceThenDisablesThenSavesAndCloses)
{
    StartAnn();
    social.firstOffer = true;
    ASSERT_TRUE(Lua("srv.FB.OnPost(1, 'x')"));
    UIFaceBook* dialog = OpenedDialog();
    ASSERT_NE(dialog, nullptr);
    // Unticking the box turns the next press into a request to confirm the refusal rather than a
    // post.
    Click(Child<CheckBox>(dialog, L"enable"));
    ASSERT_FALSE(Child<CheckBox>(dialog, L"enable")->ticked);
    Press(L"btn_new_user");
    EXPECT_EQ(dialog->GetPage(), L"new_user");
    EXPECT_EQ(Text(L"l1"), L"Ann" + Translation(L"ConfirmRefuse"));
    EXPECT_EQ(social.Count("Disable"), 0u);
    Press(L"btn_new_user");
    EXPECT_EQ(dialog->GetPage(), L"disable_connect");
    EXPECT_EQ(dialog->GetMode(), UIFaceBook::ModeDisconnect);
    EXPECT_EQ(social.Count("Disable"), 1u);
    // Taken before the press, so the check counts exactly the save that btn_done causes.
    const int writes = ProfileWrites();
    Press(L"btn_done");
    EXPECT_EQ(ProfileWrites(), writes + 1) << "the game is saved";
    EXPECT_TRUE(FramesUntilGone(UIFaceBook::DefinitionName));
    EXPECT_EQ(social.Count("Post"), 0u);
}

TEST_F(FaceBookDialogTest, APostWhileEnabledGoesOutAtOnce)
{
    struct Case
    {
        int32_t templateId;
        bool initial;
    };
    StartAnn();
    social.enabled = true;
    // Template 1 shows the "InitialPosting" text on "l5" and template 2 leaves it empty; calls are
    // cleared so each case counts only its own post.
    for (const Case& c : {Case{1, true}, Case{2, false}})
    {
        SCOPED_TRACE(c.templateId);
        social.calls.clear();
        // Posting, not Ready, when the dialog opens, so the page stays on posting until the test
        // reports Ready.
        social.status = IFaceBook::StatusPosting;
        ASSERT_TRUE(Lua("srv.FB.OnPost(" + std::to_string(c.templateId) + ", 'Chapter two')"));
        UIFaceBook* dialog = OpenedDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->GetMode(), UIFaceBook::ModePost);
        EXPECT_EQ(dialog->GetPage(), L"posting");
        EXPECT_EQ(social.Count("Post " + std::to_string(c.templateId) + " Chapter two"), 1u);
        EXPECT_EQ(Text(L"l5"), c.initial ? Translation(L"InitialPosting") : L"");
        // Ready after the post was handed over: posted.
        Status(IFaceBook::StatusReady);
        EXPECT_EQ(dialog->GetPage(), L"posted");
        dialog->Close(false);
        ASSERT_TRUE(FramesUntilGone(UIFaceBook::DefinitionName));
    }
}

TEST_F(FaceBookDialogTest, WorkingThenReadyPostsAgainThenShowsPosted)
{
    StartAnn();
    social.enabled = true;
    social.status = IFaceBook::StatusPosting;
    ASSERT_TRUE(Lua("srv.FB.OnPost(2, 'p')"));
    UIFaceBook* dialog = OpenedDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetPage(), L"posting");
    Status(IFaceBook::StatusWorking);
    EXPECT_EQ(dialog->GetPage(), L"posting");
    // Working does not start posting; the next Ready does, and it hands the post over again,
    // giving two calls.
    EXPECT_FALSE(dialog->IsPostingStarted());
    Status(IFaceBook::StatusReady);
    EXPECT_EQ(dialog->GetPage(), L"posting");
    EXPECT_TRUE(dialog->IsPostingStarted());
    EXPECT_EQ(social.Count("Post 2 p"), 2u);
    Status(IFaceBook::StatusPosting);
    Status(IFaceBook::StatusReady);
    EXPECT_EQ(dialog->GetPage(), L"posted");
}

// "posted" only for a post the object took. Ready is seen on the frame the connection gets there,
// possibly before the object has followed it and enabled posting: the refused post is tried again
// next frame. A post refused while ready and enabled (too long for the connection) is a failure.
TEST_F(FaceBookDialogTest, PostedOnlyForAPostTheObjectTook)
{
    StartAnn();
    social.firstOffer = true;
    ASSERT_TRUE(Lua("srv.FB.OnPost(2, 'Level 1 done')"));
    UIFaceBook* dialog = OpenedDialog();
    ASSERT_NE(dialog, nullptr);
    // Ready while enabled is still false: each frame's post is refused, which matches the retry
    // case described above.
    social.status = IFaceBook::StatusReady;
    Press(L"btn_new_user");
    EXPECT_EQ(dialog->GetPage(), L"posting");
    Frames(2);
    EXPECT_NE(dialog->GetPage(), L"posted") << "nothing was taken yet";
    social.enabled = true;
    Frame();
    EXPECT_EQ(dialog->GetPage(), L"posting");
    EXPECT_TRUE(dialog->IsPostingStarted());
    Status(IFaceBook::StatusPosting);
    Status(IFaceBook::StatusReady);
    EXPECT_EQ(dialog->GetPage(), L"posted");
    dialog->Close(false);
    ASSERT_TRUE(FramesUntilGone(UIFaceBook::DefinitionName));

    // enabled is still true and status still Ready from the first part, so this refusal counts as
    // a failure rather than something to retry.
    social.takesPosts = false;
    social.calls.clear();
    ASSERT_TRUE(Lua("srv.FB.OnPost(2, 'a very long text')"));
    dialog = OpenedDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(social.Count("Post 2 a very long text"), 1u);
    Frames(3);
    EXPECT_EQ(dialog->GetPage(), L"error");
    EXPECT_FALSE(dialog->IsPostingStarted());
}

TEST_F(FaceBookDialogTest, TheOptionsBoxConnectsThroughTheDialogAndFollowsTheObject)
{
    StartAnn();
    UIOptions* options = Open<UIOptions>(L"dlg_options");
    ASSERT_NE(options, nullptr);
    Frames(2);
    CheckBox* box = Child<CheckBox>(options, L"cb_facebook");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->visible);
    // "_8" is shown and hidden together with the box, as the last test checks.
    EXPECT_TRUE(Child(options, L"_8")->visible);
    EXPECT_FALSE(box->ticked);

    Click(box);
    UIFaceBook* dialog = OpenedDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetMode(), UIFaceBook::ModeConnect);
    EXPECT_EQ(dialog->GetPage(), L"enable_connect");
    // Once on opening, once more on the first open frame (the set-up makes every first status new).
    EXPECT_EQ(social.Count("Restart"), 2u);
    Status(IFaceBook::StatusWorking);
    Status(IFaceBook::StatusPosting);
    EXPECT_EQ(dialog->GetPage(), L"enable_connect") << "posting never changes the page";
    // Set before Ready, so the dialog sees an enabled object on the frame it reaches Ready.
    social.enabled = true;
    ClearScriptEvents();
    Status(IFaceBook::StatusReady);
    EXPECT_EQ(ScriptEvents("ConnectedToFacebook").size(), 1u);
    EXPECT_TRUE(FramesUntilGone(UIFaceBook::DefinitionName)) << "connected with nothing to post: closes";
    EXPECT_EQ(social.Count("Post"), 0u);
    Frames(2);
    EXPECT_TRUE(box->ticked) << "the box follows the object";

    // Unticking a ticked box disables the object directly; no dialog opens.
    Click(box);
    EXPECT_EQ(social.Count("Disable"), 1u);
    Frames(2);
    EXPECT_FALSE(box->ticked);
    EXPECT_EQ(Dialog(), nullptr);
}

TEST_F(FaceBookDialogTest, FailureShowsTheErrorPageWhereTheButtonsRetryOrGiveUp)
{
    StartAnn();
    // Opening, then Setup with a mode, then waiting for the open frames is the order used to open
    // the dialog without a post.
    UIFaceBook* dialog = UIFaceBook::Open();
    ASSERT_NE(dialog, nullptr);
    dialog->Setup(UIFaceBook::ModeConnect);
    FramesUntilOpen(dialog);
    Status(IFaceBook::StatusFailed);
    EXPECT_EQ(dialog->GetPage(), L"error");
    // On failure the dialog resets its last status to Idle, so the Idle status that follows is no
    // change and the error page stays.
    EXPECT_EQ(dialog->GetLastStatus(), IFaceBook::StatusIdle);
    Status(IFaceBook::StatusIdle);
    EXPECT_EQ(dialog->GetPage(), L"error") << "the error page waits for the player";
    EXPECT_EQ(social.Count("Restart"), 2u);

    // Retrying restarts the object again (three restarts) and resets the last status, so the
    // dialog does not treat the next Idle as news.
    Press(L"btn_connect");
    EXPECT_EQ(dialog->GetPage(), L"enable_connect");
    EXPECT_EQ(social.Count("Restart"), 3u);
    EXPECT_EQ(dialog->GetLastStatus(), IFaceBook::StatusIdle);
    Frame();
    EXPECT_EQ(dialog->GetPage(), L"enable_connect") << "idle is no change after a restart";
    Status(IFaceBook::StatusFailed);
    ASSERT_EQ(dialog->GetPage(), L"error");
    // Giving up disables the object and closes the dialog.
    Press(L"btnCancel");
    EXPECT_EQ(social.Count("Disable"), 1u);
    EXPECT_TRUE(FramesUntilGone(UIFaceBook::DefinitionName));
}

// Escape answers the pages that have a Cancel: it stops connecting (the page's "cancelButton", as
// the engine's buttons answer it) and gives up on the error page as "btnCancel" does; a page without
// a Cancel ignores it.
TEST_F(FaceBookDialogTest, EscapePressesThePagesCancel)
{
    StartAnn();
    UIFaceBook* dialog = UIFaceBook::Open();
    ASSERT_NE(dialog, nullptr);
    dialog->Setup(UIFaceBook::ModeConnect);
    FramesUntilOpen(dialog);
    // Waited so the page's buttons, including its Cancel, have joined the dialog before the key is
    // pressed.
    Frame();
    ASSERT_EQ(dialog->GetPage(), L"enable_connect");
    TypeKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(dialog->GetPage(), L"disable_connect");
    dialog->Close(false);
    ASSERT_TRUE(FramesUntilGone(UIFaceBook::DefinitionName));

    dialog = UIFaceBook::Open();
    ASSERT_NE(dialog, nullptr);
    dialog->Setup(UIFaceBook::ModeConnect);
    FramesUntilOpen(dialog);
    Status(IFaceBook::StatusFailed);
    ASSERT_EQ(dialog->GetPage(), L"error");
    Frame(); // the page's buttons join the dialog
    const size_t disabled = social.Count("Disable");
    TypeKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(social.Count("Disable"), disabled + 1);
    EXPECT_TRUE(FramesUntilGone(UIFaceBook::DefinitionName));

    // firstOffer is set so the dialog opened in offer mode shows new_user, a page with no Cancel.
    social.enabled = false;
    social.firstOffer = true;
    dialog = UIFaceBook::Open();
    ASSERT_NE(dialog, nullptr);
    dialog->Setup(UIFaceBook::ModeOffer);
    FramesUntilOpen(dialog);
    Frame();
    ASSERT_EQ(dialog->GetPage(), L"new_user");
    TypeKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    Frame();
    EXPECT_EQ(dialog->GetPage(), L"new_user");
    EXPECT_TRUE(IsOpen(UIFaceBook::DefinitionName));
}

TEST_F(FaceBookDialogTest, StoppedShowsTheDisablePage)
{
    StartAnn();
    UIFaceBook* dialog = UIFaceBook::Open();
    ASSERT_NE(dialog, nullptr);
    dialog->Setup(UIFaceBook::ModeConnect);
    FramesUntilOpen(dialog);
    // Stopped both shows the disable page and disables the object.
    Status(IFaceBook::StatusStopped);
    EXPECT_EQ(dialog->GetPage(), L"disable_connect");
    EXPECT_EQ(social.Count("Disable"), 1u);
}

TEST_F(FaceBookDialogTest, MissingPagesAndAMissingBoxSkipTheirSteps)
{
    std::string definition = ReadText(Content("input/definitions/facebook.xml"));
    // Removes the "posting" label and renames the "enable" box, so the dialog finds neither. Both
    // patterns have to match the sample's text exactly. The file is written before StartAnn, so
    // the game loads the edited definition.
    definition =
        std::regex_replace(definition, std::regex("    <Label name=\"posting\" frame=\"3\"/>\n"), "");
    definition =
        std::regex_replace(definition, std::regex("instancename=\"enable\""), "instancename=\"enable_gone\"");
    WriteContent("input/definitions/facebook.xml", definition);
    StartAnn();
    social.firstOffer = true;
    ASSERT_TRUE(Lua("srv.FB.OnPost(1, 'x')"));
    UIFaceBook* dialog = OpenedDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetPage(), L"new_user");
    Press(L"btn_new_user");
    Frames(2);
    EXPECT_EQ(dialog->GetPage(), L"new_user") << "without the box a press does nothing";
    // Two calls mean the press neither posted nor disabled.
    EXPECT_TRUE(social.calls.size() == 2u) << "Init and LoadProfile only";
    dialog->Close(false);
    ASSERT_TRUE(FramesUntilGone(UIFaceBook::DefinitionName));

    // No "posting" page: the post is not handed over.
    social.enabled = true;
    ASSERT_TRUE(Lua("srv.FB.OnPost(1, 'x')"));
    dialog = OpenedDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(social.Count("Post"), 0u);
    // GotoPage reports false for a page that the definition does not have.
    EXPECT_FALSE(dialog->GotoPage(UIFaceBook::Page::Posting));
}

TEST_F(FaceBookDialogTest, ANameThatLooksLikeAKeyIsShownAsTyped)
{
    StartAnn("|T|Ok^FF0000");
    social.firstOffer = true;
    ASSERT_TRUE(Lua("srv.FB.OnPost(1, 'x')"));
    ASSERT_NE(OpenedDialog(), nullptr);
    // Drawn as typed: no key resolved, the colour mark kept as a plain "^" (stored doubled).
    auto* greeting = Child<Instance_Text>(Dialog(), L"l1");
    ASSERT_NE(greeting, nullptr);
    // An empty key means the name was not looked up in the string table.
    EXPECT_TRUE(greeting->textKey.empty());
    EXPECT_EQ(greeting->text, L"|T|Ok^^FF0000" + Translation(L"WouldConnect"));
}

TEST_F(FaceBookDialogTest, ClosingReappliesTheSettingsOnce)
{
    StartAnn();
    // Opened without Setup, and still, closing applies the settings again.
    UIFaceBook* dialog = UIFaceBook::Open();
    ASSERT_NE(dialog, nullptr);
    FramesUntilOpen(dialog);
    ClearScriptEvents();
    dialog->Close(false);
    ASSERT_TRUE(FramesUntilGone(UIFaceBook::DefinitionName));
    EXPECT_EQ(ScriptEvents("EnableTutorials").size(), 1u);
}

TEST_F(FaceBookDialogTest, IsEnabledTellsWhetherTheGameHasTheFeature)
{
    StartAnn();
    // This checks that the game has an object, not the object's enabled flag, so it stays true
    // after Disable.
    EXPECT_TRUE(LuaBool("srv.FB.IsEnabled()"));
    Game().GetFaceBook()->Disable();
    EXPECT_TRUE(LuaBool("srv.FB.IsEnabled()")) << "also after the player disabled it";
    // Init runs before LoadProfile, both during StartAnn.
    EXPECT_EQ(social.calls[0], "Init 3");
    EXPECT_EQ(social.calls[1], "LoadProfile");
    // Wrong arguments do nothing.
    social.enabled = true;
    ASSERT_TRUE(
        Lua("srv.FB.OnPost('1', 'x') srv.FB.OnPost(1) srv.FB.OnPost(1.5, 'x') srv.FB.OnPost(1e12, 'x')"));
    Frames(2);
    EXPECT_EQ(Dialog(), nullptr);
}

// Same set-up as the parent fixture. Its test sets init to false before the game starts, so the
// game's Init call fails.
class FaceBookDialogWithoutObjectTest : public FaceBookDialogTest
{
};

TEST_F(FaceBookDialogWithoutObjectTest, AnInitThatFailsLeavesTheGameWithoutTheFeature)
{
    // Set before StartAnn, because Init runs while the game starts.
    social.init = false;
    social.firstOffer = true;
    StartAnn();
    EXPECT_EQ(Game().GetFaceBook(), nullptr);
    EXPECT_FALSE(LuaBool("srv.FB.IsEnabled()"));
    ASSERT_TRUE(Lua("srv.FB.OnPost(1, 'x')"));
    Frames(2);
    EXPECT_EQ(Dialog(), nullptr);
    EXPECT_EQ(UIFaceBook::Open(), nullptr);
    UIOptions* options = Open<UIOptions>(L"dlg_options");
    ASSERT_NE(options, nullptr);
    Frames(2);
    // Without an object, the options screen hides the box and "_8".
    EXPECT_FALSE(Child(options, L"cb_facebook")->visible);
    EXPECT_FALSE(Child(options, L"_8")->visible);
}

} // namespace
} // namespace PlayerScreensTest
