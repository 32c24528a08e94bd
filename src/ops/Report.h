// Exchange outcome reporting: classify what a receive returned, tell the person
// what went wrong, and say whether the operation must stop.
#pragma once

#include "ops/OpFailure.h"
#include "ops/Operator.h"
#include "protocol/CDCONCom.h"
#include "protocol/CModbusCom.h"

// True when the exchange failed (the message, if the code has one, has been shown).
// resultCode, when given, receives the check's result code.
bool ReportModbusOutcome(const ModbusExchange& ex, int received, Operator& op, int* resultCode = nullptr);
bool ReportDconOutcome(const DconExchange& ex, int received, Operator& op, int* resultCode = nullptr);

// NoReply for the no-reply code, BadReply for every other failure, None for 0.
OpFailure FailureOfModbusResult(int resultCode);
OpFailure FailureOfDconResult(int resultCode);
