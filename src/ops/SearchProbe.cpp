#include "ops/SearchProbe.h"

#include "model/RegisterMap.h"

namespace {

// The scan's probe: a read of the address register, which every module of the family has.
constexpr std::uint8_t kProbeFunction = kReadHoldingRegisters;

}  // namespace

void SetProbeRequest(ModuleLine& line, SearchProtocol protocol, std::uint8_t address) {
    if (protocol == SearchProtocol::Modbus) {
        ModbusExchange& ex = *line.modbusExchange;
        ex.request.address = address;
        ex.request.function = kProbeFunction;
        ex.request.startRegister = kSearchProbeRegister;
        ex.request.count = 1;
        return;
    }
    DconExchange& ex = *line.dconExchange;
    ex.request.address = address;
    SetDconRequest(ex.request, 'C');
}

ProbeResult SearchProbe(ModuleLine& line, SearchProtocol protocol, std::uint8_t address, bool* heard) {
    SetProbeRequest(line, protocol, address);
    if (protocol == SearchProtocol::Modbus) {
        ModbusExchange& ex = *line.modbusExchange;
        if (!line.modbus.SendReadRequest(ex))
            return line.port.Lost() ? ProbeResult::PortLost : ProbeResult::SendFailed;
        const int received = line.modbus.ReceiveReadReply(ex);
        if (heard) *heard = line.modbus.AnswerBytes() > 0;
        if (line.port.Lost()) return ProbeResult::PortLost;
        if (CModbusCom::CheckReply(ex, received) != kModbusOk) return ProbeResult::NoAnswer;
        return ex.reply.address == address ? ProbeResult::Found : ProbeResult::OtherAddress;
    }
    DconExchange& ex = *line.dconExchange;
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
        SetProbeRequest(line, protocol, modbus.request.address);
        // Whatever is still on the line from the last speed goes, at the new time-outs.
        line.modbus.ReceiveReadReply(modbus);
        if (line.port.Lost()) return SpeedStep::PortLost;
    }
    return SpeedStep::Ok;
}
