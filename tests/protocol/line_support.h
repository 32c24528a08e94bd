// Pseudo-terminals in place of adapters: a single pty whose master end the test drives, and
// two ptys joined by a relay thread, so that two programs that each open a device path talk.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

class Pty {
  public:
    Pty();
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool ok() const { return master >= 0; }
    const std::string& path() const { return slavePath; }
    int masterFd() const { return master; }

    // Everything that arrives on the master within timeoutMs of the last byte (at least one
    // byte is waited for up to firstByteMs).
    std::vector<std::uint8_t> ReadAll(int firstByteMs, int quietMs) const;
    // Reads up to and including the first carriage return, or until firstByteMs pass.
    std::vector<std::uint8_t> ReadLine(int timeoutMs) const;
    bool WriteAll(const std::vector<std::uint8_t>& bytes) const;

  private:
    int master = -1;
    int slave = -1;  // kept open so that the master never sees the line hang up
    std::string slavePath;
};

class PtyRelay {
  public:
    PtyRelay();
    ~PtyRelay();

    bool ok() const { return a.ok() && b.ok(); }
    const std::string& pathA() const { return a.path(); }
    const std::string& pathB() const { return b.path(); }

  private:
    void Run();

    Pty a;
    Pty b;
    std::atomic<bool> stop{false};
    std::thread worker;
};
