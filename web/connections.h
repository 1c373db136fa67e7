// The server's connections. One thread waits on all of them at once, so a
// kept-alive connection that sends nothing, or a client that sends its
// request a line at a time, costs no worker: a worker takes a connection only
// once its request's head is whole, and gives it back after the answer. A
// head has a deadline and an idle connection a time limit; past them the
// connection is closed.
#pragma once

#include <httplib.h>

#include <atomic>
#include <string>

namespace vexmoor {

struct ConnectionLimits {
    int idle_ms = 5000;       // a connection waiting for its next request
    int head_ms = 3000;       // a request's head, from its first byte
    int body_ms = 3000;       // the rest of a request after its head (a body)
    int answer_ms = 20000;    // writing one answer
    size_t head_max = 16384;  // bytes of a head; past them 431
    int open_max = 512;       // connections at once; past them the one whose time runs out first is closed
    int requests_max = 100;   // requests on one connection
    int workers = 8;
};

// httplib's request handling (routes, headers, answers) on streams that the
// connection loop gives it.
struct RequestServer : httplib::Server {
    // One request from `stream`; false when the connection must close.
    bool Answer(httplib::Stream& stream, bool last);
};

// A listening socket on address:port (0: a free one) with room for `queue`
// connections not yet accepted; -1 when it cannot listen. *bound gets the port.
int ListenOn(const std::string& address, int port, int queue, int* bound);

// Serves the connections of `listener` until `stop` is set (the loop looks
// at it at least every 200 ms); closes the listener at the end. False when
// it could not start.
bool ServeConnections(RequestServer& server, int listener, const ConnectionLimits& limits,
                      const std::atomic<bool>& stop);

}  // namespace vexmoor
