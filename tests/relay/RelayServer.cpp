// Relay stand-in for the linkwell tests and the relay_standin program (see RelayServer.h).
#include "RelayServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace relay
{

namespace
{

// Limits on a request. ReadRequest gives up on a connection whose header has grown past 64 KiB
// without its blank line. It also refuses any Content-Length above 4 MiB, so a worker's buffers
// stay bounded.
constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
constexpr std::size_t kMaxBodyBytes = 4 * 1024 * 1024;

// Lowers ASCII letters only; every other byte passes through unchanged, so the result always has
// the input's length, which ParseMultipart relies on when it indexes the original text with an
// offset found in the lowered copy.
std::string lowerCase(std::string text)
{
    for (char& c : text)
    {
        if (c >= 'A' && c <= 'Z')
        {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// Strips spaces and tabs from both ends and carriage returns from the end only; used for header
// names and values split at the colon. An input of nothing but spaces and tabs gives "".
std::string trim(const std::string& text)
{
    std::size_t b = text.find_first_not_of(" \t");
    if (b == std::string::npos)
    {
        return std::string();
    }
    std::size_t e = text.find_last_not_of(" \t\r");
    return text.substr(b, e - b + 1);
}

// Case-blind lookup by a lower-case name; the first header of that name wins, and a missing header
// gives "", so callers cannot tell absent from empty.
std::string headerValue(const RecordedRequest& request, const std::string& name)
{
    for (const auto& [key, value] : request.headers)
    {
        if (lowerCase(key) == name)
        {
            return value;
        }
    }
    return std::string();
}

// Reason phrase for the status line; a status not listed gets the word "Status", so a scripted 418
// goes out as "HTTP/1.1 418 Status".
const char* reasonOf(int status)
{
    switch (status)
    {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// Accepts 1 to 19 ASCII digits with at least one non-zero digit: "42" and "007" pass, while "0",
// "000", "-1", "4a" and "" fail. SetSalt uses it to refuse user ids.
bool positiveDecimal(const std::string& text)
{
    if (text.empty() || text.size() > 19)
    {
        return false;
    }
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    {
        return false;
    }
    return text.find_first_not_of('0') != std::string::npos;
}

} // namespace

// Linear search over the multipart fields in arrival order, so with duplicate names the first part
// counts; present, when given, is set on both paths.
std::string RecordedRequest::Field(const std::string& name, bool* present) const
{
    for (const auto& [key, value] : fields)
    {
        if (key == name)
        {
            if (present != nullptr)
            {
                *present = true;
            }
            return value;
        }
    }
    if (present != nullptr)
    {
        *present = false;
    }
    return std::string();
}

ScriptedReply ScriptedReply::Text(std::string body, int status)
{
    ScriptedReply reply;
    reply.body = std::move(body);
    reply.status = status;
    return reply;
}

// A redirect carries no body; Answer still writes Content-Length 0 and the text/plain default for
// it.
ScriptedReply ScriptedReply::Redirect(std::string location, int status)
{
    ScriptedReply reply;
    reply.status = status;
    reply.headers.push_back("Location: " + location);
    return reply;
}

// Works by delimiter search only. Each part must follow "--boundary" plus CRLF, and its headers
// end at the first blank line. Its value runs to the next CRLF plus delimiter. Returns true only
// on reaching the closing "--boundary--"; parts read before a failure stay in fields.
bool ParseMultipart(const std::string& contentType, const std::string& body,
                    std::vector<std::pair<std::string, std::string>>* fields)
{
    fields->clear();
    // The search runs on a lowered copy, but the boundary is cut from the original text at the
    // same offset, so the boundary keeps its own case.
    std::string type = lowerCase(contentType);
    std::size_t at = type.find("boundary=");
    if (type.rfind("multipart/form-data", 0) != 0 || at == std::string::npos)
    {
        return false;
    }
    // 9 is the length of "boundary="; the value is cut at the first ';' and loses one pair of
    // surrounding quotes.
    std::string boundary = contentType.substr(at + 9);
    boundary = boundary.substr(0, boundary.find(';'));
    if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"')
    {
        boundary = boundary.substr(1, boundary.size() - 2);
    }
    std::string delimiter = "--" + boundary;
    std::size_t pos = body.find(delimiter);
    while (pos != std::string::npos)
    {
        pos += delimiter.size();
        // Two dashes right after a delimiter mark the closing one, the only way this function
        // returns true.
        if (body.compare(pos, 2, "--") == 0)
        {
            return true;
        }
        if (body.compare(pos, 2, "\r\n") != 0)
        {
            return false;
        }
        pos += 2;
        std::size_t headersEnd = body.find("\r\n\r\n", pos);
        if (headersEnd == std::string::npos)
        {
            return false;
        }
        std::string partHeaders = body.substr(pos, headersEnd - pos);
        std::size_t valueStart = headersEnd + 4;
        // The value ends at the CRLF before the next delimiter, so that CRLF is not part of the
        // value.
        std::size_t next = body.find("\r\n" + delimiter, valueStart);
        if (next == std::string::npos)
        {
            return false;
        }
        std::string name;
        // Only the name= parameter is read, and a part without one is stored under "". 6 is the
        // length of name=" ; a header 'Content-Disposition: form-data; name="UserId"' gives
        // "UserId".
        std::size_t n = partHeaders.find("name=\"");
        if (n != std::string::npos)
        {
            std::size_t close = partHeaders.find('"', n + 6);
            name = partHeaders.substr(n + 6, close == std::string::npos ? std::string::npos : close - n - 6);
        }
        fields->emplace_back(name, body.substr(valueStart, next - valueStart));
        // next + 2 skips the CRLF and lands on the delimiter itself, which the next round of the
        // loop expects to find at pos.
        pos = next + 2;
    }
    // Reached when no further delimiter follows, as in a body cut short before its closing
    // delimiter.
    return false;
}

// Port 0 lets the kernel pick a free port, which getsockname reads back after listen. On any
// failure the socket is closed, -1 is returned and *port is left untouched.
int ListenOnLoopback(uint16_t* port, int backlog)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
    {
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof(address);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, backlog) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    {
        close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

// Binds a port and closes it at once, so the returned port was free a moment ago and a connect to
// it is refused; a backlog of 1 is enough since nothing connects.
uint16_t ClosedLoopbackPort()
{
    uint16_t port = 0;
    int fd = ListenOnLoopback(&port, 1);
    if (fd < 0)
    {
        return 0;
    }
    close(fd);
    return port;
}

// Running() stays false unless the listener, the eventfd and the acceptor thread all came into
// being. A failed start leaves whichever descriptors did open for the destructor to close.
RelayServer::RelayServer(Connections connections) : connections_(connections)
{
    listener_ = ListenOnLoopback(&port_);
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (listener_ < 0 || wakeFd_ < 0)
    {
        return;
    }
    try
    {
        thread_ = std::thread(&RelayServer::Serve, this);
        running_ = true;
    }
    catch (...)
    {
        running_ = false;
    }
}

// The stop order matters. stopping_ is set under the lock, so a condition waiter cannot miss it
// between its predicate check and its wait. The notify then ends Pause, holds and test waits. The
// eventfd write wakes every poll. Only then are the acceptor and workers joined, and the
// descriptors closed once no thread can use them.
RelayServer::~RelayServer()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_.store(true);
    }
    changed_.notify_all();
    if (wakeFd_ >= 0)
    {
        // The eventfd is never read, so after this single write it stays readable and wakes every
        // later poll in every thread, not just one.
        uint64_t one = 1;
        (void)!write(wakeFd_, &one, sizeof(one));
    }
    if (thread_.joinable())
    {
        thread_.join();
    }
    // The acceptor has stopped: nobody adds a worker any more.
    for (std::thread& worker : workers_)
    {
        worker.join();
    }
    if (listener_ >= 0)
    {
        close(listener_);
    }
    if (wakeFd_ >= 0)
    {
        close(wakeFd_);
    }
}

std::string RelayServer::BaseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(port_);
}

// Replaces any earlier script for the path; Handle looks scripts up by the path without its query.
void RelayServer::Script(const std::string& path, std::vector<ScriptedReply> replies)
{
    std::lock_guard<std::mutex> hold(lock_);
    scripts_[path] = std::move(replies);
}

void RelayServer::ClearScripts()
{
    std::lock_guard<std::mutex> hold(lock_);
    scripts_.clear();
}

void RelayServer::DisableGame(int game)
{
    std::lock_guard<std::mutex> hold(lock_);
    disabledGames_.insert(game);
}

void RelayServer::SetLoginUserId(int64_t userId)
{
    std::lock_guard<std::mutex> hold(lock_);
    loginUserId_ = userId;
}

// released_ is never reset, so a reply that asks to hold after this call answers at once.
void RelayServer::ReleaseHeld()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        released_ = true;
    }
    changed_.notify_all();
}

std::vector<RecordedRequest> RelayServer::Requests() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return requests_;
}

std::size_t RelayServer::RequestCount() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return requests_.size();
}

// Both waits sleep on changed_, which Handle notifies after recording a request and Finish after
// each ended connection; they return false when the limit passes first.
bool RelayServer::WaitForRequests(std::size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, limit, [&] { return requests_.size() >= count; });
}

bool RelayServer::WaitForServed(std::size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, limit, [&] { return served_ >= count; });
}

std::vector<std::string> RelayServer::PostedMessages() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return messages_;
}

void RelayServer::SetRequestObserver(std::function<void(const RecordedRequest&)> observer)
{
    std::lock_guard<std::mutex> hold(lock_);
    observer_ = std::move(observer);
}

// Polls the descriptor and the wake eventfd together. Returns false on timeout, poll error, stop
// or wake. Otherwise it returns true when the descriptor is readable, hung up or in error, so a
// closed peer shows up as a recv of 0.
bool RelayServer::WaitReadable(int fd, int timeoutMs)
{
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    int n = poll(fds, 2, timeoutMs);
    if (n <= 0 || stopping_.load() || (fds[1].revents & POLLIN))
    {
        return false;
    }
    return (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

// Sleeps for time unless the server stops first; returns false on a stop, so callers abandon the
// reply they were making.
bool RelayServer::Pause(std::chrono::milliseconds time)
{
    std::unique_lock<std::mutex> hold(lock_);
    return !changed_.wait_for(hold, time, [&] { return stopping_.load(); });
}

// Acceptor loop. With kOneAtATime each connection is finished on this thread before the next
// accept, so a held or delayed reply blocks later clients. Otherwise each connection gets a worker
// kept in workers_ for the destructor to join.
void RelayServer::Serve()
{
    while (!stopping_.load())
    {
        if (!WaitReadable(listener_, -1))
        {
            continue;
        }
        int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
        {
            continue;
        }
        if (connections_ == Connections::kOneAtATime)
        {
            Finish(client);
            continue;
        }
        try
        {
            // The thread is stored under the lock because workers_ is guarded by lock_; if
            // creating the thread throws, the socket is closed here since no worker owns it.
            std::thread worker(&RelayServer::Finish, this, client);
            std::lock_guard<std::mutex> hold(lock_);
            workers_.push_back(std::move(worker));
        }
        catch (...)
        {
            close(client);
        }
    }
}

// served_ counts every connection that ends, including ones that sent no valid request or got no
// reply; that count is what WaitForServed observes.
void RelayServer::Finish(int client)
{
    Handle(client);
    close(client);
    {
        std::lock_guard<std::mutex> hold(lock_);
        ++served_;
    }
    changed_.notify_all();
}

// Appends one recv worth, at most 16384 bytes, to buffer; false on silence, end of stream, error
// or stop.
bool RelayServer::ReadSome(int client, std::string* buffer)
{
    // A client that says nothing for 30 s is given up.
    if (!WaitReadable(client, 30000))
    {
        return false;
    }
    char chunk[16384];
    ssize_t n = recv(client, chunk, sizeof(chunk), 0);
    if (n <= 0)
    {
        return false;
    }
    buffer->append(chunk, static_cast<std::size_t>(n));
    return true;
}

// send runs non-blocking after a POLLOUT wait. MSG_NOSIGNAL turns a write to a closed peer into an
// error instead of SIGPIPE, and EAGAIN, EWOULDBLOCK or EINTR go back to the wait. A 30 s poll
// timeout or a stop returns false.
bool RelayServer::SendAll(int client, const std::string& data)
{
    std::size_t sent = 0;
    while (sent < data.size())
    {
        pollfd fds[2] = {{client, POLLOUT, 0}, {wakeFd_, POLLIN, 0}};
        if (poll(fds, 2, 30000) <= 0 || stopping_.load())
        {
            return false;
        }
        ssize_t n = send(client, data.data() + sent, data.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        {
            continue;
        }
        if (n <= 0)
        {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads until the blank line and splits the request line at its first two spaces. Headers are
// "Name: value" lines, and lines without a colon are skipped. Then exactly Content-Length body
// bytes are read; bytes beyond that length are dropped.
bool RelayServer::ReadRequest(int client, RecordedRequest* request)
{
    std::string buffer;
    std::size_t headerEnd;
    while ((headerEnd = buffer.find("\r\n\r\n")) == std::string::npos)
    {
        // The size check runs before each read, so a header can pass the limit by up to one chunk
        // before the connection is refused.
        if (buffer.size() > kMaxHeaderBytes || !ReadSome(client, &buffer))
        {
            return false;
        }
    }
    // arrival is stamped once the whole header is in, before any missing body bytes are read.
    request->arrival = std::chrono::steady_clock::now();
    std::string head = buffer.substr(0, headerEnd);
    std::string rest = buffer.substr(headerEnd + 4);
    std::size_t lineEnd = head.find("\r\n");
    std::string requestLine = head.substr(0, lineEnd);
    request->line = requestLine;
    std::size_t s1 = requestLine.find(' ');
    // Example: "GET /login HTTP/1.1" gives method "GET", target "/login" and path "/login", and a
    // target "/done?userid=7" has path "/done". A line with fewer than two spaces is refused.
    std::size_t s2 = requestLine.find(' ', s1 == std::string::npos ? 0 : s1 + 1);
    if (s1 == std::string::npos || s2 == std::string::npos)
    {
        return false;
    }
    request->method = requestLine.substr(0, s1);
    request->target = requestLine.substr(s1 + 1, s2 - s1 - 1);
    request->path = request->target.substr(0, request->target.find('?'));
    std::size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (pos < head.size())
    {
        std::size_t end = head.find("\r\n", pos);
        std::string line = head.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        std::size_t colon = line.find(':');
        if (colon != std::string::npos)
        {
            request->headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
        }
        if (end == std::string::npos)
        {
            break;
        }
        pos = end + 2;
    }
    request->userAgent = headerValue(*request, "user-agent");
    request->cookie = headerValue(*request, "cookie");
    std::size_t length = 0;
    std::string lengthText = headerValue(*request, "content-length");
    if (!lengthText.empty())
    {
        // strtoull reads only leading digits, so a value with none gives length 0 and the body is
        // taken as empty.
        length = static_cast<std::size_t>(std::strtoull(lengthText.c_str(), nullptr, 10));
        if (length > kMaxBodyBytes)
        {
            return false;
        }
    }
    // The interim 100 Continue goes out only while body bytes are still missing, since a client
    // waiting for it would otherwise never send them.
    if (length > rest.size() && lowerCase(headerValue(*request, "expect")) == "100-continue")
    {
        if (!SendAll(client, "HTTP/1.1 100 Continue\r\n\r\n"))
        {
            return false;
        }
    }
    while (rest.size() < length)
    {
        if (!ReadSome(client, &rest))
        {
            return false;
        }
    }
    request->body = rest.substr(0, length);
    // The result is ignored: fields holds whatever parts parsed, and stays empty for a body that
    // is not multipart.
    ParseMultipart(headerValue(*request, "content-type"), request->body, &request->fields);
    return true;
}

// Built-in answers for the relay paths, run under lock_ because they read and change the bound
// pairs, disabled games, messages and session count. A pair counts as bound when bound_ maps the
// request's UserId to exactly that Salt. A later SetSalt for the same UserId replaces the salt.
ScriptedReply RelayServer::Reference(const RecordedRequest& request)
{
    std::lock_guard<std::mutex> hold(lock_);
    const std::string prefix = "/Connect/Facebook/0.1/";
    std::string refusal = "haspermissions=false;navigateurl=" + BaseUrl() + "/login";
    std::string userId = request.Field("UserId");
    std::string salt = request.Field("Salt");
    auto boundPair = [&]
    {
        auto it = bound_.find(userId);
        return it != bound_.end() && it->second == salt;
    };
    if (request.path == prefix + "Initialize")
    {
        int game = std::atoi(request.Field("game").c_str());
        if (disabledGames_.count(game) != 0)
        {
            return ScriptedReply::Text("enabled=false");
        }
        ScriptedReply reply = ScriptedReply::Text("enabled=true");
        // Each enabled Initialize gets the next session number, 1, 2, 3 and so on over the
        // server's life.
        reply.headers.push_back("Set-Cookie: relay_session=" + std::to_string(++sessions_) + "; Path=/");
        return reply;
    }
    if (request.path == prefix + "CheckPermissions")
    {
        return ScriptedReply::Text(boundPair() ? "haspermissions=true" : refusal);
    }
    if (request.path == prefix + "SetSalt")
    {
        if (!positiveDecimal(userId))
        {
            return ScriptedReply::Text("error");
        }
        // The salt is stored as given, including "" when the field is absent.
        bound_[userId] = salt;
        return ScriptedReply::Text("ok");
    }
    if (request.path == prefix + "PostMessage")
    {
        if (!boundPair())
        {
            return ScriptedReply::Text(refusal);
        }
        messages_.push_back(request.Field("Parameters"));
        return ScriptedReply::Text("ok");
    }
    if (request.path == "/login")
    {
        return ScriptedReply::Redirect("/done?userid=" + std::to_string(loginUserId_));
    }
    if (request.path == "/done")
    {
        ScriptedReply reply = ScriptedReply::Text(
            "<html><head><title>Done</title></head><body><script>window.close();</script></body></html>");
        reply.headers.push_back("Content-Type: text/html");
        return reply;
    }
    return ScriptedReply::Text("not found", 404);
}

// Delay comes first, and a stop abandons the reply. kCloseWithoutReply then sends nothing, and
// kHold waits for ReleaseHeld or a stop. Otherwise the head is built: kShortBody declares
// declaredLength but sends the whole body, and kDrip sends the head and then one byte per
// dripInterval.
void RelayServer::Answer(int client, const ScriptedReply& reply)
{
    using Mode = ScriptedReply::Mode;
    if (reply.delay.count() > 0 && !Pause(reply.delay))
    {
        return;
    }
    if (reply.mode == Mode::kCloseWithoutReply)
    {
        return;
    }
    if (reply.mode == Mode::kHold)
    {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait(hold, [&] { return released_ || stopping_.load(); });
        if (stopping_.load())
        {
            return;
        }
    }
    // Example: kShortBody with declaredLength 100 and a 10-byte body declares 100 and sends 10;
    // the connection then closes, leaving the client 90 bytes short.
    std::size_t length = reply.mode == Mode::kShortBody ? reply.declaredLength : reply.body.size();
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonOf(reply.status) + "\r\n";
    head += "Content-Length: " + std::to_string(length) + "\r\nConnection: close\r\n";
    bool typed = false;
    for (const std::string& line : reply.headers)
    {
        // A Content-Type among the scripted lines, matched case-blindly at line start, suppresses
        // the text/plain default.
        typed = typed || lowerCase(line).rfind("content-type:", 0) == 0;
        head += line + "\r\n";
    }
    if (!typed)
    {
        head += "Content-Type: text/plain\r\n";
    }
    head += "\r\n";
    if (reply.mode == Mode::kDrip)
    {
        if (!SendAll(client, head))
        {
            return;
        }
        for (char c : reply.body)
        {
            if (!Pause(reply.dripInterval) || !SendAll(client, std::string(1, c)))
            {
                return;
            }
        }
        return;
    }
    SendAll(client, head + reply.body);
}

// Records the request, calls the observer, answers, then half-closes. The observer copy is called
// outside the lock, so it may call the server's locking methods without deadlocking.
void RelayServer::Handle(int client)
{
    RecordedRequest request;
    if (!ReadRequest(client, &request))
    {
        return;
    }
    ScriptedReply reply;
    bool scripted = false;
    std::function<void(const RecordedRequest&)> observer;
    {
        std::lock_guard<std::mutex> hold(lock_);
        requests_.push_back(request);
        observer = observer_;
        auto it = scripts_.find(request.path);
        // A script with one reply left keeps it, so that reply repeats for every later request to
        // the path; an empty list falls through to Reference.
        if (it != scripts_.end() && !it->second.empty())
        {
            reply = it->second.front();
            if (it->second.size() > 1)
            {
                it->second.erase(it->second.begin());
            }
            scripted = true;
        }
    }
    // Notified before answering, so WaitForRequests returns while a held or delayed reply is still
    // pending.
    changed_.notify_all();
    if (observer)
    {
        observer(request);
    }
    if (!scripted)
    {
        reply = Reference(request);
    }
    Answer(client, reply);
    // Let the client see the end of the reply before the socket goes.
    shutdown(client, SHUT_WR);
}

} // namespace relay
