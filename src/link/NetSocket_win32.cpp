// The TCP connection on Winsock.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "link/NetSocket.h"

namespace {

using Clock = std::chrono::steady_clock;

// Starts Winsock 2.2 on the first call and remembers the outcome, so a failed start is not tried
// again. Initialisation of a local static is thread-safe, so two threads cannot both run it.
bool StartWinsock() {
    static const bool started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

// The handle is kept as a signed integer so that the header needs no Winsock type; INVALID_SOCKET
// corresponds to -1.
SOCKET Sock(std::intptr_t fd) {
    return static_cast<SOCKET>(fd);
}

// Milliseconds left before the deadline, 0 once it has passed, so that WaitFor never gets a
// negative time from it.
int MsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(std::min<long long>(left, 60000)) : 0;
}

NetError ErrorOf(int code) {
    NetError e;
    e.code = code;
    switch (code) {
        case WSAECONNREFUSED:
            e.fault = NetFault::Refused;
            break;
        case WSAENETUNREACH:
        case WSAEHOSTUNREACH:
        case WSAEHOSTDOWN:
        case WSAENETDOWN:
            e.fault = NetFault::Unreachable;
            break;
        case WSAETIMEDOUT:
            e.fault = NetFault::TimedOut;
            break;
        case WSAECONNRESET:
        case WSAECONNABORTED:
        case WSAESHUTDOWN:
            e.fault = NetFault::Reset;
            break;
        default:
            e.fault = NetFault::Other;
    }
    return e;
}

// Readable (or writable) within `ms`: 1, 0 for none, -1 on failure.
int WaitFor(SOCKET s, bool write, int ms) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    // Winsock reports a failed non-blocking connect in the except set, not in the write set;
    // without this set a refused connection would look like a time-out.
    fd_set errors;
    FD_ZERO(&errors);
    FD_SET(s, &errors);
    // select takes seconds and microseconds: 1250 ms becomes 1 s and 250000 us. Winsock ignores
    // the first argument.
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    const int ready = select(0, write ? nullptr : &set, write ? &set : nullptr, &errors, &tv);
    if (ready == SOCKET_ERROR) return -1;
    if (ready == 0) return 0;
    // 2 marks a socket found in the except set. Callers tell apart only failure, nothing and
    // ready, and learn the reason from their next socket call.
    return FD_ISSET(s, &errors) ? 2 : 1;
}

// What the waiting call and the resolver thread share, with the mutex guarding the other fields.
// Of finished and abandoned only one is ever set, and it decides who has to free result.
struct Resolution {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;
    int rc = 0;
    addrinfo* result = nullptr;
};

// Runs getaddrinfo on a detached thread and waits for it at most timeoutMs. Gives a list that the
// caller must free, or null with the fault set: TimedOut, Unresolved, or Other when no thread
// could be started.
addrinfo* Resolve(const std::string& host, const std::string& port, int timeoutMs, NetError& error) {
    auto state = std::make_shared<Resolution>();
    try {
        std::thread([state, host, port] {
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            // The port has to be a number; a service name makes getaddrinfo fail and ends as
            // Unresolved.
            hints.ai_flags = AI_NUMERICSERV;
            addrinfo* result = nullptr;
            const int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &result);
            const std::lock_guard<std::mutex> lock(state->mutex);
            // After a time-out nobody collects the answer, so the list is freed here.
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
        error = ErrorOf(WSAENOBUFS);
        return nullptr;
    }
    std::unique_lock<std::mutex> lock(state->mutex);
    // The mutex is held again when the wait returns, so the thread cannot publish an answer
    // between the last look at finished and the setting of abandoned.
    if (!state->done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return state->finished; })) {
        state->abandoned = true;
        error.fault = NetFault::TimedOut;
        return nullptr;
    }
    if (state->rc != 0 || !state->result) {
        error.fault = NetFault::Unresolved;
        return nullptr;
    }
    return state->result;
}

}  // namespace

NetSocket::~NetSocket() {
    Close();
}

// True while a handle is held, even if the peer has gone: the calls below report a failure without
// closing.
bool NetSocket::IsOpen() const {
    return fd != -1;
}

// May be called repeatedly: resetting fd prevents a second closesocket on a number the system may
// have given out again.
void NetSocket::Close() {
    if (fd != -1) closesocket(Sock(fd));
    fd = -1;
}

bool NetSocket::Connect(const std::string& host, const std::string& port, int timeoutMs, NetError& error,
                        double& handshakeMs) {
    Close();
    error = NetError{};
    // getaddrinfo needs a started Winsock, so this has to come before Resolve.
    if (!StartWinsock()) {
        error = ErrorOf(WSASYSNOTREADY);
        return false;
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    addrinfo* list = Resolve(host, port, timeoutMs, error);
    if (!list) return false;
    NetError last{NetFault::Unreachable, 0};
    for (addrinfo* a = list; a && fd == -1; a = a->ai_next) {
        const SOCKET s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (s == INVALID_SOCKET) {
            last = ErrorOf(WSAGetLastError());
            continue;
        }
        // Lets connect return at once, so that the deadline ends the attempt. The socket stays
        // non-blocking, which the later sends and receives rely on.
        u_long nonBlocking = 1;
        ioctlsocket(s, FIONBIO, &nonBlocking);
        const Clock::time_point start = Clock::now();
        int code = 0;
        if (connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) != 0) {
            code = WSAGetLastError();
            // Winsock's answer for a connect still under way; another code here is a final
            // failure.
            if (code == WSAEWOULDBLOCK) {
                const int ready = WaitFor(s, true, MsLeft(deadline));
                if (ready == 0) {
                    code = WSAETIMEDOUT;
                } else {
                    // Ready in either set means only that the attempt has ended; SO_ERROR holds
                    // the outcome, 0 for connected.
                    int soError = 0;
                    int len = sizeof soError;
                    getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &len);
                    code = ready < 0 ? WSAGetLastError() : soError;
                }
            }
        }
        if (code != 0) {
            last = ErrorOf(code);
            closesocket(s);
            // The addresses share one deadline, so a time-out ends the search, while a refusal
            // moves on to the next address.
            if (last.fault == NetFault::TimedOut) break;
            continue;
        }
        // Timed from just before connect, so name resolution and earlier failed addresses are left
        // out. When Connect fails, handshakeMs is not written.
        handshakeMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        const BOOL one = TRUE;
        // Without TCP_NODELAY a small request could be held back until earlier data has been
        // acknowledged.
        setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
        setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&one), sizeof one);
        fd = static_cast<std::intptr_t>(s);
    }
    freeaddrinfo(list);
    if (fd == -1) {
        error = last;
        return false;
    }
    return true;
}

int NetSocket::Receive(std::uint8_t* buffer, int maxBytes, int waitMs, NetError& error) {
    if (fd == -1) {
        error = ErrorOf(WSAENOTSOCK);
        return -1;
    }
    const int ready = WaitFor(Sock(fd), false, std::max(waitMs, 0));
    if (ready < 0) return error = ErrorOf(WSAGetLastError()), -1;
    if (ready == 0) return 0;
    const int n = recv(Sock(fd), reinterpret_cast<char*>(buffer), maxBytes, 0);
    if (n > 0) return n;
    if (n == 0) {
        error = NetError{NetFault::Closed, 0};
        return -1;
    }
    const int code = WSAGetLastError();
    // Ready but without bytes after all is no failure; the caller gets 0, as for a quiet line.
    if (code == WSAEWOULDBLOCK || code == WSAEINTR) return 0;
    error = ErrorOf(code);
    return -1;
}

bool NetSocket::SendAll(const std::uint8_t* buffer, int n, int timeoutMs, NetError& error) {
    if (fd == -1) {
        error = ErrorOf(WSAENOTSOCK);
        return false;
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int sent = 0;
    while (sent < n) {
        const int k = send(Sock(fd), reinterpret_cast<const char*>(buffer) + sent, n - sent, 0);
        if (k > 0) {
            sent += k;
            continue;
        }
        // Read at once, before another Winsock call can replace it.
        const int code = WSAGetLastError();
        if (k < 0 && code == WSAEWOULDBLOCK) {
            const int left = MsLeft(deadline);
            if (left <= 0) {
                error = NetError{NetFault::TimedOut, WSAETIMEDOUT};
                return false;
            }
            // Waits for room in slices of at most 50 ms. The result is not needed, as the next
            // send shows how things stand.
            WaitFor(Sock(fd), true, std::min(left, 50));
            continue;
        }
        error = ErrorOf(code);
        return false;
    }
    return true;
}

int NetSocket::Pending() const {
    u_long n = 0;
    // 0 also stands for a closed socket or a failed query.
    if (fd == -1 || ioctlsocket(Sock(fd), FIONREAD, &n) != 0) return 0;
    return static_cast<int>(n);
}

bool NetSocket::Watch(int waitMs, NetError& error) {
    if (fd == -1) return true;
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(std::max(waitMs, 0));
    for (;;) {
        const int left = MsLeft(until);
        const int ready = WaitFor(Sock(fd), false, left);
        // A time-out and a failed select both count as no sign of a loss.
        if (ready <= 0) return true;
        char peek = 0;
        // select reports waiting data and a close alike as readable. Peeking at one byte tells
        // them apart and leaves that byte for Receive.
        const int n = recv(Sock(fd), &peek, 1, MSG_PEEK);
        if (n == 0) {
            error = NetError{NetFault::Closed, 0};
            return false;
        }
        if (n < 0 && WSAGetLastError() != WSAEWOULDBLOCK) {
            error = ErrorOf(WSAGetLastError());
            return false;
        }
        // Bytes wait to be read: they stay for the next exchange; the wait goes on as a sleep.
        if (left > 0) std::this_thread::sleep_for(std::chrono::milliseconds(left));
        return true;
    }
}

std::string NetSocket::SystemText(int code) {
    char text[256] = {};
    // Inserts are ignored because none are supplied. When the system has no text for the code, n
    // is 0 and the result below falls back to the number, in the form "error 99999".
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                   static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
    std::string s(text, n);
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s.empty() ? "error " + std::to_string(code) : s;
}

std::vector<std::string> ResolveHostAddresses(const std::string& host, const std::string& port) {
    std::vector<std::string> out;
    // Needed here too, since this may be called before a Connect has started Winsock.
    if (!StartWinsock()) return out;
    NetError error;
    addrinfo* list = Resolve(host, port, 3000, error);
    for (addrinfo* a = list; a; a = a->ai_next) {
        char text[NI_MAXHOST];
        if (getnameinfo(a->ai_addr, static_cast<socklen_t>(a->ai_addrlen), text, sizeof text, nullptr, 0,
                        NI_NUMERICHOST) == 0)
            out.emplace_back(text);
    }
    if (list) freeaddrinfo(list);
    return out;
}
