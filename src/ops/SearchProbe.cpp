/*
 * Asks one address at a time whether a module is there, and moves the line to another speed
 * between rounds. SearchProbe fills the request through SetProbeRequest, sends it and sorts what
 * came back; EnterSearchSpeed readies the port and both exchange records beforehand. A lost port
 * is told apart from a failed step throughout.
 */
#include "ops/SearchProbe.h"

#include "model/RegisterMap.h"

namespace {

// The scan's probe: a read of the address register, which every module of the family has.
constexpr std::uint8_t kProbeFunction = kReadHoldingRegisters;

}  // namespace

// Only fills the exchange record and sends nothing; the record must exist.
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

// A busy answer repeats the Modbus probe. With kBusyRetries at 3, attempts 0 to 2 loop again and
// attempt 3 returns Busy: four requests with three pauses of 200 ms between them.
ProbeResult SearchProbe(ModuleLine& line, SearchProtocol protocol, std::uint8_t address, ProbeSigns* signs) {
    SetProbeRequest(line, protocol, address);
    if (protocol == SearchProtocol::Modbus) {
        ModbusExchange& ex = *line.modbusExchange;
        for (int busy = 0;; ++busy) {
            if (busy > 0 && !line.port.WaitPresent(kBusyPauseMs)) return ProbeResult::PortLost;
            if (!line.modbus.SendReadRequest(ex))
                return line.port.Lost() ? ProbeResult::PortLost : ProbeResult::SendFailed;
            // Accumulated over the attempts, so a retry does not forget bytes dropped before an
            // earlier one; heard, below, reflects the last attempt only.
            if (signs) signs->stale = signs->stale || line.modbus.DroppedBeforeSend() > 0;
            const int received = line.modbus.ReceiveReadReply(ex);
            if (signs) signs->heard = line.modbus.AnswerBytes() > 0;
            if (line.port.Lost()) return ProbeResult::PortLost;
            // "Busy" and "acknowledge" are the gateway's words for a request it has not passed on
            // yet: no module has spoken, and the lenient reading below must not take it for one.
            const int exception = ModbusExceptionOf(CModbusCom::CheckAnswer(ex, received));
            // Only a port that answers every request gets this treatment; elsewhere exceptions 5
            // and 6 go on to the checks below like any other reply.
            if (line.port.AnswersEveryRequest() && (exception == 5 || exception == 6)) {
                if (busy < kBusyRetries) continue;
                return ProbeResult::Busy;
            }
            // An exception from a different address says nothing about the one asked, so it is not
            // recorded.
            if (signs && exception > 0 && ex.reply.address == address) signs->exception = exception;
            if (CModbusCom::CheckReply(ex, received) != kModbusOk) return ProbeResult::NoAnswer;
            return ex.reply.address == address ? ProbeResult::Found : ProbeResult::OtherAddress;
        }
    }
    DconExchange& ex = *line.dconExchange;
    if (!line.dcon.SendDconCommand(ex))
        return line.port.Lost() ? ProbeResult::PortLost : ProbeResult::SendFailed;
    if (signs) signs->stale = line.dcon.DroppedBeforeSend() > 0;
    const int received = line.dcon.ReceiveDconReply(ex);
    if (signs) signs->heard = line.dcon.AnswerBytes() > 0;
    if (line.port.Lost()) return ProbeResult::PortLost;
    // A lost port was ruled out just above, so a failed check here means silence or an unusable
    // reply.
    if (CDCONCom::CheckDconReply(ex, received) != kDconOk) return ProbeResult::NoAnswer;
    return ex.reply.address == address ? ProbeResult::Found : ProbeResult::OtherAddress;
}

SpeedStep EnterSearchSpeed(ModuleLine& line, SearchProtocol protocol, int speedIndex, int expectedBytes) {
    ModbusExchange& modbus = *line.modbusExchange;
    CModbusCom::SpeedFromIndex(modbus, static_cast<std::int16_t>(speedIndex));
    const int speed = static_cast<int>(modbus.speed);
    line.dconExchange->speed = modbus.speed;
    if (!line.port.SetSpeed(speed)) return line.port.Lost() ? SpeedStep::PortLost : SpeedStep::SpeedFailed;
    // Updated only once the port has taken the speed, so a refused change leaves the old value in
    // the settings.
    line.settings.speed = speed;
    if (!line.port.SetReplyTimeouts(modbus.silentIntervalMs, expectedBytes, 0))
        return line.port.Lost() ? SpeedStep::PortLost : SpeedStep::TimeoutsFailed;
    if (protocol == SearchProtocol::Modbus) {
        // The address is passed back unchanged; this puts a probe request in the record before the
        // receive below, whose result is ignored because it only empties the line.
        SetProbeRequest(line, protocol, modbus.request.address);
        // Whatever is still on the line from the last speed goes, at the new time-outs.
        line.modbus.ReceiveReadReply(modbus);
        if (line.port.Lost()) return SpeedStep::PortLost;
    }
    return SpeedStep::Ok;
}
