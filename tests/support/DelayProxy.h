// A TCP relay on loopback that holds every piece it passes on for a fixed time, each way: a
// serial server or gateway far away (a remote site, a cellular link) in front of any local one.
// One client at a time, as the servers it stands for.
#pragma once

#include <atomic>
#include <string>
#include <thread>

class DelayProxy {
  public:
    // Listens on a free loopback port and relays to 127.0.0.1:targetPort with `delayMs` each way.
    DelayProxy(int targetPort, int delayMs);
    ~DelayProxy();
    DelayProxy(const DelayProxy&) = delete;
    DelayProxy& operator=(const DelayProxy&) = delete;

    bool started() const { return listenFd >= 0; }
    int port() const { return listenPort; }

  private:
    void Serve();

    int targetPort;
    int delayMs;
    int listenFd = -1;
    int listenPort = 0;
    int stopPipe[2] = {-1, -1};
    std::atomic<bool> stopping{false};
    std::thread thread;
};
