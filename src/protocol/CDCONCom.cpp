#include "protocol/CDCONCom.h"

#include "link/serialcom.h"

namespace {
constexpr std::uint16_t kBufferSize = 256;
}

bool CDCONCom::SendLine(std::size_t length) {
    if (length == 0) return false;
    txLength = static_cast<int>(length);
    // Late bytes of an earlier answer must not pass for the answer to this command.
    port.DiscardInput();
    // The whole line in one write, as the module expects it without gaps.
    return port.Write(txBuffer, static_cast<std::uint16_t>(length));
}

bool CDCONCom::SendDconCommand(DconExchange& ex) {
    return SendLine(BuildCommand(ex, 0, txBuffer));
}

bool CDCONCom::SendDconCommandWithData(DconExchange& ex) {
    return SendLine(BuildCommand(ex, ex.request.dataCount, txBuffer));
}

int CDCONCom::ReceiveDconReply(DconExchange& ex) {
    const int n = port.Read(rxBuffer, kBufferSize, [this](const std::uint8_t* rx, int count) {
        return ReplyEnd(txBuffer, txLength, rx, count);
    });
    const int echo = EchoLength(txBuffer, txLength, rxBuffer, n);
    return DecodeReply(ex, rxBuffer + echo, n - echo);
}
