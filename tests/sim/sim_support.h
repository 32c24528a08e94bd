// Talking to kvr-sim as an independent master would: a raw serial client of the test's own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "SimProcess.h"

// A plain raw serial client on the pseudo-terminal: the test's own independent master.
class RawPort {
  public:
    // parity: 'N', 'E', 'O'; stopBits 1 or 2.
    RawPort(const std::string& path, int speed, char parity = 'N', int stopBits = 1);
    ~RawPort();
    RawPort(const RawPort&) = delete;
    RawPort& operator=(const RawPort&) = delete;

    bool IsOpen() const { return fd >= 0; }
    bool Send(const std::vector<std::uint8_t>& bytes);
    bool Send(const std::string& text) { return Send(std::vector<std::uint8_t>(text.begin(), text.end())); }
    // Reads until `want` bytes have come (or a CR, with untilCr) or the time is up.
    std::vector<std::uint8_t> Receive(std::size_t want, int timeoutMs, bool untilCr = false);
    // A DCON exchange: the reply line up to its CR, empty if none came.
    std::string Dcon(const std::string& line, int timeoutMs);
    // Everything that arrives within quietMs: for requests that must stay unanswered.
    std::vector<std::uint8_t> Silence(int quietMs);

  private:
    int fd = -1;
};

std::uint16_t TestCrc(const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> WithCrc(std::vector<std::uint8_t> frame);
bool CrcOk(const std::vector<std::uint8_t>& frame);

// Generous time-outs: the CI machine has two cores and runs tests side by side.
constexpr int kReplyMs = 3000;
constexpr int kSilenceMs = 700;
