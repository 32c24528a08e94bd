#include "protocol/CDCONCom.h"

#include "link/BusLine.h"

namespace {
constexpr std::uint16_t kBufferSize = 256;

TraceContext ContextOf(const DconExchange& ex) {
    TraceContext c;
    c.dconChecksum = ex.checksumOn;
    return c;
}
}  // namespace

void SetDconRequest(DconRequest& request, char command, std::initializer_list<std::uint8_t> digits) {
    request.prefix = '$';
    request.command = command;
    request.dataCount = 0;
    for (std::uint8_t digit : digits) request.dataDigits[request.dataCount++] = digit;
}

DconAnswer CDCONCom::Command(DconExchange& ex, char command, std::initializer_list<std::uint8_t> digits,
                             std::optional<bool> answerChecksumOn) {
    SetDconRequest(ex.request, command, digits);
    DconAnswer answer;
    answer.sent = SendDconCommandWithData(ex);
    if (!answer.sent) return answer;
    if (answerChecksumOn) ex.checksumOn = *answerChecksumOn;
    answer.result = CheckDconAnswer(ex, ReceiveDconReply(ex));
    return answer;
}

bool CDCONCom::SendLine(std::size_t length, const DconExchange& ex) {
    if (length == 0) return false;
    txLength = static_cast<int>(length);
    // Late bytes of an earlier answer must not pass for the answer to this command. How many
    // there were is kept: to a scan they are a late answer.
    droppedBeforeSend = port.BytesWaiting();
    port.DiscardInput();
    // The whole line in one write, as the module expects it without gaps.
    const bool written = port.Write(txBuffer, static_cast<std::uint16_t>(length));
    if (tap.Listening()) tap.Sent(ContextOf(ex), txBuffer, length, written);
    return written;
}

bool CDCONCom::SendDconCommand(DconExchange& ex) {
    return SendLine(BuildCommand(ex, 0, txBuffer), ex);
}

bool CDCONCom::SendDconCommandWithData(DconExchange& ex) {
    return SendLine(BuildCommand(ex, ex.request.dataCount, txBuffer), ex);
}

int CDCONCom::ReceiveDconReply(DconExchange& ex) {
    const int n = port.Read(rxBuffer, kBufferSize, [this](const std::uint8_t* rx, int count) {
        return ReplyEnd(txBuffer, txLength, rx, count);
    });
    const int echo = EchoLength(txBuffer, txLength, rxBuffer, n);
    answerBytes = n - echo;
    const int result = DecodeReply(ex, rxBuffer + echo, n - echo);
    if (tap.Listening()) {
        // Bytes without a line end are a reply cut short, not silence.
        const TraceOutcome outcome = port.Lost()                   ? TraceOutcome::PortLost
                                     : n - echo > 0 && result == 0 ? TraceOutcome::BadCrc
                                                                   : TraceOutcomeOf(ex, result);
        tap.Received(ContextOf(ex), rxBuffer + echo, n - echo, outcome);
    }
    return result;
}
