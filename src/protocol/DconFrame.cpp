// The parts of the DCON master that touch no port: command lines, reply decoding and
// classification. The fuzz targets drive these.
#include <algorithm>

#include "protocol/CDCONCom.h"
#include "protocol/Checksums.h"

namespace {

constexpr std::size_t kBufferSize = 256;
constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr std::uint8_t kNotHex = 0xFF;

// A non-hex digit in the address gives address 0. Modules sit at 1..255 and the search probes
// only those, so a garbled address never passes for the module asked, nor for a found one.
std::uint8_t AddressOf(std::uint8_t high, std::uint8_t low) {
    const std::uint8_t h = HexValue(static_cast<char>(high));
    const std::uint8_t l = HexValue(static_cast<char>(low));
    if (h == kNotHex || l == kNotHex) return 0;
    return static_cast<std::uint8_t>(h * 16 + l);
}

// Compared digit by digit, so that a non-hex digit never matches any checksum.
bool ChecksumDigitsMatch(const std::uint8_t* digits, std::uint8_t sum) {
    return digits[0] == static_cast<std::uint8_t>(HexDigit(sum >> 4)) &&
           digits[1] == static_cast<std::uint8_t>(HexDigit(sum & 0x0F));
}

}  // namespace

std::size_t CDCONCom::BuildCommand(const DconExchange& ex, std::uint8_t dataCount, std::uint8_t* out) {
    const DconRequest& rq = ex.request;
    const std::size_t length = (ex.checksumOn ? 9u : 5u) + dataCount;
    if (length > kBufferSize) return 0;

    std::size_t i = 0;
    out[i++] = static_cast<std::uint8_t>(rq.prefix);
    out[i++] = static_cast<std::uint8_t>(HexDigit(rq.address >> 4));
    out[i++] = static_cast<std::uint8_t>(HexDigit(rq.address & 0x0F));
    out[i++] = static_cast<std::uint8_t>(rq.command);
    for (std::uint8_t d = 0; d < dataCount; ++d)
        out[i++] = static_cast<std::uint8_t>(HexDigit(rq.dataDigits[d]));
    if (ex.checksumOn) {
        out[i++] = 'C';
        out[i++] = '0';
        const std::uint8_t sum = DconChecksum(out, i);
        out[i++] = static_cast<std::uint8_t>(HexDigit(sum >> 4));
        out[i++] = static_cast<std::uint8_t>(HexDigit(sum & 0x0F));
    }
    out[i++] = kCarriageReturn;
    return i;
}

int CDCONCom::DecodeReply(DconExchange& ex, const std::uint8_t* rx, int n) {
    n = std::clamp(n, 0, static_cast<int>(kBufferSize));
    if (n < 3) return 0;

    DconReply& reply = ex.reply;
    reply.prefix = static_cast<char>(rx[0]);
    reply.address = AddressOf(rx[1], rx[2]);

    int end = 3;  // prefix and address alone need no carriage return
    if (n != 3) {
        const std::uint8_t* cr = std::find(rx + 3, rx + n, kCarriageReturn);
        if (cr == rx + n) return 0;
        end = static_cast<int>(cr - rx);
    }

    int dataEnd = end;
    if (ex.checksumOn) {
        if (end < 3 + 4) return -1;
        const bool framed = rx[end - 4] == 'C' && rx[end - 3] == '0';
        if (!framed ||
            !ChecksumDigitsMatch(rx + end - 2, DconChecksum(rx, static_cast<std::size_t>(end - 2)))) {
            return -1;
        }
        dataEnd = end - 4;
    }

    std::copy(rx + 3, rx + dataEnd, reply.data);
    reply.dataLength = static_cast<std::size_t>(dataEnd - 3);
    return dataEnd;
}

int CDCONCom::ReplyEnd(const std::uint8_t* command, int commandLength, const std::uint8_t* rx, int n) {
    n = std::clamp(n, 0, static_cast<int>(kBufferSize));
    int from = 0;
    const int common = std::min(n, commandLength);
    if (common > 0 && std::equal(rx, rx + common, command)) {
        if (n < commandLength) return 0;  // the echo, still coming
        from = commandLength;
    }
    // The prefix and the two address digits come before the carriage return that ends an answer.
    for (int i = from + 3; i < n; ++i) {
        if (rx[i] == kCarriageReturn) return i + 1;
    }
    return 0;
}

int CDCONCom::EchoLength(const std::uint8_t* command, int commandLength, const std::uint8_t* rx, int n) {
    n = std::clamp(n, 0, static_cast<int>(kBufferSize));
    const bool copy =
        commandLength > 0 && n >= commandLength && std::equal(command, command + commandLength, rx);
    return copy ? commandLength : 0;
}

int CDCONCom::CheckDconReply(const DconExchange& ex, int received) {
    if (received == 0) return kDconNoReply;
    if (received == -1) return kDconBadChecksum;
    if (ex.reply.prefix == '?') return kDconRefused;
    // Either suffices: a "!" reply is taken as the answer whatever address it carries.
    if (ex.reply.address == ex.request.address || ex.reply.prefix == '!') return kDconOk;
    return kDconMismatch;
}

TraceOutcome CDCONCom::TraceOutcomeOf(const DconExchange& ex, int received) {
    switch (CheckDconAnswer(ex, received)) {
        case kDconOk:
            return TraceOutcome::Ok;
        case kDconNoReply:
            return TraceOutcome::Timeout;
        case kDconBadChecksum:
            return TraceOutcome::BadCrc;
        case kDconRefused:
            return TraceOutcome::Refused;
        default:
            return TraceOutcome::OtherRequest;
    }
}

int CDCONCom::CheckDconAnswer(const DconExchange& ex, int received) {
    if (received == 0) return kDconNoReply;
    if (received == -1) return kDconBadChecksum;
    if (ex.reply.address != ex.request.address) return kDconMismatch;
    if (ex.reply.prefix == '?') return kDconRefused;
    return ex.reply.prefix == '!' ? kDconOk : kDconMismatch;
}
