// A port whose device went away under an exchange (an adapter pulled out, a hung-up line) is a
// port failure, never a module that stays silent: the person is told which port, and the
// operation stops.
#pragma once

#include <string>
#include <string_view>

#include "ops/ModuleLine.h"
#include "ops/OpFailure.h"
#include "ops/Operator.h"

// OpsMsg::PortLost for the port's device.
std::string PortLostText(std::string_view device);
// The same for a line: a line on the network gives its own text (its host and what happened).
std::string PortLostText(const BusLine& line);

// After an exchange step failed: PortLost when the line's port was lost under it (the person has
// been told), None otherwise.
OpFailure ReportIfPortLost(const ModuleLine& line, Operator& op);

// A request could not be sent: the lost port's message, or the one for a failed send.
OpFailure ReportSendFailure(const ModuleLine& line, Operator& op, std::string_view sendFailedText);
