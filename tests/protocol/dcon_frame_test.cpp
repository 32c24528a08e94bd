// DCON command lines and reply decoding, fed directly with bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "protocol/CDCONCom.h"
#include "protocol/Checksums.h"

namespace {

std::string Build(std::uint8_t address, char command, bool checksumOn, const std::string& digits = {},
                  bool withData = true) {
    // Builds one command line from readable digits. The request always gets its digits and their
    // count, but BuildCommand goes by the count passed to it, so withData = false shows that
    // digits left in the request are not sent.
    DconExchange ex;
    ex.checksumOn = checksumOn;
    ex.request.address = address;
    ex.request.command = command;
    ex.request.dataCount = static_cast<std::uint8_t>(digits.size());
    for (std::size_t i = 0; i < digits.size(); ++i) ex.request.dataDigits[i] = HexValue(digits[i]);
    std::uint8_t out[256] = {};
    const std::size_t n = CDCONCom::BuildCommand(ex, withData ? ex.request.dataCount : 0, out);
    return std::string(reinterpret_cast<const char*>(out), n);
}

TEST(DconDigits, HexDigitAndHexValue) {
    const std::string digits = "0123456789ABCDEF";
    for (std::uint8_t v = 0; v < 16; ++v) {
        EXPECT_EQ(HexDigit(v), digits[v]);
        EXPECT_EQ(HexValue(digits[v]), v);
    }
    // These characters lie just outside the accepted ranges ('/' and ':' around the digits, '@'
    // and 'G' around the capitals), together with lower-case digits, which are refused as well.
    for (char c : std::string("abcdefGZ/:@` \r\x7F")) EXPECT_EQ(HexValue(c), 0xFF) << int(c);
    // Zero needs a line of its own, since a string built from a literal ends at it. The byte 0xC1
    // below is a negative value where char is signed.
    EXPECT_EQ(HexValue('\0'), 0xFF);
    EXPECT_EQ(HexValue(static_cast<char>(0xC1)), 0xFF);
}

TEST(DconDigits, Checksum) {
    const std::string line = "$01HC0";
    // The checksum is the sum of the bytes modulo 256: 0x24 + 0x30 + 0x31 + 0x48 + 0x43 + 0x30 =
    // 0x140, which leaves 0x40.
    EXPECT_EQ(DconChecksum(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()), 0x40);
    const std::uint8_t wraps[] = {0xFF, 0xFF, 0x03};
    // 0xFF + 0xFF + 0x03 = 0x201, so only 0x01 remains; no bytes at all give 0.
    EXPECT_EQ(DconChecksum(wraps, 3), 0x01);
    EXPECT_EQ(DconChecksum(wraps, 0), 0x00);
}

TEST(DconCommandLine, Vectors) {
    struct Case {
        std::uint8_t address;
        char command;
        bool checksumOn;
        std::string digits;
        bool withData;
        std::string line;
    };
    const Case cases[] = {
        {1, 'H', true, "", false, "$01HC040\r"},
        {10, 'H', false, "", false, "$0AH\r"},
        {1, 'P', true, "0", true, "$01P0C078\r"},
        {1, 'P', false, "0", true, "$01P0\r"},
        {0xFF, 'C', false, "1F", true, "$FFC1F\r"},
        // Without data the digits of the request are not sent.
        {1, 'P', false, "0", false, "$01P\r"},
    };
    for (const auto& c : cases) {
        const std::string line = Build(c.address, c.command, c.checksumOn, c.digits, c.withData);
        EXPECT_EQ(line, c.line);
        // The bare line is '$', two address digits, the command and the carriage return, 5 bytes.
        // A checksum adds "C0" and two digits, which makes 9.
        EXPECT_EQ(line.size(), (c.checksumOn ? 9u : 5u) + (c.withData ? c.digits.size() : 0u));
    }
}

TEST(DconCommandLine, LongestLinesFitTheBufferAndLongerOnesAreRefused) {
    DconExchange ex;
    ex.request.address = 1;
    ex.request.command = 'C';
    // The high four bits are set on purpose, to show that they do not reach the line.
    for (int i = 0; i < 256; ++i) ex.request.dataDigits[i] = static_cast<std::uint8_t>(0xF0 | (i & 0x0F));
    std::uint8_t out[256] = {};

    ex.checksumOn = false;
    // 4 bytes of head, 251 digits and the carriage return fill the 256 bytes exactly. One digit
    // more is refused with a length of 0 and is not cut short.
    ASSERT_EQ(CDCONCom::BuildCommand(ex, 251, out), 256u);
    EXPECT_EQ(out[4], '0');  // only the low four bits of a digit value are sent
    EXPECT_EQ(out[5 + 14], 'F');
    EXPECT_EQ(out[255], '\r');
    EXPECT_EQ(CDCONCom::BuildCommand(ex, 252, out), 0u);

    ex.checksumOn = true;
    // The checksum takes four more bytes, so the limit drops to 247 digits: 4 + 247 + 4 + 1 = 256.
    ASSERT_EQ(CDCONCom::BuildCommand(ex, 247, out), 256u);
    EXPECT_EQ(out[251], 'C');
    EXPECT_EQ(out[252], '0');
    // The sum runs over the first 253 bytes, from '$' up to and including "C0".
    EXPECT_EQ(out[253], static_cast<std::uint8_t>(HexDigit(DconChecksum(out, 253) >> 4)));
    EXPECT_EQ(out[254], static_cast<std::uint8_t>(HexDigit(DconChecksum(out, 253) & 0x0F)));
    EXPECT_EQ(CDCONCom::BuildCommand(ex, 248, out), 0u);
    EXPECT_EQ(CDCONCom::BuildCommand(ex, 255, out), 0u);
}

struct ReplyCase {
    const char* name;
    std::string rx;
    bool checksumOn;
    // The bytes before the carriage return, without the checksum tail; 0 when no complete line is
    // there, -1 when the checksum fails. Prefix, address and data are compared only when it is
    // above 0.
    int received;
    char prefix;
    std::uint8_t address;
    std::string data;
    int check;  // CheckDconReply for a request to address 1
};

void ExpectReply(const ReplyCase& c) {
    SCOPED_TRACE(c.name);
    DconExchange ex;
    ex.checksumOn = c.checksumOn;
    ex.request.address = 1;
    const int received = CDCONCom::DecodeReply(ex, reinterpret_cast<const std::uint8_t*>(c.rx.data()),
                                               static_cast<int>(c.rx.size()));
    EXPECT_EQ(received, c.received);
    if (received > 0) {
        EXPECT_EQ(ex.reply.prefix, c.prefix);
        EXPECT_EQ(ex.reply.address, c.address);
        EXPECT_EQ(std::string(ex.reply.data, ex.reply.dataLength), c.data);
    }
    // The check runs for 0 and -1 as well, since it is what turns them into "no reply" and "bad
    // checksum".
    EXPECT_EQ(CDCONCom::CheckDconReply(ex, received), c.check);
}

TEST(DconReplyDecode, WithoutChecksum) {
    // The address counts only when the prefix is neither '!' nor '?': "!05" passes for a request
    // to address 1, ">05" is a mismatch (12) and ">01" passes. A carriage return is looked for
    // only after the first three bytes, and a reply of exactly three bytes needs none.
    const ReplyCase cases[] = {
        {"prefix and address", "!01\r", false, 3, '!', 1, "", 0},
        {"refused", "?01\r", false, 3, '?', 1, "", 2},
        {"another address with !", "!05\r", false, 3, '!', 5, "", 0},
        {"another address and prefix", ">05\r", false, 3, '>', 5, "", 12},
        {"same address, other prefix", ">01\r", false, 3, '>', 1, "", 0},
        {"three bytes need no CR", "!01", false, 3, '!', 1, "", 0},
        {"data", "!0A1234\r", false, 7, '!', 10, "1234", 0},
        {"bytes after the CR are ignored", "!01AB\rXYZ", false, 5, '!', 1, "AB", 0},
        {"no CR", "!01AB", false, 0, 0, 0, "", -1},
        {"CR too early only", "!0\r1", false, 0, 0, 0, "", -1},
        {"two bytes", "!0", false, 0, 0, 0, "", -1},
        {"nothing", "", false, 0, 0, 0, "", -1},
        {"checksum-like tail kept as data", "!01C0F5\r", false, 7, '!', 1, "C0F5", 0},
    };
    for (const auto& c : cases) ExpectReply(c);
}

TEST(DconReplyDecode, WithChecksum) {
    // "!01C0" sums to 0xF5, so "!01C0F5" is a good reply, and its four-byte tail is taken off
    // before the length is given. A line without a carriage return counts as no reply even if its
    // checksum would hold.
    const ReplyCase cases[] = {
        {"prefix and address", "!01C0F5\r", true, 3, '!', 1, "", 0},
        {"data", "!0A12C068\r", true, 5, '!', 10, "12", 0},
        {"refused", "?01C013\r", true, 3, '?', 1, "", 2},
        {"right digits without C0", "!01F5\r", true, -1, 0, 0, "", 1},
        {"C0 replaced", "!01D0F5\r", true, -1, 0, 0, "", 1},
        {"wrong checksum", "!01C0F6\r", true, -1, 0, 0, "", 1},
        {"lower-case digits", "!01C0f5\r", true, -1, 0, 0, "", 1},
        {"no checksum at all", "!01\r", true, -1, 0, 0, "", 1},
        {"three bytes", "!01", true, -1, 0, 0, "", 1},
        {"no CR", "!01C0F5", true, 0, 0, 0, "", -1},
    };
    for (const auto& c : cases) ExpectReply(c);
}

// "0Z" is no address: with HexValue's 0xFF taken at face value it would compose 0xFF, a real
// address, or a checksum of 0xFF. Neither may happen.
TEST(DconReplyDecode, NonHexDigits) {
    // An address that is not two upper-case hex digits is stored as 0. In the last case the
    // carriage return at the third place is taken as an address digit, and the one after it ends
    // the line.
    const ReplyCase cases[] = {
        {"non-hex low digit", ">0Z\r", false, 3, '>', 0, "", 12},
        {"non-hex high digit", ">Z1\r", false, 3, '>', 0, "", 12},
        {"lower-case address", ">0a\r", false, 3, '>', 0, "", 12},
        {"CR as address digit", ">0\r\r", false, 3, '>', 0, "", 12},
    };
    for (const auto& c : cases) ExpectReply(c);

    DconExchange ex;
    // 0xFF is the address that F and an unchecked 0xFF would give when joined by OR, so a match
    // here would mean that the bad digit went through.
    ex.request.address = 0xFF;
    const std::string zz = ">FZ\r";
    CDCONCom::DecodeReply(ex, reinterpret_cast<const std::uint8_t*>(zz.data()), 4);
    EXPECT_EQ(CDCONCom::CheckDconReply(ex, 3), kDconMismatch);

    // Sum of "!01C0" plus 0x0A is 0xFF: the digits "0Z" (0 * 16 + 0xFF) must not pass for "FF".
    ex.checksumOn = true;
    // The line feed is the data byte that brings the sum to 0xFF, and it counts towards the length
    // of 4.
    const std::string good = "!01\nC0FF\r";
    EXPECT_EQ(CDCONCom::DecodeReply(ex, reinterpret_cast<const std::uint8_t*>(good.data()), 9), 4);
    const std::string forged =
        "!01\nC0"
        "0Z\r";
    EXPECT_EQ(CDCONCom::DecodeReply(ex, reinterpret_cast<const std::uint8_t*>(forged.data()), 9), -1);
    const std::string forged2 = "!01\nC0ZZ\r";
    EXPECT_EQ(CDCONCom::DecodeReply(ex, reinterpret_cast<const std::uint8_t*>(forged2.data()), 9), -1);
}

TEST(DconReplyDecode, FailedChecksumKeepsTheData) {
    DconExchange ex;
    const std::string first = "!01AB\r";
    ASSERT_EQ(CDCONCom::DecodeReply(ex, reinterpret_cast<const std::uint8_t*>(first.data()), 6), 5);
    ex.checksumOn = true;
    // The correct checksum would be A7. The line is rejected before anything is stored, so after
    // -1 the reply still holds the data of an earlier one, and callers have to go by the return
    // value.
    const std::string bad = "!02XYC000\r";
    EXPECT_EQ(CDCONCom::DecodeReply(ex, reinterpret_cast<const std::uint8_t*>(bad.data()), 10), -1);
    EXPECT_EQ(std::string(ex.reply.data, ex.reply.dataLength), "AB");
}

TEST(DconReplyDecode, FullBufferReply) {
    std::string rx = "!01";
    rx.append(252, '7');
    rx.push_back('\r');
    ASSERT_EQ(rx.size(), 256u);
    DconExchange ex;
    // The largest reply: prefix, two address digits, 252 data bytes and the carriage return, which
    // is not counted in the 255.
    EXPECT_EQ(CDCONCom::DecodeReply(ex, reinterpret_cast<const std::uint8_t*>(rx.data()), 256), 255);
    EXPECT_EQ(ex.reply.dataLength, 252u);
    EXPECT_EQ(ex.reply.data[251], '7');
}

}  // namespace
