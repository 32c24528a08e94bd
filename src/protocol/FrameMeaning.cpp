/*
 * Turns the raw bytes of a Modbus or DCON frame into one line of text. DescribeModbusFrame deals
 * with empty and very short frames, then hands the rest to the request or the reply reader, which
 * check the length of the functions they know before listing registers or judging the CRC.
 * DescribeDconFrame finds the carriage return, splits off the checksum if lines carry one, and
 * explains what is left. No state is kept between calls; what a frame cannot tell by itself comes
 * from the TraceContext.
 */
#include "protocol/FrameMeaning.h"

#include <cstdio>
#include <string_view>

#include "protocol/Checksums.h"
#include "text/ProtocolMsg.h"

namespace {

constexpr std::size_t kCrcLength = 2;
// Registers listed in one entry; a longer frame ends its list with how many were left out.
constexpr std::size_t kMostRegistersShown = 32;

// Register words travel high byte first: 12 34 gives 0x1234. The caller must have checked that i +
// 1 lies inside the frame.
std::uint16_t WordAt(const std::uint8_t* b, std::size_t i) {
    return static_cast<std::uint16_t>(b[i] << 8 | b[i + 1]);
}

// A number in a fixed printf form: "%02X", "%04X", "%02d".
std::string Digits(const char* format, int value) {
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The top bit, which marks an exception reply, is masked off, so 0x83 gets the name of function 3.
std::string FunctionName(std::uint8_t function) {
    switch (function & 0x7F) {
        case 3:
            return Text(ProtocolMsg::FnReadHolding);
        case 4:
            return Text(ProtocolMsg::FnReadInput);
        case 6:
            return Text(ProtocolMsg::FnWriteRegister);
        case 16:
            return Text(ProtocolMsg::FnWriteRegisters);
        default:
            return Text(ProtocolMsg::FnUnused);
    }
}

// What the exception means, as the user's message for its code says it after its lead.
std::string ExceptionMeaning(int code) {
    switch (code) {
        case 1:
            return Text(ProtocolMsg::ModbusIllegalFunction);
        case 2:
            return Text(ProtocolMsg::ModbusIllegalAddress);
        case 3:
            return Text(ProtocolMsg::ModbusIllegalValue);
        case 4:
            return Text(ProtocolMsg::ExceptionDeviceFailure);
        default:
            return Text(ProtocolMsg::ExceptionUnused);
    }
}

// Without a namer the register shows as plain numbers, such as "40 = 7".
std::string Register(RegisterNamer namer, std::uint8_t function, std::uint16_t reg, std::uint16_t value) {
    if (namer) return namer(function, reg, value);
    return std::to_string(reg) + " = " + std::to_string(value);
}

// Registers start.. from `count` big-endian words at `words`.
std::string RegisterList(RegisterNamer namer, std::uint8_t function, std::uint16_t start,
                         const std::uint8_t* words, std::size_t count) {
    std::string out;
    // Of 40 registers, 32 are listed and the closing note counts the other 8.
    const std::size_t shown = count < kMostRegistersShown ? count : kMostRegistersShown;
    for (std::size_t i = 0; i < shown; ++i) {
        if (i) out += "; ";
        // The cast keeps the register number within 16 bits, so the one after 65535 is 0.
        out += Register(namer, function, static_cast<std::uint16_t>(start + i), WordAt(words, 2 * i));
    }
    if (shown < count) out += "; " + Text(ProtocolMsg::FrameMoreRegisters, count - shown);
    return out;
}

// Needs at least two bytes, or length - kCrcLength would wrap round to a huge size;
// DescribeModbusFrame passes on nothing shorter than four.
std::string CrcText(const std::uint8_t* b, std::size_t length) {
    const std::uint16_t want = Crc16(b, length - kCrcLength);
    // The CRC travels low byte first, opposite to the register words: a CRC of 0x1234 ends the
    // frame as 34 12.
    const std::uint16_t got = static_cast<std::uint16_t>(b[length - 1] << 8 | b[length - 2]);
    if (want == got) return Text(ProtocolMsg::FrameCrcGood);
    return Text(ProtocolMsg::FrameCrcBad, Digits("%04X", got), Digits("%04X", want));
}

std::string Incomplete(std::size_t length) {
    return Text(ProtocolMsg::FrameIncomplete, length);
}

// The end of the range is inclusive: start 10 and count 3 give 10, 12 and 3 to the message.
std::string Range(std::uint16_t start, std::uint16_t count) {
    if (count == 1) return Text(ProtocolMsg::FrameOneRegister, start);
    return Text(ProtocolMsg::FrameRegisters, start, start + count - 1, count);
}

std::string ModbusRequest(const std::uint8_t* b, std::size_t n, RegisterNamer namer) {
    const std::uint8_t function = b[1];
    const std::string head = Text(ProtocolMsg::FrameRequest, b[0], function, FunctionName(function));
    switch (function) {
        case 3:
        case 4:
            if (n != 8) return head + ", " + Incomplete(n);
            return head + ": " + Range(WordAt(b, 2), WordAt(b, 4)) + ", " + CrcText(b, n);
        case 6:
            if (n != 8) return head + ", " + Incomplete(n);
            return head + ": " + Register(namer, function, WordAt(b, 2), WordAt(b, 4)) + ", " + CrcText(b, n);
        case 16: {
            // Tested first because the byte count in b[6] is read below; 9 bytes is this request
            // without any register data.
            if (n < 9) return head + ", " + Incomplete(n);
            const std::uint16_t start = WordAt(b, 2);
            const std::uint16_t count = WordAt(b, 4);
            // The byte count must agree with both the register count and the frame length: 2
            // registers need b[6] = 4 and 9 + 4 = 13 bytes. This keeps RegisterList inside the
            // frame, whatever count the frame claims.
            if (b[6] != 2 * count || n != 9u + b[6]) return head + ", " + Incomplete(n);
            return head + " " + Range(start, count) + ": " +
                   RegisterList(namer, function, start, b + 7, count) + ", " + CrcText(b, n);
        }
        default:
            return head + ", " + CrcText(b, n);
    }
}

std::string ModbusReply(const TraceContext& rq, const std::uint8_t* b, std::size_t n, RegisterNamer namer) {
    const std::uint8_t function = b[1];
    const std::string head = Text(ProtocolMsg::FrameAddressFunction, b[0], function);
    // Handled before the switch, since a function such as 0x83 would match no case there. An
    // exception reply is exactly five bytes: address, function, code and two of CRC.
    if (function & 0x80) {
        if (n != 5) return Text(ProtocolMsg::FrameExceptionIncomplete, head, Incomplete(n));
        return head + ", " + Text(ProtocolMsg::FrameException, Digits("%02d", b[2]), ExceptionMeaning(b[2])) +
               ", " + CrcText(b, n);
    }
    switch (function) {
        case 3:
        case 4: {
            // b[2] counts data bytes, not registers: 4 means 2 registers and a frame of 5 + 4 = 9
            // bytes. The length check must come before the list is built, as RegisterList trusts
            // the count it is given.
            const std::size_t count = b[2] / 2u;
            if (n != 5u + b[2]) return head + ", " + Incomplete(n);
            // The registers are the request's when the reply is for the same function.
            const std::uint16_t start = rq.function == function ? rq.startRegister : 0;
            return head + ", " +
                   Text(ProtocolMsg::FrameRegisterCount, count,
                        RegisterList(namer, function, start, b + 3, count)) +
                   ", " + CrcText(b, n);
        }
        case 6:
            if (n != 8) return head + ", " + Incomplete(n);
            return head + ", " +
                   Text(ProtocolMsg::FrameWrittenOne, Register(namer, function, WordAt(b, 2), WordAt(b, 4))) +
                   ", " + CrcText(b, n);
        case 16:
            // The reply to function 16 repeats the start and count but not the values, so a range
            // is all it can show.
            if (n != 8) return head + ", " + Incomplete(n);
            return head + ", " + Text(ProtocolMsg::FrameWrittenMany, Range(WordAt(b, 2), WordAt(b, 4))) +
                   ", " + CrcText(b, n);
        default:
            return head + ", " + CrcText(b, n);
    }
}

std::string Printable(const std::uint8_t* b, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        // Printable ASCII passes as it is; another byte, such as 0x1B, becomes the four characters
        // \x1B, so control codes never reach the display raw.
        if (b[i] >= 0x20 && b[i] <= 0x7E) {
            out += static_cast<char>(b[i]);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b[i]);
            out += hex;
        }
    }
    return out;
}

std::string DconCommandMeaning(const std::uint8_t* b, std::size_t n) {
    // An empty result means there is no explanation to add, and the caller then leaves out the
    // brackets. The address digits b[1] and b[2] are not examined; what follows the command letter
    // is its data, so "$01H1" gives "1".
    if (n < 4 || b[0] != '$') return {};
    const std::string data(reinterpret_cast<const char*>(b + 4), n - 4);
    switch (b[3]) {
        case 'C':
            return data.empty() ? Text(ProtocolMsg::DconPoll) : std::string();
        case 'H':
            if (data.empty()) return Text(ProtocolMsg::DconReadChecksumSetting);
            if (data == "0") return Text(ProtocolMsg::DconChecksumOff);
            if (data == "1") return Text(ProtocolMsg::DconChecksumOn);
            return {};
        case 'P':
            return data == "0" ? Text(ProtocolMsg::DconToModbus) : std::string();
        default:
            return {};
    }
}

}  // namespace

std::string HexBytes(const std::uint8_t* bytes, std::size_t length) {
    std::string out;
    out.reserve(length * 3);
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < length; ++i) {
        if (i) out += ' ';
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0x0F];
    }
    return out;
}

std::string DescribeModbusFrame(TraceDirection direction, const TraceContext& context,
                                const std::uint8_t* bytes, std::size_t length, RegisterNamer namer) {
    if (length == 0)
        return Text(direction == TraceDirection::Received ? ProtocolMsg::FrameNoReply
                                                          : ProtocolMsg::FrameEmpty);
    // Address, function and CRC are the least any frame has.
    if (length < 4) return Incomplete(length);
    return direction == TraceDirection::Sent ? ModbusRequest(bytes, length, namer)
                                             : ModbusReply(context, bytes, length, namer);
}

std::string DescribeDconFrame(TraceDirection direction, const TraceContext& context,
                              const std::uint8_t* bytes, std::size_t length) {
    if (length == 0)
        return Text(direction == TraceDirection::Received ? ProtocolMsg::FrameNoReply
                                                          : ProtocolMsg::DconEmptyLine);
    const bool sent = direction == TraceDirection::Sent;
    std::size_t end = 0;
    while (end < length && bytes[end] != '\r') ++end;
    // Without a carriage return, end equals length: the whole input is shown as text, and no
    // checksum is looked for because its place is counted back from the carriage return.
    const bool terminated = end < length;

    std::size_t textEnd = end;
    std::string checksum;
    if (context.dconChecksum && terminated) {
        // The line ends in "C0" and two hex digits of the sum of everything before them.
        if (end >= 4 + 1 && bytes[end - 4] == 'C' && bytes[end - 3] == '0') {
            // The sum takes in the "C0" but not its own two digits. For "$01CC03B" end is 8, the
            // first six characters add up to 0x13B, the low byte gives "3B", and textEnd becomes
            // 4, leaving "$01C".
            const std::uint8_t sum = DconChecksum(bytes, end - 2);
            const bool good = bytes[end - 2] == static_cast<std::uint8_t>(HexDigit(sum >> 4)) &&
                              bytes[end - 1] == static_cast<std::uint8_t>(HexDigit(sum & 0x0F));
            checksum = good ? Text(ProtocolMsg::DconChecksumGood)
                            : Text(ProtocolMsg::DconChecksumBad, Digits("%02X", sum));
            textEnd = end - 4;
        } else {
            checksum = Text(ProtocolMsg::DconNoChecksum);
        }
    }

    std::string out =
        Text(sent ? ProtocolMsg::DconCommand : ProtocolMsg::DconReply, Printable(bytes, textEnd));
    if (sent) {
        // Gets the text without its checksum, which would otherwise count as command data and keep
        // "$01C" from being recognised.
        const std::string what = DconCommandMeaning(bytes, textEnd);
        if (!what.empty()) out += " (" + what + ")";
    } else if (textEnd > 0 && bytes[0] == '?') {
        out += " (" + Text(ProtocolMsg::DconCannotExecute) + ")";
    }
    if (!terminated) out += ", " + Text(ProtocolMsg::DconNotTerminated);
    if (!checksum.empty()) out += ", " + checksum;
    // Bytes after the first carriage return are only counted, not decoded: with end 4 and length 7
    // the count is 2.
    if (terminated && end + 1 < length) out += ", " + Text(ProtocolMsg::DconBytesAfterCr, length - end - 1);
    return out;
}
