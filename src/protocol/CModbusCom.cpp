#include "protocol/CModbusCom.h"

#include "link/serialcom.h"

namespace {
constexpr std::uint16_t kBufferSize = 256;

TraceContext ContextOf(const ModbusRequest& rq) {
    TraceContext c;
    c.function = rq.function;
    c.startRegister = rq.startRegister;
    c.count = rq.count;
    return c;
}
}  // namespace

bool CModbusCom::SendFrame(std::size_t length, const ModbusRequest& rq) {
    // One write per frame: the module takes a pause inside a frame as its end.
    const bool written = length != 0 && port.Write(txBuffer, static_cast<std::uint16_t>(length));
    if (tap.Listening() && length != 0) tap.Sent(ContextOf(rq), txBuffer, length, written);
    return written;
}

int CModbusCom::Received(ModbusExchange& ex, int n, int result) {
    if (tap.Listening()) tap.Received(ContextOf(ex.request), rxBuffer, n, TraceOutcomeOf(ex, result));
    return result;
}

bool CModbusCom::SendReadRequest(ModbusExchange& ex) {
    return SendFrame(BuildReadRequest(ex.request, txBuffer), ex.request);
}

bool CModbusCom::SendWriteSingle(ModbusExchange& ex) {
    return SendFrame(BuildWriteSingle(ex.request, txBuffer), ex.request);
}

bool CModbusCom::SendWriteMultiple(ModbusExchange& ex) {
    return SendFrame(BuildWriteMultiple(ex.request, txBuffer), ex.request);
}

int CModbusCom::ReceiveReadReply(ModbusExchange& ex) {
    const int n = port.Read(rxBuffer, kBufferSize);
    return Received(ex, n, DecodeReadReply(ex, rxBuffer, n));
}

int CModbusCom::ReceiveWriteReply(ModbusExchange& ex) {
    const int n = port.Read(rxBuffer, kBufferSize);
    return Received(ex, n, DecodeWriteReply(ex, rxBuffer, n));
}
