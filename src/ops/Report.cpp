/*
 * Turns the result code of a Modbus or DCON exchange into a message for the person and an
 * OpFailure for the caller. The two protocols follow the same steps with their own codes and
 * texts.
 */
#include "ops/Report.h"

#include "protocol/Outcome.h"

void TellNoReplyCause(bool noReply, const ModuleLine& line, Operator& op) {
    if (!noReply) return;
    if (const std::string note = line.SharedNote(); !note.empty()) op.status(note);
}

bool ReportModbusOutcome(const ModbusAnswer& answer, Operator& op, const ModuleLine* line) {
    const int code = answer.result;
    if (code == kModbusOk) return false;
    const auto text = ModbusOutcomeMessage(code);
    // A code without a text shows no message, yet the function still returns true so that the
    // operation stops.
    if (!text.empty()) op.message(text);
    // The note follows the message, and only a missing reply brings it.
    if (line) TellNoReplyCause(code == kModbusNoReply, *line, op);
    return true;
}

bool ReportDconOutcome(const DconAnswer& answer, Operator& op, const ModuleLine* line) {
    const int code = answer.result;
    if (code == kDconOk) return false;
    const auto text = DconOutcomeMessage(code);
    if (!text.empty()) op.message(text);
    if (line) TellNoReplyCause(code == kDconNoReply, *line, op);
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
