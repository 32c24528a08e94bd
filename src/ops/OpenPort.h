// Opening the port from the link settings, with their checks: the first half of Connect,
// and the start of a search and of a test poll.
#pragma once

#include <string>
#include <vector>

#include "link/serialports.h"
#include "model/ModuleParamRecord.h"
#include "ops/ModuleLine.h"
#include "ops/OpFailure.h"
#include "ops/Operator.h"

// Addresses 1 to 255 are accepted (the search finds modules up to 255 and the module grid takes
// up to 255); OpsMsg::AddressRange refuses the others. OpsMsg::DconNotCarried: a line that carries
// Modbus only (a Modbus TCP gateway) asked for DCON.
inline constexpr int kMinAddress = 1;
inline constexpr int kMaxAddress = 255;

// Sends nothing. Checks, in this order: the exchange records exist, the device names an
// adapter (settings.device is a path starting with "/" on Linux, a "COMn" name on Windows; a
// "COMn" name also gets the port number checks: no number names no adapter, and 1 - 1024),
// the address lies in 1 - 255. Then copies the protocol (and,
// for DCON, the checksum) into the record's texts and the DCON checksum flag into the DCON
// exchange, as the person chose them; those stay when the open fails. Then opens the port at
// the settings' speed, character length, parity and stop bits, with the start-up time-outs.
//
// When the open fails, the other programs that hold the same device are looked up and, when
// there are any, named to `op` as status (ModuleLine::SharedNote). An open that succeeds looks up
// nobody: a lost reply does, when there is one.
//
// True when the port is open and both exchange records are set up for its speed and the
// address. On false the port is closed, the one message of the refusal has been shown through
// `op`, and `failure`, when given, says which refusal it was.
// OpsMsg::SharedPort for each holder, joined by "; "; "" for none.
std::string SharedPortText(const std::vector<PortHolder>& holders);

bool OpenPortFromSettings(ModuleLine& line, const LinkSettings& settings, ModuleParamRecord& record,
                          Operator& op, OpFailure* failure = nullptr);
