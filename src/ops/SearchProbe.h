// The search's probe and speed step, shared by the search, the bus inventory and the wait for a
// new module while commissioning: the same request, the same time-outs, the same reading of replies.
#pragma once

#include <cstdint>

#include "ops/ModuleLine.h"
#include "ops/ModuleSearch.h"

// Busy: a gateway kept answering "busy" (exception 6) or "acknowledge" (5) to the address's
// probe, asked again after a pause each time; nothing is known of a module there.
enum class ProbeResult { NoAnswer, Found, OtherAddress, Busy, SendFailed, PortLost };

// How often and after how long a probe answered "busy" by a gateway is asked again.
inline constexpr int kBusyRetries = 3;
inline constexpr int kBusyPauseMs = 200;

// What else a probe saw, for a scan that follows up late answers.
struct ProbeSigns {
    bool heard = false;  // anything but an echo of the request came back, valid or not
    bool stale = false;  // bytes had come before the request went out (they were dropped)
    // The address asked answered with this Modbus exception (not a gateway's own "busy", "no
    // path" or "no answer"): a device is there, and every module of the family answers the
    // probe, so it is none of them. 0 when no exception came.
    int exception = 0;
};

// One probe of `address` over the port as it stands: Modbus reads the search's register
// (function 3, one register), DCON sends "$AAC" framed with the exchange's checksum flag. Found
// when a valid reply comes from the address asked; OtherAddress when it comes from another.
ProbeResult SearchProbe(ModuleLine& line, SearchProtocol protocol, std::uint8_t address,
                        ProbeSigns* signs = nullptr);

// The probe's request for `address`, in the exchange record of `protocol`; other probes of a
// module's presence (the Write's recovery) send this same request.
void SetProbeRequest(ModuleLine& line, SearchProtocol protocol, std::uint8_t address);

enum class SpeedStep { Ok, SpeedFailed, TimeoutsFailed, PortLost };

// The port and both exchange records to the speed of `speedIndex`, with the search's reply
// time-outs for `expectedBytes` and no total beyond them (the other line settings stay). For
// Modbus, whatever the last speed left on the line is read away.
SpeedStep EnterSearchSpeed(ModuleLine& line, SearchProtocol protocol, int speedIndex, int expectedBytes);
