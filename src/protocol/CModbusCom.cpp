#include "protocol/CModbusCom.h"

#include <algorithm>

#include "link/BusLine.h"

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
    // the answer to this request. How much there was is kept: to a scan it is a late answer.
    droppedBeforeSend = port.BytesWaiting();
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
    lastReceived = n;
    lastOffset = offset;
    return n - offset;
}

int CModbusCom::ReceiveRestOfReadReply(ModbusExchange& ex) {
    const int have = lastReceived;
    if (have <= 0 || have >= kBufferSize) return ReceiveReadReply(ex);
    const int more = port.Read(
        rxBuffer + have, static_cast<std::uint16_t>(kBufferSize - have),
        [this, have](const std::uint8_t*, int count) {
            return std::max(0, ReplyEnd(txBuffer, txLength, rxBuffer, have + count, echoSeen) - have);
        });
    const int n = have + more;
    const int offset = EchoLength(txBuffer, txLength, rxBuffer, n, echoSeen);
    answerBytes = n - offset;
    lastReceived = n;
    lastOffset = offset;
    return Received(ex, offset, n - offset, DecodeReadReply(ex, rxBuffer + offset, n - offset));
}

int CModbusCom::Received(ModbusExchange& ex, int offset, int n, int result) {
    // The monitor shows the answer; the echo of our own frame is not news.
    // Answers the line set aside meanwhile came before this one.
    for (const auto& frame : port.TakeDroppedAnswers()) tap.Dropped(frame.data(), frame.size());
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

ModbusAnswer CModbusCom::ReadRegisters(ModbusExchange& ex, std::uint8_t function, std::uint16_t start,
                                       std::uint16_t count) {
    ex.request.function = function;
    ex.request.startRegister = start;
    ex.request.count = count;
    ModbusAnswer answer;
    answer.sent = SendReadRequest(ex);
    if (!answer.sent) return answer;
    answer.result = CheckAnswer(ex, ReceiveReadReply(ex));
    if (answer.result == kModbusOk)
        answer.registers = std::span<const std::uint16_t>(ex.reply.registers, count);
    return answer;
}

ModbusAnswer CModbusCom::WriteRegister(ModbusExchange& ex, std::uint16_t reg, std::uint16_t value) {
    ex.request.function = kWriteSingleRegister;
    ex.request.startRegister = reg;
    ex.request.count = 1;
    ex.request.values[0] = value;
    ModbusAnswer answer;
    answer.sent = SendWriteSingle(ex);
    if (answer.sent) answer.result = CheckAnswer(ex, ReceiveWriteReply(ex));
    return answer;
}

ModbusAnswer CModbusCom::WriteRegisters(ModbusExchange& ex, std::uint16_t start,
                                        std::span<const std::uint16_t> values, int alsoAddress) {
    ModbusAnswer answer;
    if (values.size() > kMaxWriteValues) return answer;
    std::fill(std::begin(ex.request.values), std::end(ex.request.values), std::uint16_t{0});
    std::copy(values.begin(), values.end(), ex.request.values);
    ex.request.function = kWriteMultipleRegisters;
    ex.request.startRegister = start;
    ex.request.count = static_cast<std::uint16_t>(values.size());
    answer.sent = SendWriteMultiple(ex);
    if (answer.sent) answer.result = CheckAnswer(ex, ReceiveWriteReply(ex), alsoAddress);
    return answer;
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
