// Web pages for the log-in window's tests, served by the relay stand-in (tests/relay/RelayServer.h)
// from a table of paths: each connection on a thread of its own, since WebKit may open a
// connection and send nothing on it, and every reply kept out of WebKit's cache.
#pragma once

#include "RelayServer.h"

#include <string>
#include <utility>
#include <vector>

class PageServer
{
public:
    // "http://127.0.0.1:<port>"; empty when the server could not start.
    std::string Base() const { return relay_.Running() ? relay_.BaseUrl() : std::string(); }
    // The path is matched without its query.
    void Route(const std::string& path, relay::ScriptedReply reply)
    {
        reply.headers.push_back("Cache-Control: no-store");
        relay_.Script(path, {std::move(reply)});
    }
    void Page(const std::string& path, const std::string& html)
    {
        relay::ScriptedReply reply = relay::ScriptedReply::Text(html);
        reply.headers.push_back("Content-Type: text/html; charset=utf-8");
        Route(path, std::move(reply));
    }
    // Request lines ("GET /login HTTP/1.1") in arrival order.
    std::vector<std::string> Requests() const
    {
        std::vector<std::string> lines;
        for (const relay::RecordedRequest& request : relay_.Requests())
            lines.push_back(request.line);
        return lines;
    }

    // A loopback port that nothing listens on.
    static int ClosedPort() { return relay::ClosedLoopbackPort(); }

private:
    relay::RelayServer relay_{relay::RelayServer::Connections::kEachOnItsOwnThread};
};
