#include "connections.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "number.h"
#include "workers.h"

namespace vexmoor {

bool HasParam(const Request& req, const char* name) {
    return std::any_of(req.params.begin(), req.params.end(), [name](const auto& p) { return p.first == name; });
}

std::string ParamValue(const Request& req, const char* name) {
    for (const auto& [key, value] : req.params)
        if (key == name) return value;
    return "";
}

const std::string* HeaderValue(const Request& req, const char* name) {
    for (const auto& [key, value] : req.headers)
        if (strcasecmp(key.c_str(), name) == 0) return &value;
    return nullptr;
}

bool IntParam(const Request& req, const char* name, int64_t lo, int64_t hi, int64_t* value) {
    int64_t v;
    if (!HasParam(req, name) || !DecimalWhole(ParamValue(req, name), &v) || v < lo || v > hi) return false;
    *value = v;
    return true;
}

Answer TextAnswer(int status, const std::string& text) {
    Answer a;
    a.status = status;
    a.type = "text/plain; charset=utf-8";
    a.body = text + "\n";
    return a;
}

namespace {

using Clock = std::chrono::steady_clock;

constexpr int LOOK_MS = 200;    // the loop looks at the stop flag and the deadlines at least this often
constexpr int CLOSE_ROOM = 16;  // connections kept free below open_max for those that come next
constexpr char BUSY_RETRY_SECONDS[] = "2";

enum class Phase { waiting, head, body, making, sending, closing };

// A connection as the event thread follows it.
struct Connection {
    MHD_Connection* mhd = nullptr;
    int fd = -1;
    Phase phase = Phase::waiting;
    Clock::time_point deadline;
    int answered = 0;
};

// One request and its answer. A lane writes `answer` while the connection
// is suspended; the event thread reads it once the connection is resumed.
struct Exchange {
    MHD_Connection* mhd = nullptr;
    size_t target_bytes = 0;
    bool headed = false, routed = false;
    bool dropped = false;  // the server stopped before it was answered
    size_t body = 0;
    Request request;
    Route route;
    Answer answer;
};

// An answer's body while libmicrohttpd sends it, counted among the waiting bytes.
struct HeldBody {
    std::string bytes;
    std::atomic<size_t>* waiting;
};

void ReleaseBody(void* cls) {
    auto* held = static_cast<HeldBody*>(cls);
    *held->waiting -= held->bytes.size();
    delete held;
}

int Left(Clock::time_point t) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count();
    return int(std::clamp<int64_t>(ms, 0, INT32_MAX));
}

Connection* ConnectionOf(MHD_Connection* mhd) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(mhd, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info ? static_cast<Connection*>(info->socket_context) : nullptr;
}

MHD_Result AddParam(void* cls, MHD_ValueKind, const char* key, size_t key_size, const char* value, size_t value_size) {
    static_cast<Fields*>(cls)->emplace_back(std::string(key, key_size),
                                            value ? std::string(value, value_size) : std::string());
    return MHD_YES;
}

// What a request's header lines tell before it is routed.
struct HeadLines {
    Request* request;
    size_t longest = 0;
};

MHD_Result AddHeader(void* cls, MHD_ValueKind, const char* key, size_t key_size, const char* value, size_t value_size) {
    auto* head = static_cast<HeadLines*>(cls);
    head->longest = std::max(head->longest, key_size + 2 + value_size);
    std::string text = value ? std::string(value, value_size) : "";
    if (strcasecmp(key, "Host") == 0) head->request->hosts.push_back(text);
    head->request->headers.emplace_back(std::string(key, key_size), std::move(text));
    return MHD_YES;
}

// The answer of a route, made on whichever thread runs it.
Answer Made(const Route& route, const Request& req) {
    try {
        return route.answer(req);
    } catch (...) {
        return TextAnswer(500, "Internal error");
    }
}

struct Server {
    Server(const HttpService& s)
        : service(s),
          limits(s.limits),
          keep_alive("timeout=" + std::to_string(limits.idle_ms / 1000) +
                     ", max=" + std::to_string(limits.requests_max)) {}
    const HttpService& service;
    const ConnectionLimits& limits;
    const std::string keep_alive;  // what the Keep-Alive header says
    MHD_Daemon* daemon = nullptr;
    int wake = -1;  // an eventfd: a lane has resumed a connection
    std::unordered_map<MHD_Connection*, std::unique_ptr<Connection>> open;  // the event thread's
    bool stopping = false;
    std::atomic<size_t> waiting{0};  // bytes of answers not yet taken by their clients

    // Slow answers: the requests no lane has taken yet, and the lanes.
    struct Lane {
        Worker worker;
        bool busy = false;  // under `lock`
    };
    std::vector<std::unique_ptr<Lane>> lanes;
    std::mutex lock;
    std::deque<Exchange*> queued;

    // The requests that wait for news, and until when (the event thread's).
    struct Parked {
        Exchange* x;
        Clock::time_point until;
    };
    std::vector<Parked> parked;

    void Enter(Connection* c, Phase phase, int ms) {
        if (!c || c->phase == Phase::closing) return;
        c->phase = phase;
        c->deadline = Clock::now() + std::chrono::milliseconds(ms);
    }

    // Closes a connection from the loop: its socket says end of file, and
    // libmicrohttpd closes it at its next look.
    void CloseNow(Connection& c) {
        shutdown(c.fd, SHUT_RDWR);
        c.phase = Phase::closing;
    }

    // Closes the connection waiting for a request whose time runs out first.
    void CloseFirstWaiting() {
        Connection* first = nullptr;
        for (const auto& [mhd, c] : open)
            if ((c->phase == Phase::waiting || c->phase == Phase::head) && (!first || c->deadline < first->deadline))
                first = c.get();
        if (first) CloseNow(*first);
    }

    // Closes the connections past their deadlines; the milliseconds until the next one's.
    int Expire() {
        const auto now = Clock::now();
        auto next = now + std::chrono::milliseconds(LOOK_MS);
        for (const auto& [mhd, c] : open) {
            if (c->phase == Phase::making || c->phase == Phase::closing) continue;
            if (c->deadline <= now) CloseNow(*c);
            else next = std::min(next, c->deadline);
        }
        for (const Parked& p : parked) next = std::min(next, p.until);
        return Left(next) + 1;
    }

    // The waiting requests whose news has come (after the bell) are routed
    // again; those whose time is up are answered as they are.
    void LookAtParked(bool rung) {
        const auto now = Clock::now();
        std::vector<std::pair<Exchange*, bool>> due;  // and whether its news has come
        std::erase_if(parked, [&](const Parked& p) {
            const bool news = rung && p.x->route.ready();
            if (!news && p.until > now) return false;
            due.emplace_back(p.x, news);
            return true;
        });
        for (auto [x, news] : due) {
            if (news) {
                x->request.matches.clear();
                x->route = service.route(x->request);
            } else {
                x->route.ready = nullptr;
            }
            Take(*x, true);
        }
    }

    void Started(MHD_Connection* mhd, void** context) {
        auto c = std::make_unique<Connection>();
        c->mhd = mhd;
        const MHD_ConnectionInfo* info = MHD_get_connection_info(mhd, MHD_CONNECTION_INFO_CONNECTION_FD);
        c->fd = info ? info->connect_fd : -1;
        Enter(c.get(), Phase::waiting, limits.idle_ms);
        *context = c.get();
        open[mhd] = std::move(c);
        if (int(open.size()) > limits.open_max - CLOSE_ROOM) CloseFirstWaiting();
    }

    void Closed(MHD_Connection* mhd, void** context) {
        *context = nullptr;
        open.erase(mhd);
    }

    void* FirstLine(const char* target, MHD_Connection* mhd) {
        auto* x = new Exchange;
        x->mhd = mhd;
        x->target_bytes = std::strlen(target);
        Enter(ConnectionOf(mhd), Phase::head, limits.head_ms);
        return x;
    }

    void Completed(MHD_Connection* mhd, void** context) {
        delete static_cast<Exchange*>(*context);
        *context = nullptr;
        if (Connection* c = ConnectionOf(mhd)) {
            c->answered++;
            Enter(c, Phase::waiting, limits.idle_ms);
        }
    }

    // Sends an answer; `last` closes the connection after it, as does the
    // connection's last request and a client that asks to close.
    MHD_Result Send(Exchange& x, Answer a, bool last = false) {
        MHD_Response* r;
        if (!a.fixed.empty()) {
            r = MHD_create_response_from_buffer(a.fixed.size(), const_cast<char*>(a.fixed.data()),
                                                MHD_RESPMEM_PERSISTENT);
        } else {
            auto* held = new HeldBody{std::move(a.body), &waiting};
            waiting += held->bytes.size();
            r = MHD_create_response_from_buffer_with_free_callback_cls(held->bytes.size(), held->bytes.data(),
                                                                       ReleaseBody, held);
            if (!r) ReleaseBody(held);
        }
        if (!r) return MHD_NO;
        Connection* c = ConnectionOf(x.mhd);
        const char* asked = MHD_lookup_connection_value(x.mhd, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONNECTION);
        last = last || (c && c->answered + 1 >= limits.requests_max) || (asked && strcasecmp(asked, "close") == 0);
        for (const auto& [name, value] : service.headers) MHD_add_response_header(r, name.c_str(), value.c_str());
        if (last) MHD_add_response_header(r, MHD_HTTP_HEADER_CONNECTION, "close");
        else MHD_add_response_header(r, "Keep-Alive", keep_alive.c_str());
        for (const auto& [name, value] : a.headers) MHD_add_response_header(r, name.c_str(), value.c_str());
        if (!a.type.empty()) MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, a.type.c_str());
        const MHD_Result queued_ok = MHD_queue_response(x.mhd, unsigned(a.status), r);
        MHD_destroy_response(r);
        Enter(c, Phase::sending, limits.answer_ms);
        return queued_ok;
    }

    // An answer to a request that cannot be routed; the connection closes after it.
    MHD_Result Refuse(Exchange& x, int status) {
        Answer a;
        a.status = status;
        return Send(x, std::move(a), true);
    }

    // The head is whole: the request as the routes see it, and the limits a
    // head is held to.
    MHD_Result Head(Exchange& x, const char* url, const char* method) {
        x.headed = true;
        x.request.method = method;
        x.request.path = url;
        MHD_get_connection_values_n(x.mhd, MHD_GET_ARGUMENT_KIND, AddParam, &x.request.params);
        HeadLines lines{&x.request};
        MHD_get_connection_values_n(x.mhd, MHD_HEADER_KIND, AddHeader, &lines);
        Enter(ConnectionOf(x.mhd), Phase::body, limits.body_ms);
        if (x.target_bytes > limits.line_max) return Refuse(x, 414);
        if (lines.longest > limits.line_max) return Refuse(x, 400);
        const char* length = MHD_lookup_connection_value(x.mhd, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
        int bytes;
        if (length && (!DecimalDigits(length, &bytes) || size_t(bytes) > limits.body_max)) return Refuse(x, 413);
        return MHD_YES;
    }

    MHD_Result Dispatch(Exchange& x) {
        x.routed = true;
        if (stopping) return MHD_NO;
        x.route = service.route(x.request);
        return Take(x, false);
    }

    // A routed request: held until its news while it waits for some, made
    // on a lane when it is slow, else made here. `held`: its connection is
    // suspended already (a waiting request's), and it is resumed once its
    // answer is made.
    MHD_Result Take(Exchange& x, bool held) {
        Connection* c = ConnectionOf(x.mhd);
        if (x.route.ready && !x.route.ready()) {
            Enter(c, Phase::making, 0);
            if (!held) MHD_suspend_connection(x.mhd);
            parked.push_back(Parked{&x, Clock::now() + std::chrono::milliseconds(x.route.wait_ms)});
            return MHD_YES;
        }
        const bool busy = x.route.slow && waiting > limits.waiting_max;
        if (!x.route.slow || busy) {
            Answer a = busy ? TextAnswer(503, "The server is busy: try again in a moment") : Made(x.route, x.request);
            if (busy) a.headers = {{"Retry-After", BUSY_RETRY_SECONDS}};
            if (!held) return Send(x, std::move(a));
            x.answer = std::move(a);
            MHD_resume_connection(x.mhd);
            return MHD_YES;
        }
        Enter(c, Phase::making, 0);
        if (!held) MHD_suspend_connection(x.mhd);
        Queue(&x);
        return MHD_YES;
    }

    MHD_Result Access(MHD_Connection*, const char* url, const char* method, size_t* upload_bytes, void** context) {
        auto* x = static_cast<Exchange*>(*context);
        if (!x) return MHD_NO;  // every request has one from its first line
        if (!x->headed) return Head(*x, url, method);
        if (*upload_bytes > 0) {  // a body is read and let go: no route takes one
            x->body += *upload_bytes;
            *upload_bytes = 0;
            return x->body <= limits.body_max ? MHD_YES : MHD_NO;
        }
        if (!x->routed) return Dispatch(*x);
        if (x->dropped) return MHD_NO;
        return Send(*x, std::move(x->answer));
    }

    void Queue(Exchange* x) {
        Lane* idle = nullptr;
        {
            std::lock_guard<std::mutex> hold(lock);
            queued.push_back(x);
            for (auto& lane : lanes)
                if (!lane->busy) {
                    idle = lane.get();
                    idle->busy = true;
                    break;
                }
        }
        if (idle) idle->worker.Start([this, idle] { return RunLane(*idle); });
    }

    // Makes queued answers until there are none; each connection goes back
    // to the event thread with its answer.
    bool RunLane(Lane& lane) {
        for (;;) {
            Exchange* x;
            {
                std::lock_guard<std::mutex> hold(lock);
                if (queued.empty()) {
                    lane.busy = false;
                    return true;
                }
                x = queued.front();
                queued.pop_front();
            }
            x->answer = Made(x->route, x->request);
            MHD_resume_connection(x->mhd);
            Ring(wake);  // the library looks at a resumed connection only at its next run
        }
    }

    // The requests no lane has taken and those that wait are dropped, the
    // lanes end theirs.
    void StopLanes() {
        stopping = true;
        for (const Parked& p : parked) {
            p.x->dropped = true;
            MHD_resume_connection(p.x->mhd);
        }
        parked.clear();
        {
            std::lock_guard<std::mutex> hold(lock);
            for (Exchange* x : queued) {
                x->dropped = true;
                MHD_resume_connection(x->mhd);
            }
            queued.clear();
        }
        for (auto& lane : lanes) lane->worker.Wait();
    }
};

MHD_Result OnAccess(void* cls, MHD_Connection* mhd, const char* url, const char* method, const char*, const char*,
                    size_t* upload_bytes, void** context) {
    return static_cast<Server*>(cls)->Access(mhd, url, method, upload_bytes, context);
}

void OnConnection(void* cls, MHD_Connection* mhd, void** context, MHD_ConnectionNotificationCode code) {
    auto* s = static_cast<Server*>(cls);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) s->Started(mhd, context);
    else s->Closed(mhd, context);
}

void* OnFirstLine(void* cls, const char* target, MHD_Connection* mhd) {
    return static_cast<Server*>(cls)->FirstLine(target, mhd);
}

void OnCompleted(void* cls, MHD_Connection* mhd, void** context, MHD_RequestTerminationCode) {
    static_cast<Server*>(cls)->Completed(mhd, context);
}

int PortOf(int fd) {
    sockaddr_storage a{};
    socklen_t n = sizeof a;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) return 0;
    if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&a)->sin_port);
    if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&a)->sin6_port);
    return 0;
}

}  // namespace

void Ring(int bell) {
    uint64_t one = 1;
    if (bell >= 0 && write(bell, &one, sizeof one) < 0) {
        // the counter is full: the loop is rung already
    }
}

int ListenOn(const std::string& address, int port, int queue, int* bound) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    if (getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        // A port in use is refused (no SO_REUSEPORT: a second server would
        // share it, and requests would go to either map).
        int yes = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (bind(fd, a->ai_addr, a->ai_addrlen) != 0 || listen(fd, queue) != 0) {
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    if (fd >= 0) *bound = PortOf(fd);
    return fd;
}

bool ListensOnLoopback(int listener) {
    sockaddr_storage a{};
    socklen_t n = sizeof a;
    if (getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n) != 0) return false;
    if (a.ss_family == AF_INET) return (ntohl(reinterpret_cast<const sockaddr_in*>(&a)->sin_addr.s_addr) >> 24) == 127;
    return a.ss_family == AF_INET6 && IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6*>(&a)->sin6_addr);
}

bool ServeConnections(int listener, const HttpService& service, const std::atomic<bool>& stop, std::string* error) {
    Server s(service);
    for (int k = 0; k < std::max(1, service.limits.lanes); k++) s.lanes.push_back(std::make_unique<Server::Lane>());
    const bool tls = !service.tls_cert.empty();
    if (tls && MHD_is_feature_supported(MHD_FEATURE_TLS) != MHD_YES) {
        close(listener);
        *error = "Can't serve over TLS: this libmicrohttpd was built without it";
        return false;
    }
    MHD_OptionItem keys[] = {{MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(service.tls_key.c_str())},
                             {MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char*>(service.tls_cert.c_str())},
                             {MHD_OPTION_END, 0, nullptr}};
    // Its own listener, its own loop (this thread), no Date header (the
    // answers say what they said before).
    s.daemon = MHD_start_daemon(
        MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_SUPPRESS_DATE_NO_CLOCK | (tls ? MHD_USE_TLS : 0), 0, nullptr,
        nullptr, OnAccess, &s, MHD_OPTION_LISTEN_SOCKET, listener, MHD_OPTION_CONNECTION_LIMIT,
        unsigned(service.limits.open_max), MHD_OPTION_CONNECTION_TIMEOUT, unsigned(service.limits.idle_ms / 1000),
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, service.limits.head_max, MHD_OPTION_NOTIFY_CONNECTION, OnConnection, &s,
        MHD_OPTION_URI_LOG_CALLBACK, OnFirstLine, &s, MHD_OPTION_NOTIFY_COMPLETED, OnCompleted, &s, MHD_OPTION_ARRAY,
        tls ? keys : keys + 2, MHD_OPTION_END);
    if (!s.daemon) {
        close(listener);
        *error = tls ? "Can't start the server over TLS: is the certificate and key a PEM pair?"
                     : "Can't start the server (libmicrohttpd)";
        return false;
    }
    // The loop waits on the library's epoll set, the lanes' eventfd and the bell.
    const MHD_DaemonInfo* info = MHD_get_daemon_info(s.daemon, MHD_DAEMON_INFO_EPOLL_FD);
    s.wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    const int loop = epoll_create1(EPOLL_CLOEXEC);
    bool ok = info && s.wake >= 0 && loop >= 0;
    for (int fd : {info ? info->epoll_fd : -1, s.wake, service.bell}) {
        if (fd == service.bell && fd < 0) continue;
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.fd = fd;
        ok = ok && epoll_ctl(loop, EPOLL_CTL_ADD, fd, &e) == 0;
    }
    if (ok && service.started) service.started();
    int wait = LOOK_MS;
    while (ok && !stop) {
        MHD_UNSIGNED_LONG_LONG due;
        if (MHD_get_timeout(s.daemon, &due) == MHD_YES) wait = int(std::min<MHD_UNSIGNED_LONG_LONG>(wait, due));
        epoll_event events[3];
        bool rung = false;
        const int n = epoll_wait(loop, events, 3, wait);
        for (int k = 0; k < n; k++) {
            uint64_t count;
            const int fd = events[k].data.fd;
            if ((fd == s.wake || fd == service.bell) && read(fd, &count, sizeof count) > 0)
                rung = rung || fd == service.bell;
        }
        s.LookAtParked(rung);
        MHD_run(s.daemon);
        wait = s.Expire();
    }
    s.StopLanes();
    MHD_stop_daemon(s.daemon);
    if (loop >= 0) close(loop);
    if (s.wake >= 0) close(s.wake);
    if (!ok) *error = "Can't start the server's event loop";
    return ok;
}

}  // namespace vexmoor
