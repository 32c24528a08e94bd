// Exchange outcome reporting: classify what a receive returned, tell the person
// what went wrong, and say whether the operation must stop. Sends nothing; reads only the
// exchange record as the receive left it.
#pragma once

#include <string_view>

#include "ops/ModuleLine.h"
#include "ops/OpFailure.h"
#include "ops/Operator.h"
#include "protocol/CDCONCom.h"
#include "protocol/CModbusCom.h"

// True when the exchange failed; then the outcome's message, if the code has one, has been
// given to `op` (nothing else is).
//
// An answer counts only when it answers what was asked (CModbusCom::CheckAnswer, which the
// masters' ModbusAnswer carries; CDCONCom::CheckDconAnswer, in DconAnswer). Anything else is another module's
// answer or line garbage, and is reported as a reply that does not match the request; nothing of
// it is used.
//
// With `line`, a lost reply is followed by the line's SharedNote as status: another program on
// the port may have taken it.
bool ReportModbusOutcome(const ModbusAnswer& answer, Operator& op, const ModuleLine* line = nullptr);
bool ReportDconOutcome(const DconAnswer& answer, Operator& op, const ModuleLine* line = nullptr);

// Tells `op` the line's SharedNote, if any, after a lost reply.
void TellNoReplyCause(bool noReply, const ModuleLine& line, Operator& op);

// NoReply for the no-reply code, BadReply for every other failure, None for 0.
OpFailure FailureOfModbusResult(int resultCode);
OpFailure FailureOfDconResult(int resultCode);
