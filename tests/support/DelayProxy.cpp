/*
 * Accepts one loopback client at a time, opens a matching connection to the target port and
 * carries bytes both ways, each piece waiting in a queue until its due time. The constructor
 * listens and starts the thread; Serve runs there and owns the two connections, while the
 * destructor closes the listening socket and the stop pipe. Stopping takes both a flag, which ends
 * the loops, and a byte in the pipe, which wakes a blocked poll. That byte is never read, so the
 * pipe stays readable for whichever poll comes next.
 */
#include "DelayProxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One recv's worth of bytes and the moment it may go on. The delay is the same for each piece, so
// a queue is in due order and its front is the next to send.
struct Held {
    Clock::time_point due;
    std::vector<char> bytes;
};

bool SendAll(int fd, const char* data, std::size_t n) {
    while (n > 0) {
        // With MSG_NOSIGNAL a peer that has gone gives an error here instead of a SIGPIPE, which
        // would end the test process.
        const ssize_t k = ::send(fd, data, n, MSG_NOSIGNAL);
        if (k <= 0) return false;
        data += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

int ConnectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return fd;
    }
    if (fd >= 0) ::close(fd);
    return -1;
}

}  // namespace

DelayProxy::DelayProxy(int target, int delay) : targetPort(target), delayMs(delay) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The port in the zeroed address is 0, so the kernel picks one and getsockname reads it back.
    // listenFd is set only after every step has worked, which is what started() reports.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0 || pipe2(stopPipe, O_CLOEXEC) != 0) {
        if (fd >= 0) ::close(fd);
        return;
    }
    listenFd = fd;
    listenPort = ntohs(a.sin_port);
    // Started last: Serve reads listenFd and stopPipe from its first step on.
    thread = std::thread([this] { Serve(); });
}

DelayProxy::~DelayProxy() {
    if (thread.joinable()) {
        stopping = true;
        const char b = 1;
        (void)!::write(stopPipe[1], &b, 1);
        // The join has to come before the closes below, since Serve still polls these descriptors
        // until it returns.
        thread.join();
    }
    if (listenFd >= 0) ::close(listenFd);
    for (const int fd : stopPipe)
        if (fd >= 0) ::close(fd);
}

void DelayProxy::Serve() {
    while (!stopping) {
        pollfd wait[2] = {{listenFd, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
        if (::poll(wait, 2, -1) < 0 || wait[1].revents != 0) return;
        const int client = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        const int one = 1;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        const int server = ConnectTo(targetPort);
        if (server < 0) {
            ::close(client);
            continue;
        }
        // [0]: client to server, [1]: server to client; each piece goes on delayMs after it came.
        const int from[2] = {client, server};
        const int to[2] = {server, client};
        std::deque<Held> held[2];
        bool open = true;
        while (open && !stopping) {
            const Clock::time_point now = Clock::now();
            // Sleeps until the earliest held piece is due, at most 200 ms. The extra 1 makes up
            // for the cast rounding down: a piece due in 30.4 ms gives 31, not 30, so poll does
            // not wake just too early and spin. An overdue piece gives 0.
            int timeout = 200;
            for (const auto& q : held)
                if (!q.empty())
                    timeout = std::min<int>(
                        timeout,
                        std::max<int>(
                            0, static_cast<int>(
                                   std::chrono::duration_cast<std::chrono::milliseconds>(q.front().due - now)
                                       .count()) +
                                   1));
            pollfd p[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
            if (::poll(p, 3, timeout) < 0 || p[2].revents != 0) break;
            for (int d = 0; d < 2; ++d) {
                // A hang-up or an error is also taken to recv, whose result of 0 or less then ends
                // the session.
                if ((p[d].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
                char buf[4096];
                const ssize_t n = ::recv(from[d], buf, sizeof buf, 0);
                if (n <= 0) {
                    open = false;
                    break;
                }
                held[d].push_back({Clock::now() + std::chrono::milliseconds(delayMs), {buf, buf + n}});
            }
            for (int d = 0; d < 2 && open; ++d) {
                while (!held[d].empty() && held[d].front().due <= Clock::now()) {
                    if (!SendAll(to[d], held[d].front().bytes.data(), held[d].front().bytes.size()))
                        open = false;
                    held[d].pop_front();
                }
            }
        }
        ::close(client);
        ::close(server);
    }
}
