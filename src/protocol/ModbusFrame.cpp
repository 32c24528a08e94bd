// The parts of the Modbus master that touch no port: frames, reply decoding,
// classification and the speed table look-ups. The fuzz targets drive these.
#include <algorithm>

#include "protocol/CModbusCom.h"
#include "protocol/Checksums.h"

namespace {

constexpr int kBufferSize = 256;
constexpr int kExceptionFrameLength = 5;
constexpr int kWriteReplyLength = 8;

// A byte of the reply, or 0 where nothing was received: a short reply still fills
// the record's fields, but never from beyond what arrived.
std::uint8_t ByteAt(const std::uint8_t* rx, int n, int i) {
    return i < n ? rx[i] : 0;
}

std::uint16_t WordAt(const std::uint8_t* rx, int n, int i) {
    return static_cast<std::uint16_t>(ByteAt(rx, n, i) << 8 | ByteAt(rx, n, i + 1));
}

bool CrcMatches(const std::uint8_t* rx, int covered) {
    const std::uint16_t crc = Crc16(rx, static_cast<std::size_t>(covered));
    return rx[covered] == (crc & 0xFF) && rx[covered + 1] == (crc >> 8);
}

std::size_t PutHeader(const ModbusRequest& rq, std::uint16_t word, std::uint8_t* out) {
    out[0] = rq.address;
    out[1] = rq.function;
    out[2] = static_cast<std::uint8_t>(rq.startRegister >> 8);
    out[3] = static_cast<std::uint8_t>(rq.startRegister & 0xFF);
    out[4] = static_cast<std::uint8_t>(word >> 8);
    out[5] = static_cast<std::uint8_t>(word & 0xFF);
    return 6;
}

std::size_t PutCrc(std::uint8_t* out, std::size_t length) {
    const std::uint16_t crc = Crc16(out, length);
    out[length] = static_cast<std::uint8_t>(crc & 0xFF);
    out[length + 1] = static_cast<std::uint8_t>(crc >> 8);
    return length + 2;
}

// Steps common to both replies: the first two bytes, and the exception layout, which is
// taken for any 5-byte reply or for the request's function with bit 7 set. Returns true
// when the exception layout applied; result is then what the receive returns.
bool DecodeException(ModbusExchange& ex, const std::uint8_t* rx, int n, int& result) {
    ModbusReply& reply = ex.reply;
    reply.address = ByteAt(rx, n, 0);
    reply.function = ByteAt(rx, n, 1);
    const bool exception = n == kExceptionFrameLength ||
                           (n >= 2 && rx[1] == static_cast<std::uint8_t>(ex.request.function | 0x80));
    if (!exception) return false;
    reply.quantity = 0;
    reply.byteCount = 0;
    reply.exceptionCode = ByteAt(rx, n, 2);
    result = (n >= kExceptionFrameLength && CrcMatches(rx, 3)) ? n : -1;
    return true;
}

int ClampReceived(int n) {
    return std::clamp(n, 0, kBufferSize);
}

// The length of the reply frame these bytes begin, as its function byte (and a read's byte
// count) give it: 0 while too few bytes have come to tell, -1 for a function that no answer
// to our requests carries.
int ReplyFrameLength(const std::uint8_t* rx, int n) {
    if (n < 2) return 0;
    const std::uint8_t function = rx[1];
    if ((function & 0x80) != 0) return kExceptionFrameLength;
    if (function == 3 || function == 4) return n < 3 ? 0 : rx[2] + 5;
    if (function == 6 || function == 16) return kWriteReplyLength;
    return -1;
}

// The length of the whole frame with a valid CRC that these bytes begin, or 0.
int WholeFrame(const std::uint8_t* rx, int n) {
    const int length = ReplyFrameLength(rx, n);
    if (length <= 0 || n < length) return 0;
    return CrcMatches(rx, length - 2) ? length : 0;
}

bool BeginsWith(const std::uint8_t* rx, int n, const std::uint8_t* request, int requestLength) {
    return requestLength > 0 && n >= requestLength && std::equal(request, request + requestLength, rx);
}

}  // namespace

void CModbusCom::SpeedFromIndex(ModbusExchange& ex, std::int16_t index) {
    const int i = (index >= 0 && index < kSpeedCount) ? index : 7;
    ex.speed = static_cast<std::uint32_t>(kSpeedByIndex[i]);
    ex.silentIntervalMs = kSilentIntervalByIndex[i];
}

std::uint8_t CModbusCom::IndexFromSpeed(ModbusExchange& ex, int speed) {
    const std::uint8_t index = SpeedIndexOf(speed);
    ex.silentIntervalMs = kSilentIntervalByIndex[index];
    return index;
}

std::size_t CModbusCom::BuildReadRequest(const ModbusRequest& rq, std::uint8_t* out) {
    return PutCrc(out, PutHeader(rq, rq.count, out));
}

std::size_t CModbusCom::BuildWriteSingle(const ModbusRequest& rq, std::uint8_t* out) {
    return PutCrc(out, PutHeader(rq, rq.values[0], out));
}

std::size_t CModbusCom::BuildWriteMultiple(const ModbusRequest& rq, std::uint8_t* out) {
    if (rq.count > kMaxWriteValues) return 0;
    std::size_t length = PutHeader(rq, rq.count, out);
    out[length++] = static_cast<std::uint8_t>((2 * rq.count) & 0xFF);
    for (std::uint16_t i = 0; i < rq.count; ++i) {
        out[length++] = static_cast<std::uint8_t>(rq.values[i] >> 8);
        out[length++] = static_cast<std::uint8_t>(rq.values[i] & 0xFF);
    }
    return PutCrc(out, length);
}

int CModbusCom::DecodeReadReply(ModbusExchange& ex, const std::uint8_t* rx, int n) {
    n = ClampReceived(n);
    if (n == 0) return 0;
    int result = 0;
    if (DecodeException(ex, rx, n, result)) return result;

    ModbusReply& reply = ex.reply;
    const int byteCount = ByteAt(rx, n, 2);
    reply.quantity = static_cast<std::uint16_t>(byteCount / 2);
    reply.byteCount = static_cast<std::uint8_t>(byteCount);
    reply.exceptionCode = 0;
    // Without the byte count there is no frame length to check: too short in any case.
    if (n < 3 || n < byteCount + 5 || !CrcMatches(rx, byteCount + 3)) return -1;
    for (int i = 0; i < byteCount / 2; ++i) {
        reply.registers[i] = static_cast<std::uint16_t>(rx[3 + 2 * i] << 8 | rx[4 + 2 * i]);
    }
    return n;
}

int CModbusCom::DecodeWriteReply(ModbusExchange& ex, const std::uint8_t* rx, int n) {
    n = ClampReceived(n);
    if (n == 0) return 0;
    int result = 0;
    if (DecodeException(ex, rx, n, result)) return result;

    ModbusReply& reply = ex.reply;
    reply.echoRegister = WordAt(rx, n, 2);
    reply.quantity = WordAt(rx, n, 4);
    reply.byteCount = 0;
    reply.exceptionCode = 0;
    if (n < kWriteReplyLength || !CrcMatches(rx, 6)) return -1;
    return n;
}

int CModbusCom::ReplyEnd(const std::uint8_t* request, int requestLength, const std::uint8_t* rx, int n,
                         bool echoExpected) {
    n = ClampReceived(n);
    if (BeginsWith(rx, n, request, requestLength)) {
        if (const int length = WholeFrame(rx + requestLength, n - requestLength))
            return requestLength + length;
        // Nothing behind the copy yet: it is the answer itself only where the answer is a copy
        // (a write-single) and the line does not echo.
        if (n == requestLength && !echoExpected) return WholeFrame(rx, n);
        return 0;
    }
    // A beginning of the request on an echoing line: the rest of the echo is still coming.
    const int common = std::min(n, requestLength);
    if (echoExpected && common > 0 && std::equal(rx, rx + common, request)) return 0;
    return WholeFrame(rx, n);
}

int CModbusCom::EchoLength(const std::uint8_t* request, int requestLength, const std::uint8_t* rx, int n,
                           bool echoExpected) {
    n = ClampReceived(n);
    if (!BeginsWith(rx, n, request, requestLength)) return 0;
    return n > requestLength || echoExpected ? requestLength : 0;
}

int CModbusCom::CheckReply(const ModbusExchange& ex, int received) {
    if (received == -1) return kModbusBadCrc;
    if (received == 0) return kModbusNoReply;
    const ModbusReply& reply = ex.reply;
    if (received == kExceptionFrameLength && reply.exceptionCode >= 1 && reply.exceptionCode <= 3) {
        return reply.exceptionCode;
    }
    // Either equality is enough: a module that answers with another address but the right
    // function, or the right address with another function, is still taken as the answer.
    if (reply.address == ex.request.address || reply.function == ex.request.function) return kModbusOk;
    return kModbusMismatch;
}

TraceOutcome CModbusCom::TraceOutcomeOf(const ModbusExchange& ex, int received) {
    switch (CheckAnswer(ex, received)) {
        case kModbusNoReply:
            return TraceOutcome::Timeout;
        case kModbusBadCrc:
            return TraceOutcome::BadCrc;
        case kModbusMismatch:
            return TraceOutcome::OtherRequest;
        case kModbusOk:
            return TraceOutcome::Ok;
        default:
            return TraceOutcome::Exception;
    }
}

int ModbusExceptionOf(int resultCode) {
    if (resultCode >= kModbusIllegalFunction && resultCode <= kModbusIllegalValue) return resultCode;
    if (resultCode > kModbusOtherException && resultCode <= kModbusOtherException + 0xFF)
        return resultCode - kModbusOtherException;
    return 0;
}

int CModbusCom::CheckAnswer(const ModbusExchange& ex, int received, int alsoAddress) {
    if (received == -1) return kModbusBadCrc;
    if (received <= 0) return kModbusNoReply;
    const ModbusReply& reply = ex.reply;
    const ModbusRequest& rq = ex.request;
    if (reply.address != rq.address && reply.address != alsoAddress) return kModbusMismatch;

    if (reply.function == static_cast<std::uint8_t>(rq.function | 0x80)) {
        // Code 0 names no exception: a garbled frame, not a refusal.
        if (received != kExceptionFrameLength || reply.exceptionCode <= 0) return kModbusMismatch;
        if (reply.exceptionCode <= kModbusIllegalValue) return reply.exceptionCode;
        return kModbusOtherException + reply.exceptionCode;
    }
    if (reply.function != rq.function) return kModbusMismatch;

    switch (rq.function) {
        case 3:
        case 4:
            // Registers the reply does not carry must never be taken from an earlier one.
            if (reply.byteCount != 2 * rq.count || received != 5 + 2 * rq.count) return kModbusMismatch;
            return kModbusOk;
        case 6:
            if (received != kWriteReplyLength || reply.echoRegister != rq.startRegister ||
                reply.quantity != rq.values[0]) {
                return kModbusMismatch;
            }
            return kModbusOk;
        case 16:
            if (received != kWriteReplyLength || reply.echoRegister != rq.startRegister ||
                reply.quantity != rq.count) {
                return kModbusMismatch;
            }
            return kModbusOk;
        default:
            return kModbusOk;
    }
}
