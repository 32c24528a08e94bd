// The module's end of the line: a pseudo-terminal it creates, or a real serial device.
#pragma once

#include <cstdint>
#include <string>

#include "LineSettings.h"

class SimPort {
  public:
    SimPort() = default;
    ~SimPort();
    SimPort(const SimPort&) = delete;
    SimPort& operator=(const SimPort&) = delete;

    // A new pseudo-terminal; its other end starts raw, at the module's settings.
    bool CreatePty(const LineSettings& line, std::string& error);
    bool OpenDevice(const std::string& path, const LineSettings& line, std::string& error);
    bool CreateLink(const std::string& path, std::string& error);
    void RemoveLink();

    int Fd() const { return fd; }
    const std::string& PeerPath() const { return peerPath; }
    bool IsPty() const { return peerFd >= 0; }

    // Empty when the other end of the pseudo-terminal is set as the module is, else why not.
    // A real device always agrees: bytes sent at other settings never arrive intact.
    std::string Mismatch(const LineSettings& line) const;
    // A real device follows the module's new settings once everything written is out.
    bool Follow(const LineSettings& line, std::string& error);

    // A master that died without closing its port leaves the pty marked exclusive, and since we
    // keep the pty open the mark would outlive it, locking everyone but root out. A master that
    // marks the port also holds a lock on it; a mark without a lock is such a leftover. True when
    // one was cleared.
    bool ClearStaleExclusive();

    // Writes all bytes, waiting for room as needed; false if the line went away.
    bool WriteAll(const std::uint8_t* data, std::size_t size);
    // Up to size bytes that have arrived; 0 for none, -1 when the port failed.
    long ReadSome(std::uint8_t* data, std::size_t size);

    // True while bytes we sent still wait to be read at the master's end (pseudo-terminal only).
    bool MasterHasUnread() const;
    // Closes our end for good; on a pseudo-terminal the master's end is hung up.
    void CloseLine();

  private:
    int fd = -1;      // where the module reads and writes
    int peerFd = -1;  // the master's end, kept open to read its settings and to keep the pty alive
    std::string peerPath;
    std::string linkPath;
};
