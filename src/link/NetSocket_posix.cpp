/*
 * Runs a TCP connection on non-blocking POSIX sockets, so that poll and a deadline, not the
 * kernel's own limits, decide how long a call may take. Connect has Resolve turn the host into an
 * address list, tries the entries in turn and keeps the first socket that connects in fd, which
 * the sending, receiving and watching calls then share. System failures pass as errno values
 * through ErrorOf into a NetError. Receive, SendAll and Watch report a broken connection but leave
 * fd held until Close, a new Connect or the destructor.
 */
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "link/NetSocket.h"
#include "text/SystemReason.h"

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds until the deadline in the form poll takes: 0 once it has passed, because a negative
// value would make poll wait without limit. The cap keeps the cast to int in range, so 75000 ms
// left gives 60000.
int MsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(std::min<long long>(left, 60000)) : 0;
}

// Sorts an errno value into a fault, several codes to one where they come to the same for a
// person. The number is kept for every fault, not just for Other.
NetError ErrorOf(int code) {
    NetError e;
    e.code = code;
    switch (code) {
        case ECONNREFUSED:
            e.fault = NetFault::Refused;
            break;
        case ENETUNREACH:
        case EHOSTUNREACH:
        case EHOSTDOWN:
        case ENETDOWN:
            e.fault = NetFault::Unreachable;
            break;
        case ETIMEDOUT:
            e.fault = NetFault::TimedOut;
            break;
        case ECONNRESET:
        case EPIPE:
        case ECONNABORTED:
            e.fault = NetFault::Reset;
            break;
        default:
            e.fault = NetFault::Other;
    }
    return e;
}

// getaddrinfo has no time limit of its own: it runs on a thread of its own, and a resolution
// that outlives the deadline is left to finish there and free its answer.
struct Resolution {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;
    int rc = 0;
    addrinfo* result = nullptr;
};

addrinfo* Resolve(const std::string& host, const std::string& port, int timeoutMs, NetError& error) {
    // Owned by this call and the detached thread together, so whichever ends last frees it. Host
    // and port are captured by copy for the same reason: the caller's strings may be gone before
    // getaddrinfo returns.
    auto state = std::make_shared<Resolution>();
    try {
        std::thread([state, host, port] {
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            // Without a socket type getaddrinfo could list an address once per type, and Connect
            // would try it again for each.
            hints.ai_socktype = SOCK_STREAM;
            hints.ai_flags = AI_NUMERICSERV;
            addrinfo* result = nullptr;
            const int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &result);
            // The mutex settles who owns the list: either this thread finds abandoned set and
            // frees it, or it publishes the list before the waiter can give up.
            const std::lock_guard<std::mutex> lock(state->mutex);
            if (state->abandoned) {
                if (result) freeaddrinfo(result);
                return;
            }
            state->rc = rc;
            state->result = result;
            state->finished = true;
            state->done.notify_one();
        }).detach();
    } catch (const std::system_error&) {
        error = ErrorOf(EAGAIN);
        return nullptr;
    }
    std::unique_lock<std::mutex> lock(state->mutex);
    // The predicate covers an answer that came before the wait began, and spurious wake-ups.
    if (!state->done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return state->finished; })) {
        state->abandoned = true;
        error.fault = NetFault::TimedOut;
        return nullptr;
    }
    if (state->rc != 0 || !state->result) {
        error.fault = NetFault::Unresolved;
        return nullptr;
    }
    // The caller now owns the list and has to pass it to freeaddrinfo.
    return state->result;
}

}  // namespace

NetSocket::~NetSocket() {
    Close();
}

bool NetSocket::IsOpen() const {
    return fd >= 0;
}

void NetSocket::Close() {
    if (fd >= 0) ::close(static_cast<int>(fd));
    fd = -1;
}

bool NetSocket::Connect(const std::string& host, const std::string& port, int timeoutMs, NetError& error,
                        double& handshakeMs) {
    Close();
    error = NetError{};
    // One deadline covers the resolution and all the addresses: if resolving takes 1200 of 3000
    // ms, the attempts share the remaining 1800 or so.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    addrinfo* list = Resolve(host, port, timeoutMs, error);
    if (!list) return false;
    NetError last{NetFault::Unreachable, 0};
    for (addrinfo* a = list; a && fd < 0; a = a->ai_next) {
        const int s = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (s < 0) {
            last = ErrorOf(errno);
            continue;
        }
        const Clock::time_point start = Clock::now();
        int rc = ::connect(s, a->ai_addr, a->ai_addrlen);
        if (rc != 0 && errno == EINPROGRESS) {
            pollfd p{s, POLLOUT, 0};
            for (;;) {
                const int ready = ::poll(&p, 1, MsLeft(deadline));
                if (ready < 0 && errno == EINTR) continue;
                if (ready == 0) {
                    // poll sets no errno on a time-out, so it is set here for the shared failure
                    // branch below.
                    errno = ETIMEDOUT;
                    rc = -1;
                    break;
                }
                // Readiness only says that the attempt has ended; SO_ERROR says how, 0 meaning
                // connected.
                int soError = 0;
                socklen_t len = sizeof soError;
                if (ready < 0 || getsockopt(s, SOL_SOCKET, SO_ERROR, &soError, &len) != 0) {
                    rc = -1;
                    break;
                }
                errno = soError;
                rc = soError == 0 ? 0 : -1;
                break;
            }
        }
        if (rc != 0) {
            // Read before the close, which may overwrite errno.
            last = ErrorOf(errno);
            ::close(s);
            // The deadline is common to all addresses, so once it is spent the next ones would get
            // no time.
            if (last.fault == NetFault::TimedOut) break;
            continue;
        }
        handshakeMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        const int one = 1;
        setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // a request goes out whole, now
        setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
        fd = s;
    }
    freeaddrinfo(list);
    if (fd < 0) {
        error = last;
        return false;
    }
    return true;
}

int NetSocket::Receive(std::uint8_t* buffer, int maxBytes, int waitMs, NetError& error) {
    if (fd < 0) {
        error = ErrorOf(EBADF);
        return -1;
    }
    pollfd p{static_cast<int>(fd), POLLIN, 0};
    const int ready = ::poll(&p, 1, std::max(waitMs, 0));
    // A signal that interrupts the wait counts as no bytes yet, not as a failure.
    if (ready < 0) return errno == EINTR ? 0 : (error = ErrorOf(errno), -1);
    if (ready == 0) return 0;
    const ssize_t n = ::recv(static_cast<int>(fd), buffer, static_cast<std::size_t>(maxBytes), 0);
    if (n > 0) return static_cast<int>(n);
    // The peer has closed its side. maxBytes has to be at least 1, since recv also gives 0 for an
    // empty buffer.
    if (n == 0) {
        error = NetError{NetFault::Closed, 0};
        return -1;
    }
    if (errno == EINTR || errno == EAGAIN) return 0;
    error = ErrorOf(errno);
    return -1;
}

bool NetSocket::SendAll(const std::uint8_t* buffer, int n, int timeoutMs, NetError& error) {
    if (fd < 0) {
        error = ErrorOf(EBADF);
        return false;
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // send may take only part of the bytes, so this counts what the kernel has accepted. After a
    // failure that part may already be on its way.
    int sent = 0;
    while (sent < n) {
        // MSG_NOSIGNAL turns a write to a broken connection into EPIPE, which becomes Reset;
        // otherwise SIGPIPE would by default end the process.
        const ssize_t k =
            ::send(static_cast<int>(fd), buffer + sent, static_cast<std::size_t>(n - sent), MSG_NOSIGNAL);
        if (k > 0) {
            sent += static_cast<int>(k);
            continue;
        }
        if (k < 0 && errno == EINTR) continue;
        if (k < 0 && errno == EAGAIN) {
            const int left = MsLeft(deadline);
            if (left <= 0) {
                error = NetError{NetFault::TimedOut, ETIMEDOUT};
                return false;
            }
            // The send buffer is full: wait for room at most 50 ms at a time, then let send itself
            // tell whether there is any.
            pollfd p{static_cast<int>(fd), POLLOUT, 0};
            ::poll(&p, 1, std::min(left, 50));
            continue;
        }
        error = ErrorOf(errno);
        return false;
    }
    return true;
}

int NetSocket::Pending() const {
    int n = 0;
    if (fd < 0 || ioctl(static_cast<int>(fd), FIONREAD, &n) != 0) return 0;
    return n;
}

bool NetSocket::Watch(int waitMs, NetError& error) {
    if (fd < 0) return true;
    // Input is not asked for, so arriving bytes do not cut the wait short. poll reports POLLERR
    // and POLLHUP unasked.
    pollfd p{static_cast<int>(fd), POLLRDHUP, 0};
    const int ready = ::poll(&p, 1, std::max(waitMs, 0));
    if (ready <= 0) return true;
    if ((p.revents & (POLLERR | POLLHUP)) != 0) {
        int soError = 0;
        socklen_t len = sizeof soError;
        getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_ERROR, &soError, &len);
        error = soError != 0 ? ErrorOf(soError) : NetError{NetFault::Closed, 0};
        return false;
    }
    if ((p.revents & POLLRDHUP) != 0) {
        error = NetError{NetFault::Closed, 0};
        return false;
    }
    return true;
}

std::string NetSocket::SystemText(int code) {
    return SystemReasonText(code);
}

// The reason for a failure is dropped, leaving an empty list; an address that cannot be written as
// a number is skipped.
std::vector<std::string> ResolveHostAddresses(const std::string& host, const std::string& port) {
    NetError error;
    addrinfo* list = Resolve(host, port, 3000, error);
    std::vector<std::string> out;
    for (addrinfo* a = list; a; a = a->ai_next) {
        char text[NI_MAXHOST];
        if (getnameinfo(a->ai_addr, a->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) == 0)
            out.emplace_back(text);
    }
    if (list) freeaddrinfo(list);
    return out;
}
