#include "ops/SearchProbe.h"

#include "model/RegisterMap.h"

namespace {

// The scan's probe: a read of the address register, which every module of the family has.
constexpr std::uint8_t kProbeFunction = 3;

void SetModbusProbe(ModbusExchange& ex) {
    ex.request.function = kProbeFunction;
    ex.request.startRegister = kSearchProbeRegister;
    ex.request.count = 1;
}

}  // namespace

ProbeResult SearchProbe(ModuleLine& line, SearchProtocol protocol, std::uint8_t address, bool* heard) {
    if (protocol == SearchProtocol::Modbus) {
        ModbusExchange& ex = *line.modbusExchange;
        SetModbusProbe(ex);
        ex.request.address = address;
        if (!line.modbus.SendReadRequest(ex))
            return line.port.Lost() ? ProbeResult::PortLost : ProbeResult::SendFailed;
        const int received = line.modbus.ReceiveReadReply(ex);
        if (heard) *heard = line.modbus.AnswerBytes() > 0;
        if (line.port.Lost()) return ProbeResult::PortLost;
        if (CModbusCom::CheckReply(ex, received) != kModbusOk) return ProbeResult::NoAnswer;
        return ex.reply.address == address ? ProbeResult::Found : ProbeResult::OtherAddress;
    }
    DconExchange& ex = *line.dconExchange;
    ex.request.prefix = '$';
    ex.request.address = address;
    ex.request.command = 'C';
    ex.request.dataCount = 0;
    if (!line.dcon.SendDconCommand(ex))
        return line.port.Lost() ? ProbeResult::PortLost : ProbeResult::SendFailed;
    const int received = line.dcon.ReceiveDconReply(ex);
    if (heard) *heard = line.dcon.AnswerBytes() > 0;
    if (line.port.Lost()) return ProbeResult::PortLost;
    if (CDCONCom::CheckDconReply(ex, received) != kDconOk) return ProbeResult::NoAnswer;
    return ex.reply.address == address ? ProbeResult::Found : ProbeResult::OtherAddress;
}

SpeedStep EnterSearchSpeed(ModuleLine& line, SearchProtocol protocol, int speedIndex, int expectedBytes) {
    ModbusExchange& modbus = *line.modbusExchange;
    CModbusCom::SpeedFromIndex(modbus, static_cast<std::int16_t>(speedIndex));
    const int speed = static_cast<int>(modbus.speed);
    line.dconExchange->speed = modbus.speed;
    if (!line.port.SetSpeed(speed)) return line.port.Lost() ? SpeedStep::PortLost : SpeedStep::SpeedFailed;
    line.settings.speed = speed;
    if (!line.port.SetReplyTimeouts(modbus.silentIntervalMs, expectedBytes, 0))
        return line.port.Lost() ? SpeedStep::PortLost : SpeedStep::TimeoutsFailed;
    if (protocol == SearchProtocol::Modbus) {
        SetModbusProbe(modbus);
        // Whatever is still on the line from the last speed goes, at the new time-outs.
        line.modbus.ReceiveReadReply(modbus);
        if (line.port.Lost()) return SpeedStep::PortLost;
    }
    return SpeedStep::Ok;
}
