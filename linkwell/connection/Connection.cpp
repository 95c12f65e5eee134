// Connection to the relay and its worker (see Connection.h).
#include "linkwell/connection/Connection.h"

#include <new>

#include "linkwell/connection/ReplyReader.h"
#include "linkwell/connection/UserIdQuery.h"
#include "linkwell/http/HttpClient.h"
#include "linkwell/http/UrlEscape.h"
#include "linkwell/log/Log.h"

namespace linkwell
{

namespace
{

// Each operation posts to exactly one of these paths, appended in Transfer to params_.serverUrl.
constexpr const char* kInitializePath = "/Connect/Facebook/0.1/Initialize";
constexpr const char* kCheckPermissionsPath = "/Connect/Facebook/0.1/CheckPermissions";
constexpr const char* kSetSaltPath = "/Connect/Facebook/0.1/SetSalt";
constexpr const char* kPostMessagePath = "/Connect/Facebook/0.1/PostMessage";

// Given as needed to SendFields to skip its state test; SetSalt passes it, so a salt can be sent
// from any state.
constexpr int32_t kAnyState = -1;

// NameOf indexes this table by state value, so entry i names state i; the names are used only in
// log lines and StateName.
const char* const kStateNames[] = {"eNotConected", "eConnecting",   "eConnectFailed", "eConnectRejected",
                                   "eConnected",   "eCheckingPerm", "eAllowed",       "eNotAllowed",
                                   "eSettingSalt", "ePosting"};

} // namespace

const char* Connection::NameOf(int32_t state)
{
    // Any value outside the ten names, kAnyState (-1) for one, gives "eInvalid" instead of a read
    // past the table.
    if (state < 0 || state >= static_cast<int32_t>(sizeof(kStateNames) / sizeof(kStateNames[0])))
    {
        return "eInvalid";
    }
    return kStateNames[state];
}

Connection* Connection::Make(IHttpClient* client, const ConnectionParams& params)
{
    Connection* connection = nullptr;
    try
    {
        connection = new Connection(client, params);
        // The worker starts only once the object is fully built; Run then blocks in wake_.Wait
        // until the first Queue or Stop.
        connection->thread_ = std::thread(&Connection::Run, connection);
        return connection;
    }
    catch (...)
    {
        if (connection != nullptr)
        {
            // Not ours yet: the caller keeps the client.
            connection->client_ = nullptr;
            // If the thread never started, thread_ is not joinable, so the Stop run by the
            // destructor only sets the flag and signals.
            delete connection;
        }
        return nullptr;
    }
}

// ownClient_ is non-null only when client is the library's own HttpClient; only then can Stop
// abort a transfer under way, and only then does Transfer hand over the fields rather than a
// joined text.
Connection::Connection(IHttpClient* client, const ConnectionParams& params)
    : client_(client), ownClient_(dynamic_cast<HttpClient*>(client)), params_(params),
      logToFile_(params.logToFile != 0), logToDebugger_(params.logToDebugger != 0)
{
}

Connection::~Connection()
{
    // The worker is joined before the client is destroyed, so no transfer can still be using it.
    Stop();
    if (client_ != nullptr)
    {
        client_->Destroy(kDestroyFree);
    }
}

void Connection::Destroy(uint32_t flags)
{
    // With kDestroyFree the object is freed; without it only the destructor runs and the storage
    // stays with the caller.
    if (flags & kDestroyFree)
    {
        delete this;
    }
    else
    {
        this->~Connection();
    }
}

void Connection::Stop()
{
    // The flag is set before the abort and the signal, so the worker sees it whether it wakes from
    // Wait or returns from a transfer.
    stop_.store(true);
    if (ownClient_ != nullptr && client_ != nullptr)
    {
        // Only the library's own client can be aborted; with any other client, the join below
        // waits for the transfer under way to end.
        ownClient_->Abort();
    }
    wake_.Signal();
    // joinLock_ lets only one of several Stop calls join at a time; a call on the worker's own
    // thread skips the join, which would otherwise throw std::system_error.
    std::lock_guard<std::mutex> hold(joinLock_);
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
    {
        thread_.join();
    }
}

bool Connection::WaitForState(const std::function<bool(int32_t)>& done, std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> hold(lock_);
    // The predicate is checked under lock_ each time settled_ is notified; false means the limit
    // passed with done still false.
    return settled_.wait_for(hold, limit, [&] { return done(state_); });
}

bool Connection::WaitForTransfers(uint64_t count, std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> hold(lock_);
    return settled_.wait_for(hold, limit, [&] { return transfers_ >= count; });
}

void Connection::SetStateLocked(int32_t state)
{
    // Callers hold lock_. The status text is left as it was; settled_ wakes any WaitForState or
    // WaitForTransfers.
    state_ = state;
    settled_.notify_all();
    linkwell::Log(logToFile_, logToDebugger_, "Set state %s", NameOf(state));
}

void Connection::SetStatusLocked(int32_t state, const std::string& status)
{
    state_ = state;
    settled_.notify_all();
    statusText_.Assign(status.c_str());
    linkwell::Log(logToFile_, logToDebugger_, "Set status %s, %s", NameOf(state), statusText_.Text());
}

void Connection::LogUnexpectedLocked(int32_t needed)
{
    linkwell::Log(logToFile_, logToDebugger_, "Unexpected operation for current state: %s needed, %s current",
                  NameOf(needed), NameOf(state_));
}

bool Connection::Fits(const std::vector<FormField>& fields, std::size_t block)
{
    // The size counts a terminator: a 511-byte text fits a 512-byte block, a 512-byte one is
    // refused.
    std::string text = JoinParameterBlock(fields);
    if (text.size() + 1 <= block)
    {
        return true;
    }
    linkwell::Log(logToFile_, logToDebugger_,
                  "Parameters of %zu bytes do not fit the %zu-byte block; request refused", text.size(),
                  block);
    return false;
}

void Connection::Queue(const char* path, std::vector<FormField> fields)
{
    // Raising serial_ makes Serve drop the reply of whatever request is already under way. There
    // is one pending slot, so a request not yet taken by the worker is overwritten and only the
    // newest is sent.
    ++serial_;
    pending_.path = path;
    pending_.fields = std::move(fields);
    pending_.serial = serial_;
    pendingValid_ = true;
    // If the worker is busy, the signal is kept, and the worker takes this request once the
    // current Serve returns.
    wake_.Signal();
}

bool Connection::Initialize(int32_t game)
{
    try
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Only eNotConected and eNotAllowed accept a new Initialize; every other state is refused
        // without a change.
        if (state_ != eNotConected)
        {
            LogUnexpectedLocked(eNotConected);
            if (state_ != eNotAllowed)
            {
                LogUnexpectedLocked(eNotAllowed);
                return false;
            }
        }
        std::vector<FormField> fields{{"game", std::to_string(game)}};
        // Checked before any change, so a refused request leaves the state and game_ untouched.
        if (!Fits(fields, kParamsBlock))
        {
            return false;
        }
        // Later player requests and posts send this game value.
        game_ = game;
        SetStateLocked(eConnecting);
        Queue(kInitializePath, std::move(fields));
        return true;
    }
    catch (...)
    {
        return false;
    }
}

void Connection::Disconnect()
{
    std::lock_guard<std::mutex> hold(lock_);
    linkwell::Log(logToFile_, logToDebugger_, "Disconnect called");
    // A request already queued or under way is still sent, but its reply no
    // longer decides the state.
    ++serial_;
    SetStateLocked(eNotConected);
}

bool Connection::SendFields(int32_t needed, int32_t next, const char* path, std::vector<FormField> fields,
                            std::size_t block)
{
    // Callers hold lock_, so the state test, the size check, the state change and the queueing
    // happen without any other call in between.
    if (needed != kAnyState && state_ != needed)
    {
        LogUnexpectedLocked(needed);
        return false;
    }
    if (!Fits(fields, block))
    {
        return false;
    }
    // Entering eSettingSalt also empties the status text; every other next state keeps the text
    // already there.
    if (next == eSettingSalt)
    {
        SetStatusLocked(next, std::string());
    }
    else
    {
        SetStateLocked(next);
    }
    Queue(path, std::move(fields));
    return true;
}

bool Connection::CheckPermissions(int64_t userId, const char* salt)
{
    return SendPlayer(eConnected, eCheckingPerm, kCheckPermissionsPath, userId, salt);
}

bool Connection::SetSalt(int64_t userId, const char* salt)
{
    return SendPlayer(kAnyState, eSettingSalt, kSetSaltPath, userId, salt);
}

bool Connection::SendPlayer(int32_t needed, int32_t next, const char* path, int64_t userId, const char* salt)
{
    try
    {
        std::lock_guard<std::mutex> hold(lock_);
        // A null salt is sent, and kept, as an empty value.
        std::string saltText = salt != nullptr ? salt : "";
        std::vector<FormField> fields{
            {"game", std::to_string(game_)}, {"UserId", std::to_string(userId)}, {"Salt", saltText}};
        if (!SendFields(needed, next, path, std::move(fields), kParamsBlock))
        {
            return false;
        }
        // Kept for the posts that follow.
        userId_ = userId;
        salt_ = saltText;
        return true;
    }
    catch (...)
    {
        return false;
    }
}

bool Connection::PostMessage(int32_t templateId, const FBWString& text)
{
    try
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Built from the game_, userId_ and salt_ kept by the last accepted Initialize and player
        // request; posts get the larger kPostParamsBlock.
        std::vector<FormField> fields{{"game", std::to_string(game_)},
                                      {"UserId", std::to_string(userId_)},
                                      {"Salt", salt_},
                                      {"Template", std::to_string(templateId)},
                                      {"Parameters", NarrowUnits(text.Text())}};
        // Posting is allowed only from eAllowed.
        return SendFields(eAllowed, ePosting, kPostMessagePath, std::move(fields), kPostParamsBlock);
    }
    catch (...)
    {
        return false;
    }
}

int32_t Connection::GetState(FBString* statusText)
{
    std::lock_guard<std::mutex> hold(lock_);
    // A null statusText reads the state alone.
    if (statusText != nullptr)
    {
        *statusText = statusText_;
    }
    return state_;
}

bool Connection::ExtractUserId(const FBString& text, int64_t* userId)
{
    if (userId == nullptr || text.Text() == nullptr)
    {
        return false;
    }
    try
    {
        // Any exception from the reading, allocation failure for one, becomes false.
        return ReadUserId(text.Text(), userId);
    }
    catch (...)
    {
        return false;
    }
}

const char* Connection::StateName(int32_t state)
{
    return NameOf(state);
}

void Connection::Run()
{
    try
    {
        while (true)
        {
            wake_.Wait();
            if (stop_.load())
            {
                return;
            }
            Request request;
            {
                std::lock_guard<std::mutex> hold(lock_);
                // A wake with no request pending goes back to waiting.
                if (!pendingValid_)
                {
                    continue;
                }
                // The request is copied under lock_, so callers may queue newer ones while Serve
                // works on its own copy.
                request = pending_;
                pendingValid_ = false;
            }
            // Served without lock_ held, so no caller ever waits on the network.
            Serve(std::move(request));
            if (stop_.load())
            {
                return;
            }
        }
    }
    catch (...)
    {
        // The worker thread then ends; Stop still joins it.
        linkwell::Log(logToFile_, logToDebugger_, "Worker ended by an unexpected failure");
    }
}

bool Connection::Transfer(const Request& request, FBString* reply)
{
    std::string url = std::string(params_.serverUrl.Text()) + request.path;
    linkwell::Log(logToFile_, logToDebugger_, "Post url:%s params:%s", url.c_str(),
                  JoinParameterBlock(request.fields).c_str());
    // The library's own client takes the fields; any other client gets them joined into one
    // parameter text.
    bool sent = ownClient_ != nullptr
                    ? ownClient_->PostFields(url.c_str(), request.fields)
                    : client_->Post(url.c_str(), JoinParameterBlock(request.fields).c_str());
    // An unsent request or a failed status counts as no reply, which Serve turns into
    // eConnectFailed with kFailedRequest.
    if (!sent || client_->GetStatus() == kHttpFailed)
    {
        return false;
    }
    // A completed transfer with an empty body carries no reply either.
    return client_->GetResponse(reply);
}

void Connection::Serve(Request request)
{
    // Error replies to this post so far; DecideReply allows two re-sends, giving up on the third
    // error reply.
    int32_t retries = 0;
    while (true)
    {
        FBString reply;
        bool received = Transfer(request, &reply);
        // After Stop the reply is discarded without being counted and the state is left as it is.
        if (stop_.load())
        {
            return;
        }
        if (received)
        {
            linkwell::Log(logToFile_, logToDebugger_, "Response %s", reply.Text());
        }
        {
            std::lock_guard<std::mutex> hold(lock_);
            // Counted before the serial test, so WaitForTransfers also sees replies that are
            // dropped.
            ++transfers_;
            settled_.notify_all();
            // The serial differs when Disconnect or a newer Queue came after this request was
            // taken.
            if (request.serial != serial_)
            {
                linkwell::Log(logToFile_, logToDebugger_, "Reply to %s dropped: a newer request replaced it",
                              request.path.c_str());
                return;
            }
            if (!received)
            {
                SetStatusLocked(eConnectFailed, kFailedRequest);
                return;
            }
            ReplyDecision decision = DecideReply(state_, reply.Text(), retries);
            // The state and status text stay as they are when the state expects no reply.
            if (decision.unexpected)
            {
                linkwell::Log(logToFile_, logToDebugger_,
                              "Received message in state %s which does not expect messages", NameOf(state_));
                return;
            }
            if (decision.checkError)
            {
                linkwell::Log(logToFile_, logToDebugger_, "Error returned in eCheckingPerm");
            }
            if (decision.postError)
            {
                linkwell::Log(logToFile_, logToDebugger_, "Error returned in ePosting, retries so far: %d",
                              retries);
                ++retries;
            }
            // The status is replaced even when the state does not change, by an empty text when
            // the decision has none.
            SetStatusLocked(decision.next, decision.status);
            if (!decision.retry)
            {
                return;
            }
        }
        // The pause ends early for Stop or a newer request; that request is
        // then served by the main loop and this post is given up.
        if (wake_.WaitFor(kRetryPause))
        {
            if (!stop_.load())
            {
                // WaitFor used up the signal of the newer request, so it is raised again for Run's
                // next Wait; after Stop it is not needed, as Run returns.
                wake_.Signal();
            }
            return;
        }
        std::lock_guard<std::mutex> hold(lock_);
        // After a quiet pause the same request copy is sent again only if nothing replaced it and
        // the state is still ePosting.
        if (request.serial != serial_ || state_ != ePosting)
        {
            return;
        }
    }
}

} // namespace linkwell
