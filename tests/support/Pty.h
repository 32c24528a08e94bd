// Pseudo-terminals in place of adapters. A Pty's slave side is the device the program opens,
// as it would an adapter's; the test plays the module at the master side, and can make the
// line misbehave (change the speed behind the port's back, pull the adapter out). A PtyRelay
// joins two of them, so that two programs that each open a device path talk to each other.
#pragma once

#include <termios.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class Pty {
  public:
    // How the terminal starts: as the system makes a new one (line mode, echo: what a port
    // must undo when it opens it), or already raw at 9600 bit/s.
    enum class Start { AsCreated, Raw };

    explicit Pty(Start start = Start::AsCreated);
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    // False when no pseudo-terminal could be had (or after Unplug).
    bool IsOpen() const { return master >= 0; }
    // The device path the program opens.
    const std::string& Path() const { return path; }
    int MasterFd() const { return master; }

    // Sends bytes to the program, in one write where the terminal takes them (as a module
    // sends a frame). False when they could not all be written.
    bool Send(std::string_view bytes) const;
    bool Send(const std::vector<std::uint8_t>& bytes) const;

    // What the program sent: up to n bytes, waiting at most waitMs for them.
    std::string Receive(std::size_t n, int waitMs = 5000) const;
    // Everything that arrives until the line has been quiet for quietMs (the first byte is
    // waited for up to firstByteMs).
    std::vector<std::uint8_t> ReceiveUntilQuiet(int firstByteMs, int quietMs) const;
    // Up to and including the first carriage return, or what came before a wait of timeoutMs.
    std::vector<std::uint8_t> ReceiveLine(int timeoutMs) const;

    // The line settings of the terminal as the other end sees them.
    termios PeerSettings() const;
    // Changes the terminal's speed behind the program's back.
    void SetPeerSpeed(speed_t code) const;
    // Waits (bounded) until exactly n bytes wait unread at the program's side.
    bool WaitPending(std::size_t n) const;
    // The adapter vanishes: the program's reads and writes fail from now on.
    void Unplug();

  private:
    int master = -1;
    int slave = -1;  // held so that the terminal lives, and never hangs up, between the program's opens
    std::string path;
};

class PtyRelay {
  public:
    PtyRelay();
    ~PtyRelay();
    PtyRelay(const PtyRelay&) = delete;
    PtyRelay& operator=(const PtyRelay&) = delete;

    bool IsOpen() const { return a.IsOpen() && b.IsOpen(); }
    const std::string& PathA() const { return a.Path(); }
    const std::string& PathB() const { return b.Path(); }

  private:
    void Run();

    Pty a{Pty::Start::Raw};
    Pty b{Pty::Start::Raw};
    std::atomic<bool> stop{false};
    std::thread worker;
};
