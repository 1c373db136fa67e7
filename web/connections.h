// The server's connections, on libmicrohttpd. One event thread reads every
// request, its head and its body, and writes every answer, so a client that
// sends slowly or reads nothing holds no worker: a slow answer (a tile, a
// view) is made by one of a few lanes on the worker pool (common/workers.h)
// while its connection waits, suspended, and is then sent from the event
// thread as the client takes it. A connection has one answer made or sent at
// a time; each of its phases has a deadline, and past it the connection is
// closed.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vexmoor {

struct ConnectionLimits {
    int idle_ms = 5000;       // a connection waiting for its next request's first line
    int head_ms = 3000;       // the rest of a request's head, from its first line
    int body_ms = 3000;       // a request's body, from the end of its head
    int answer_ms = 20000;    // sending one answer
    size_t head_max = 16384;  // bytes of a head; past them 431, or the connection is closed
    size_t line_max = 8192;   // bytes of the target (past them 414) or of one header line (400)
    size_t body_max = 65536;  // bytes of a body; past them 413
    // Bytes of the answers made and not yet taken by their clients; past
    // them a slow request is told to come back rather than made.
    size_t waiting_max = size_t(256) << 20;
    int open_max = 512;      // connections at once; near them the one whose time runs out first is closed
    int requests_max = 100;  // requests on one connection
    int lanes = 8;           // slow answers made at once
};

using Fields = std::vector<std::pair<std::string, std::string>>;

// A request as the routes see it: the path is decoded and has no query;
// `matches` holds what the route's pattern took from the path.
struct Request {
    std::string method, path;
    Fields params;                   // the query's, in their order ("" for a name without '=')
    std::vector<std::string> hosts;  // every Host header
    Fields headers;                  // every header line, in order
    std::vector<std::string> matches;
};

// Whether the query names `name`, and its first value (empty when none).
bool HasParam(const Request& req, const char* name);
std::string ParamValue(const Request& req, const char* name);

// The first value of header `name` (any case), or null when it has none.
const std::string* HeaderValue(const Request& req, const char* name);

// The parameter `name` as a whole decimal number within [lo, hi].
bool IntParam(const Request& req, const char* name, int64_t lo, int64_t hi, int64_t* value);

struct Answer {
    int status = 200;
    std::string type;  // Content-Type; none when empty
    Fields headers;
    std::string body;
    // A body that outlives the server (a file read at the start), sent in
    // place of `body` without a copy.
    std::string_view fixed;
};

// A plain-text answer: the text and a line end.
Answer TextAnswer(int status, const std::string& text);

// What answers one request: on the event thread, or, when slow, on a lane.
// A slow answer is made while other requests are served, so it may use
// only what is safe from any thread.
struct Route {
    std::function<Answer(const Request&)> answer;
    bool slow = false;
    // A request that waits for news (a page's long poll, a tile another
    // request is drawing): while `ready` says no, its connection is held,
    // suspended, holding no thread. Once the service's bell has rung and
    // `ready` says yes, it is routed again; once `wait_ms` have passed, it
    // is answered by this route as it is.
    std::function<bool()> ready = nullptr;
    int wait_ms = 0;
};

struct HttpService {
    ConnectionLimits limits;
    Fields headers;                        // on every answer
    std::function<Route(Request&)> route;  // on the event thread; may set the request's matches
    int bell = -1;                  // an eventfd that other threads write when there is news for the waiting requests
    std::string tls_cert, tls_key;  // PEM; when set, the connections speak TLS
    std::function<void()> started;  // once the server has started, before the first connection is served
};

// Says there is news for the requests that wait (any thread may).
void Ring(int bell);

// A listening socket on address:port (0: a free one) with room for `queue`
// connections not yet accepted; -1 when it cannot listen. *bound gets the port.
int ListenOn(const std::string& address, int port, int queue, int* bound);

// Whether the listening socket is bound to a loopback address (127/8, ::1).
bool ListensOnLoopback(int listener);

// Serves the connections of `listener` until `stop` is set (the loop looks
// at it at least every 200 ms), then closes them and the listener. False,
// with the reason, when it could not start.
bool ServeConnections(int listener, const HttpService& service, const std::atomic<bool>& stop, std::string* error);

}  // namespace vexmoor
