/*
 * Runs the connect sequence over one line: open, time-outs, a protocol switch when the settings
 * name DCON, one block read, then decoding. Each step needs the one before it, so the first
 * failure ends the sequence with its cause in the result, while messages go through the Operator.
 * The DCON helpers share the line's exchange object, which keeps the last reply and the checksum
 * flag between commands.
 */
#include "ops/Connect.h"

#include "ops/OpenPort.h"
#include "ops/PortLost.h"
#include "ops/Report.h"

namespace {

// One DCON command and its answer; false when the operation must stop.
bool DconStep(ModuleLine& line, char command, std::initializer_list<std::uint8_t> digits, Operator& op,
              OpFailure& failure) {
    const DconAnswer answer = line.dcon.Command(*line.dconExchange, command, digits);
    if (!answer.sent) {
        failure = ReportSendFailure(line, op, Text(OpsMsg::SendFailed));
        return false;
    }
    // Checked before the answer is judged, so a device that went away is reported as a lost port
    // and not as a missing reply.
    failure = ReportIfPortLost(line, op);
    if (failure != OpFailure::None) return false;
    if (ReportDconOutcome(answer, op, &line)) {
        failure = FailureOfDconResult(answer.result);
        return false;
    }
    return true;
}

// Learns the module's checksum setting ("$AAH") and switches it to Modbus ("$AAP0").
bool SwitchDconModuleToModbus(ModuleLine& line, Operator& op, ConnectResult& result) {
    DconExchange& ex = *line.dconExchange;
    if (!DconStep(line, 'H', {}, op, result.failure)) return false;
    // An empty reply, or a first character other than '0' or '1', leaves the checksum flag as it
    // was. The flag is settled before 'P' goes out through the same exchange.
    if (ex.reply.dataLength > 0) {
        if (ex.reply.data[0] == '0') ex.checksumOn = false;
        if (ex.reply.data[0] == '1') ex.checksumOn = true;
    }

    if (!DconStep(line, 'P', {0}, op, result.failure)) return false;
    result.dconSwitched = true;
    op.message(Text(OpsMsg::DconSwitched));
    return true;
}

}  // namespace

ConnectResult ConnectModule(ModuleLine& line, const LinkSettings& settings, ModuleParamRecord& record,
                            Operator& op, const ConnectApply& apply) {
    ConnectResult result;
    if (!OpenPortFromSettings(line, settings, record, op, &result.failure)) return result;

    ModbusExchange& mb = *line.modbusExchange;
    if (!line.port.SetReplyTimeouts(mb.silentIntervalMs, kConnectExpectedBytes, kConnectTotalTimeoutMs)) {
        op.message(Text(OpsMsg::TimeoutsFailed));
        result.failure = OpFailure::PortSetup;
        return result;
    }

    if (record.text(field::protocol) == opt::kDcon && !SwitchDconModuleToModbus(line, op, result))
        return result;

    result.failure = ReadParameterBlock(line, op, result.read.block);
    if (!result.ok()) return result;

    const auto& reg = result.read.block.registers;
    result.name = DecodeModuleName(&reg[10]);
    result.firmware = DecodeFirmwareVersion(&reg[16]);
    result.moduleType = ModuleTypeFromName(result.name);
    result.description = ModuleTypeText(result.moduleType);
    // Set before DecodeInto, which is handed the record and not the type.
    record.at(field::moduleType) = std::int32_t{result.moduleType};

    DecodeInto(result.read, line, record);
    if (apply) apply(result);
    op.status(Text(OpsMsg::ConnectDone));
    return result;
}
