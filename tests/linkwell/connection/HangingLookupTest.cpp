// A name server that does not answer: the relay's host name is looked up in a
// child process whose lookups of "*.hanging.invalid" block for two minutes
// (HangingLookupModule.c, preloaded). The transfer's time-out still ends the
// request, and destroying the connection, as the game does when it quits,
// does not wait for the lookup.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <vector>

#include "ConnectionTestSupport.h"
#include "tests/platform/XServer.h"

using namespace std::chrono_literals;

namespace
{

// Set only in the environment the parent test builds for its child; its presence is what lets the
// HangingLookupChild cases run.
const char* const kChildVariable = "LINKWELL_HANGING_LOOKUP";
const char* const kMarkVariable = "LINKWELL_LOOKUP_MARK";
// The host contains "hanging.invalid", so in the child its lookup blocks for two minutes instead
// of resolving.
const char* const kHangingRelay = "http://relay.hanging.invalid";

class HangingLookupChild : public linkwell_test::TempFolderTest
{
protected:
    void SetUp() override
    {
        // In an ordinary run every child case is skipped here, and only the parent spawns them.
        if (std::getenv(kChildVariable) == nullptr)
        {
            GTEST_SKIP() << "run by HangingLookupTest";
        }
        TempFolderTest::SetUp();
        // Removes the mark left by an earlier case, so LookupUnderWay cannot succeed before this
        // case's own lookup has begun.
        std::filesystem::remove(std::getenv(kMarkVariable));
    }

    linkwell::Connection* Connect(long totalMs)
    {
        linkwell::HttpClient* client = linkwell::HttpClient::Make();
        // Both limits equal totalMs here, unlike the fixture's Connect, which caps the connect
        // limit at 10 s.
        client->SetLimits(totalMs, totalMs);
        linkwell::ConnectionParams params;
        params.version.Assign("0.1");
        params.serverUrl.Assign(kHangingRelay);
        return linkwell::Connection::Make(client, params);
    }
    static bool LookupUnderWay()
    {
        // Polls for the mark file for up to 15 s; true means the blocking lookup has been entered.
        return linkwell_test::Eventually([] { return std::filesystem::exists(std::getenv(kMarkVariable)); },
                                         15000ms);
    }
    static double Seconds(std::chrono::steady_clock::time_point since)
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
    }
};

TEST_F(HangingLookupChild, TheTransferTimeOutEndsTheRequest)
{
    // A 1 s transfer limit against a 120 s lookup, so reaching eConnectFailed within 60 s shows
    // the limit ends the request.
    linkwell::Connection* connection = Connect(1000);
    ASSERT_NE(connection, nullptr);
    ASSERT_TRUE(connection->Initialize(3));
    ASSERT_TRUE(LookupUnderWay());
    // The lookup blocks for 120 s; a time-out of 1 s must not wait for it.
    EXPECT_TRUE(
        connection->WaitForState([](int32_t state) { return state == linkwell::eConnectFailed; }, 60000ms))
        << "still " << linkwell::Connection::NameOf(connection->GetState(nullptr));
    connection->Destroy(linkwell::kDestroyFree);
}

TEST_F(HangingLookupChild, DestroyingTheConnectionDoesNotWaitForTheLookup)
{
    // A 600 s limit cannot end the request within the test, so only Destroy can. The 60 s bound is
    // half the lookup's block.
    linkwell::Connection* connection = Connect(600000);
    ASSERT_NE(connection, nullptr);
    ASSERT_TRUE(connection->Initialize(3));
    ASSERT_TRUE(LookupUnderWay());
    auto start = std::chrono::steady_clock::now();
    connection->Destroy(linkwell::kDestroyFree);
    EXPECT_LT(Seconds(start), 60.0) << "the destruction waited for the lookup to give up";
}

TEST(HangingLookupTest, RequestsAndDestructionDoNotWaitForAnUnansweredLookup)
{
    // mkdtemp replaces the XXXXXX in place, giving a fresh folder to hold the mark file.
    char folder[] = "/tmp/linkwell-lookup-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string mark = std::string(folder) + "/lookup-started";
    std::vector<std::string> environment = XServerSupport::currentEnvironment();
    XServerSupport::setVariable(environment, "LD_PRELOAD", HANGING_LOOKUP_MODULE);
    XServerSupport::setVariable(environment, kChildVariable, "1");
    XServerSupport::setVariable(environment, kMarkVariable, mark);
    // Runs this same binary again, filtered to the child cases, with the lookup module preloaded
    // and both variables set.
    const pid_t child = XServerSupport::spawn(
        "/proc/self/exe", {"--gtest_filter=HangingLookupChild.*", "--gtest_brief=1"}, environment, nullptr);
    ASSERT_GT(child, 0);
    int status = 0;
    const pid_t waited = waitpid(child, &status, 0);
    std::error_code ignored;
    // The folder is removed before the assertions, so it is also removed when one of them fails.
    std::filesystem::remove_all(folder, ignored);
    ASSERT_EQ(waited, child);
    // WTERMSIG is only meaningful in this message when the child did not exit normally.
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a case of the child failed; its output is above";
}

} // namespace
