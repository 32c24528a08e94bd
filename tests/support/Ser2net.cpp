/*
 * Runs ser2net as a child process on two loopback ports, with a configuration written for this one
 * device. The constructor picks the ports, writes the file into the scratch folder, spawns the
 * server and waits until both ports are taken. Either kill or the destructor ends the child and
 * reaps it.
 */
#include "Ser2net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "ChildProcess.h"

// Port 0 in the zeroed address makes the kernel choose one. The probing socket is closed before
// returning so that the server can bind the number.
int FreeLoopbackPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

// Tries 250 times, 20 ms apart, so about 5 seconds. Probing with bind makes no connection, so the
// server does not see a client come and go.
bool WaitForListener(int port) {
    // ser2net's accepters are up once the port is taken: binding it must fail.
    for (int i = 0; i < 250; ++i) {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        const bool taken = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0;
        ::close(s);
        if (taken) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

Ser2net::Ser2net(const std::string& device, const std::string& lineSettings) {
    rawPort_ = FreeLoopbackPort();
    rfcPort_ = FreeLoopbackPort();
    const std::string config = dir_.path() + "/ser2net.yaml";
    {
        // The inner scope closes the stream, so the whole file is on disk before the server starts
        // to read it.
        std::ofstream out(config);
        out << "connection: &raw\n"
            << "  accepter: tcp,127.0.0.1," << rawPort_ << "\n"
            << "  connector: serialdev," << device << "," << lineSettings << ",local\n"
            << "connection: &rfc\n"
            << "  accepter: telnet(rfc2217),tcp,127.0.0.1," << rfcPort_ << "\n"
            << "  connector: serialdev," << device << "," << lineSettings << ",local\n";
    }
    const int log =
        ::open((dir_.path() + "/ser2net.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_ = SpawnChild("/usr/sbin/ser2net", {"-n", "-u", "-c", config, "-P", dir_.path() + "/ser2net.pid"},
                      log, log);
    if (log >= 0) ::close(log);
    started_ = pid_ > 0 && WaitForListener(rawPort_) && WaitForListener(rfcPort_);
}

// Inside this method plain kill would name the method itself, hence the :: on the system call.
// Setting pid_ to -1 keeps the destructor from signalling the same process again.
void Ser2net::kill() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ReapChild(pid_, 5000);
    }
    pid_ = -1;
}

Ser2net::~Ser2net() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ReapChild(pid_, 5000);
    }
}
