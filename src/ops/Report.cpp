#include "ops/Report.h"

#include "protocol/Outcome.h"

bool ReportModbusOutcome(const ModbusExchange& ex, int received, Operator& op, int* resultCode,
                         int alsoAddress) {
    int code = CModbusCom::CheckReply(ex, received);
    const bool fromAsked = ex.reply.address == ex.request.address || ex.reply.address == alsoAddress;
    if (code == kModbusOk && (!fromAsked || ex.reply.function != ex.request.function)) code = kModbusMismatch;
    if (resultCode) *resultCode = code;
    if (code == kModbusOk) return false;
    const auto text = ModbusOutcomeMessage(code);
    if (!text.empty()) op.message(text);
    return true;
}

bool ReportDconOutcome(const DconExchange& ex, int received, Operator& op, int* resultCode) {
    int code = CDCONCom::CheckDconReply(ex, received);
    if (code == kDconOk && ex.reply.address != ex.request.address) code = kDconMismatch;
    if (resultCode) *resultCode = code;
    if (code == kDconOk) return false;
    const auto text = DconOutcomeMessage(code);
    if (!text.empty()) op.message(text);
    return true;
}

OpFailure FailureOfModbusResult(int resultCode) {
    if (resultCode == kModbusOk) return OpFailure::None;
    return resultCode == kModbusNoReply ? OpFailure::NoReply : OpFailure::BadReply;
}

OpFailure FailureOfDconResult(int resultCode) {
    if (resultCode == kDconOk) return OpFailure::None;
    return resultCode == kDconNoReply ? OpFailure::NoReply : OpFailure::BadReply;
}
