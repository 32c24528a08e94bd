// Exchange outcome reporting: classify what a receive returned, tell the person
// what went wrong, and say whether the operation must stop. Sends nothing; reads only the
// exchange record as the receive left it.
#pragma once

#include "ops/OpFailure.h"
#include "ops/Operator.h"
#include "protocol/CDCONCom.h"
#include "protocol/CModbusCom.h"

// True when the exchange failed; then the outcome's message, if the code has one, has been
// given to `op` (nothing else is). resultCode, when given, receives the result code.
//
// An answer counts only when it comes from the module asked and answers what was asked: a
// Modbus reply must carry the request's address and function (or, when alsoAddress is given,
// that address: a module may answer the write of its new address from the new one), a DCON
// reply the request's address. Anything else is another module's answer or line garbage, and
// is reported as a reply that does not match the request.
bool ReportModbusOutcome(const ModbusExchange& ex, int received, Operator& op, int* resultCode = nullptr,
                         int alsoAddress = -1);
bool ReportDconOutcome(const DconExchange& ex, int received, Operator& op, int* resultCode = nullptr);

// NoReply for the no-reply code, BadReply for every other failure, None for 0.
OpFailure FailureOfModbusResult(int resultCode);
OpFailure FailureOfDconResult(int resultCode);
