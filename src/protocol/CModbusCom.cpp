#include "protocol/CModbusCom.h"

#include "link/serialcom.h"

namespace {
constexpr std::uint16_t kBufferSize = 256;
}

bool CModbusCom::SendFrame(std::size_t length) {
    // One write per frame: the module takes a pause inside a frame as its end.
    return length != 0 && port.Write(txBuffer, static_cast<std::uint16_t>(length));
}

bool CModbusCom::SendReadRequest(ModbusExchange& ex) {
    return SendFrame(BuildReadRequest(ex.request, txBuffer));
}

bool CModbusCom::SendWriteSingle(ModbusExchange& ex) {
    return SendFrame(BuildWriteSingle(ex.request, txBuffer));
}

bool CModbusCom::SendWriteMultiple(ModbusExchange& ex) {
    return SendFrame(BuildWriteMultiple(ex.request, txBuffer));
}

int CModbusCom::ReceiveReadReply(ModbusExchange& ex) {
    return DecodeReadReply(ex, rxBuffer, port.Read(rxBuffer, kBufferSize));
}

int CModbusCom::ReceiveWriteReply(ModbusExchange& ex) {
    return DecodeWriteReply(ex, rxBuffer, port.Read(rxBuffer, kBufferSize));
}
