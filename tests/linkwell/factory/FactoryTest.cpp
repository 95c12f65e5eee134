// The library as the game loads it: one exported symbol, the version check of
// CreateConnection with its log lines, ownership of the client on failure, and
// objects that outlive the factory.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../LinkwellTestSupport.h"
#include "RelayServer.h"

using linkwell::FBString;
using namespace std::chrono_literals;

namespace
{

// Fixture for every factory test: the library must load and yield a factory before the body runs.
// The tests read and delete relative files such as linkwelllog.txt and cookie.txt, so they depend
// on the base fixture's folder set-up.
class FactoryTest : public linkwell_test::TempFolderTest
{
protected:
    // A failed ASSERT here ends SetUp and gtest skips the test body. factory_ stays null in that
    // case, so TearDown has nothing to destroy.
    void SetUp() override
    {
        TempFolderTest::SetUp();
        ASSERT_TRUE(library_.Loaded());
        factory_ = library_.MakeFactory();
        ASSERT_NE(factory_, nullptr);
    }
    void TearDown() override
    {
        // The null check is needed because ObjectsOutliveTheFactory destroys the factory itself
        // and clears factory_. Destroying it here as well would call Destroy twice on one object.
        if (factory_ != nullptr)
        {
            factory_->Destroy(linkwell::kDestroyFree);
        }
        TempFolderTest::TearDown();
    }
    // Builds the block that CreateConnection reads. version is compared with the library's own
    // version, and serverUrl must not be empty. logToFile 1 writes refusal reasons to
    // linkwelllog.txt, while 0 keeps the file from being made.
    static linkwell::ConnectionParams Params(const char* version, const std::string& url, uint8_t toFile)
    {
        linkwell::ConnectionParams params;
        params.version.Assign(version);
        params.serverUrl.Assign(url.c_str());
        params.logToFile = toFile;
        return params;
    }

    linkwell_test::LoadedLibrary library_;
    linkwell::IClientFactory* factory_ = nullptr;
};

TEST_F(FactoryTest, OnlyTheFactoryIsExported)
{
    // nm -D --defined-only prints one line per dynamic symbol the library defines, as "address
    // kind name". The string literal macro LINKWELL_LIBRARY is joined into the command at compile
    // time.
    std::FILE* pipe = popen("nm -D --defined-only " LINKWELL_LIBRARY, "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<std::string> names;
    char line[1024];
    // A line longer than the 1024-byte buffer would be read in pieces and produce extra entries,
    // which also fails the comparison below.
    while (std::fgets(line, sizeof(line), pipe) != nullptr)
    {
        std::istringstream fields(line);
        std::string address, kind, name;
        fields >> address >> kind >> name;
        names.push_back(name);
    }
    // pclose returns nm's exit status, and a non-zero status means the listing is not usable.
    ASSERT_EQ(pclose(pipe), 0);
    // Exact equality requires exactly one defined dynamic symbol, spelled this way.
    EXPECT_EQ(names, std::vector<std::string>{"MakeKilnFactory"});
}

TEST_F(FactoryTest, VersionTable)
{
    struct Case
    {
        const char* version;
        bool made;
        const char* line;
    };
    // The expected texts show the requested version is echoed verbatim. "0.1 " with a trailing
    // space is refused, the empty string gives "requested ,", and the library's version follows
    // two spaces.
    const Case cases[] = {
        {"0.1", true, nullptr},
        {"0.2", false, "Wrong version: requested 0.2, dll is  0.1"},
        {"0.1 ", false, "Wrong version: requested 0.1 , dll is  0.1"},
        {"", false, "Wrong version: requested , dll is  0.1"},
    };
    // A live relay supplies a valid server URL, so the version is the only cause of refusal.
    relay::RelayServer relay;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        // The log is removed before each case, so the line count covers this case only. The
        // accepted case must leave no file at all.
        std::filesystem::remove("linkwelllog.txt");
        linkwell::IHttpClient* client = factory_->CreateHttpClient();
        ASSERT_NE(client, nullptr);
        linkwell::ConnectionParams params = Params(c.version, relay.BaseUrl(), 1);
        linkwell::IConnection* connection = factory_->CreateConnection(client, &params);
        EXPECT_EQ(connection != nullptr, c.made);
        if (connection != nullptr)
        {
            // The client is not destroyed on this path. Once CreateConnection succeeds, the test
            // leaves the client to the connection.
            connection->Destroy(linkwell::kDestroyFree);
            EXPECT_FALSE(std::filesystem::exists("linkwelllog.txt"));
            continue;
        }
        // A refused connection leaves the client with the caller.
        client->Destroy(linkwell::kDestroyFree);
        std::vector<std::string> lines = ReadLines("linkwelllog.txt");
        ASSERT_EQ(lines.size(), 1u);
        // The message must follow a space, which ends the stamp, and must also end the line.
        // Together these pin it as the whole tail, for example "Wrong version: requested 0.2, dll
        // is  0.1".
        EXPECT_NE(lines[0].find(" " + std::string(c.line)), std::string::npos) << lines[0];
        EXPECT_EQ(lines[0].substr(lines[0].size() - std::string(c.line).size()), c.line);
    }
    // Without a log flag nothing is written.
    linkwell::IHttpClient* client = factory_->CreateHttpClient();
    // The same refused version with logToFile 0 still gives null but creates no file.
    linkwell::ConnectionParams quiet = Params("0.2", relay.BaseUrl(), 0);
    std::filesystem::remove("linkwelllog.txt");
    EXPECT_EQ(factory_->CreateConnection(client, &quiet), nullptr);
    EXPECT_FALSE(std::filesystem::exists("linkwelllog.txt"));
    client->Destroy(linkwell::kDestroyFree);
}

TEST_F(FactoryTest, EmptyServerAddressAndMissingArguments)
{
    linkwell::IHttpClient* client = factory_->CreateHttpClient();
    // The version is valid but the URL is empty, so the refusal comes from the URL check alone.
    linkwell::ConnectionParams params = Params("0.1", "", 1);
    EXPECT_EQ(factory_->CreateConnection(client, &params), nullptr);
    std::vector<std::string> lines = ReadLines("linkwelllog.txt");
    ASSERT_EQ(lines.size(), 1u);
    // The stamp has the form "date time ", so the text after the second space is the bare message.
    EXPECT_EQ(lines[0].substr(lines[0].find(' ', lines[0].find(' ') + 1) + 1), "No server URL provided!");
    // A null params block and a null client are each refused. The one client is reused because
    // every refusal leaves it with the caller, so a single Destroy at the end frees it.
    EXPECT_EQ(factory_->CreateConnection(client, nullptr), nullptr);
    linkwell::ConnectionParams good = Params("0.1", "http://127.0.0.1:1", 0);
    EXPECT_EQ(factory_->CreateConnection(nullptr, &good), nullptr);
    client->Destroy(linkwell::kDestroyFree);
    // GetVersion reports the same version that the check compares against.
    EXPECT_STREQ(factory_->GetVersion(), "0.1");
}

TEST_F(FactoryTest, ObjectsOutliveTheFactory)
{
    relay::RelayServer relay;
    linkwell::IHttpClient* client = factory_->CreateHttpClient();
    linkwell::ConnectionParams params = Params("0.1", relay.BaseUrl(), 0);
    linkwell::IConnection* connection = factory_->CreateConnection(client, &params);
    ASSERT_NE(connection, nullptr);
    // The factory goes before the connection is used, so Initialize and the state calls must not
    // depend on it. Clearing factory_ keeps TearDown from destroying it again.
    factory_->Destroy(linkwell::kDestroyFree);
    factory_ = nullptr;
    ASSERT_TRUE(connection->Initialize(3));
    // The state reaches eConnected only some time after Initialize returns, so the test polls
    // instead of reading it once.
    EXPECT_TRUE(
        linkwell_test::Eventually([&] { return connection->GetState(nullptr) == linkwell::eConnected; }));
    EXPECT_STREQ(connection->StateName(connection->GetState(nullptr)), "eConnected");
    connection->Destroy(linkwell::kDestroyFree);
}

// The game makes its client and connection at start-up; libcurl and what it
// brings are opened by the first transfer, not before.
TEST_F(FactoryTest, NetworkLibraryIsOpenedByTheFirstTransfer)
{
    // /proc/self/maps lists every file mapped into this process. Any line naming libcurl means
    // that library has been loaded.
    auto curlMapped = []
    {
        std::ifstream maps("/proc/self/maps");
        std::string line;
        while (std::getline(maps, line))
        {
            if (line.find("libcurl") != std::string::npos)
            {
                return true;
            }
        }
        return false;
    };
    relay::RelayServer relay;
    linkwell::IHttpClient* client = factory_->CreateHttpClient();
    linkwell::ConnectionParams params = Params("0.1", relay.BaseUrl(), 0);
    linkwell::IConnection* connection = factory_->CreateConnection(client, &params);
    ASSERT_NE(connection, nullptr);
    // Right after both objects are created, neither libcurl nor cookie.txt may exist yet.
    EXPECT_FALSE(curlMapped());
    EXPECT_FALSE(std::filesystem::exists("cookie.txt"));
    ASSERT_TRUE(connection->Initialize(3));
    EXPECT_TRUE(
        linkwell_test::Eventually([&] { return connection->GetState(nullptr) == linkwell::eConnected; }));
    // Once the first transfer has brought the connection to eConnected, both libcurl and
    // cookie.txt are present.
    EXPECT_TRUE(curlMapped());
    EXPECT_TRUE(std::filesystem::exists("cookie.txt"));
    connection->Destroy(linkwell::kDestroyFree);
}

} // namespace
