// What passes on the line, as the two masters see it: every frame sent, every reply (or
// its absence) with how long it took and how it was judged. A front end that wants the
// traffic installs an observer on the masters; without one the masters take no time stamps
// and copy no bytes.
#pragma once

#include <cstdint>
#include <vector>

enum class TraceProtocol : std::uint8_t { Modbus, Dcon };

enum class TraceDirection : std::uint8_t { Sent, Received };

enum class TraceOutcome : std::uint8_t {
    Ok,            // a request written, or a reply that answers it
    Timeout,       // nothing came within the time-out
    BadCrc,        // a reply with a wrong CRC or DCON checksum, or cut short
    Exception,     // a Modbus exception reply
    Refused,       // a DCON "?" reply: the module cannot carry out the command
    OtherRequest,  // a well-formed reply that answers another request
    PortLost,      // the port failed under the exchange
    Stale,         // bytes read with no request outstanding (left from an earlier exchange)
};

// The request a frame belongs to, as far as its meaning depends on it: a Modbus reply
// carries no register number, a DCON line's checksum is not visible in the line itself.
struct TraceContext {
    std::uint8_t function = 0;        // Modbus: the request's function
    std::uint16_t startRegister = 0;  // Modbus: the request's first register
    std::uint16_t count = 0;          // Modbus: the request's register count
    bool dconChecksum = false;        // DCON: lines carry a checksum
};

struct ExchangeEntry {
    std::int64_t timeUs = 0;      // on the steady clock, since TraceEpoch
    std::int64_t wallTimeMs = 0;  // the system clock, milliseconds since 1970 (UTC)
    TraceProtocol protocol = TraceProtocol::Modbus;
    TraceDirection direction = TraceDirection::Sent;
    TraceOutcome outcome = TraceOutcome::Ok;
    std::int64_t latencyUs = -1;  // a reply: from the end of the request's write; -1 otherwise
    TraceContext context;
    std::vector<std::uint8_t> bytes;
};

// Called on the thread of the exchange (the GUI's search and test workers included). It must
// not block: whoever shows the entries takes them over and draws them elsewhere.
class ExchangeObserver {
  public:
    virtual ~ExchangeObserver() = default;
    virtual void OnExchange(const ExchangeEntry& entry) = 0;
};

// Helpers the two masters share.
namespace trace {
// The start of the trace's time axis: the first use in the process (the program's start,
// since the front ends ask for it at once).
std::int64_t NowUs();
std::int64_t WallNowMs();
}  // namespace trace
