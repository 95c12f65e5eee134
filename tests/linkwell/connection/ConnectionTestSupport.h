// A connection of the static library wired to a relay stand-in, with helpers
// that bring it into the states the tests start from.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "../LinkwellTestSupport.h"
#include "RelayServer.h"
#include "linkwell/connection/Connection.h"
#include "linkwell/http/HttpClient.h"

namespace linkwell_test
{

// Upper bound for each WaitState call; if the state is not reached within 15 s, WaitState returns
// false rather than failing the test itself.
constexpr std::chrono::milliseconds kLimit{15000};
constexpr const char* kPrefix = "/Connect/Facebook/0.1/";

inline std::string RelayPath(const char* name)
{
    return std::string(kPrefix) + name;
}

class ConnectionTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        ASSERT_TRUE(relay_.Running());
    }
    void TearDown() override
    {
        // TearDown frees only the connection. The client goes with it, so it must not be destroyed
        // here as well.
        if (connection_ != nullptr)
        {
            connection_->Destroy(linkwell::kDestroyFree);
            connection_ = nullptr;
        }
        TempFolderTest::TearDown();
    }

    // limits: the client's connect and whole-transfer time-outs.
    linkwell::Connection* Connect(const std::string& serverUrl, long totalMs = 30000)
    {
        linkwell::HttpClient* client = linkwell::HttpClient::Make();
        // The connect limit is the smaller of totalMs and 10 s. The default 30000 gives
        // 10000/30000, and 2000 gives 2000/2000.
        client->SetLimits(totalMs < 10000 ? totalMs : 10000, totalMs);
        client_ = client;
        linkwell::ConnectionParams params;
        params.version.Assign("0.1");
        params.serverUrl.Assign(serverUrl.c_str());
        params.logToFile = 1;
        connection_ = linkwell::Connection::Make(client, params);
        return connection_;
    }
    linkwell::Connection* Connect() { return Connect(relay_.BaseUrl()); }

    bool WaitState(int32_t state)
    {
        // Passes or fails on an exact match with one state, so a transient state that goes by
        // between polls could be missed.
        return connection_->WaitForState([state](int32_t s) { return s == state; }, kLimit);
    }
    int32_t State(std::string* status = nullptr)
    {
        // The text starts as "previous", and whatever GetState leaves in it is what the caller
        // receives.
        linkwell::FBString text("previous");
        int32_t state = connection_->GetState(&text);
        if (status != nullptr)
        {
            *status = text.Text();
        }
        return state;
    }
    // Binds (userId, salt) at the relay without the connection.
    void Bind(int64_t userId, const char* salt)
    {
        linkwell::HttpClient* helper = linkwell::HttpClient::Make();
        // For userId 77 and salt "s" the block is "game=3##UserId=77##Salt=s".
        std::string block = "game=3##UserId=" + std::to_string(userId) + "##Salt=" + salt;
        EXPECT_TRUE(helper->Post((relay_.BaseUrl() + RelayPath("SetSalt")).c_str(), block.c_str()));
        helper->Destroy(linkwell::kDestroyFree);
    }
    void ReachConnected()
    {
        // An ASSERT in a helper returns only from that helper, so a caller that goes on after a
        // failed ReachConnected runs with the connection in whatever state it is in.
        ASSERT_TRUE(connection_->Initialize(3));
        ASSERT_TRUE(WaitState(linkwell::eConnected));
    }
    void ReachAllowed()
    {
        // The binding is made before the connection exists, so the relay already knows (77, "s")
        // when CheckPermissions sends them.
        Bind(77, "s");
        ReachConnected();
        ASSERT_TRUE(connection_->CheckPermissions(77, "s"));
        ASSERT_TRUE(WaitState(linkwell::eAllowed));
    }
    int LogLinesWith(const std::string& text)
    {
        int count = 0;
        for (const std::string& line : ReadLines("linkwelllog.txt"))
        {
            // Counts matching lines, not matches: a line holding the text twice adds one.
            count += line.find(text) != std::string::npos ? 1 : 0;
        }
        return count;
    }

    relay::RelayServer relay_;
    linkwell::Connection* connection_ = nullptr;
    linkwell::HttpClient* client_ = nullptr; // owned by connection_
};

} // namespace linkwell_test
