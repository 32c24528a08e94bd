#include "protocol/CDCONCom.h"

#include "link/serialcom.h"

namespace {
constexpr std::uint16_t kBufferSize = 256;

TraceContext ContextOf(const DconExchange& ex) {
    TraceContext c;
    c.dconChecksum = ex.checksumOn;
    return c;
}
}  // namespace

bool CDCONCom::SendLine(std::size_t length, const DconExchange& ex) {
    // The whole line in one write, as the module expects it without gaps.
    const bool written = length != 0 && port.Write(txBuffer, static_cast<std::uint16_t>(length));
    if (tap.Listening() && length != 0) tap.Sent(ContextOf(ex), txBuffer, length, written);
    return written;
}

bool CDCONCom::SendDconCommand(DconExchange& ex) {
    return SendLine(BuildCommand(ex, 0, txBuffer), ex);
}

bool CDCONCom::SendDconCommandWithData(DconExchange& ex) {
    return SendLine(BuildCommand(ex, ex.request.dataCount, txBuffer), ex);
}

int CDCONCom::ReceiveDconReply(DconExchange& ex) {
    const int n = port.Read(rxBuffer, kBufferSize);
    const int result = DecodeReply(ex, rxBuffer, n);
    if (tap.Listening()) {
        // Bytes without a line end are a reply cut short, not silence.
        const TraceOutcome outcome = n > 0 && result == 0 ? TraceOutcome::BadCrc : TraceOutcomeOf(ex, result);
        tap.Received(ContextOf(ex), rxBuffer, n, outcome);
    }
    return result;
}
