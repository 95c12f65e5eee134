// A relay that misbehaves: oversized, truncated, slow, silent, wrong-status
// and wrong-format replies and bad redirects. Each case must end in the state
// shown, hold the reply memory under the cap, and let the connection be
// destroyed within 2 s after the case and in the middle of it. Through dlopen,
// no thread of the library survives the connection and the library unloads.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ConnectionTestSupport.h"
#include "linkwell/connection/ReplyReader.h"
#include "linkwell/http/ReplyReceiver.h"

using linkwell::FBString;
using linkwell::FBWString;
using linkwell_test::RelayPath;
using relay::ScriptedReply;
using namespace std::chrono_literals;

namespace
{

// Chooses which request meets the scripted reply. Start first brings the earlier requests to their
// normal states.
enum class Stage
{
    kInitialize,
    kCheck,
    kPost
};

struct HostileCase
{
    std::string name;
    Stage stage = Stage::kInitialize;
    std::vector<ScriptedReply> replies;
    int hops = 0; // /hop1../hopN redirect onwards, /hop<N+1> answers
    bool refusedPort = false;
    // Sets the connect limit (capped at 10 s) and the transfer limit, but only in the first test.
    // The other tests keep the client's own limits.
    long totalMs = 30000;
    // False for a reply that does not finish within the test's waits; the state is then read once
    // the request has reached the relay.
    bool completes = true;
    // The state expected when the case completes, or, when it does not, while its request is still
    // open.
    int32_t state = linkwell::eConnectFailed;
    const char* status = nullptr; // checked when set
};

const char* pathOf(Stage stage)
{
    switch (stage)
    {
    case Stage::kCheck:
        return "CheckPermissions";
    case Stage::kPost:
        return "PostMessage";
    default:
        return "Initialize";
    }
}

std::vector<HostileCase> hostileCases()
{
    std::vector<HostileCase> cases;
    // Returns a pointer to the new element so one field can be set in the same statement. The
    // pointer is good only until the next push_back, which may reallocate.
    auto add =
        [&](std::string name, Stage stage, ScriptedReply reply, int32_t state, const char* status = nullptr)
    {
        HostileCase c;
        c.name = std::move(name);
        c.stage = stage;
        c.replies = {std::move(reply)};
        c.state = state;
        c.status = status;
        cases.push_back(std::move(c));
        return &cases.back();
    };
    // A 1 MiB body, checked against the reply cap by the HeldBytes bound in the first test.
    add("a 1 MiB body", Stage::kInitialize, ScriptedReply::Text(std::string(1 << 20, 'x')),
        linkwell::eConnectFailed);
    // A reply of "ok" followed by 4000 NUL bytes leaves the connection in eAllowed after the post.
    add("ok and zero bytes to a post", Stage::kPost,
        ScriptedReply::Text(std::string("ok") + std::string(4000, '\0')), linkwell::eAllowed);
    ScriptedReply shortBody = ScriptedReply::Text("enabled=tr");
    shortBody.mode = ScriptedReply::Mode::kShortBody;
    // The header promises 100 bytes but only the 10 of "enabled=tr" are sent, so the transfer ends
    // short.
    shortBody.declaredLength = 100;
    add("Content-Length 100 and 10 bytes", Stage::kInitialize, shortBody, linkwell::eConnectFailed,
        linkwell::kFailedRequest);
    ScriptedReply drip = ScriptedReply::Text("enabled=true");
    drip.mode = ScriptedReply::Mode::kDrip;
    drip.dripInterval = 1000ms;
    // "enabled=true" is 12 bytes, so at one byte a second it needs about 12 s. The 2000 ms
    // transfer limit ends it first.
    add("one byte a second", Stage::kInitialize, drip, linkwell::eConnectFailed, linkwell::kFailedRequest)
        ->totalMs = 2000;
    ScriptedReply silent = ScriptedReply::Text("enabled=true");
    silent.delay = 30000ms;
    // A 30 s delay outlasts the 15 s waits, so the case is judged while the connection is still in
    // eConnecting.
    add("held open 30 s", Stage::kInitialize, silent, linkwell::eConnecting)->completes = false;
    ScriptedReply closing;
    closing.mode = ScriptedReply::Mode::kCloseWithoutReply;
    add("close without a reply", Stage::kInitialize, closing, linkwell::eConnectFailed,
        linkwell::kFailedRequest);
    add("a refused port", Stage::kInitialize, ScriptedReply::Text("enabled=true"), linkwell::eConnectFailed,
        linkwell::kFailedRequest)
        ->refusedPort = true;
    // A 500 status fails the request even though the body reads as a grant.
    add("status 500 with haspermissions=true", Stage::kCheck, ScriptedReply::Text("haspermissions=true", 500),
        linkwell::eConnectFailed, linkwell::kFailedRequest);
    add("an empty body", Stage::kInitialize, ScriptedReply::Text(""), linkwell::eConnectFailed,
        linkwell::kFailedRequest);
    add("a JSON body", Stage::kInitialize, ScriptedReply::Text("{\"enabled\": true}"),
        linkwell::eConnectFailed, linkwell::kFailedRequest);
    add("an XML body", Stage::kCheck,
        ScriptedReply::Text("<reply><haspermissions>true</haspermissions></reply>"), linkwell::eConnectFailed,
        linkwell::kFailedRequest);
    add("10000 semicolons", Stage::kInitialize, ScriptedReply::Text(std::string(10000, ';')),
        linkwell::eConnectFailed, linkwell::kFailedRequest);
    add("a JSON body to a post", Stage::kPost, ScriptedReply::Text("{\"ok\": true}"),
        linkwell::eConnectFailed, linkwell::kFailedRequest);
    // The expected status is the navigateurl value taken whole, even though it contains
    // "enabled=true".
    add("an error page holding enabled=true", Stage::kInitialize,
        ScriptedReply::Text("error;navigateurl=http://x/?enabled=true"), linkwell::eConnectFailed,
        "http://x/?enabled=true");
    // The expected status keeps the token's mixed case unchanged.
    add("a login address with a case-sensitive token", Stage::kCheck,
        ScriptedReply::Text("haspermissions=false;navigateurl=http://h/Login?Token=AbC"),
        linkwell::eNotAllowed, "http://h/Login?Token=AbC");
    // With 5 hops, the stage redirects to /hop1, /hop1 through /hop5 each redirect onward, and
    // /hop6 answers. That makes six redirects in all, one more than the next case, where 4 hops
    // make five and connect.
    add("six redirects", Stage::kInitialize, ScriptedReply::Redirect("/hop1"), linkwell::eConnectFailed,
        linkwell::kFailedRequest)
        ->hops = 5;
    add("five redirects", Stage::kInitialize, ScriptedReply::Redirect("/hop1"), linkwell::eConnected)->hops =
        4;
    // Redirects to schemes other than HTTP are expected to fail the request.
    add("a redirect to file:", Stage::kInitialize, ScriptedReply::Redirect("file:///etc/hostname"),
        linkwell::eConnectFailed, linkwell::kFailedRequest);
    add("a redirect to ftp:", Stage::kInitialize, ScriptedReply::Redirect("ftp://127.0.0.1:1/x"),
        linkwell::eConnectFailed, linkwell::kFailedRequest);
    return cases;
}

std::string refusedBaseUrl()
{
    // A port that was free a moment ago and has no listener now.
    relay::RelayServer probe;
    return probe.BaseUrl();
}

class HostileRelayTest : public linkwell_test::TempFolderTest
{
protected:
    void Prepare(relay::RelayServer& relay, const HostileCase& c)
    {
        // Only the stage's own path is scripted; the relay's ordinary replies serve the earlier
        // stages that Start runs.
        relay.Script(RelayPath(pathOf(c.stage)), c.replies);
        for (int i = 1; i <= c.hops; ++i)
        {
            relay.Script("/hop" + std::to_string(i),
                         {ScriptedReply::Redirect("/hop" + std::to_string(i + 1))});
        }
        // The last hop is scripted even with no hops, so /hop1 answers "enabled=true" in cases
        // that never reach it.
        relay.Script("/hop" + std::to_string(c.hops + 1), {ScriptedReply::Text("enabled=true")});
        // For a post case, binds (77, "s") first so that CheckPermissions in Start can reach
        // eAllowed.
        if (c.stage == Stage::kPost)
        {
            linkwell::HttpClient* helper = linkwell::HttpClient::Make();
            EXPECT_TRUE(
                helper->Post((relay.BaseUrl() + RelayPath("SetSalt")).c_str(), "game=3##UserId=77##Salt=s"));
            helper->Destroy(linkwell::kDestroyFree);
        }
    }

    static int32_t StateOf(linkwell::IConnection* connection, std::string* status = nullptr)
    {
        FBString text;
        int32_t state = connection->GetState(&text);
        if (status != nullptr)
        {
            *status = text.Text();
        }
        return state;
    }
    static bool WaitFor(linkwell::IConnection* connection, int32_t state)
    {
        return linkwell_test::Eventually([&] { return StateOf(connection) == state; }, 15000ms);
    }

    // Runs the case's stage up to the operation under test.
    static void Start(linkwell::IConnection* connection, const HostileCase& c)
    {
        // kInitialize issues only the Initialize at the end of this method. kCheck initializes,
        // then checks. kPost reaches eAllowed, then posts.
        if (c.stage != Stage::kInitialize)
        {
            ASSERT_TRUE(connection->Initialize(3));
            ASSERT_TRUE(WaitFor(connection, linkwell::eConnected));
        }
        if (c.stage == Stage::kPost)
        {
            ASSERT_TRUE(connection->CheckPermissions(77, "s"));
            ASSERT_TRUE(WaitFor(connection, linkwell::eAllowed));
            ASSERT_TRUE(connection->PostMessage(1, FBWString(u"text")));
        }
        else if (c.stage == Stage::kCheck)
        {
            ASSERT_TRUE(connection->CheckPermissions(77, "s"));
        }
        else
        {
            ASSERT_TRUE(connection->Initialize(3));
        }
    }

    // The request under test has reached the relay (or, on a refused port, was tried).
    static void WaitUntilUnderWay(relay::RelayServer& relay, const HostileCase& c)
    {
        // A refused port receives no request at the relay, so there is nothing to wait for.
        if (c.refusedPort)
        {
            return;
        }
        std::string path = RelayPath(pathOf(c.stage));
        ASSERT_TRUE(linkwell_test::Eventually(
            [&]
            {
                for (const relay::RecordedRequest& request : relay.Requests())
                {
                    if (request.path == path)
                    {
                        return true;
                    }
                }
                return false;
            }));
    }

    static double SecondsToDestroy(linkwell::IConnection* connection)
    {
        auto start = std::chrono::steady_clock::now();
        connection->Destroy(linkwell::kDestroyFree);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

TEST_F(HostileRelayTest, EachCaseEndsInItsStateAndDestroysPromptly)
{
    for (const HostileCase& c : hostileCases())
    {
        SCOPED_TRACE(c.name);
        relay::RelayServer relay;
        // An ASSERT here ends the whole test, skipping the cases after this one.
        ASSERT_TRUE(relay.Running());
        Prepare(relay, c);
        linkwell::HttpClient* client = linkwell::HttpClient::Make();
        client->SetLimits(c.totalMs < 10000 ? c.totalMs : 10000, c.totalMs);
        linkwell::ConnectionParams params;
        params.version.Assign("0.1");
        params.serverUrl.Assign(c.refusedPort ? refusedBaseUrl().c_str() : relay.BaseUrl().c_str());
        linkwell::Connection* connection = linkwell::Connection::Make(client, params);
        ASSERT_NE(connection, nullptr);
        Start(connection, c);
        if (c.completes)
        {
            // One transfer for each request Start issued: Initialize gives 1, a check adds one for
            // 2, and a post adds another for 3.
            uint64_t transfers = c.stage == Stage::kInitialize ? 1 : c.stage == Stage::kCheck ? 2 : 3;
            EXPECT_TRUE(connection->WaitForTransfers(transfers, 15000ms));
            std::string status;
            EXPECT_EQ(StateOf(connection, &status), c.state);
            if (c.status != nullptr)
            {
                EXPECT_EQ(status, c.status);
            }
        }
        else
        {
            WaitUntilUnderWay(relay, c);
            EXPECT_EQ(StateOf(connection), c.state);
        }
        // Read before SecondsToDestroy, because the client is freed with the connection.
        EXPECT_LE(client->HeldBytes(), 2 * (linkwell::kReplyCap + 1));
        // Destroy must return within 2 s whatever the relay is still doing.
        EXPECT_LT(SecondsToDestroy(connection), 2.0);
    }
}

TEST_F(HostileRelayTest, DestroyedInTheMiddleOfEachCase)
{
    for (const HostileCase& c : hostileCases())
    {
        SCOPED_TRACE(c.name);
        relay::RelayServer relay;
        // The client's limits are left at their defaults here, so a slow or silent reply is still
        // open when Destroy is called.
        Prepare(relay, c);
        linkwell::ConnectionParams params;
        params.version.Assign("0.1");
        params.serverUrl.Assign(c.refusedPort ? refusedBaseUrl().c_str() : relay.BaseUrl().c_str());
        linkwell::Connection* connection = linkwell::Connection::Make(linkwell::HttpClient::Make(), params);
        ASSERT_NE(connection, nullptr);
        Start(connection, c);
        WaitUntilUnderWay(relay, c);
        int32_t state = StateOf(connection);
        // Any state from eNotConected to ePosting is accepted, which relies on the states lying in
        // that numeric order.
        EXPECT_GE(state, linkwell::eNotConected);
        EXPECT_LE(state, linkwell::ePosting);
        EXPECT_LT(SecondsToDestroy(connection), 2.0);
    }
}

TEST_F(HostileRelayTest, LoadedLibraryLeavesNoThreadAndUnloads)
{
    {
        // The inner block ends the LoadedLibrary's life before the NOLOAD check below.
        linkwell_test::LoadedLibrary library;
        ASSERT_TRUE(library.Loaded());
        linkwell::IClientFactory* factory = library.MakeFactory();
        ASSERT_NE(factory, nullptr);
        for (const HostileCase& c : hostileCases())
        {
            SCOPED_TRACE(c.name);
            relay::RelayServer relay;
            Prepare(relay, c);
            std::string base = c.refusedPort ? refusedBaseUrl() : relay.BaseUrl();
            // Counted before the client is created, so any thread the client or connection starts
            // must be gone once Destroy returns.
            int threadsBefore = linkwell_test::ThreadCount();
            linkwell::ConnectionParams params;
            params.version.Assign("0.1");
            params.serverUrl.Assign(base.c_str());
            linkwell::IHttpClient* client = factory->CreateHttpClient();
            ASSERT_NE(client, nullptr);
            linkwell::IConnection* connection = factory->CreateConnection(client, &params);
            ASSERT_NE(connection, nullptr);
            Start(connection, c);
            WaitUntilUnderWay(relay, c);
            EXPECT_LT(SecondsToDestroy(connection), 2.0);
            EXPECT_EQ(linkwell_test::ThreadCount(), threadsBefore);
        }
        // The factory is destroyed before the library is closed, since its code lives in the
        // library.
        factory->Destroy(linkwell::kDestroyFree);
        EXPECT_TRUE(library.Close());
    }
    // With RTLD_NOLOAD, dlopen returns null only if the library is no longer loaded, so a non-null
    // result means it stayed resident.
    EXPECT_EQ(dlopen(LINKWELL_LIBRARY, RTLD_NOW | RTLD_NOLOAD), nullptr) << "liblinkwell.so is still loaded";
}

} // namespace
