// The search's probe and speed step, shared by the search, the bus inventory and the wait for a
// new module while commissioning: the same request, the same time-outs, the same reading of replies.
#pragma once

#include <cstdint>

#include "ops/ModuleLine.h"
#include "ops/ModuleSearch.h"

enum class ProbeResult { NoAnswer, Found, OtherAddress, SendFailed, PortLost };

// One probe of `address` over the port as it stands: Modbus reads the search's register
// (function 3, one register), DCON sends "$AAC" framed with the exchange's checksum flag. Found
// when a valid reply comes from the address asked; OtherAddress when it comes from another.
// `heard`, if given, is set when anything but an echo of the request came back, valid or not.
ProbeResult SearchProbe(ModuleLine& line, SearchProtocol protocol, std::uint8_t address,
                        bool* heard = nullptr);

// The probe's request for `address`, in the exchange record of `protocol`; other probes of a
// module's presence (the Write's recovery) send this same request.
void SetProbeRequest(ModuleLine& line, SearchProtocol protocol, std::uint8_t address);

enum class SpeedStep { Ok, SpeedFailed, TimeoutsFailed, PortLost };

// The port and both exchange records to the speed of `speedIndex`, with the search's reply
// time-outs for `expectedBytes` and no total beyond them (the other line settings stay). For
// Modbus, whatever the last speed left on the line is read away.
SpeedStep EnterSearchSpeed(ModuleLine& line, SearchProtocol protocol, int speedIndex, int expectedBytes);
