// Telnet as a serial server speaks it (RFC 854 with the COM Port Control option, RFC 2217):
// the reader takes what the server sends apart into the line's own bytes and the server's
// commands; the builders make what we send. Everything from the server is untrusted: a command
// or a subnegotiation of any length, broken off anywhere, costs no more than the fixed buffers.
#pragma once

#include <cstdint>
#include <functional>

namespace telnet {
inline constexpr std::uint8_t kIac = 255;
inline constexpr std::uint8_t kDont = 254;
inline constexpr std::uint8_t kDo = 253;
inline constexpr std::uint8_t kWont = 252;
inline constexpr std::uint8_t kWill = 251;
inline constexpr std::uint8_t kSb = 250;
inline constexpr std::uint8_t kSe = 240;

inline constexpr std::uint8_t kBinary = 0;
inline constexpr std::uint8_t kSuppressGoAhead = 3;
inline constexpr std::uint8_t kComPort = 44;

// COM Port Control commands, client to server; the server answers with the same code + 100.
inline constexpr std::uint8_t kSetBaudRate = 1;
inline constexpr std::uint8_t kSetDataSize = 2;
inline constexpr std::uint8_t kSetParity = 3;
inline constexpr std::uint8_t kSetStopSize = 4;
inline constexpr std::uint8_t kSetControl = 5;
inline constexpr std::uint8_t kPurgeData = 12;
inline constexpr std::uint8_t kServerReply = 100;
}  // namespace telnet

struct TelnetEvent {
    static constexpr int kMaxData = 32;  // a COM Port answer is at most 5 bytes; the rest is not kept
    enum class Kind { Will, Wont, Do, Dont, Sub };
    Kind kind = Kind::Will;
    std::uint8_t option = 0;
    std::uint8_t data[kMaxData] = {};  // a subnegotiation's bytes after its option, unescaped
    int length = 0;
    bool truncated = false;  // the subnegotiation was longer than kMaxData, or broken off
};

class TelnetReader {
  public:
    using EventSink = std::function<void(const TelnetEvent&)>;

    // The line's bytes in `in` go to out[0..room-1] (those beyond `room` are dropped), the
    // commands to `onEvent` in the order they came. Returns how many bytes went to `out`.
    // A command split between two calls is taken up where it stopped.
    int Feed(const std::uint8_t* in, int n, std::uint8_t* out, int room, const EventSink& onEvent);
    void Reset();

    // `in` with every IAC doubled into out (room for 2 n bytes); returns the length.
    static int Escape(const std::uint8_t* in, int n, std::uint8_t* out);
    // IAC verb option.
    static int BuildVerb(std::uint8_t verb, std::uint8_t option, std::uint8_t* out);
    // IAC SB COM-PORT-OPTION command value... IAC SE, the value escaped; `valueLength` at most 4.
    // out needs room for 6 + 2 * valueLength bytes. Returns the length, 0 for a longer value.
    static int BuildComPort(std::uint8_t command, const std::uint8_t* value, int valueLength,
                            std::uint8_t* out);

  private:
    enum class State { Data, Iac, Verb, SubOption, Sub, SubIac };
    void Emit(const EventSink& onEvent);

    State state = State::Data;
    std::uint8_t verb = 0;
    TelnetEvent pending;
};
