// A pseudo-terminal pair in place of a serial adapter, and a capture of standard output.
#pragma once

#include <termios.h>

#include <cstddef>
#include <string>
#include <string_view>

class PtyPair {
  public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    // The device path the port object opens.
    const std::string& Path() const { return path; }
    // Sends bytes to the port object with one write, as a module sends a frame.
    void Send(std::string_view bytes) const;
    // What the port object sent: up to n bytes, waiting at most waitMs for them.
    std::string Receive(std::size_t n, int waitMs = 5000) const;
    // The line settings of the port's terminal as the other end sees them.
    termios PeerSettings() const;
    // Changes the port's terminal settings behind the port object's back.
    void SetPeerSpeed(speed_t code) const;
    // Waits (bounded) until exactly n bytes wait unread at the port's side.
    bool WaitPending(std::size_t n) const;
    // The adapter vanishes.
    void Unplug();

  private:
    int master = -1;
    int slave = -1;  // held so that the terminal lives while the port object is closed
    std::string path;
};

// Collects what is written to standard output (file descriptor 1) while it lives.
class StdoutCapture {
  public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;
    // Ends the capture (once) and returns the text.
    std::string Text();

  private:
    int saved = -1;
    int file = -1;
    std::string text;
};
