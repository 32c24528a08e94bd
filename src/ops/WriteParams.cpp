#include "ops/WriteParams.h"

#include <algorithm>

#include "model/GridLayout.h"
#include "model/LinkTexts.h"
#include "model/RegisterMap.h"
#include "ops/Report.h"

namespace {

constexpr int kWriteExpectedBytes = 256;
constexpr int kWriteTotalTimeoutMs = 256;
constexpr int kLongestReplyBytes = 5 + 2 * kParameterBlockCount;
constexpr int kRegisterAreaSize = 128;

// One write-multiple of `values` from `start`, and its reply; false when the operation must stop.
template <std::size_t N>
bool WriteBlock(ModuleLine& line, std::uint16_t start, const std::array<std::uint16_t, N>& values,
                Operator& op, OpFailure& failure, int alsoAddress = -1) {
    ModbusExchange& ex = *line.modbusExchange;
    std::fill_n(ex.request.values, kRegisterAreaSize, std::uint16_t{0});
    std::copy(values.begin(), values.end(), ex.request.values);
    ex.request.function = 16;
    ex.request.startRegister = start;
    ex.request.count = static_cast<std::uint16_t>(N);
    if (!line.modbus.SendWriteMultiple(ex)) {
        op.message(kSendFailedText);
        failure = OpFailure::Send;
        return false;
    }
    const int received = line.modbus.ReceiveWriteReply(ex);
    int code = kModbusOk;
    if (ReportModbusOutcome(ex, received, op, &code, alsoAddress)) {
        failure = FailureOfModbusResult(code);
        return false;
    }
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
        op.message(kNoExchangesText);
        result.failure = OpFailure::NoExchanges;
        return result;
    }
    // Without a layout the record's I/O fields were never shown or edited; writing them
    // would send hidden defaults and then move the port.
    if (GridLayoutFor(record.moduleTypeCode()) == nullptr) {
        op.message(kWriteNoGridText);
        result.failure = OpFailure::NoLayout;
        return result;
    }

    if (!WriteBlock(line, kBlockAStart, EncodeBlockA(record), op, result.failure)) return result;
    const BlockB blockB = EncodeBlockB(record);
    if (!WriteBlock(line, kBlockBStart, blockB.registers, op, result.failure, blockB.registers[0] & 0xFF))
        return result;

    // The port follows what the module was told: the speed of the index in register 21.
    const int speed = SpeedOfIndex(blockB.registers[1]);
    const Parity parity = ParityOfText(record.text(field::parity));
    const StopBits stopBits = StopBitsOfText(record.text(field::stopBits));
    if (!line.port.Reconfigure(speed, parity, static_cast<std::uint8_t>(dataBits & 0xFF), stopBits)) {
        op.message(kReconfigureFailedText);
        result.failure = OpFailure::PortSetup;
        return result;
    }

    ModbusExchange& mb = *line.modbusExchange;
    CModbusCom::IndexFromSpeed(mb, speed);
    if (!line.port.SetReplyTimeouts(mb.silentIntervalMs, kWriteExpectedBytes,
                                    TotalTimeoutAfterWrite(speed, dataBits, parity, stopBits))) {
        op.message(kTimeoutsFailedText);
        result.failure = OpFailure::PortSetup;
        return result;
    }

    const bool dcon = ProtocolOfText(record.text(field::protocol)) == Protocol::Dcon;
    if (dcon) {
        DconExchange& ex = *line.dconExchange;
        ex.request.prefix = '$';
        ex.request.address = static_cast<std::uint8_t>(record.integer(field::address) & 0xFF);
        ex.request.command = 'H';
        ex.request.dataDigits[0] = blockB.dconChecksumOn ? 1 : 0;
        ex.request.dataCount = 1;
        if (!line.dcon.SendDconCommandWithData(ex)) {
            op.message(kDconSendFailedText);
            result.failure = OpFailure::Send;
            return result;
        }
        // The module answers with the setting it has just taken.
        ex.checksumOn = blockB.dconChecksumOn;
        const int received = line.dcon.ReceiveDconReply(ex);
        int code = kDconOk;
        if (ReportDconOutcome(ex, received, op, &code)) {
            result.failure = FailureOfDconResult(code);
            return result;
        }
    }

    const std::uint16_t newAddress = blockB.registers[0];
    mb.request.address = static_cast<std::uint8_t>(newAddress & 0xFF);
    result.speed = speed;
    result.parity = parity;
    result.stopBits = stopBits;
    result.address = newAddress;
    result.protocol = dcon ? Protocol::Dcon : Protocol::ModbusRtu;
    result.dconChecksum = IsOnText(record.text(field::dconChecksum));
    result.enableChecksumItem = dcon;
    if (apply) apply(result);
    op.status(kWriteDoneText);
    return result;
}
