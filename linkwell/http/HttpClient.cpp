// HTTP client of the relay protocol (see HttpClient.h).
#include "linkwell/http/HttpClient.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

#include "linkwell/http/CurlLibrary.h"
#include "linkwell/http/UrlEscape.h"

namespace linkwell
{

namespace
{

// libcurl's global set-up runs once while any client of this module holds a
// handle and its clean-up only after the last one is gone.
std::mutex& globalLock()
{
    static std::mutex lock;
    return lock;
}
// Count of clients that called acquireCurl; read and changed only under globalLock.
int liveClients = 0;

void acquireCurl(const CurlLibrary& curl)
{
    std::lock_guard<std::mutex> hold(globalLock());
    // The first live client runs the global set-up; a client whose handle later fails still counts
    // until its destructor releases it.
    if (liveClients++ == 0)
    {
        curl.globalInit(CURL_GLOBAL_ALL);
    }
}

void releaseCurl(const CurlLibrary& curl)
{
    std::lock_guard<std::mutex> hold(globalLock());
    if (--liveClients == 0)
    {
        curl.globalCleanup();
    }
}

// The cookie file holds the relay's session: readable by its owner only.
// False when the name is taken by something other than a plain file (a link
// above all): libcurl would write its jar through it, so it is left alone.
bool protectCookieFile()
{
    // O_NOFOLLOW makes the open fail on a symbolic link, O_NONBLOCK keeps it from waiting on a
    // special file of that name, and O_CREAT makes an empty file when none exists.
    int fd = open(kCookieFile, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        return false;
    }
    struct stat info
    {
    };
    // The 0600 given to open applies only when the file is created, so an existing file gets
    // fchmod too; a FIFO or device fails S_ISREG.
    bool plain = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && fchmod(fd, 0600) == 0;
    close(fd);
    return plain;
}

constexpr long kMaxRedirects = 5;

} // namespace

HttpClient* HttpClient::Make()
{
    return new (std::nothrow) HttpClient();
}

HttpClient::HttpClient() = default;

bool HttpClient::MakeHandle()
{
    if (handle_ != nullptr)
    {
        return true;
    }
    // One attempt only: once it has failed, every later post fails here without trying again.
    if (handleTried_)
    {
        return false;
    }
    handleTried_ = true;
    curl_ = Curl();
    if (curl_ == nullptr)
    {
        return false;
    }
    // Counted before easyInit so that the destructor, which releases whenever curl_ is set, stays
    // balanced even if no handle is made.
    acquireCurl(*curl_);
    handle_ = curl_->easyInit();
    if (handle_ == nullptr)
    {
        return false;
    }
    // Keeps libcurl's time-outs from relying on signals, since transfers run on the connections'
    // threads.
    curl_->easySetopt(handle_, CURLOPT_NOSIGNAL, 1L);
    // A name lookup runs on a thread of libcurl's that cannot be interrupted;
    // without this, a time-out or an abort waits until the name server
    // answers, and so does the game's exit. The lookup thread is left to end
    // on its own instead.
    curl_->easySetopt(handle_, CURLOPT_QUICK_EXIT, 1L);
    // Progress is only called with this set to 0; its non-zero return is how an abort ends a
    // transfer between reads.
    curl_->easySetopt(handle_, CURLOPT_NOPROGRESS, 0L);
    curl_->easySetopt(handle_, CURLOPT_XFERINFOFUNCTION, &HttpClient::Progress);
    curl_->easySetopt(handle_, CURLOPT_XFERINFODATA, this);
    // The socket callbacks record the open socket so that Abort can shut it down.
    curl_->easySetopt(handle_, CURLOPT_OPENSOCKETFUNCTION, &HttpClient::OpenSocket);
    curl_->easySetopt(handle_, CURLOPT_OPENSOCKETDATA, this);
    curl_->easySetopt(handle_, CURLOPT_CLOSESOCKETFUNCTION, &HttpClient::CloseSocket);
    curl_->easySetopt(handle_, CURLOPT_CLOSESOCKETDATA, this);
    curl_->easySetopt(handle_, CURLOPT_WRITEFUNCTION, &HttpClient::Receive);
    curl_->easySetopt(handle_, CURLOPT_WRITEDATA, this);
    curl_->easySetopt(handle_, CURLOPT_FOLLOWLOCATION, 1L);
    curl_->easySetopt(handle_, CURLOPT_MAXREDIRS, kMaxRedirects);
    // Both the first URL and every redirect are limited to http and https.
    curl_->easySetopt(handle_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_->easySetopt(handle_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_->easySetopt(handle_, CURLOPT_USERAGENT, kUserAgent);
    curl_->easySetopt(handle_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_->easySetopt(handle_, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_->easySetopt(handle_, CURLOPT_CONNECTTIMEOUT_MS, connectMs_);
    curl_->easySetopt(handle_, CURLOPT_TIMEOUT_MS, totalMs_);
    if (!protectCookieFile())
    {
        // The session's cookies are still kept, for this client's life only.
        curl_->easySetopt(handle_, CURLOPT_COOKIEFILE, "");
    }
    else if (curl_->easySetopt(handle_, CURLOPT_COOKIEFILE, kCookieFile) == CURLE_OK)
    {
        // The jar is only recorded when both options took, so the destructor re-protects the file
        // only when libcurl writes it.
        cookieJar_ = curl_->easySetopt(handle_, CURLOPT_COOKIEJAR, kCookieFile) == CURLE_OK;
    }
    return true;
}

HttpClient::~HttpClient()
{
    if (handle_ != nullptr)
    {
        // Writes the cookie jar.
        curl_->easyCleanup(handle_);
        // Run after easyCleanup, which writes the jar, so the file's type and mode are checked
        // once the writing is done.
        if (cookieJar_)
        {
            protectCookieFile();
        }
    }
    if (curl_ != nullptr)
    {
        releaseCurl(*curl_);
    }
}

void HttpClient::SetLimits(long connectMs, long totalMs)
{
    connectMs_ = connectMs;
    totalMs_ = totalMs;
    // Without a handle the values wait for MakeHandle; with one they apply from the next transfer.
    if (handle_ != nullptr)
    {
        curl_->easySetopt(handle_, CURLOPT_CONNECTTIMEOUT_MS, connectMs);
        curl_->easySetopt(handle_, CURLOPT_TIMEOUT_MS, totalMs);
    }
}

void HttpClient::ResetStatus()
{
    status_ = kHttpBusy;
}

int32_t HttpClient::GetStatus()
{
    return status_;
}

bool HttpClient::Post(const char* url, const char* params)
{
    try
    {
        std::vector<FormField> fields;
        // A malformed block fails before any network work; e.g. "a=1##" has a piece without "="
        // and fails.
        if (!SplitParameterBlock(params, &fields))
        {
            reply_.Reserve(1);
            status_ = kHttpFailed;
            return false;
        }
        return PostFields(url, fields);
    }
    catch (...)
    {
        // Allocation failures in splitting or posting end as a failed post rather than an
        // exception across the interface.
        status_ = kHttpFailed;
        return false;
    }
}

bool HttpClient::PostFields(const char* url, const std::vector<FormField>& fields)
{
    // Reply state is reset before any check, the same way GetResponse resets it after handing a
    // reply out.
    reply_.Reserve(1);
    received_.Reset();
    // Stays CURLE_FAILED_INIT when no transfer is performed, which is what LastResult then
    // reports.
    lastResult_ = CURLE_FAILED_INIT;
    // abort_ is never cleared, so after Abort every later post fails here.
    if (url == nullptr || fields.empty() || abort_.load() || !MakeHandle())
    {
        status_ = kHttpFailed;
        return false;
    }
    curl_mime* form = curl_->mimeInit(handle_);
    bool built = form != nullptr;
    for (const FormField& field : fields)
    {
        curl_mimepart* part = built ? curl_->mimeAddpart(form) : nullptr;
        if (part == nullptr || curl_->mimeName(part, field.name.c_str()) != CURLE_OK ||
            curl_->mimeData(part, field.value.data(), field.value.size()) != CURLE_OK)
        {
            built = false;
            break;
        }
    }
    bool ok = false;
    if (built)
    {
        curl_->easySetopt(handle_, CURLOPT_URL, url);
        curl_->easySetopt(handle_, CURLOPT_MIMEPOST, form);
        curl_->easySetopt(handle_, CURLOPT_WRITEDATA, this);
        lastResult_ = curl_->easyPerform(handle_);
        long code = 0;
        // code stays 0 when no response came, which fails the range check below.
        curl_->easyGetinfo(handle_, CURLINFO_RESPONSE_CODE, &code);
        // An error page is not a reply of the relay.
        ok = lastResult_ == CURLE_OK && code >= 200 && code <= 299;
        // The form is detached before mimeFree so the handle holds no pointer to freed parts at
        // the next post.
        curl_->easySetopt(handle_, CURLOPT_MIMEPOST, nullptr);
    }
    curl_->mimeFree(form);
    if (ok)
    {
        // The body becomes the reply only on success; received_ is emptied either way.
        reply_ = received_.Text();
    }
    received_.Reset();
    status_ = ok ? kHttpDone : kHttpFailed;
    return ok;
}

bool HttpClient::GetResponse(FBString* out)
{
    // An empty reply (a failed post, or nothing received) returns false and leaves out untouched.
    if (out == nullptr || reply_.Length() == 0)
    {
        return false;
    }
    *out = reply_;
    reply_.Reserve(1);
    return true;
}

FBString* HttpClient::Unescape(FBString* out, const FBString* in)
{
    if (out == nullptr)
    {
        return out;
    }
    out->Reserve(1);
    // Null input, or input without text, leaves out reset; e.g. "a%20b" becomes "a b".
    if (in != nullptr && in->Text() != nullptr)
    {
        try
        {
            std::string text = UnescapeBytes(in->Text());
            out->Assign(text.c_str());
        }
        catch (...)
        {
            out->Reserve(1);
        }
    }
    return out;
}

FBString* HttpClient::EscapeWide(FBString* out, const FBWString* in)
{
    if (out == nullptr)
    {
        return out;
    }
    out->Reserve(1);
    if (in != nullptr)
    {
        try
        {
            // Units are narrowed to bytes first, so u"é" (0xE9) is sent as "%E9" and U+0100 as
            // "%3F".
            std::string text = EscapeBytes(NarrowUnits(in->Text()));
            out->Assign(text.c_str());
        }
        catch (...)
        {
            out->Reserve(1);
        }
    }
    return out;
}

FBString* HttpClient::Escape(FBString* out, const FBString* in)
{
    if (out == nullptr)
    {
        return out;
    }
    out->Reserve(1);
    if (in != nullptr && in->Text() != nullptr)
    {
        try
        {
            std::string text = EscapeBytes(in->Text());
            out->Assign(text.c_str());
        }
        catch (...)
        {
            out->Reserve(1);
        }
    }
    return out;
}

void HttpClient::Destroy(uint32_t flags)
{
    // Without kDestroyFree only the destructor runs: the handle is cleaned and the global count
    // released while the storage stays with the caller.
    if (flags & kDestroyFree)
    {
        delete this;
    }
    else
    {
        this->~HttpClient();
    }
}

void HttpClient::Abort()
{
    // The flag is set first so that callbacks running after the shutdown see it and stop the
    // transfer.
    abort_.store(true);
    std::lock_guard<std::mutex> hold(socketLock_);
    if (socket_ != CURL_SOCKET_BAD)
    {
        // shutdown rather than close: the descriptor stays libcurl's, blocked reads and writes
        // return at once, and the close still goes through CloseSocket.
        shutdown(socket_, SHUT_RDWR);
    }
}

std::size_t HttpClient::HeldBytes() const
{
    return (static_cast<std::size_t>(received_.Text().Capacity()) + reply_.Capacity());
}

size_t HttpClient::Receive(char* data, size_t size, size_t count, void* self)
{
    auto* client = static_cast<HttpClient*>(self);
    size_t bytes = size * count;
    if (client->abort_.load() || !client->received_.Accept(data, bytes))
    {
        // An error from the write callback makes libcurl end the transfer, after an abort or once
        // the body passes kReplyCap.
        return CURL_WRITEFUNC_ERROR;
    }
    return bytes;
}

int HttpClient::Progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<HttpClient*>(self)->abort_.load() ? 1 : 0;
}

curl_socket_t HttpClient::OpenSocket(void* self, curlsocktype, curl_sockaddr* address)
{
    auto* client = static_cast<HttpClient*>(self);
    std::lock_guard<std::mutex> hold(client->socketLock_);
    // Checked under the lock so that a socket opened after Abort cannot slip past its shutdown.
    if (client->abort_.load())
    {
        return CURL_SOCKET_BAD;
    }
    curl_socket_t s = socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    // One transfer at a time uses one socket; a second open (a redirect to
    // another host) replaces the one Abort would shut down.
    if (s != CURL_SOCKET_BAD)
    {
        client->socket_ = s;
    }
    return s;
}

int HttpClient::CloseSocket(void* self, curl_socket_t socket)
{
    auto* client = static_cast<HttpClient*>(self);
    std::lock_guard<std::mutex> hold(client->socketLock_);
    // A socket other than the recorded one (replaced by a later open) is closed without touching
    // the record.
    if (client->socket_ == socket)
    {
        client->socket_ = CURL_SOCKET_BAD;
    }
    return close(socket);
}

} // namespace linkwell
