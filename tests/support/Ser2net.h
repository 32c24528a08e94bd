// Debian's ser2net as the serial server in front of a kvr-sim pseudo-terminal: one raw TCP
// accepter and one RFC 2217 accepter on loopback ports of their own. Stopped when the object goes.
#pragma once

#include <sys/types.h>

#include <string>

#include "ScratchDir.h"

class Ser2net {
  public:
    // `device` at `lineSettings` ("115200n81") as the server opens it for each connection.
    Ser2net(const std::string& device, const std::string& lineSettings);
    ~Ser2net();
    Ser2net(const Ser2net&) = delete;
    Ser2net& operator=(const Ser2net&) = delete;

    // Both accepters take connections.
    bool started() const { return started_; }
    std::string rawUrl() const { return "tcp://127.0.0.1:" + std::to_string(rawPort_); }
    std::string rfc2217Url() const { return "rfc2217://127.0.0.1:" + std::to_string(rfcPort_); }
    // The server ends at once (SIGKILL): whatever was connected is closed under it.
    void kill();

  private:
    ScratchDir dir_;
    pid_t pid_ = -1;
    int rawPort_ = 0;
    int rfcPort_ = 0;
    bool started_ = false;
};

// A TCP port on loopback that nobody listens on at the moment.
int FreeLoopbackPort();
// True once something accepts connections on the loopback port (polled for a few seconds).
bool WaitForListener(int port);
