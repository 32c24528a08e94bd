#include "protocol/CModbusCom.h"

#include <algorithm>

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
    if (length == 0) return false;
    txLength = static_cast<int>(length);
    // Whatever is still on the line (the tail of a late answer, noise) must not pass for
    // the answer to this request.
    port.DiscardInput();
    // One write per frame: the module takes a pause inside a frame as its end.
    const bool written = port.Write(txBuffer, static_cast<std::uint16_t>(length));
    if (tap.Listening()) tap.Sent(ContextOf(rq), txBuffer, length, written);
    return written;
}

int CModbusCom::ReceiveAnswer(int& offset) {
    const int n = port.Read(rxBuffer, kBufferSize, [this](const std::uint8_t* rx, int count) {
        return ReplyEnd(txBuffer, txLength, rx, count, echoSeen);
    });
    offset = EchoLength(txBuffer, txLength, rxBuffer, n, echoSeen);
    // The line's habit, learnt from what can tell it: a reply behind a copy of the request, or
    // bytes that do not begin as the request does.
    const int common = std::min(n, txLength);
    if (offset > 0 && n > offset)
        echoSeen = true;
    else if (n > 0 && !std::equal(rxBuffer, rxBuffer + common, txBuffer))
        echoSeen = false;
    answerBytes = n - offset;
    return n - offset;
}

int CModbusCom::Received(ModbusExchange& ex, int offset, int n, int result) {
    // The monitor shows the answer; the echo of our own frame is not news.
    if (tap.Listening()) {
        const TraceOutcome outcome = port.Lost() ? TraceOutcome::PortLost : TraceOutcomeOf(ex, result);
        tap.Received(ContextOf(ex.request), rxBuffer + offset, n, outcome);
    }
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
    int offset = 0;
    const int n = ReceiveAnswer(offset);
    return Received(ex, offset, n, DecodeReadReply(ex, rxBuffer + offset, n));
}

int CModbusCom::ReceiveWriteReply(ModbusExchange& ex) {
    int offset = 0;
    const int n = ReceiveAnswer(offset);
    return Received(ex, offset, n, DecodeWriteReply(ex, rxBuffer + offset, n));
}
