// One TCP connection, on POSIX sockets or Winsock behind one header: a connection attempt
// that ends by its deadline (name resolution included), sends and receives that end by theirs,
// and the reason of each failure in terms a person can be told.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class NetFault { None, Unresolved, Refused, Unreachable, TimedOut, Closed, Reset, Other };

struct NetError {
    NetFault fault = NetFault::None;
    int code = 0;  // the system's error number for Other
};

class NetSocket {
  public:
    NetSocket() = default;
    ~NetSocket();
    NetSocket(const NetSocket&) = delete;
    NetSocket& operator=(const NetSocket&) = delete;

    // Resolves `host` and connects to the first of its addresses that takes the connection, all
    // within `timeoutMs`. `handshakeMs` is what the TCP handshake took: one round trip.
    bool Connect(const std::string& host, const std::string& port, int timeoutMs, NetError& error,
                 double& handshakeMs);
    void Close();
    bool IsOpen() const;

    // Bytes received within `waitMs` (0 for none), or -1 with `error` set when the connection
    // has been closed by the peer or failed.
    int Receive(std::uint8_t* buffer, int maxBytes, int waitMs, NetError& error);
    // All `n` bytes, or false within `timeoutMs` (TimedOut) or on a failure.
    bool SendAll(const std::uint8_t* buffer, int n, int timeoutMs, NetError& error);
    // Bytes received and not yet read.
    int Pending() const;
    // Waits up to `waitMs` without reading; false (with `error`) as soon as the peer has closed
    // or reset the connection. What arrives meanwhile stays unread.
    bool Watch(int waitMs, NetError& error);

    // The system's text for an error number (Other).
    static std::string SystemText(int code);

  private:
    std::intptr_t fd = -1;
};

// The addresses `host` stands for, as numbers ("127.0.0.1", "::1"); empty when it cannot be
// resolved within a few seconds.
std::vector<std::string> ResolveHostAddresses(const std::string& host, const std::string& port);
