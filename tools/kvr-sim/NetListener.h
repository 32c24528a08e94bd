// The simulated line served on the network, for demos and tests of the tool's network lines:
// a serial server passing bytes (tcp), one that lets the client set the line over Telnet's COM
// Port Control (rfc2217), or a Modbus TCP gateway (modbus-tcp). It stands where a real server
// stands: on the master's end of the pseudo-terminal, which it opens as any master would, so
// the line settings it is given are the ones the module checks requests against.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "link/NetAddress.h"
#include "link/TelnetReader.h"

struct ListenOptions {
    NetLineKind kind = NetLineKind::RawTcp;
    int port = 0;  // 0: none
    std::string address = "127.0.0.1";
    // The gateway's own wait for a module's first byte before it answers "target failed to respond".
    int gatewaySilenceMs = 1000;
    // A unit the gateway answers "busy" (exception 6) itself, as one whose line another master
    // holds for it: the answer comes from the gateway, whenever the module side gets to run.
    int gatewayBusyUnit = -1;
    // An RFC 2217 server that keeps its line at the speed it started with, whatever it is asked
    // (and says so truthfully in its confirmations), as servers set up by hand do.
    bool fixedSpeed = false;
};

// "tcp:PORT", "rfc2217:PORT" or "modbus-tcp:PORT"; false with `error` set for anything else.
bool ParseListen(const std::string& value, ListenOptions& out, std::string& error);

class NetListener {
  public:
    NetListener() = default;
    ~NetListener();
    NetListener(const NetListener&) = delete;
    NetListener& operator=(const NetListener&) = delete;

    // Listens, then serves on its own thread: a serial server one client at a time (a client idle
    // for kIdleTakeoverMs gives way to a new one), a gateway several clients, their requests in
    // turn; `device` opened at `speed` 8N1 (the module's speed) until a client sets otherwise.
    bool Start(const ListenOptions& options, const std::string& device, int speed, std::string& error);
    void Stop();
    // "tcp://127.0.0.1:PORT" and so on: the name the tool takes.
    std::string Url() const;

    // A serial server's client that has sent nothing for this long gives way to a new one.
    static constexpr int kIdleTakeoverMs = 3000;
    static constexpr std::size_t kMostGatewayClients = 8;
    static constexpr std::size_t kMostQueuedRequests = 16;

  private:
    void Serve();
    int Accept() const;
    void ServeClients(int first);
    void OnTelnet(int line, const TelnetEvent& e, std::string& replies) const;

    ListenOptions options;
    std::string device;
    int speed = 115200;
    int listenFd = -1;
    int stopPipe[2] = {-1, -1};
    std::atomic<bool> stopping{false};
    std::thread thread;
};
