#include "ops/Report.h"

#include "protocol/Outcome.h"

void TellNoReplyCause(bool noReply, std::string_view noReplyCause, Operator& op) {
    if (noReply && !noReplyCause.empty()) op.status(noReplyCause);
}

bool ReportModbusOutcome(const ModbusAnswer& answer, Operator& op, std::string_view noReplyCause) {
    const int code = answer.result;
    if (code == kModbusOk) return false;
    const auto text = ModbusOutcomeMessage(code);
    if (!text.empty()) op.message(text);
    TellNoReplyCause(code == kModbusNoReply, noReplyCause, op);
    return true;
}

bool ReportDconOutcome(const DconAnswer& answer, Operator& op, std::string_view noReplyCause) {
    const int code = answer.result;
    if (code == kDconOk) return false;
    const auto text = DconOutcomeMessage(code);
    if (!text.empty()) op.message(text);
    TellNoReplyCause(code == kDconNoReply, noReplyCause, op);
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
