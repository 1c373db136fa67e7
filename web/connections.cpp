#include "connections.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace vexmoor {

bool RequestServer::Answer(httplib::Stream& stream, bool last) {
    bool closed = false;
    bool ok = process_request(stream, last, closed, nullptr);
    return ok && !closed && !last;
}

namespace {

using Clock = std::chrono::steady_clock;

constexpr int LOOK_MS = 200;  // the loop looks at the stop flag and the deadlines at least this often
constexpr size_t READ_BYTES = 4096;
constexpr char HEAD_END[] = "\r\n\r\n";
constexpr char TOO_LARGE[] =
    "HTTP/1.1 431 Request Header Fields Too Large\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";

struct Connection {
    int fd = -1;
    std::string in;  // received, from `used` on not yet read by a request
    size_t used = 0;
    Clock::time_point deadline;
    int answered = 0;
    ~Connection() {
        if (fd >= 0) close(fd);
    }
    size_t Buffered() const { return in.size() - used; }
    bool WholeHead() const { return in.find(HEAD_END, used) != std::string::npos; }
    void Compact() {
        in.erase(0, used);
        used = 0;
    }
};

int Left(Clock::time_point t) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count();
    return int(std::clamp<int64_t>(ms, 0, INT32_MAX));
}

// Whether fd is ready for `events` within ms milliseconds (an error or a
// hang-up counts: the next call on it says what).
bool Ready(int fd, short events, int ms) {
    pollfd p{fd, events, 0};
    for (;;) {
        int n = poll(&p, 1, ms);
        if (n >= 0) return n > 0;
        if (errno != EINTR) return false;
    }
}

void Address(int fd, bool peer, std::string& ip, int& port) {
    sockaddr_storage a{};
    socklen_t n = sizeof a;
    if ((peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&a), &n)
              : getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n)) != 0)
        return;
    char text[INET6_ADDRSTRLEN] = "";
    if (a.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&a);
        inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    } else if (a.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&a);
        inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    }
    ip = text;
}

// A connection as httplib reads and writes it: first the bytes the loop
// received, then the socket, until deadlines for the rest of the request
// (a body) and for the whole answer.
class ConnectionStream : public httplib::Stream {
public:
    ConnectionStream(Connection& c, const ConnectionLimits& limits)
        : c_(c),
          read_by_(Clock::now() + std::chrono::milliseconds(limits.body_ms)),
          answer_by_(Clock::now() + std::chrono::milliseconds(limits.answer_ms)) {}

    bool is_readable() const override { return c_.Buffered() > 0 || Ready(c_.fd, POLLIN, Left(read_by_)); }
    bool is_writable() const override { return Ready(c_.fd, POLLOUT, Left(answer_by_)); }

    ssize_t read(char* p, size_t n) override {
        if (c_.Buffered() > 0) {
            n = std::min(n, c_.Buffered());
            std::copy_n(c_.in.data() + c_.used, n, p);
            c_.used += n;
            return ssize_t(n);
        }
        for (;;) {
            ssize_t k = recv(c_.fd, p, n, 0);
            if (k >= 0) return k;
            if (errno == EINTR) continue;
            if ((errno != EAGAIN && errno != EWOULDBLOCK) || !Ready(c_.fd, POLLIN, Left(read_by_))) return -1;
        }
    }

    ssize_t write(const char* p, size_t n) override {
        for (;;) {
            ssize_t k = send(c_.fd, p, n, MSG_NOSIGNAL);
            if (k >= 0) return k;
            if (errno == EINTR) continue;
            if ((errno != EAGAIN && errno != EWOULDBLOCK) || !Ready(c_.fd, POLLOUT, Left(answer_by_))) return -1;
        }
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { Address(c_.fd, true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { Address(c_.fd, false, ip, port); }
    socket_t socket() const override { return c_.fd; }

private:
    Connection& c_;
    Clock::time_point read_by_, answer_by_;
};

struct Loop {
    Loop(RequestServer& server, const ConnectionLimits& limits, const std::atomic<bool>& stop, int listener)
        : server(server), limits(limits), stop(stop), listener(listener) {}
    RequestServer& server;
    const ConnectionLimits& limits;
    const std::atomic<bool>& stop;
    int listener;
    int epoll = -1, wake = -1;
    std::unordered_map<int, std::unique_ptr<Connection>> waiting;  // watched by the loop
    std::atomic<int> busy{0};                                      // with the workers
    std::mutex lock;
    std::condition_variable work;
    std::deque<std::unique_ptr<Connection>> ready;     // whole heads, for the workers
    std::deque<std::unique_ptr<Connection>> returned;  // kept alive, back from the workers
    bool stopping = false;

    void Wake() {
        uint64_t one = 1;
        if (::write(wake, &one, sizeof one) < 0) {
            // the counter is full: the loop is already woken
        }
    }

    // A connection waiting for (the rest of) a head: to a worker when it
    // has one, else watched until its deadline.
    void Take(std::unique_ptr<Connection> c) {
        c->Compact();
        if (c->WholeHead()) return Hand(std::move(c));
        c->deadline = Clock::now() + std::chrono::milliseconds(c->Buffered() ? limits.head_ms : limits.idle_ms);
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.fd = c->fd;
        if (epoll_ctl(epoll, EPOLL_CTL_ADD, c->fd, &e) != 0) return;  // closed with c
        waiting[c->fd] = std::move(c);
    }

    void Hand(std::unique_ptr<Connection> c) {
        busy++;
        {
            std::lock_guard<std::mutex> hold(lock);
            ready.push_back(std::move(c));
        }
        work.notify_one();
    }

    void Drop(int fd) {
        epoll_ctl(epoll, EPOLL_CTL_DEL, fd, nullptr);
        waiting.erase(fd);
    }

    // Closes the watched connection whose time runs out first; false when none is watched.
    bool DropFirst() {
        auto first = std::min_element(waiting.begin(), waiting.end(), [](const auto& a, const auto& b) {
            return a.second->deadline < b.second->deadline;
        });
        if (first == waiting.end()) return false;
        Drop(first->first);
        return true;
    }

    void Accept() {
        for (;;) {
            int fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                if (errno != EMFILE && errno != ENFILE) return;
                if (DropFirst()) continue;
                // Nothing to close: the workers give connections back soon.
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                return;
            }
            auto c = std::make_unique<Connection>();
            c->fd = fd;
            // Room for one more: else the one whose time runs out first goes.
            if (int(waiting.size()) + busy >= limits.open_max && !DropFirst()) continue;  // closed with c
            int yes = 1;  // else a kept-alive connection waits on delayed acknowledgements
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            Take(std::move(c));
        }
    }

    void Receive(int fd) {
        auto it = waiting.find(fd);
        if (it == waiting.end()) return;
        Connection& c = *it->second;
        const bool started = c.Buffered() > 0;
        char buf[READ_BYTES];
        for (;;) {
            ssize_t k = recv(fd, buf, sizeof buf, 0);
            if (k > 0) {
                c.in.append(buf, size_t(k));
                if (c.in.size() <= limits.head_max) continue;
                if (c.WholeHead()) break;
                if (send(fd, TOO_LARGE, sizeof TOO_LARGE - 1, MSG_NOSIGNAL) < 0) {
                    // closing anyway
                }
                return Drop(fd);
            }
            if (k < 0 && errno == EINTR) continue;
            if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            // The client closed its side, or the connection failed: a whole
            // request sent before a close is still answered.
            if (k == 0 && c.WholeHead()) break;
            return Drop(fd);
        }
        if (c.WholeHead()) {
            std::unique_ptr<Connection> whole = std::move(it->second);
            Drop(fd);
            return Hand(std::move(whole));
        }
        if (!started && c.Buffered() > 0) c.deadline = Clock::now() + std::chrono::milliseconds(limits.head_ms);
    }

    // Closes the connections whose time is up; the milliseconds until the next one's.
    int Expire() {
        const auto now = Clock::now();
        auto next = now + std::chrono::milliseconds(LOOK_MS);
        std::vector<int> late;
        for (const auto& [fd, c] : waiting) {
            if (c->deadline <= now) late.push_back(fd);
            else next = std::min(next, c->deadline);
        }
        for (int fd : late) Drop(fd);
        return Left(next) + 1;
    }

    void Work() {
        for (;;) {
            std::unique_ptr<Connection> c;
            {
                std::unique_lock<std::mutex> hold(lock);
                work.wait(hold, [this] { return stopping || !ready.empty(); });
                if (stopping) return;
                c = std::move(ready.front());
                ready.pop_front();
            }
            ConnectionStream stream(*c, limits);
            const bool last = ++c->answered >= limits.requests_max || stop;
            if (server.Answer(stream, last)) {
                std::lock_guard<std::mutex> hold(lock);
                returned.push_back(std::move(c));
            }
            c.reset();
            busy--;
            Wake();
        }
    }

    void Run() {
        std::vector<std::thread> workers;
        for (int k = 0; k < std::max(1, limits.workers); k++) workers.emplace_back([this] { Work(); });
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.fd = listener;
        epoll_ctl(epoll, EPOLL_CTL_ADD, listener, &e);
        e.data.fd = wake;
        epoll_ctl(epoll, EPOLL_CTL_ADD, wake, &e);
        int timeout = LOOK_MS;
        epoll_event events[64];
        while (!stop) {
            int n = epoll_wait(epoll, events, 64, timeout);
            for (int k = 0; k < n; k++) {
                const int fd = events[k].data.fd;
                if (fd == listener) {
                    Accept();
                } else if (fd == wake) {
                    uint64_t count;
                    if (::read(wake, &count, sizeof count) < 0) {
                        // nothing to read: woken twice for one batch
                    }
                } else {
                    Receive(fd);
                }
            }
            std::deque<std::unique_ptr<Connection>> back;
            {
                std::lock_guard<std::mutex> hold(lock);
                back.swap(returned);
            }
            for (auto& c : back) Take(std::move(c));
            timeout = Expire();
        }
        {
            std::lock_guard<std::mutex> hold(lock);
            stopping = true;
        }
        work.notify_all();
        for (std::thread& t : workers) t.join();
    }
};

}  // namespace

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
    if (fd < 0) return -1;
    std::string ip;
    *bound = 0;
    Address(fd, false, ip, *bound);
    return fd;
}

bool ServeConnections(RequestServer& server, int listener, const ConnectionLimits& limits,
                      const std::atomic<bool>& stop) {
    Loop loop(server, limits, stop, listener);
    loop.epoll = epoll_create1(EPOLL_CLOEXEC);
    loop.wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    const bool ok = loop.epoll >= 0 && loop.wake >= 0;
    if (ok) loop.Run();
    loop.waiting.clear();
    loop.ready.clear();
    loop.returned.clear();
    if (loop.epoll >= 0) close(loop.epoll);
    if (loop.wake >= 0) close(loop.wake);
    close(listener);
    return ok;
}

}  // namespace vexmoor
