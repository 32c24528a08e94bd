// Whether a reply answers its request: received frames through the decoding and the strict
// rule, next to what the lenient check of the search makes of the same bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ModbusBytes.h"
#include "protocol/CDCONCom.h"
#include "protocol/CModbusCom.h"
#include "protocol/Checksums.h"
#include "protocol/Outcome.h"

namespace {

// A read reply of `count` registers 0x1100 + i, from `address`, with function `fn`.
Bytes ReadReply(std::uint8_t address, std::uint8_t fn, int byteCount, int dataBytes) {
    // The announced byte count and the number of data bytes are separate arguments, so a frame's
    // header does not depend on what follows it. The count is cut to one byte.
    Bytes f{address, fn, static_cast<std::uint8_t>(byteCount)};
    // The data bytes count up from 0x10, so four of them are 10 11 12 13.
    for (int i = 0; i < dataBytes; ++i) f.push_back(static_cast<std::uint8_t>(0x10 + i));
    return WithCrc(f);
}

// One row of the Modbus table: a received frame and what each of the two rules must make of it.
struct Case {
    const char* name;
    std::uint8_t function;  // of the request (address 1, start 0x0014, count 2, value 0x0102)
    Bytes reply;
    // Expected from CheckAnswer. Exception codes 1 to 3 stand for themselves, other nonzero codes
    // are moved up by kModbusOtherException: code 12 gives kModbusOtherException + 12, so it
    // cannot be taken for another outcome such as a mismatch.
    int strict;
    // Expected from CheckReply. In these rows it reports a bad CRC, silence and exceptions 1 to 3,
    // whatever address or function they carry, and lets every other frame pass as kModbusOk.
    int lenient;
};

TEST(StrictRule, ModbusReplyFramesTable) {
    const Case cases[] = {
        {"read of 2 registers", 3, ReadReply(1, 3, 4, 4), kModbusOk, kModbusOk},
        {"input read of 2 registers", 4, ReadReply(1, 4, 4, 4), kModbusOk, kModbusOk},
        {"exception 1", 3, WithCrc({1, 0x83, 1}), 1, 1},
        {"exception 2", 3, WithCrc({1, 0x83, 2}), 2, 2},
        {"exception 3", 4, WithCrc({1, 0x84, 3}), 3, 3},
        {"exception 4", 3, WithCrc({1, 0x83, 4}), kModbusOtherException + 4, kModbusOk},
        {"exception 5", 3, WithCrc({1, 0x83, 5}), kModbusOtherException + 5, kModbusOk},
        {"exception 6", 6, WithCrc({1, 0x86, 6}), kModbusOtherException + 6, kModbusOk},
        {"exception 12 is not a mismatch", 3, WithCrc({1, 0x83, 12}), kModbusOtherException + 12, kModbusOk},
        {"exception 255", 16, WithCrc({1, 0x90, 255}), kModbusOtherException + 255, kModbusOk},
        {"exception code 0", 3, WithCrc({1, 0x83, 0}), kModbusMismatch, kModbusOk},
        {"exception from another address", 3, WithCrc({2, 0x83, 2}), kModbusMismatch, 2},
        {"exception of another function", 3, WithCrc({1, 0x84, 2}), kModbusMismatch, 2},
        {"byte count 0", 3, ReadReply(1, 3, 0, 0), kModbusMismatch, kModbusOk},
        {"short: one register of two", 3, ReadReply(1, 3, 2, 2), kModbusMismatch, kModbusOk},
        {"odd byte count", 3, ReadReply(1, 3, 3, 3), kModbusMismatch, kModbusOk},
        {"more registers than asked", 3, ReadReply(1, 3, 6, 6), kModbusMismatch, kModbusOk},
        {"trailing byte after the frame", 3,
         [] {
             Bytes f = ReadReply(1, 3, 4, 4);
             // A Modbus CRC that is right stays right when a zero byte is appended, because the
             // running value is 0 after the CRC bytes and a zero byte leaves it 0. The CRC over
             // the whole string therefore cannot show the extra byte; the length has to.
             f.push_back(0);
             return f;
         }(),
         kModbusMismatch, kModbusOk},
        {"wrong address", 3, ReadReply(2, 3, 4, 4), kModbusMismatch, kModbusOk},
        {"wrong function", 3, ReadReply(1, 4, 4, 4), kModbusMismatch, kModbusOk},
        {"bad CRC", 3,
         [] {
             Bytes f = ReadReply(1, 3, 4, 4);
             // XOR with a nonzero value changes the byte whatever the CRC was. Address, function
             // and byte count still fit the request, so the CRC alone decides this row.
             f.back() ^= 0x5A;
             return f;
         }(),
         kModbusBadCrc, kModbusBadCrc},
        {"nothing", 3, {}, kModbusNoReply, kModbusNoReply},
        {"write 6 echo", 6, WithCrc({1, 6, 0x00, 0x14, 0x01, 0x02}), kModbusOk, kModbusOk},
        {"write 6 echo of another register", 6, WithCrc({1, 6, 0x00, 0x15, 0x01, 0x02}), kModbusMismatch,
         kModbusOk},
        {"write 6 echo of another value", 6, WithCrc({1, 6, 0x00, 0x14, 0x01, 0x03}), kModbusMismatch,
         kModbusOk},
        {"write 16 echo", 16, WithCrc({1, 16, 0x00, 0x14, 0x00, 0x02}), kModbusOk, kModbusOk},
        {"write 16 echo of another count", 16, WithCrc({1, 16, 0x00, 0x14, 0x00, 0x01}), kModbusMismatch,
         kModbusOk},
        {"write 16 echo of another start", 16, WithCrc({1, 16, 0x00, 0x00, 0x00, 0x02}), kModbusMismatch,
         kModbusOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh exchange for each row, so that nothing decoded from one reply can answer for the
        // next, above all in the row with no reply.
        ModbusExchange ex;
        ex.request.address = 1;
        ex.request.function = c.function;
        ex.request.startRegister = 0x0014;
        ex.request.count = 2;
        // Matters for function 6 only, whose reply repeats the value as 01 02. The reply to
        // function 16 repeats start and count instead.
        ex.request.values[0] = 0x0102;
        // Exception rows go by the function of the request as well: 0x86 and 0x90 pass through the
        // write decoder, 0x83 and 0x84 through the read decoder.
        const bool read = c.function == 3 || c.function == 4;
        const int n = static_cast<int>(c.reply.size());
        const int received = read ? CModbusCom::DecodeReadReply(ex, c.reply.data(), n)
                                  : CModbusCom::DecodeWriteReply(ex, c.reply.data(), n);
        // Both rules judge the same exchange and the same decoder result, so a difference between
        // the columns comes from the rules and not from the decoding.
        EXPECT_EQ(CModbusCom::CheckAnswer(ex, received), c.strict);
        EXPECT_EQ(CModbusCom::CheckReply(ex, received), c.lenient);
        // Every failure of the strict rule has a message for the person.
        EXPECT_EQ(ModbusOutcomeMessage(c.strict).empty(), c.strict == kModbusOk);
    }
}

// When registers holding the module's address are written, the reply may already carry the new
// one. The optional third argument of CheckAnswer names that second address; without it only the
// request's address counts.
TEST(StrictRule, AWriteOfTheNewAddressMayBeAnsweredFromIt) {
    ModbusExchange ex;
    ex.request.address = 1;
    ex.request.function = 16;
    ex.request.startRegister = 20;
    ex.request.count = 6;
    // Start 20 and count 6 match the request, so the address 5 in place of 1 is the one thing left
    // to object to.
    const Bytes fromNew = WithCrc({5, 16, 0, 20, 0, 6});
    const int received = CModbusCom::DecodeWriteReply(ex, fromNew.data(), static_cast<int>(fromNew.size()));
    EXPECT_EQ(CModbusCom::CheckAnswer(ex, received), kModbusMismatch);
    EXPECT_EQ(CModbusCom::CheckAnswer(ex, received, 5), kModbusOk);
    // The extra address has to be the sender's: allowing 6 does not let a reply from 5 through.
    EXPECT_EQ(CModbusCom::CheckAnswer(ex, received, 6), kModbusMismatch);
}

TEST(StrictRule, ExceptionMessagesNameTheirCode) {
    EXPECT_EQ(ModbusOutcomeMessage(kModbusOtherException + 4),
              "Ошибка Modbus (код 04): Модуль не может выполнить запрос");
    // The code is shown as two upper-case hexadecimal digits with a leading zero, so 10 reads 0A
    // and 255 reads FF.
    EXPECT_EQ(ModbusOutcomeMessage(kModbusOtherException + 0x0A),
              "Ошибка Modbus (код 0A): Модуль не может выполнить запрос");
    EXPECT_EQ(ModbusOutcomeMessage(kModbusOtherException + 255),
              "Ошибка Modbus (код FF): Модуль не может выполнить запрос");
    // The three the module family documents keep their own texts.
    EXPECT_EQ(ModbusOutcomeMessage(2), ModbusOutcomeMessage(kModbusIllegalAddress));
    // The way back from outcome to code: 1 to 3 are passed as they are, 4 and 200 with the offset
    // added, and each must return as the plain code.
    for (int code : {1, 2, 3, 4, 200}) {
        EXPECT_EQ(ModbusExceptionOf(code <= 3 ? code : kModbusOtherException + code), code);
    }
    // 0 means that the outcome is no exception. It is free for this because a reply with exception
    // code 0 counts as a mismatch.
    EXPECT_EQ(ModbusExceptionOf(kModbusMismatch), 0);
    EXPECT_EQ(ModbusExceptionOf(kModbusOk), 0);
}

// One row of the DCON table: a reply line as received, the checksum setting of the exchange, and
// the result of each rule.
struct DconCase {
    const char* name;
    std::string reply;
    bool checksumOn;
    int strict;
    // Expected from CheckDconReply, which in these rows ignores the address and takes any first
    // character but '?' as an answer, even the '$' of a command.
    int lenient;
};

// Builds a reply with data "C0", its checksum and the carriage return. For "!01" the sum runs over
// "!01C0": 21+30+31+43+30 in hexadecimal is F5, and those two digits follow the data.
std::string WithDconChecksum(std::string line) {
    line += "C0";
    // Taken before the digits and the carriage return are added, since neither belongs to the sum;
    // the leading character does.
    const std::uint8_t sum = DconChecksum(reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
    line += HexDigit(sum >> 4);
    line += HexDigit(sum & 0x0F);
    return line + "\r";
}

TEST(StrictRule, DconReplyLinesTable) {
    const DconCase cases[] = {
        {"answer", "!01\r", false, kDconOk, kDconOk},
        {"answer with data", "!011\r", false, kDconOk, kDconOk},
        {"refusal", "?01\r", false, kDconRefused, kDconRefused},
        {"answer from another address", "!05\r", false, kDconMismatch, kDconOk},
        {"refusal from another address", "?05\r", false, kDconMismatch, kDconRefused},
        {"another first character", ">01\r", false, kDconMismatch, kDconOk},
        {"our own command back", "$01C\r", false, kDconMismatch, kDconOk},
        {"answer with checksum", WithDconChecksum("!01"), true, kDconOk, kDconOk},
        {"checksum missing", "!01\r", true, kDconBadChecksum, kDconBadChecksum},
        {"no carriage return", "!01x", false, kDconNoReply, kDconNoReply},
    };
    for (const DconCase& c : cases) {
        SCOPED_TRACE(c.name);
        DconExchange ex;
        ex.checksumOn = c.checksumOn;
        // Replies carry the address as two hexadecimal digits, so address 1 is matched by "01" and
        // not by "05".
        ex.request.address = 1;
        ex.request.command = 'C';
        const int received = CDCONCom::DecodeReply(ex, reinterpret_cast<const std::uint8_t*>(c.reply.data()),
                                                   static_cast<int>(c.reply.size()));
        EXPECT_EQ(CDCONCom::CheckDconAnswer(ex, received), c.strict);
        EXPECT_EQ(CDCONCom::CheckDconReply(ex, received), c.lenient);
    }
}

}  // namespace
