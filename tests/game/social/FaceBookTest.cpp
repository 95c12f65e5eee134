// FaceBook against the fake library of FakeLinkwell.h: the distribution file into the suffix, the
// library and export checks, the flow that polling drives (one reaction per change of state, the
// log-in window only on a page address, stopping), the status map, posts, the profile's
// "FACEBOOK_DATA", the salt, the display around the log-in window and the destructor's order.
#include "tests/game/social/FakeLinkwell.h"

#include <gtest/gtest.h>

#include <set>

namespace
{

using namespace FakeLinkwell;
using TarnEngine::XmlNode;

// SetUp points the fake library's global record at this fixture's Record; TearDown destroys the
// FaceBook before clearing it, because destruction still reports into the record.
class FaceBookTest : public ::testing::Test
{
public:
    void SetUp() override { g_record = &record; }
    void TearDown() override
    {
        social.reset();
        g_record = nullptr;
    }

    // Assigning a new FaceBook destroys any previous one first, which counts as releasing its
    // factory and connection.
    FaceBook& Make()
    {
        social = std::make_unique<FaceBook>(std::make_unique<Host>(world), std::make_unique<Display>(world));
        return *social;
    }
    // Made and initialised on the world as it is; the profile loaded.
    FaceBook& Started()
    {
        FaceBook& made = Make();
        EXPECT_TRUE(made.Init(3));
        made.LoadProfile();
        // The calls from Init and LoadProfile are cleared so each test sees only what it triggers
        // itself.
        record.calls.clear();
        return made;
    }
    // One frame with the connection in that state.
    void Frame(int32_t state, const std::string& status = "")
    {
        // Sets the state and status text the fake connection will report, then runs exactly one
        // poll.
        record.state = state;
        record.status = status;
        social->Update();
    }
    XmlNode* Data() { return world.profile->FindChild(L"FACEBOOK_DATA"); }
    std::wstring Stored(const wchar_t* name)
    {
        const std::wstring* value = Data() ? Data()->FindAttribute(name) : nullptr;
        // "(missing)" lets a check tell an absent attribute from an empty one.
        return value ? *value : L"(missing)";
    }
    void StoreData(const wchar_t* userId, const wchar_t* salt, const wchar_t* enabled)
    {
        auto data = std::make_unique<XmlNode>(L"FACEBOOK_DATA");
        if (userId)
            data->SetAttribute(L"UserID", userId);
        if (salt)
            data->SetAttribute(L"Salt", salt);
        if (enabled)
            data->SetAttribute(L"Enabled", enabled);
        // All of the profile's children are removed first, so there is never more than one
        // FACEBOOK_DATA.
        world.profile->children.clear();
        world.profile->AppendChild(std::move(data));
    }

    Record record;
    World world;
    std::unique_ptr<FaceBook> social;
};

TEST_F(FaceBookTest, TheDistributionFilesFirstLineGivesTheSuffix)
{
    struct Case
    {
        const char* file;
        const char16_t* suffix;
    };
    // The first line is read as a number that accepts leading spaces, a sign and the 0x and 0
    // prefixes, so "010" gives 8, and overflow is clamped to 2147483647; zero or non-numeric text
    // gives no suffix. A line starting with http gives ",url:" with every byte except letters and
    // digits escaped, including '.', and a CR before the LF as %0D; later lines are ignored.
    const Case cases[] = {
        {"12345\n", u",sku:12345"},
        {" 42\n", u",sku:42"},
        {"0x10\n", u",sku:16"},
        {"-5\n", u",sku:-5"},
        {"010", u",sku:8"},
        {"0\n", u""},
        {"abc\n", u""},
        {"99999999999\n", u",sku:2147483647"},
        {"http://a.b/c d\nsecond line", u",url:http%3A%2F%2Fa%2Eb%2Fc%20d"},
        {"http://a.b/\r\n", u",url:http%3A%2F%2Fa%2Eb%2F%0D"},
        {"https://x\xe9y\n", u",url:https%3A%2F%2Fx%E9y"},
        {"http://x/\xe2\x82\xac\x80\n", u",url:http%3A%2F%2Fx%2F%E2%82%AC%80"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        world.distribution = c.file;
        FaceBook& made = Make();
        ASSERT_TRUE(made.Init(3));
        EXPECT_EQ(made.GetSuffix(), std::u16string(c.suffix));
        EXPECT_TRUE(made.HasConnection());
    }
    // Checked after the loop, against the last connection made: version 0.1, the fake host's relay
    // address, and no log flags.
    EXPECT_EQ(record.version, "0.1");
    EXPECT_EQ(record.serverUrl, "http://relay.test");
    EXPECT_EQ(record.logFlags, 0);
}

TEST_F(FaceBookTest, WithoutADistributionLineLibraryOrExportInitFails)
{
    struct Case
    {
        const char* name;
        std::function<void(World&)> change;
    };
    // An empty first line fails even when a number follows on the second line.
    const Case cases[] = {
        {"no file", [](World& w) { w.distributionPresent = false; }},
        {"empty line", [](World& w) { w.distribution = "\n12345\n"; }},
        {"empty file", [](World& w) { w.distribution = ""; }},
        {"no library", [](World& w) { w.libraryPresent = false; }},
        {"no export", [](World& w) { w.libraryExports = false; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The world is reset for each case so only one condition differs from a working setup.
        world = World();
        c.change(world);
        EXPECT_FALSE(Make().Init(3));
        EXPECT_FALSE(social->HasConnection());
    }
    // None of these failures gets as far as making a factory.
    EXPECT_EQ(record.factoriesDestroyed, 0) << "no factory was made";
}

TEST_F(FaceBookTest, WithoutAConnectionEveryOperationDoesNothing)
{
    // The library refuses to make a connection: Init still returns true, but every later call is a
    // no-op, the status stays Idle, and nothing reaches the library or opens a window.
    record.makeConnection = false;
    FaceBook& made = Make();
    EXPECT_TRUE(made.Init(3));
    EXPECT_EQ(record.clientsDestroyed, 1) << "the client the library refused is released here";
    made.LoadProfile();
    made.Restart();
    made.Post(1, L"text");
    made.Update();
    made.Disable();
    EXPECT_EQ(made.GetStatus(), IFaceBook::StatusIdle);
    EXPECT_FALSE(made.Login("http://h/login?userid=5"));
    EXPECT_TRUE(record.calls.empty());
    EXPECT_TRUE(record.windows.empty());

    // The same no-op behaviour holds when no factory is made at all.
    record = Record();
    record.makeFactory = false;
    EXPECT_TRUE(Make().Init(3));
    social->Restart();
    EXPECT_TRUE(record.calls.empty());
}

TEST_F(FaceBookTest, EachChangeOfStateGetsOneReaction)
{
    FaceBook& made = Started();
    made.Restart();
    // Restart always sends a Disconnect first, then Initialize with the game number given to Init.
    EXPECT_EQ(record.calls, (std::vector<std::string>{"Disconnect", "Initialize 3"}));
    record.calls.clear();
    // Passing through not-connected and connecting to connected saves the data and sends one
    // CheckPermissions for user 0 and the current salt.
    Frame(linkwell::eNotConected);
    Frame(linkwell::eConnecting);
    Frame(linkwell::eConnected);
    ASSERT_NE(Data(), nullptr) << "saved once connected";
    // The salt is narrowed one character at a time, which matches because a salt holds only ASCII
    // letters and digits.
    EXPECT_EQ(record.calls,
              std::vector<std::string>{"CheckPermissions 0 " +
                                       std::string(made.GetSalt().begin(), made.GetSalt().end())});
    // With the saved element removed, a second connected frame must not recreate it: each reaction
    // fires only on a change of state.
    world.profile->children.clear();
    Frame(linkwell::eConnected);
    EXPECT_EQ(Data(), nullptr) << "no second save for the same state";
    EXPECT_EQ(record.Count("CheckPermissions"), 1u);

    Frame(linkwell::eCheckingPerm);
    EXPECT_FALSE(made.IsEnabled());
    Frame(linkwell::eAllowed);
    EXPECT_TRUE(made.IsEnabled());
    EXPECT_EQ(Stored(L"Enabled"), L"1");
    EXPECT_TRUE(record.windows.empty());
    // keptLoaded is set only once a window has been shown, and none was shown here.
    EXPECT_FALSE(record.keptLoaded) << "no window, so the library may go";
}

TEST_F(FaceBookTest, TheLogInWindowOpensOnceOnTheRelaysPageAndASecondRefusalStops)
{
    FaceBook& made = Started();
    // The window's final address is in upper case and is still read as user 77.
    record.lastAddress = "HTTP://H/DONE?USERID=77";
    Frame(linkwell::eCheckingPerm);
    Frame(linkwell::eNotAllowed, "http://relay/login");
    Frame(linkwell::eNotAllowed, "http://relay/login");
    // Two refusal frames in a row open only one window, because the second frame brings no change
    // of state.
    EXPECT_EQ(record.windows, std::vector<std::string>{"http://relay/login"});
    EXPECT_EQ(record.owners, std::vector<void*>{reinterpret_cast<void*>(uintptr_t(0x4c00007))});
    EXPECT_EQ(record.windowsDestroyed, 1);
    EXPECT_EQ(made.GetUserId(), 77);
    EXPECT_EQ(Stored(L"UserID"), L"77");
    EXPECT_EQ(record.Count("SetSalt 77 "), 1u);
    EXPECT_EQ(record.Count("Window caption"), 1u);
    EXPECT_TRUE(record.keptLoaded) << "a library that showed a window stays loaded";

    // Refused again after the log-in: the flow stops.
    Frame(linkwell::eSettingSalt);
    // A refusal that follows the salt being set means the log-in did not help, so the flow stops
    // rather than opening a second window.
    Frame(linkwell::eNotAllowed, "http://relay/login");
    EXPECT_EQ(record.windows.size(), 1u);
    EXPECT_TRUE(made.IsStopped());
    EXPECT_EQ(made.GetStatus(), IFaceBook::StatusStopped);
    EXPECT_FALSE(made.IsEnabled());
    // Stopped: polling does nothing until the next restart.
    Frame(linkwell::eConnected);
    // While stopped, even a change to connected draws no permission check.
    EXPECT_EQ(record.Count("CheckPermissions"), 0u);
    made.Restart();
    EXPECT_EQ(made.GetStatus(), IFaceBook::StatusWorking) << "connected is working";
}

TEST_F(FaceBookTest, StatusTextsThatAreNoPageOpenNoWindow)
{
    struct Case
    {
        int32_t state;
        const char* status;
        size_t windows;
        bool stops;
    };
    // Only http and https status texts count as pages that open a window; a refusal with no page,
    // or with a page of another scheme, stops the flow, while a failed or rejected connection ends
    // as Failed without stopping.
    const Case cases[] = {
        {linkwell::eConnectFailed, "Failed to perform request", 0, false},
        {linkwell::eConnectFailed, "", 0, false},
        {linkwell::eConnectFailed, "http://h/why", 1, false},
        {linkwell::eConnectRejected, "https://h/closed", 1, false},
        {linkwell::eConnectRejected, "javascript:alert(1)", 0, false},
        {linkwell::eConnectRejected, "file:///etc/passwd", 0, false},
        {linkwell::eNotAllowed, "", 0, true},
        {linkwell::eNotAllowed, "ftp://h/login", 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.status);
        record = Record();
        world = World();
        FaceBook& made = Started();
        // Connecting comes first so that the next frame is a change of state and gets a reaction.
        Frame(linkwell::eConnecting);
        Frame(c.state, c.status);
        Frame(c.state, c.status);
        EXPECT_EQ(record.windows.size(), c.windows);
        EXPECT_EQ(made.IsStopped(), c.stops);
        EXPECT_EQ(made.GetStatus(), c.stops ? IFaceBook::StatusStopped : IFaceBook::StatusFailed);
    }
}

TEST_F(FaceBookTest, ALogInWithoutAUserIdStops)
{
    FaceBook& made = Started();
    // The window closes on an address without a userid, so nobody is bound and the flow stops.
    record.lastAddress = "http://h/cancelled";
    Frame(linkwell::eNotAllowed, "http://relay/login");
    EXPECT_EQ(record.windows.size(), 1u);
    EXPECT_TRUE(made.IsStopped());
    EXPECT_EQ(made.GetStatus(), IFaceBook::StatusStopped);
    EXPECT_EQ(record.Count("SetSalt"), 0u);
}

TEST_F(FaceBookTest, EachWindowRunsUnderACloseWatchAndNoneOpensOnceTheProgramIsClosing)
{
    FaceBook& made = Started();
    record.lastAddress = "http://h/login";
    // The close watch fires while the window is shown, which counts the same as a log-in that gave
    // no user id.
    world.watchFires = true;
    Frame(linkwell::eNotAllowed, "http://relay/login");
    EXPECT_EQ(record.windows.size(), 1u);
    EXPECT_EQ(world.watches, 1);
    EXPECT_TRUE(made.IsStopped()) << "a window closed on the way out gave no user id";

    // Asked to close before a window: none opens, so that nothing stands before the orderly close.
    made.Restart();
    // Once the program is closing, neither the rejection page nor the log-in page opens a window,
    // yet the refusal still stops the flow.
    world.closing = true;
    Frame(linkwell::eConnecting);
    Frame(linkwell::eConnectRejected, "http://relay/why");
    Frame(linkwell::eNotAllowed, "http://relay/login");
    EXPECT_EQ(record.windows.size(), 1u);
    EXPECT_EQ(world.watches, 1);
    EXPECT_TRUE(made.IsStopped());
    EXPECT_EQ(record.Count("SetSalt"), 0u);
}

TEST_F(FaceBookTest, TheStatusFollowsTheConnectionState)
{
    FaceBook& made = Started();
    // GetStatus reads the connection state directly, without a poll; index 11 stands for state -1,
    // whose expected -1 is compared as status 0.
    const int32_t expected[] = {0, 2, 4, 4, 2, 2, 1, 0, 2, 3, 0, -1};
    for (int32_t state = 0; state <= 11; ++state)
    {
        record.state = state == 11 ? -1 : state;
        EXPECT_EQ(made.GetStatus(), expected[state] == -1 ? 0 : expected[state]) << state;
    }
}

TEST_F(FaceBookTest, PostsGoOutOnlyWhileEnabledWithTheSuffixAsUtf16)
{
    FaceBook& made = Started();
    // Refused while not yet enabled, and nothing reaches the connection.
    EXPECT_FALSE(made.Post(1, L"not yet"));
    EXPECT_TRUE(record.posts.empty());
    Frame(linkwell::eAllowed);
    ASSERT_TRUE(made.IsEnabled());
    EXPECT_TRUE(made.Post(2, L"Found \u00e9 and \U0001F600")) << "taken by the connection";
    ASSERT_EQ(record.posts.size(), 1u);
    // The text goes out as UTF-16, the emoji as a surrogate pair, with ",sku:12345" appended;
    // template 2 is passed through unchanged.
    EXPECT_EQ(record.posts[0], u"Found \u00e9 and \U0001F600,sku:12345");
    EXPECT_EQ(record.calls.back(), "PostMessage 2");
}

TEST_F(FaceBookTest, LoadProfileResetsTheFlowAndReadsTheStoredData)
{
    FaceBook& made = Make();
    ASSERT_TRUE(made.Init(3));
    made.LoadProfile();
    // A profile without FACEBOOK_DATA is a first offer until ClearFirstOffer is called.
    EXPECT_TRUE(made.IsFirstOffer()) << "a profile without FACEBOOK_DATA";
    EXPECT_FALSE(made.IsEnabled());
    made.ClearFirstOffer();
    EXPECT_FALSE(made.IsFirstOffer());

    world.hasProfile = false;
    made.LoadProfile();
    EXPECT_FALSE(made.IsFirstOffer()) << "no current profile: nothing to offer";

    world.hasProfile = true;
    StoreData(L"4242", L"abcdefghijklmnop", L"1");
    made.LoadProfile();
    EXPECT_FALSE(made.IsFirstOffer());
    EXPECT_TRUE(made.IsEnabled());
    EXPECT_EQ(made.GetUserId(), 4242);
    EXPECT_EQ(made.GetSalt(), L"abcdefghijklmnop");
    // Loading a profile begins by disconnecting, so any flow in progress starts over.
    EXPECT_EQ(record.calls.front(), "Disconnect");
}

TEST_F(FaceBookTest, StoredDataIsReadStrictly)
{
    const std::wstring kLongSalt(600, L'a');
    struct Case
    {
        const wchar_t* userId;
        const wchar_t* salt;
        const wchar_t* enabled;
        bool loads;
        int64_t id;
        bool enabledAfter;
    };
    // User ids accept the 0x and 0 prefixes and the full int64 range, and reject overflow,
    // trailing text and the empty string. A missing Enabled counts as enabled, and any text other
    // than "1" or "yes" counts as disabled. When the salt is missing or too long the user id read
    // before it is kept, but the data does not load, and the salt falls back to a fresh
    // 16-character one.
    const Case cases[] = {
        {L"77", L"s", L"1", true, 77, true},
        {L"0x1F", L"s", L"1", true, 31, true},
        {L"017", L"s", nullptr, true, 15, true},
        {L"-9223372036854775808", L"s", L"yes", true, INT64_MIN, true},
        {L"9223372036854775807", L"s", L"1", true, INT64_MAX, true},
        {L"77", L"s", L"no", true, 77, false},
        {L"77", L"s", L"maybe", true, 77, false},
        {L"77", nullptr, L"1", false, 77, false},
        {nullptr, L"s", L"1", false, 0, false},
        {L"99999999999999999999", L"s", L"1", false, 0, false},
        {L"9223372036854775808", L"s", L"1", false, 0, false},
        {L"abc", L"s", L"1", false, 0, false},
        {L"12abc", L"s", L"1", false, 0, false},
        {L"", L"s", L"1", false, 0, false},
        // A salt the relay's requests could not carry counts as missing: the permission check would
        // be refused and the flow would wait at "connected" for good.
        {L"77", kLongSalt.c_str(), L"1", false, 77, false},
    };
    // One object serves every case; each LoadProfile resets what the previous case left behind.
    FaceBook& made = Make();
    ASSERT_TRUE(made.Init(3));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.userId ? c.userId : L"(none)");
        StoreData(c.userId, c.salt, c.enabled);
        made.LoadProfile();
        EXPECT_EQ(made.IsFirstOffer(), !c.loads);
        EXPECT_EQ(made.GetUserId(), c.id);
        EXPECT_EQ(made.IsEnabled(), c.enabledAfter);
        if (c.loads)
            EXPECT_EQ(made.GetSalt(), c.salt);
        else
            EXPECT_EQ(made.GetSalt().size(), 16u) << "never an empty salt";
    }
}

TEST_F(FaceBookTest, SaveDataReplacesTheOldElementsChildren)
{
    FaceBook& made = Started();
    StoreData(L"5", L"old", L"0");
    Data()->AppendChild(std::make_unique<XmlNode>(L"STALE"));
    made.LoadProfile();
    Frame(linkwell::eAllowed);
    ASSERT_NE(Data(), nullptr);
    // Saving rebuilds the element, dropping the stale child, and keeps the user and salt that were
    // loaded.
    EXPECT_TRUE(Data()->children.empty());
    EXPECT_EQ(Stored(L"UserID"), L"5");
    EXPECT_EQ(Stored(L"Salt"), L"old");
    EXPECT_EQ(Stored(L"Enabled"), L"1");
    EXPECT_EQ(world.profile->children.size(), 1u) << "one element, not a second";
    made.Disable();
    // Disable writes Enabled as 0 and clears the enabled flag.
    EXPECT_EQ(Stored(L"Enabled"), L"0");
    EXPECT_FALSE(made.IsEnabled());
}

TEST_F(FaceBookTest, TheSaltTakesSixteenOfTheSixtyTwoFromTheSystemSource)
{
    FaceBook& made = Make();
    std::set<wchar_t> seen;
    std::set<std::wstring> salts;
    for (int i = 0; i < 2000; ++i)
    {
        const std::wstring salt = made.MakeSalt();
        ASSERT_EQ(salt.size(), 16u);
        for (wchar_t c : salt)
        {
            ASSERT_TRUE((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'))
                << int(c);
            seen.insert(c);
        }
        salts.insert(salt);
    }
    EXPECT_EQ(seen.size(), 62u);
    // 2000 salts of 16 characters each are expected to cover all 62 characters, with no two salts
    // equal.
    EXPECT_EQ(salts.size(), 2000u);

    // Bytes of 248 and above are drawn again; a source that fails is replaced, never the clock.
    world.random = [](uint8_t* out, size_t count)
    {
        // 250 is at or above 248 and is drawn again, while 63 % 62 is 1, the character '1' in a
        // digits-first alphabet; 248 is 4 × 62, so the bytes that are kept map evenly onto the
        // alphabet.
        for (size_t i = 0; i < count; ++i)
            out[i] = uint8_t(i % 2 ? 250 : 63);
        return true;
    };
    EXPECT_EQ(made.MakeSalt(), std::wstring(16, L'1'));
    world.random = [](uint8_t*, size_t) { return false; };
    EXPECT_EQ(made.MakeSalt().size(), 16u);
}

TEST_F(FaceBookTest, TheDisplayLeavesFullScreenAroundTheWindowAndComesBack)
{
    world.fullscreen = true;
    world.displayStaysFullscreen = true;
    FaceBook& made = Started();
    bool windowedDuringShow = false;
    // Records whether the display was windowed at the moment the window was shown.
    record.duringShow = [&] { windowedDuringShow = !world.fullscreen; };
    record.lastAddress = "http://h/done?userid=8";
    Frame(linkwell::eNotAllowed, "http://relay/login");
    EXPECT_TRUE(windowedDuringShow);
    EXPECT_TRUE(world.fullscreen);
    // The display leaves full screen, holds the device while the window is up, takes focus back,
    // releases the device, and returns to full screen.
    EXPECT_EQ(world.display, (std::vector<std::string>{"fullscreen 0", "device held", "focus back",
                                                       "device released", "fullscreen 1"}));

    // In a window nothing changes; a page window does the same.
    world.fullscreen = false;
    // Starting windowed, only the focus is taken back, and ShowPage takes the same path as the
    // log-in window.
    world.display.clear();
    made.ShowPage("http://h/page");
    EXPECT_EQ(world.display, std::vector<std::string>{"focus back"});
    EXPECT_FALSE(world.fullscreen);
}

TEST_F(FaceBookTest, NoPollingWhileAMessageBoxIsOnTop)
{
    FaceBook& made = Started();
    world.messageBoxOnTop = true;
    // With a message box on top, even a change to connected is not polled.
    Frame(linkwell::eConnected);
    EXPECT_EQ(record.Count("CheckPermissions"), 0u);
    world.messageBoxOnTop = false;
    // The next poll still sees the change, so it was held back rather than lost.
    made.Update();
    EXPECT_EQ(record.Count("CheckPermissions"), 1u);
}

TEST_F(FaceBookTest, TheMessageBoxAnswerLogsInOnTheKeptAddress)
{
    FaceBook& made = Started();
    record.lastAddress = "http://h/done?userid=12";
    // The address kept before the message box is the one the answer opens, and the window's final
    // address binds user 12.
    made.SetPendingLoginUrl("http://relay/login");
    made.HandleMsgBox(0, 1);
    EXPECT_EQ(record.windows, std::vector<std::string>{"http://relay/login"});
    EXPECT_EQ(made.GetUserId(), 12);
}

TEST_F(FaceBookTest, TheDestructorReleasesFactoryThenConnection)
{
    FaceBook& made = Started();
    // A second start lets go of the first one's objects.
    EXPECT_TRUE(made.Init(3));
    EXPECT_EQ(record.factoriesDestroyed, 1);
    EXPECT_EQ(record.connectionsDestroyed, 1);
    EXPECT_TRUE(made.HasConnection());
    social.reset();
    EXPECT_EQ(record.factoriesDestroyed, 2);
    EXPECT_EQ(record.connectionsDestroyed, 2);
    EXPECT_EQ(record.clientsDestroyed, 2) << "each connection owned its client";
}

} // namespace
