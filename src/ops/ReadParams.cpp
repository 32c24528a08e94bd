#include "ops/ReadParams.h"

#include <algorithm>

#include "ops/PortLost.h"
#include "ops/Report.h"

OpFailure ReadParameterBlock(ModuleLine& line, Operator& op, ParameterBlock& block) {
    ModbusExchange& ex = *line.modbusExchange;
    ex.request.function = 3;
    ex.request.startRegister = kParameterBlockStart;
    ex.request.count = kParameterBlockCount;
    if (!line.modbus.SendReadRequest(ex)) return ReportSendFailure(line, op, kSendFailedText);
    const int received = line.modbus.ReceiveReadReply(ex);
    if (const OpFailure lost = ReportIfPortLost(line, op); lost != OpFailure::None) return lost;
    int code = kModbusOk;
    if (ReportModbusOutcome(ex, received, op, &code, -1, line.sharedNote)) return FailureOfModbusResult(code);
    std::copy_n(ex.reply.registers, kParameterBlockCount, block.registers.begin());
    block.replyAddress = ex.reply.address;
    return OpFailure::None;
}

void DecodeInto(ReadResult& result, const ModuleLine& line, const ModuleParamRecord& record) {
    result.moduleType = record.moduleTypeCode();
    result.items = DecodeParameterBlock(result.block.registers.data(), result.block.replyAddress,
                                        result.moduleType, line.dconExchange->checksumOn);
    result.dconChecksumItemEnabled = record.text(field::protocol) == opt::kDcon;
}

ReadResult ReadParams(ModuleLine& line, const ModuleParamRecord& record, Operator& op,
                      const ReadApply& apply) {
    ReadResult result;
    if (!line.hasExchanges()) {
        op.message(kReadNeedsConnectText);
        result.failure = OpFailure::NoExchanges;
        return result;
    }
    result.failure = ReadParameterBlock(line, op, result.block);
    if (!result.ok()) return result;
    DecodeInto(result, line, record);
    if (apply) apply(result);
    op.status(kReadDoneText);
    return result;
}
