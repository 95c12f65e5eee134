// FaceBook with the real liblinkwell.so against the relay stand-in in the test process: from Init
// through the permission check to the first post (the stand-in sees game 3, the player's user id and
// salt, the template and the text with the distribution suffix), then the object goes and takes the
// library's thread and the library with it.
#include "RelayServer.h"
#include "engine/core/xml/XmlNode.h"
#include "game/social/FaceBook.h"
#include "tests/linkwell/LinkwellTestSupport.h"

#include <fstream>

namespace
{

using TarnEngine::XmlNode;

// Owns one handle from dlopen and closes it when destroyed, so the library stays loaded exactly as
// long as the FaceBook that holds this object; Symbol gives back whatever dlsym finds, null when
// the module lacks the name.
class PathLibrary final : public LinkwellLibrary
{
public:
    explicit PathLibrary(void* handle) : handle(handle) {}
    // The dlclose here is what lets the first full test expect liblinkwell.so to be gone from the
    // process maps after social.reset().
    ~PathLibrary() override { dlclose(handle); }
    void* Symbol(const char* name) override { return dlsym(handle, name); }

private:
    void* handle;
};

// The game around the object: the library by path, the stand-in's address, a profile of the test's.
class RelayHost final : public FaceBookContext
{
public:
    // The profile is borrowed, not owned: each test keeps its XmlNode alive for longer than the
    // FaceBook built on it.
    RelayHost(std::string relay, XmlNode* profile) : relay(std::move(relay)), profile(profile) {}
    std::unique_ptr<LinkwellLibrary> LoadLibrary() override
    {
        // RTLD_NOW resolves every symbol while loading, so a module with unresolved dependencies
        // fails here and yields nullptr rather than failing later inside a call; RTLD_LOCAL keeps
        // its symbols out of the process-wide namespace.
        void* handle = dlopen(LINKWELL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        return handle ? std::make_unique<PathLibrary>(handle) : nullptr;
    }
    std::string RelayAddress() override { return relay; }
    XmlNode* CurrentProfile() override { return profile; }
    // Always false, so Update polls on every call; a true value would hold polling back, as the
    // message-box test in the fake-library suite shows.
    bool MessageBoxOnTop() override { return false; }

private:
    std::string relay;
    XmlNode* profile;
};

// No engine: a window display without an owner.
class RelayDisplay final : public ModalWindowContext
{
public:
    // Never full screen, so showing a window needs no display switch around it.
    bool IsFullscreen() override { return false; }
    void* OwnerWindow() override { return nullptr; }
    void TakeFocusBack() override {}
};

// The real library by path, the given relay address, and a display with no owner window.
std::unique_ptr<FaceBook> relayFaceBook(const std::string& relay, XmlNode* profile)
{
    return std::make_unique<FaceBook>(std::make_unique<RelayHost>(relay, profile),
                                      std::make_unique<RelayDisplay>());
}

// Reads the process's own memory map line by line and reports whether any mapping names
// liblinkwell.so; a Linux-only check.
bool libraryMapped()
{
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("liblinkwell.so") != std::string::npos)
            return true;
    return false;
}

class FaceBookRelayTest : public linkwell_test::TempFolderTest
{
};

// A real module without the export, and the platform's loader where no liblinkwell.so lies.
class OtherLibraryHost final : public FaceBookContext
{
public:
    // A null file means the base class's own loader is used instead of a path.
    explicit OtherLibraryHost(const char* file) : file(file) {}
    std::unique_ptr<LinkwellLibrary> LoadLibrary() override
    {
        if (!file)
            return FaceBookContext::LoadLibrary();
        void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
        return handle ? std::make_unique<PathLibrary>(handle) : nullptr;
    }
    XmlNode* CurrentProfile() override { return nullptr; }

private:
    const char* file;
};

// libz.so.1 is a real module that loads but has no linkwell export, so Init fails after loading,
// and the module is still held afterwards; with a null file the default loader is expected to find
// nothing at all.
TEST_F(FaceBookRelayTest, AModuleWithoutTheExportOrNoModuleAtAllGivesNoObject)
{
    // The distribution file is written first, because a missing or empty one also makes Init fail,
    // so that without it neither failure here could be traced to the library.
    std::ofstream("lwcache.bin") << "12345\n";
    FaceBook withoutExport(std::make_unique<OtherLibraryHost>("libz.so.1"));
    EXPECT_FALSE(withoutExport.Init(3));
    EXPECT_TRUE(withoutExport.HasLibrary()) << "kept until the object goes";
    FaceBook withoutLibrary(std::make_unique<OtherLibraryHost>(nullptr));
    EXPECT_FALSE(withoutLibrary.Init(3))
        << "no liblinkwell.so beside the test program or on the library path";
    EXPECT_FALSE(withoutLibrary.HasLibrary());
}

// The environment variable is cleared before the first read so builtIn is the compiled-in address,
// and cleared again at the end so no later test inherits it.
TEST_F(FaceBookRelayTest, TheRelayAddressIsBuiltInUnlessTheEnvironmentNamesOne)
{
    FaceBookContext host;
    unsetenv("PELLWOOD_RELAY_URL");
    const std::string builtIn = host.RelayAddress();
    EXPECT_FALSE(builtIn.empty());
    setenv("PELLWOOD_RELAY_URL", "http://127.0.0.1:5/", 1);
    EXPECT_EQ(host.RelayAddress(), "http://127.0.0.1:5/");
    setenv("PELLWOOD_RELAY_URL", "", 1);
    EXPECT_EQ(host.RelayAddress(), builtIn) << "an empty variable names nothing";
    unsetenv("PELLWOOD_RELAY_URL");
}

TEST_F(FaceBookRelayTest, FromInitToTheFirstPostAndAway)
{
    relay::RelayServer relay;
    ASSERT_TRUE(relay.Running());
    // The line ends in CR LF; the number's parse stops before the CR, so the suffix expected below
    // is ",sku:12345" with nothing more.
    std::ofstream("lwcache.bin") << "12345\r\n";
    // A library mapped before this test cannot be shown to unload, so the final unmapping check
    // runs only when it was absent; the thread count is compared after destruction.
    const bool mappedBefore = libraryMapped();
    const int threadsBefore = linkwell_test::ThreadCount();

    // A player the relay knows: bound once through the library as a log-in would.
    const std::wstring salt = L"a1B2c3D4e5F6g7H8";
    {
        // Registers user 4242 with this salt on the relay through the library directly, the way a
        // log-in would, and waits until the connection reports connected; the connection is then
        // destroyed before its factory.
        linkwell_test::LoadedLibrary library;
        ASSERT_TRUE(library.Loaded());
        linkwell::IClientFactory* factory = library.MakeFactory();
        linkwell::ConnectionParams params;
        params.version.Assign("0.1");
        params.serverUrl.Assign(relay.BaseUrl().c_str());
        linkwell::IConnection* connection = factory->CreateConnection(factory->CreateHttpClient(), &params);
        ASSERT_NE(connection, nullptr);
        connection->SetSalt(4242, "a1B2c3D4e5F6g7H8");
        EXPECT_TRUE(
            linkwell_test::Eventually([&] { return connection->GetState(nullptr) == linkwell::eConnected; }));
        connection->Destroy(linkwell::kDestroyFree);
        factory->Destroy(linkwell::kDestroyFree);
    }
    // Stored data with a user id and salt, so LoadProfile takes this player instead of offering a
    // first log-in.
    XmlNode profile(L"PROFILE");
    auto data = std::make_unique<XmlNode>(L"FACEBOOK_DATA");
    data->SetAttribute(L"UserID", L"4242");
    data->SetAttribute(L"Salt", salt);
    data->SetAttribute(L"Enabled", L"1");
    profile.AppendChild(std::move(data));

    auto social = relayFaceBook(relay.BaseUrl(), &profile);
    // Game 3 is the value the relay must later see in the "game" field of the post.
    ASSERT_TRUE(social->Init(3));
    ASSERT_TRUE(social->HasConnection());
    social->LoadProfile();
    EXPECT_FALSE(social->IsFirstOffer());
    // Restart disconnects and initialises again; Update must then be called repeatedly, because
    // the flow advances only when polled.
    social->Restart();
    ASSERT_TRUE(linkwell_test::Eventually(
        [&]
        {
            social->Update();
            return social->GetStatus() == IFaceBook::StatusReady;
        }))
        << "status " << social->GetStatus();
    EXPECT_TRUE(social->IsEnabled());

    // 3000 characters are more than the connection takes: Post returns false and the status is
    // still Ready, so the refusal does not disturb the flow.
    EXPECT_FALSE(social->Post(1, std::wstring(3000, L'x')))
        << "too long for the connection: refused, and said so";
    EXPECT_EQ(social->GetStatus(), IFaceBook::StatusReady);
    EXPECT_TRUE(social->Post(1, L"Chapter one done"));
    // The post travels on the library's thread, so the relay's record is awaited before its
    // content is checked, and Ready is awaited again afterwards.
    ASSERT_TRUE(linkwell_test::Eventually([&] { return !relay.PostedMessages().empty(); }));
    EXPECT_TRUE(linkwell_test::Eventually(
        [&]
        {
            social->Update();
            return social->GetStatus() == IFaceBook::StatusReady;
        }));
    EXPECT_EQ(relay.PostedMessages(), std::vector<std::string>{"Chapter one done,sku:12345"});
    const std::vector<relay::RecordedRequest> requests = relay.Requests();
    ASSERT_FALSE(requests.empty());
    const relay::RecordedRequest& post = requests.back();
    // The path carries the version "0.1" set in the connection parameters; the Parameters field is
    // the text with the distribution suffix already appended.
    EXPECT_EQ(post.path, "/Connect/Facebook/0.1/PostMessage");
    EXPECT_EQ(post.Field("game"), "3");
    EXPECT_EQ(post.Field("UserId"), "4242");
    EXPECT_EQ(post.Field("Salt"), "a1B2c3D4e5F6g7H8");
    EXPECT_EQ(post.Field("Template"), "1");
    EXPECT_EQ(post.Field("Parameters"), "Chapter one done,sku:12345");
    // The permission check went out with the stored player.
    bool checked = false;
    // Only the last CheckPermissions request decides the result; it must carry the stored user and
    // salt.
    for (const relay::RecordedRequest& request : requests)
        if (request.path == "/Connect/Facebook/0.1/CheckPermissions")
            checked = request.Field("UserId") == "4242" && request.Field("Salt") == "a1B2c3D4e5F6g7H8";
    EXPECT_TRUE(checked);
    EXPECT_EQ(profile.FindChild(L"FACEBOOK_DATA")->GetBoolAttribute(L"Enabled", false), true);

    // Destroying the FaceBook must end the connection's worker thread and, through PathLibrary's
    // destructor, unmap the library.
    social.reset();
    EXPECT_EQ(linkwell_test::ThreadCount(), threadsBefore) << "the connection's worker is gone";
    if (!mappedBefore)
        EXPECT_FALSE(libraryMapped()) << "the library is unloaded";
}

TEST_F(FaceBookRelayTest, TheDistributionAddressReachesTheRelayEscapedByteForByte)
{
    // The distribution line written next is a URL containing raw non-ASCII bytes; it is written in
    // binary mode so those bytes reach the file unchanged.
    relay::RelayServer relay;
    ASSERT_TRUE(relay.Running());
    // UTF-8 for the euro sign, then the bytes where the ANSI code page and Latin-1 part ways
    // (0x80 is a euro sign there, 0x81 has no character, 0x9F is a letter).
    std::ofstream("lwcache.bin", std::ios::binary) << "http://x/\xE2\x82\xAC\x80\x81\x9F\xFF?a=b c\n";
    {
        linkwell_test::LoadedLibrary library;
        ASSERT_TRUE(library.Loaded());
        linkwell::IClientFactory* factory = library.MakeFactory();
        linkwell::ConnectionParams params;
        params.version.Assign("0.1");
        params.serverUrl.Assign(relay.BaseUrl().c_str());
        linkwell::IConnection* connection = factory->CreateConnection(factory->CreateHttpClient(), &params);
        ASSERT_NE(connection, nullptr);
        connection->SetSalt(99, "saltsaltsaltsalt");
        EXPECT_TRUE(
            linkwell_test::Eventually([&] { return connection->GetState(nullptr) == linkwell::eConnected; }));
        connection->Destroy(linkwell::kDestroyFree);
        factory->Destroy(linkwell::kDestroyFree);
    }
    // No Enabled attribute: the stored user and salt still load, and the permission check decides
    // the rest.
    XmlNode profile(L"PROFILE");
    auto data = std::make_unique<XmlNode>(L"FACEBOOK_DATA");
    data->SetAttribute(L"UserID", L"99");
    data->SetAttribute(L"Salt", L"saltsaltsaltsalt");
    profile.AppendChild(std::move(data));
    const std::unique_ptr<FaceBook> made = relayFaceBook(relay.BaseUrl(), &profile);
    FaceBook& social = *made;
    ASSERT_TRUE(social.Init(3));
    social.LoadProfile();
    social.Restart();
    ASSERT_TRUE(linkwell_test::Eventually(
        [&]
        {
            social.Update();
            return social.GetStatus() == IFaceBook::StatusReady;
        }))
        << "status " << social.GetStatus();
    EXPECT_TRUE(social.Post(2, L"Found it"));
    ASSERT_TRUE(linkwell_test::Eventually([&] { return !relay.PostedMessages().empty(); }));
    // Letters and digits pass unchanged, and every other byte, including each of the high bytes,
    // becomes %XX in upper-case hex with no change of character set; "Found it" is the post text
    // before the comma.
    EXPECT_EQ(relay.PostedMessages()[0], "Found it,url:http%3A%2F%2Fx%2F%E2%82%AC%80%81%9F%FF%3Fa%3Db%20c");
}

TEST_F(FaceBookRelayTest, ALogInEndingOnAUserIdPast64BitsStopsTheFlowAndBindsNobody)
{
    // Without a display the log-in window gives back its first address at once: the relay's page,
    // whose user id is 2^64+1 (which a 64-bit product wraps round to user 1).
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    relay::RelayServer relay;
    ASSERT_TRUE(relay.Running());
    // CheckPermissions is scripted to refuse and name the relay's /done page, whose user id is
    // past 64 bits, as the log-in address.
    relay.Script("/Connect/Facebook/0.1/CheckPermissions",
                 {relay::ScriptedReply::Text("haspermissions=false;navigateurl=" + relay.BaseUrl() +
                                             "/done?userid=18446744073709551617")});
    std::ofstream("lwcache.bin") << "7\n";
    // An empty profile: no stored player, so the flow starts from user 0 with a fresh salt.
    XmlNode profile(L"PROFILE");
    const std::unique_ptr<FaceBook> made = relayFaceBook(relay.BaseUrl(), &profile);
    FaceBook& social = *made;
    ASSERT_TRUE(social.Init(3));
    social.LoadProfile();
    social.Restart();
    ASSERT_TRUE(linkwell_test::Eventually(
        [&]
        {
            social.Update();
            return social.GetStatus() == IFaceBook::StatusStopped;
        }))
        << "status " << social.GetStatus();
    // The oversized id is rejected instead of wrapped: the user stays 0, no SetSalt goes out, and
    // no request names user 1.
    EXPECT_EQ(social.GetUserId(), 0);
    EXPECT_FALSE(social.IsEnabled());
    for (const relay::RecordedRequest& request : relay.Requests())
    {
        EXPECT_NE(request.path, "/Connect/Facebook/0.1/SetSalt") << "UserId=" << request.Field("UserId");
        EXPECT_NE(request.Field("UserId"), "1") << request.path;
    }
    const XmlNode* data = profile.FindChild(L"FACEBOOK_DATA");
    ASSERT_NE(data, nullptr);
    // The FACEBOOK_DATA element still exists, written with user 0 once the connection reached
    // connected.
    EXPECT_EQ(*data->FindAttribute(L"UserID"), L"0");
}

TEST_F(FaceBookRelayTest, AnUnreachableRelayEndsInFailureWithoutAWindow)
{
    std::ofstream("lwcache.bin") << "7\n";
    XmlNode profile(L"PROFILE");
    // A port nothing listens on: the stand-in is started and stopped to find one.
    std::string address;
    {
        // Starting and then destroying a server yields an address on which nothing listens any
        // more.
        relay::RelayServer relay;
        address = relay.BaseUrl();
    }
    const std::unique_ptr<FaceBook> made = relayFaceBook(address, &profile);
    FaceBook& social = *made;
    ASSERT_TRUE(social.Init(3));
    social.LoadProfile();
    // With no stored data the profile counts as a first offer.
    EXPECT_TRUE(social.IsFirstOffer());
    social.Restart();
    ASSERT_TRUE(linkwell_test::Eventually(
        [&]
        {
            social.Update();
            return social.GetStatus() == IFaceBook::StatusFailed;
        }));
    // An unreachable relay ends as Failed, which is not the stopped state.
    EXPECT_FALSE(social.IsStopped());
    EXPECT_FALSE(social.IsEnabled());
}

} // namespace
