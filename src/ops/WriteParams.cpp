#include "ops/WriteParams.h"

#include <algorithm>
#include <optional>

#include "model/GridLayout.h"
#include "model/LinkTexts.h"
#include "model/RegisterMap.h"
#include "ops/LineLimits.h"
#include "ops/OpenPort.h"
#include "ops/PortLost.h"
#include "ops/Report.h"
#include "ops/SearchProbe.h"
#include "protocol/Outcome.h"

namespace {

constexpr int kWriteExpectedBytes = 256;
constexpr int kWriteTotalTimeoutMs = 256;
constexpr int kLongestReplyBytes = 5 + 2 * kParameterBlockCount;

// One write-multiple of `values` from `start`; the result code of its reply (kModbusOk when it
// answers the request), or nothing when it could not be sent or the port was lost under it
// (message shown, `failure` says which). The caller reports the result code. `sent`, if given,
// is set once the request is out.
template <std::size_t N>
std::optional<int> WriteBlock(ModuleLine& line, std::uint16_t start,
                              const std::array<std::uint16_t, N>& values, Operator& op, OpFailure& failure,
                              int alsoAddress = -1, bool* sent = nullptr) {
    const ModbusAnswer answer = line.modbus.WriteRegisters(*line.modbusExchange, start, values, alsoAddress);
    if (!answer.sent) {
        failure = ReportSendFailure(line, op, Text(OpsMsg::SendFailed));
        return std::nullopt;
    }
    if (sent) *sent = true;
    failure = ReportIfPortLost(line, op);
    if (failure != OpFailure::None) return std::nullopt;
    return answer.result;
}

// A reply that never came or came garbled leaves open whether the module took the request; a
// refusal (an exception, "?") says it did not.
bool ModbusReplyLost(int code) {
    return code == kModbusNoReply || code == kModbusBadCrc || code == kModbusMismatch;
}
bool DconReplyLost(int code) {
    return code == kDconNoReply || code == kDconBadChecksum || code == kDconMismatch;
}

void Tell(Operator& op, const std::string& text) {
    if (!text.empty()) op.message(text);
}

// One probe: does a module answer at `address` over the port as it is now?
bool ModbusAnswers(ModuleLine& line, std::uint8_t address) {
    ModbusExchange& ex = *line.modbusExchange;
    SetProbeRequest(line, SearchProtocol::Modbus, address);
    if (!line.modbus.SendReadRequest(ex)) return false;
    return CModbusCom::CheckAnswer(ex, line.modbus.ReceiveReadReply(ex)) == kModbusOk;
}

bool DconAnswers(ModuleLine& line, std::uint8_t address, bool checksumOn) {
    DconExchange& ex = *line.dconExchange;
    ex.checksumOn = checksumOn;
    SetProbeRequest(line, SearchProtocol::Dcon, address);
    if (!line.dcon.SendDconCommand(ex)) return false;
    return CDCONCom::CheckDconAnswer(ex, line.dcon.ReceiveDconReply(ex)) == kDconOk;
}

// Moves the port to these settings with the reply time-outs of a Write; false, with the
// message shown, when the port cannot follow.
bool MovePort(ModuleLine& line, const LinkSettings& to, Operator& op) {
    if (!line.port.Reconfigure(to.speed, to.parity, static_cast<std::uint8_t>(to.dataBits & 0xFF),
                               to.stopBits)) {
        op.message(Text(OpsMsg::ReconfigureFailed));
        return false;
    }
    ModbusExchange& mb = *line.modbusExchange;
    CModbusCom::IndexFromSpeed(mb, to.speed);
    if (!line.port.SetReplyTimeouts(mb.silentIntervalMs, kWriteExpectedBytes,
                                    TotalTimeoutAfterWrite(to.speed, to.dataBits, to.parity, to.stopBits))) {
        op.message(Text(OpsMsg::TimeoutsFailed));
        return false;
    }
    mb.speed = static_cast<std::uint32_t>(to.speed);
    line.dconExchange->speed = mb.speed;
    line.settings.speed = to.speed;
    line.settings.dataBits = to.dataBits;
    line.settings.parity = to.parity;
    line.settings.stopBits = to.stopBits;
    return true;
}

}  // namespace

int TotalTimeoutAfterWrite(int speed, int dataBits, Parity parity, StopBits stopBits) {
    if (speed <= 0) return 0;
    const double bitsPerChar =
        1 + dataBits + (parity == Parity::None ? 0 : 1) + static_cast<double>(StopBitsFactor(stopBits));
    const double replyMs = kLongestReplyBytes * bitsPerChar * 1000.0 / speed;
    return 2 * replyMs <= kWriteTotalTimeoutMs ? kWriteTotalTimeoutMs : 0;
}

WriteResult WriteParams(ModuleLine& line, const ModuleParamRecord& record, int dataBits, Operator& op,
                        const WriteApply& apply) {
    WriteResult result;
    if (!line.hasExchanges()) {
        op.message(Text(OpsMsg::NoExchanges));
        result.failure = OpFailure::NoExchanges;
        return result;
    }
    // Without a layout the record's I/O fields were never shown or edited; writing them
    // would send hidden defaults and then move the port.
    if (GridLayoutFor(record.moduleTypeCode()) == nullptr) {
        op.message(Text(OpsMsg::WriteNoGrid));
        result.failure = OpFailure::NoLayout;
        return result;
    }

    // A line that cannot carry the module's new framing or protocol (a gateway) refuses before
    // anything is written; one whose speed is set on a server only warns, after the write.
    const BlockB planned = EncodeBlockB(record);
    const bool framingMoves = SpeedOfIndex(planned.registers[1]) != line.settings.speed ||
                              ParityOfText(record.text(field::parity)) != line.settings.parity ||
                              StopBitsOfText(record.text(field::stopBits)) != line.settings.stopBits ||
                              dataBits != line.settings.dataBits;
    const bool toDcon = ProtocolOfText(record.text(field::protocol)) == Protocol::Dcon;
    if (line.port.RefusesSpeedChange() && framingMoves) {
        op.message(SpeedChangeRefusedText(line.port.Device()));
        result.failure = OpFailure::BadSettings;
        return result;
    }
    if (toDcon && !line.port.CarriesDcon()) {
        op.message(Text(OpsMsg::DconNotCarried));
        result.failure = OpFailure::BadSettings;
        return result;
    }
    // A serial server that sets its line must be able to follow the module there; asked before
    // the module is told anything, so that a refusal leaves both where they were.
    if (framingMoves && line.port.CanSetSpeed() &&
        !line.port.CanTake(SpeedOfIndex(planned.registers[1]), ParityOfText(record.text(field::parity)),
                           static_cast<std::uint8_t>(dataBits),
                           StopBitsOfText(record.text(field::stopBits)))) {
        op.message(line.port.FailureText());
        result.failure = OpFailure::BadSettings;
        return result;
    }
    const bool serverFollows = framingMoves && !line.port.CanSetSpeed();

    const auto a = WriteBlock(line, kBlockAStart, EncodeBlockA(record), op, result.failure);
    if (!a) {
        return result;
    }
    if (*a != kModbusOk) {
        Tell(op, ModbusOutcomeMessage(*a));
        TellNoReplyCause(*a == kModbusNoReply, line, op);
        result.failure = FailureOfModbusResult(*a);
        return result;
    }

    const BlockB blockB = EncodeBlockB(record);
    const std::uint16_t newAddress = blockB.registers[0];
    const auto newModbusAddress = static_cast<std::uint8_t>(newAddress & 0xFF);
    const bool dcon = ProtocolOfText(record.text(field::protocol)) == Protocol::Dcon;
    ModbusExchange& mb = *line.modbusExchange;
    const LinkSettings before = line.settings;
    const std::uint8_t oldAddress = mb.request.address;
    const bool oldChecksum = line.dconExchange->checksumOn;

    // The port follows what the module was told: the speed of the index in register 21.
    LinkSettings after = before;
    after.speed = SpeedOfIndex(blockB.registers[1]);
    after.parity = ParityOfText(record.text(field::parity));
    after.stopBits = StopBitsOfText(record.text(field::stopBits));
    after.dataBits = dataBits;

    const auto b = WriteBlock(line, kBlockBStart, blockB.registers, op, result.failure, newModbusAddress,
                              &result.networkBlockSent);
    if (!b) {
        return result;
    }
    if (*b != kModbusOk && !ModbusReplyLost(*b)) {
        Tell(op, ModbusOutcomeMessage(*b));
        TellNoReplyCause(*b == kModbusNoReply, line, op);
        result.failure = FailureOfModbusResult(*b);
        return result;
    }

    if (!MovePort(line, after, op)) {
        result.failure = OpFailure::PortSetup;
        return result;
    }

    if (*b != kModbusOk) {
        // The module may have taken its new settings and answered at them, or never heard the
        // block: ask it where it is, at the new settings first.
        const bool atNew =
            dcon ? DconAnswers(line, newModbusAddress, oldChecksum) : ModbusAnswers(line, newModbusAddress);
        if (!atNew) {
            line.dconExchange->checksumOn = oldChecksum;
            if (!MovePort(line, before, op)) {
                result.failure = OpFailure::PortSetup;
                return result;
            }
            const bool atOld = ModbusAnswers(line, oldAddress);
            mb.request.address = oldAddress;
            line.dconExchange->request.address = oldAddress;
            result.failure = ReportIfPortLost(line, op);
            if (!result.ok()) return result;
            if (atOld) {
                Tell(op, ModbusOutcomeMessage(*b));
                TellNoReplyCause(*b == kModbusNoReply, line, op);
                result.failure = FailureOfModbusResult(*b);
            } else {
                op.message(Text(OpsMsg::WriteStranded));
                result.failure = OpFailure::NoReply;
                result.stranded = true;
            }
            return result;
        }
        result.replyLostConfirmed = true;
    }

    if (dcon) {
        DconExchange& ex = *line.dconExchange;
        ex.checksumOn = oldChecksum;
        ex.request.address = newModbusAddress;
        // The module answers with the setting it has just taken.
        const DconAnswer answer = line.dcon.Command(
            ex, 'H', {static_cast<std::uint8_t>(blockB.dconChecksumOn ? 1 : 0)}, blockB.dconChecksumOn);
        if (!answer.sent) {
            result.failure = ReportSendFailure(line, op, Text(OpsMsg::DconSendFailed));
            return result;
        }
        result.failure = ReportIfPortLost(line, op);
        if (!result.ok()) return result;
        const int code = answer.result;
        if (code != kDconOk) {
            bool confirmed = false;
            if (DconReplyLost(code)) {
                // Did the module take the checksum setting? It answers with the one it has.
                if (DconAnswers(line, newModbusAddress, blockB.dconChecksumOn)) {
                    confirmed = true;
                } else if (DconAnswers(line, newModbusAddress, oldChecksum)) {
                    Tell(op, DconOutcomeMessage(code));
                    TellNoReplyCause(code == kDconNoReply, line, op);
                    result.failure = FailureOfDconResult(code);
                    return result;
                } else {
                    ex.checksumOn = blockB.dconChecksumOn;
                    result.failure = ReportIfPortLost(line, op);
                    if (!result.ok()) return result;
                    op.message(Text(OpsMsg::WriteStranded));
                    result.failure = OpFailure::NoReply;
                    result.stranded = true;
                    return result;
                }
            }
            if (!confirmed) {
                Tell(op, DconOutcomeMessage(code));
                TellNoReplyCause(code == kDconNoReply, line, op);
                result.failure = FailureOfDconResult(code);
                return result;
            }
            result.replyLostConfirmed = true;
        }
        ex.checksumOn = blockB.dconChecksumOn;
    }

    mb.request.address = newModbusAddress;
    line.settings.address = newAddress;
    line.settings.protocol = dcon ? Protocol::Dcon : Protocol::ModbusRtu;
    if (dcon) line.settings.dconChecksum = blockB.dconChecksumOn;
    result.speed = after.speed;
    result.parity = after.parity;
    result.stopBits = after.stopBits;
    result.address = newAddress;
    result.protocol = dcon ? Protocol::Dcon : Protocol::ModbusRtu;
    result.dconChecksum = IsOnText(record.text(field::dconChecksum));
    result.enableChecksumItem = dcon;
    if (apply) apply(result);
    if (serverFollows) {
        result.serverMustFollow = true;
        op.message(FollowOnServerText(line.port.Device(), after.speed));
    }
    op.status(Text(OpsMsg::WriteDone));
    return result;
}
