/*
 * Reads the parameter block in one Modbus exchange and decodes it by the record's module type.
 * ReadParams runs the exchange, the decoding, the callback and the status text in that order, and
 * stops at the first failure.
 */
#include "ops/ReadParams.h"

#include <algorithm>

#include "ops/PortLost.h"
#include "ops/Report.h"

OpFailure ReadParameterBlock(ModuleLine& line, Operator& op, ParameterBlock& block) {
    ModbusExchange& ex = *line.modbusExchange;
    const ModbusAnswer answer =
        line.modbus.ReadRegisters(ex, kReadHoldingRegisters, kParameterBlockStart, kParameterBlockCount);
    if (!answer.sent) return ReportSendFailure(line, op, Text(OpsMsg::SendFailed));
    // The port can vanish after the request went out, so this comes before the outcome check,
    // which would otherwise blame the module.
    if (const OpFailure lost = ReportIfPortLost(line, op); lost != OpFailure::None) return lost;
    if (ReportModbusOutcome(answer, op, &line)) return FailureOfModbusResult(answer.result);
    // Reached only for a good answer; after a failure the caller's block is unchanged.
    std::copy(answer.registers.begin(), answer.registers.end(), block.registers.begin());
    block.replyAddress = ex.reply.address;
    return OpFailure::None;
}

// Needs result.block filled first.
void DecodeInto(ReadResult& result, const ModuleLine& line, const ModuleParamRecord& record) {
    result.moduleType = record.moduleTypeCode();
    result.items = DecodeParameterBlock(result.block.registers.data(), result.block.replyAddress,
                                        result.moduleType, line.dconExchange->checksumOn);
    result.dconChecksumItemEnabled = record.text(field::protocol) == opt::kDcon;
}

ReadResult ReadParams(ModuleLine& line, const ModuleParamRecord& record, Operator& op,
                      const ReadApply& apply) {
    ReadResult result;
    // Must come first, since the later steps dereference both exchange records unchecked.
    if (!line.hasExchanges()) {
        op.message(Text(OpsMsg::ReadNeedsConnect));
        result.failure = OpFailure::NoExchanges;
        return result;
    }
    result.failure = ReadParameterBlock(line, op, result.block);
    if (!result.ok()) return result;
    DecodeInto(result, line, record);
    if (apply) apply(result);
    op.status(Text(OpsMsg::ReadDone));
    return result;
}
