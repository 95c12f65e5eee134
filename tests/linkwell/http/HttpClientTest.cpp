// HTTP client against the relay stand-in: the parameter block, the multipart
// fields as the relay sees them, cookies kept between clients, replies and
// their limits, escaping, refused ports and TLS verification (a handshake on a
// loopback port of the relay stand-in's making).
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "../LinkwellTestSupport.h"
#include "RelayServer.h"
#include "linkwell/http/HttpClient.h"
#include "linkwell/http/ParameterBlock.h"
#include "linkwell/http/ReplyReceiver.h"

using linkwell::FBString;
using linkwell::FBWString;
using linkwell::HttpClient;
using relay::ScriptedReply;
using Fields = std::vector<std::pair<std::string, std::string>>;

namespace
{

// Lets unique_ptr free clients through Destroy(kDestroyFree) instead of delete. client_.reset()
// therefore runs Destroy, and the cookie tests reset before checking cookie.txt.
struct ClientDeleter
{
    void operator()(HttpClient* client) const { client->Destroy(linkwell::kDestroyFree); }
};
using ClientPtr = std::unique_ptr<HttpClient, ClientDeleter>;

class HttpClientTest : public linkwell_test::TempFolderTest
{
protected:
    // Every test starts with the relay running, a fresh client, and "/echo" scripted to answer
    // "ok".
    void SetUp() override
    {
        TempFolderTest::SetUp();
        ASSERT_TRUE(relay_.Running());
        client_.reset(HttpClient::Make());
        ASSERT_NE(client_, nullptr);
        relay_.Script("/echo", {ScriptedReply::Text("ok")});
    }
    std::string Url(const std::string& path) const { return relay_.BaseUrl() + path; }

    relay::RelayServer relay_;
    ClientPtr client_;
};

TEST_F(HttpClientTest, ParameterBlockTable)
{
    struct Case
    {
        const char* block;
        bool sent;
        Fields fields;
    };
    // Blocks are pairs joined by "##", each split at its first "=": "b=x=y" gives b the value
    // "x=y", and "Salt=" gives an empty value. A pair without "=", an empty block, or a trailing
    // "##" makes the whole block malformed. Post then returns false, the status becomes
    // kHttpFailed, and nothing is sent.
    const Case cases[] = {
        {"game=3", true, {{"game", "3"}}},
        {"a=1##b=x=y", true, {{"a", "1"}, {"b", "x=y"}}},
        {"game=3##UserId=5##Salt=", true, {{"game", "3"}, {"UserId", "5"}, {"Salt", ""}}},
        {"a=1##b", false, {}},
        {"", false, {}},
        {"a=1##", false, {}},
    };
    // Counts the requests the relay should have seen so far. A refused block must leave this count
    // unchanged.
    std::size_t arrived = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.block);
        // Resetting first makes GetStatus reflect only this case's Post.
        client_->ResetStatus();
        EXPECT_EQ(client_->Post(Url("/echo").c_str(), c.block), c.sent);
        EXPECT_EQ(client_->GetStatus(), c.sent ? linkwell::kHttpDone : linkwell::kHttpFailed);
        if (c.sent)
        {
            ++arrived;
            ASSERT_EQ(relay_.RequestCount(), arrived);
            // The fields are compared in the order the relay parsed them from the multipart body.
            EXPECT_EQ(relay_.Requests().back().fields, c.fields);
        }
        else
        {
            EXPECT_EQ(relay_.RequestCount(), arrived) << "a malformed block must send nothing";
        }
    }
}

TEST_F(HttpClientTest, FieldsArriveInOrderWithTheProtocolsUserAgent)
{
    // Each value must arrive unchanged: repeated names, an empty value, "=" and "##" inside values
    // (not read as a block), raw escaped bytes, and CR LF inside a value.
    std::vector<linkwell::FormField> fields = {
        {"game", "3"},           {"UserId", "-12"},        {"Salt", ""},
        {"Salt", "again"},       {"Template", "a=b=c"},    {"Parameters", "x##UserId=1"},
        {"High", "caf\xe9\xff"}, {"Multi", "line\r\none"},
    };
    ASSERT_TRUE(client_->PostFields(Url("/echo").c_str(), fields));
    ASSERT_EQ(relay_.RequestCount(), 1u);
    relay::RecordedRequest request = relay_.Requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/echo");
    // The user agent is a fixed string, expected here even though the test runs on Linux.
    EXPECT_EQ(request.userAgent, "LINKWELL/0.1 (Windows)");
    ASSERT_EQ(request.fields.size(), fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i)
    {
        EXPECT_EQ(request.fields[i].first, fields[i].name);
        EXPECT_EQ(request.fields[i].second, fields[i].value);
    }
}

TEST_F(HttpClientTest, CookieOfTheRelayComesBackFromALaterClient)
{
    // The Initialize path makes the relay set relay_session=1. Resetting the client afterwards
    // means cookie.txt is examined only once that client is gone.
    ASSERT_TRUE(client_->Post(Url("/Connect/Facebook/0.1/Initialize").c_str(), "game=3"));
    client_.reset();
    struct stat info
    {
    };
    ASSERT_EQ(stat("cookie.txt", &info), 0);
    // The cookie file must be readable and writable by its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_NE(ReadFile("cookie.txt").find("relay_session"), std::string::npos);

    ClientPtr later(HttpClient::Make());
    ASSERT_TRUE(later->Post(Url("/echo").c_str(), "game=3"));
    ASSERT_EQ(relay_.RequestCount(), 2u);
    // The first request had no cookie. A separate, later client sends the cookie the first one
    // received.
    EXPECT_EQ(relay_.Requests()[0].cookie, "");
    EXPECT_EQ(relay_.Requests()[1].cookie, "relay_session=1");
}

// A link in the cookie file's place: the file it points at keeps its mode and
// its text; the relay's cookies go to a file of the client's own.
TEST_F(HttpClientTest, ALinkInTheCookieFilesPlaceIsNotFollowed)
{
    {
        // The temporary stream is flushed and closed at the end of this statement, before the
        // chmod.
        std::ofstream("elsewhere.txt") << "kept\n";
    }
    ASSERT_EQ(chmod("elsewhere.txt", 0644), 0);
    // cookie.txt already exists as a link to elsewhere.txt before any client writes.
    ASSERT_EQ(symlink("elsewhere.txt", "cookie.txt"), 0);
    ASSERT_TRUE(client_->Post(Url("/Connect/Facebook/0.1/Initialize").c_str(), "game=3"));
    ASSERT_TRUE(client_->Post(Url("/echo").c_str(), "game=3"));
    ASSERT_EQ(relay_.RequestCount(), 2u);
    // Although the file is not used, the session cookie still goes out on the same client's next
    // request.
    EXPECT_EQ(relay_.Requests()[1].cookie, "relay_session=1") << "the session lasts as long as the client";
    client_.reset();
    struct stat info
    {
    };
    // lstat looks at the link itself and stat at its target. The link must remain, and the target
    // must keep mode 0644 and its text.
    ASSERT_EQ(lstat("cookie.txt", &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link is left as it was";
    ASSERT_EQ(stat("elsewhere.txt", &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    EXPECT_EQ(ReadFile("elsewhere.txt"), "kept\n");
}

TEST_F(HttpClientTest, ResponseIsTakenOnce)
{
    // The body is handed over once. The first call fills reply with "ok"; the second returns false
    // and leaves reply unchanged.
    ASSERT_TRUE(client_->Post(Url("/echo").c_str(), "game=3"));
    FBString reply("left as it was");
    EXPECT_TRUE(client_->GetResponse(&reply));
    EXPECT_STREQ(reply.Text(), "ok");
    EXPECT_FALSE(client_->GetResponse(&reply));
    EXPECT_STREQ(reply.Text(), "ok");

    // An empty body still counts as a successful Post, but there is nothing to take, so
    // GetResponse returns false and leaves the string alone.
    relay_.Script("/empty", {ScriptedReply::Text("")});
    EXPECT_TRUE(client_->Post(Url("/empty").c_str(), "game=3"));
    FBString untouched("untouched");
    EXPECT_FALSE(client_->GetResponse(&untouched));
    EXPECT_STREQ(untouched.Text(), "untouched");
}

TEST_F(HttpClientTest, RepliesOutsideTheCapOrSuccessFail)
{
    struct Case
    {
        const char* name;
        ScriptedReply reply;
        bool ok;
    };
    // A body of exactly kReplyCap bytes passes and one byte more fails. Status 500 and 404 fail
    // despite having bodies, while 204 with no body succeeds.
    const Case cases[] = {
        {"exactly the cap", ScriptedReply::Text(std::string(linkwell::kReplyCap, 'a')), true},
        {"one byte over the cap", ScriptedReply::Text(std::string(linkwell::kReplyCap + 1, 'a')), false},
        {"status 500", ScriptedReply::Text("haspermissions=true", 500), false},
        {"status 404", ScriptedReply::Text("enabled=true", 404), false},
        {"status 204", ScriptedReply::Text("", 204), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        relay_.Script("/case", {c.reply});
        EXPECT_EQ(client_->Post(Url("/case").c_str(), "game=3"), c.ok);
        // After each case, including failures, the client may hold at most two caps plus two
        // bytes.
        EXPECT_LE(client_->HeldBytes(), 2 * linkwell::kReplyCap + 2);
    }
}

TEST_F(HttpClientTest, RedirectsAreBoundedToFiveOverHttp)
{
    // /hopN redirects to /hop(N+1) for N from 1 to 6, and /hop7 answers. From /hop2 the path is
    // 2→3→4→5→6→7, five redirects, which is allowed. From /hop1 it takes six, which fails with
    // CURLE_TOO_MANY_REDIRECTS.
    for (int i = 1; i <= 6; ++i)
    {
        relay_.Script("/hop" + std::to_string(i), {ScriptedReply::Redirect("/hop" + std::to_string(i + 1))});
    }
    relay_.Script("/hop7", {ScriptedReply::Text("ok")});
    EXPECT_TRUE(client_->Post(Url("/hop2").c_str(), "game=3"));  // five redirects
    EXPECT_FALSE(client_->Post(Url("/hop1").c_str(), "game=3")); // six
    EXPECT_EQ(client_->LastResult(), CURLE_TOO_MANY_REDIRECTS);
    // A redirect to a file: or ftp: target fails, and so does a Post made straight to a file: URL.
    for (const char* target : {"file:///etc/passwd", "ftp://127.0.0.1/x"})
    {
        SCOPED_TRACE(target);
        relay_.Script("/away", {ScriptedReply::Redirect(target)});
        EXPECT_FALSE(client_->Post(Url("/away").c_str(), "game=3"));
    }
    EXPECT_FALSE(client_->Post("file:///etc/passwd", "game=3"));
}

TEST_F(HttpClientTest, EscapeAndUnescapeTables)
{
    struct EscapeCase
    {
        std::u16string in;
        const char* out;
    };
    // Every character except ASCII letters and digits is encoded, including "-._~" and space. A
    // code unit up to U+00FF becomes one uppercase %XX, anything above becomes "%3F", and an empty
    // input gives an empty output.
    const EscapeCase escapes[] = {
        {u"-._~ Zz9", "%2D%2E%5F%7E%20Zz9"}, {u"\u00e9", "%E9"}, {u"\u0100", "%3F"}, {u"a\u0141b", "a%3Fb"},
        {u"##=&", "%23%23%3D%26"},           {u"", ""},
    };
    for (const EscapeCase& c : escapes)
    {
        FBWString in(c.in.c_str());
        FBString out("old");
        // The output's old text "old" is replaced, not appended to, and the call returns the
        // output pointer.
        EXPECT_EQ(client_->EscapeWide(&out, &in), &out);
        EXPECT_STREQ(out.Text(), c.out);
    }
    FBString narrow("http://h/?a=1&b=\xff");
    FBString escaped;
    client_->Escape(&escaped, &narrow);
    // The narrow form applies the same encoding byte by byte.
    EXPECT_STREQ(escaped.Text(), "http%3A%2F%2Fh%2F%3Fa%3D1%26b%3D%FF");

    struct UnescapeCase
    {
        const char* in;
        const char* out;
    };
    // Only "%" followed by two hex digits, in either case, is decoded. A lone "%", a non-hex
    // digit, a single trailing digit and "+" are kept as they are. In "%%41" the first "%" is kept
    // and "%41" becomes "A".
    const UnescapeCase unescapes[] = {
        {"%41%2f", "A/"}, {"%", "%"},     {"%G1", "%G1"},  {"100%", "100%"},
        {"%4", "%4"},     {"a+b", "a+b"}, {"%e9", "\xe9"}, {"%%41", "%A"},
    };
    for (const UnescapeCase& c : unescapes)
    {
        FBString in(c.in);
        FBString out("old");
        EXPECT_EQ(client_->Unescape(&out, &in), &out);
        EXPECT_STREQ(out.Text(), c.out) << c.in;
    }
}

TEST_F(HttpClientTest, RefusedPortFails)
{
    // Nothing listens on this port, and the test needs it to be non-zero.
    uint16_t port = relay::ClosedLoopbackPort();
    ASSERT_NE(port, 0);
    std::string url = "http://127.0.0.1:" + std::to_string(port) + "/x";
    EXPECT_FALSE(client_->Post(url.c_str(), "game=3"));
    // A refused connection sets kHttpFailed and leaves no response to take.
    EXPECT_EQ(client_->GetStatus(), linkwell::kHttpFailed);
    FBString reply;
    EXPECT_FALSE(client_->GetResponse(&reply));
}

// One TLS handshake on a loopback port with a certificate made for this test.
class TlsServer
{
public:
    // Loads the certificate and key, then listens on a loopback port whose number is stored in
    // port_. The accept thread starts only if all of that worked. It waits up to 20 s for one
    // connection and runs a single SSL_accept whose result is ignored, since only the client's
    // side is checked.
    TlsServer(const std::string& cert, const std::string& key)
    {
        context_ = SSL_CTX_new(TLS_server_method());
        ok_ = context_ != nullptr &&
              SSL_CTX_use_certificate_file(context_, cert.c_str(), SSL_FILETYPE_PEM) == 1 &&
              SSL_CTX_use_PrivateKey_file(context_, key.c_str(), SSL_FILETYPE_PEM) == 1;
        listener_ = relay::ListenOnLoopback(&port_, 4);
        ok_ = ok_ && listener_ >= 0;
        if (ok_)
        {
            thread_ = std::thread(
                [this]
                {
                    pollfd fd{listener_, POLLIN, 0};
                    if (poll(&fd, 1, 20000) != 1)
                    {
                        return;
                    }
                    int client = accept(listener_, nullptr, nullptr);
                    SSL* ssl = SSL_new(context_);
                    SSL_set_fd(ssl, client);
                    // handshakeStarted_ is atomic because this thread writes it while the test
                    // thread may read it.
                    handshakeStarted_ = true;
                    SSL_accept(ssl);
                    SSL_free(ssl);
                    close(client);
                });
        }
    }
    // The thread uses the listener and the context, so it is joined before either is released. If
    // no client connects, the join waits out the 20 s poll.
    ~TlsServer()
    {
        if (thread_.joinable())
        {
            thread_.join();
        }
        if (listener_ >= 0)
        {
            close(listener_);
        }
        SSL_CTX_free(context_);
    }
    bool Ok() const { return ok_; }
    uint16_t Port() const { return port_; }
    bool HandshakeStarted() const { return handshakeStarted_; }

private:
    SSL_CTX* context_ = nullptr;
    int listener_ = -1;
    uint16_t port_ = 0;
    bool ok_ = false;
    std::atomic<bool> handshakeStarted_{false};
    std::thread thread_;
};

TEST_F(HttpClientTest, SelfSignedCertificateFailsVerification)
{
    int made = std::system("openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 "
                           "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 >/dev/null 2>&1");
    ASSERT_EQ(made, 0) << "the openssl program makes the test's certificate";
    TlsServer server("cert.pem", "key.pem");
    ASSERT_TRUE(server.Ok());
    std::string url =
        "https://127.0.0.1:" + std::to_string(server.Port()) + "/Connect/Facebook/0.1/Initialize";
    EXPECT_FALSE(client_->Post(url.c_str(), "game=3"));
    EXPECT_EQ(client_->GetStatus(), linkwell::kHttpFailed);
    // This result shows the client rejected the certificate, rather than failing to connect.
    EXPECT_EQ(client_->LastResult(), CURLE_PEER_FAILED_VERIFICATION);
}

} // namespace
