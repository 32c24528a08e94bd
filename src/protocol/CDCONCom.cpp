#include "protocol/CDCONCom.h"

#include "link/serialcom.h"

namespace {
constexpr std::uint16_t kBufferSize = 256;
}

bool CDCONCom::SendLine(std::size_t length) {
    // The whole line in one write, as the module expects it without gaps.
    return length != 0 && port.Write(txBuffer, static_cast<std::uint16_t>(length));
}

bool CDCONCom::SendDconCommand(DconExchange& ex) {
    return SendLine(BuildCommand(ex, 0, txBuffer));
}

bool CDCONCom::SendDconCommandWithData(DconExchange& ex) {
    return SendLine(BuildCommand(ex, ex.request.dataCount, txBuffer));
}

int CDCONCom::ReceiveDconReply(DconExchange& ex) {
    return DecodeReply(ex, rxBuffer, port.Read(rxBuffer, kBufferSize));
}
