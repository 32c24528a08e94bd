// The traffic monitor's decoding: each kind of frame of both protocols, well-formed and not,
// in words; and how the masters judge a receive result for the monitor.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ModbusBytes.h"
#include "model/RegisterNames.h"
#include "protocol/CDCONCom.h"
#include "protocol/CModbusCom.h"
#include "protocol/Checksums.h"
#include "protocol/FrameMeaning.h"

namespace {

// Takes a frame without its CRC. Flipping one bit, rather than writing a fixed value, makes the
// result differ from the right CRC whatever that is. The last byte is the high half of the CRC, so
// the read request's 01C4 turns into 00C4.
Bytes SpoiltCrc(Bytes frame) {
    frame = WithCrc(frame);
    frame.back() ^= 0x01;
    return frame;
}

Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// A DCON line with its "C0" and checksum digits, then CR.
Bytes WithDconChecksum(const std::string& s) {
    Bytes b = Text(s + "C0");
    // Summed while b still ends in "C0", because the sum covers these two characters but neither
    // its own digits nor CR. For "$01H" the characters add up to 0x140; the low byte 0x40 gives
    // the line $01HC040 and CR.
    const std::uint8_t sum = DconChecksum(b.data(), b.size());
    b.push_back(static_cast<std::uint8_t>(HexDigit(sum >> 4)));
    b.push_back(static_cast<std::uint8_t>(HexDigit(sum & 0x0F)));
    b.push_back('\r');
    return b;
}

// Stands for the request that a reply is read against. A read reply names no registers, so it is
// ModbusContext(3, 20, 1) that makes 2A 03 02 00 2A read as register 20 = 42.
TraceContext ModbusContext(std::uint8_t function, std::uint16_t start, std::uint16_t count) {
    TraceContext c;
    c.function = function;
    c.startRegister = start;
    c.count = count;
    return c;
}

constexpr auto kSent = TraceDirection::Sent;
constexpr auto kReceived = TraceDirection::Received;

struct Case {
    const char* what;
    TraceDirection direction;
    // Held by value. The sent Modbus rows leave it as {}, since a request frame holds its own
    // start and count.
    TraceContext context;
    Bytes bytes;
    std::string expected;
};

TEST(FrameMeaning, ModbusFramesOfEveryKind) {
    // The parameter block reply: 26 registers, the names and values the register map gives.
    Bytes block = {0x01, 0x03, 52};
    // Registers not set here stay 0, and that is checked too: register 22 at 0 must read as Modbus
    // RTU. The 26 registers fill the 52 bytes announced in the header.
    for (int r = 0; r < 26; ++r) {
        std::uint16_t v = 0;
        // The high byte 01 reads as switched on, the low byte 0x64 = 100 as 10.0 s, in tenths of a
        // second.
        if (r == 3) v = 0x0164;
        // The low byte holds the first character: 0x4B is K, 0x56 is V.
        if (r == 10) v = 0x564B;  // "KV"
        if (r == 20) v = 1;
        if (r == 21) v = 7;
        if (r == 25) v = 2;
        // Modbus sends a register high byte first, so 0x0164 goes out as 01 64.
        block.push_back(static_cast<std::uint8_t>(v >> 8));
        block.push_back(static_cast<std::uint8_t>(v & 0xFF));
    }
    // 57 bytes with header and CRC, used twice: its first 20 bytes as the reply cut short, and
    // whole in the check after the loop.
    const Bytes blockGood = WithCrc(block);

    // In the row whose byte count disagrees, two registers call for four data bytes and a frame of
    // 13, but the count byte says 2 and the frame has 11; it must be called incomplete, not shown
    // with one register. The register names belong to the holding registers, so a function 4 reply
    // gives a bare "0 = 5".
    const Case cases[] = {
        {"read request",
         kSent,
         {},
         WithCrc({0x01, 0x03, 0x00, 0x00, 0x00, 0x1A}),
         "адрес 1, функция 3 чтение регистров хранения: регистры 0-25 (26), CRC верна"},
        {"probe of one register",
         kSent,
         {},
         WithCrc({0x2A, 0x03, 0x00, 0x14, 0x00, 0x01}),
         "адрес 42, функция 3 чтение регистров хранения: регистр 20, CRC верна"},
        {"request, bad CRC",
         kSent,
         {},
         SpoiltCrc({0x01, 0x03, 0x00, 0x00, 0x00, 0x1A}),
         "адрес 1, функция 3 чтение регистров хранения: регистры 0-25 (26), CRC неверна (00C4, ожидалась "
         "01C4)"},
        {"write single, named",
         kSent,
         {},
         WithCrc({0x01, 0x06, 0x00, 0x15, 0x00, 0x03}),
         "адрес 1, функция 6 запись регистра: 21 Скорость = 3 (9600), CRC верна"},
        {"write multiple, block B",
         kSent,
         {},
         WithCrc({0x01, 0x10, 0x00, 0x14, 0x00, 0x02, 0x04, 0x00, 0x05, 0x00, 0x08}),
         "адрес 1, функция 16 запись регистров регистры 20-21 (2): 20 Адрес = 5; 21 Скорость = 8 (230400), "
         "CRC "
         "верна"},
        {"write multiple, byte count disagrees",
         kSent,
         {},
         WithCrc({0x01, 0x10, 0x00, 0x14, 0x00, 0x02, 0x02, 0x00, 0x05}),
         "адрес 1, функция 16 запись регистров, неполный кадр (11 байт)"},
        {"probe reply", kReceived, ModbusContext(3, 20, 1), WithCrc({0x2A, 0x03, 0x02, 0x00, 0x2A}),
         "адрес 42, функция 3, 1 рег.: 20 Адрес = 42, CRC верна"},
        {"reply, bad CRC", kReceived, ModbusContext(3, 20, 1), SpoiltCrc({0x2A, 0x03, 0x02, 0x00, 0x2A}),
         "адрес 42, функция 3, 1 рег.: 20 Адрес = 42, CRC неверна (9C1D, ожидалась 9D1D)"},
        {"reply cut short", kReceived, ModbusContext(3, 0, 26),
         Bytes(blockGood.begin(), blockGood.begin() + 20), "адрес 1, функция 3, неполный кадр (20 байт)"},
        {"input register reply, no names", kReceived, ModbusContext(4, 0, 1),
         WithCrc({0x01, 0x04, 0x02, 0x00, 0x05}), "адрес 1, функция 4, 1 рег.: 0 = 5, CRC верна"},
        {"exception 02", kReceived, ModbusContext(3, 0, 26), WithCrc({0x01, 0x83, 0x02}),
         "адрес 1, функция 131, исключение 02: Адрес данных, указанный в запросе, недоступен, CRC верна"},
        {"exception, bad CRC", kReceived, ModbusContext(16, 0, 7), SpoiltCrc({0x01, 0x90, 0x03}),
         "адрес 1, функция 144, исключение 03: Значение, содержащееся в поле данных запроса, является "
         "недопустимой величиной, CRC неверна (000C, ожидалась 010C)"},
        {"exception with an unused code", kReceived, ModbusContext(3, 0, 1), WithCrc({0x01, 0x83, 0x07}),
         "адрес 1, функция 131, исключение 07: код исключения не используется модулями, CRC верна"},
        {"write multiple reply", kReceived, ModbusContext(16, 20, 6),
         WithCrc({0x01, 0x10, 0x00, 0x14, 0x00, 0x06}),
         "адрес 1, функция 16, записаны регистры 20-25 (6), CRC верна"},
        {"write single reply", kReceived, ModbusContext(6, 0, 1),
         WithCrc({0x01, 0x06, 0x00, 0x00, 0x00, 0x03}),
         "адрес 1, функция 6, записан 0 Состояние выходов = 0x0003, CRC верна"},
        {"silence", kReceived, ModbusContext(3, 20, 1), {}, "нет ответа"},
        {"three bytes of noise",
         kReceived,
         ModbusContext(3, 20, 1),
         {0xFF, 0x00, 0x13},
         "неполный кадр (3 байт)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            DescribeModbusFrame(c.direction, c.context, c.bytes.data(), c.bytes.size(), &RegisterValueText),
            c.expected)
            << c.what;
    }

    // Compared by parts, so a wrong entry for a register that has no part below goes unnoticed
    // here.
    const std::string meaning = DescribeModbusFrame(kReceived, ModbusContext(3, 0, 26), blockGood.data(),
                                                    blockGood.size(), &RegisterValueText);
    // The leading "; " ties a part to the start of an entry. The last part runs on into the CRC
    // verdict, which shows that the list ends with register 25 and is not shortened.
    for (const char* part :
         {"адрес 1, функция 3, 26 рег.: 0 Состояние выходов = 0x0000;",
          "; 3 Сторожевой таймер = 0x0164 (Включен, 10.0 с);", "; 10 Наименование = 0x564B \"KV\";",
          "; 20 Адрес = 1; 21 Скорость = 7 (115200);", "; 22 Протокол = 0 (Modbus RTU);",
          "; 25 Количество стоп-бит = 2 (2), CRC верна"}) {
        EXPECT_NE(meaning.find(part), std::string::npos) << part << "\n in: " << meaning;
    }
}

TEST(FrameMeaning, DconLinesOfEveryKind) {
    TraceContext plain;
    TraceContext summed;
    // Has to be set before the table is built, because Case copies the context and a later change
    // would not reach the rows.
    summed.dconChecksum = true;
    Bytes badSum = WithDconChecksum("$01H");
    // The byte before CR is the second checksum digit. Turning 0 into 1 and any other digit into 0
    // always changes it and leaves a valid hex digit: 40 becomes 41 here, and the text must name
    // 40 as the expected sum.
    badSum[badSum.size() - 2] = badSum[badSum.size() - 2] == '0' ? '1' : '0';

    // An unprintable byte is shown as four characters, 0x01 as \x01, so it cannot upset the
    // monitor's line.
    const Case cases[] = {
        {"probe", kSent, plain, Text("$2AC\r"), "команда $2AC (опрос модуля)"},
        {"checksum query", kSent, plain, Text("$01H\r"),
         "команда $01H (чтение настройки контрольной суммы DCON)"},
        {"switch to Modbus", kSent, plain, Text("$01P0\r"),
         "команда $01P0 (перевод модуля на протокол Modbus)"},
        {"set checksum on", kSent, plain, Text("$01H1\r"),
         "команда $01H1 (контрольная сумма DCON := Включен)"},
        {"command with checksum", kSent, summed, WithDconChecksum("$01H"),
         "команда $01H (чтение настройки контрольной суммы DCON), контрольная сумма верна"},
        {"command, wrong checksum", kSent, summed, badSum,
         "команда $01H (чтение настройки контрольной суммы DCON), контрольная сумма неверна (ожидалась 40)"},
        {"reply", kReceived, plain, Text("!011\r"), "ответ !011"},
        {"reply with checksum", kReceived, summed, WithDconChecksum("!2A"),
         "ответ !2A, контрольная сумма верна"},
        {"reply without its checksum", kReceived, summed, Text("!2A\r"), "ответ !2A, нет контрольной суммы"},
        {"refusal", kReceived, plain, Text("?01\r"), "ответ ?01 (модуль не может выполнить команду)"},
        {"no carriage return", kReceived, plain, Text("!01"), "ответ !01, нет CR: строка не завершена"},
        {"noise after the line", kReceived, plain, Bytes{'!', '0', '1', '\r', 0x00, 0xFF},
         "ответ !01, ещё 2 байт после CR"},
        {"unprintable bytes", kReceived, plain, Bytes{'!', 0x01, '\r'}, "ответ !\\x01"},
        {"silence", kReceived, plain, {}, "нет ответа"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DescribeDconFrame(c.direction, c.context, c.bytes.data(), c.bytes.size()), c.expected)
            << c.what;
    }
}

TEST(FrameMeaning, HexBytesAreTwoDigitsSpaceSeparated) {
    const Bytes b = {0x01, 0x03, 0x00, 0xAF, 0xFF};
    EXPECT_EQ(HexBytes(b.data(), b.size()), "01 03 00 AF FF");
    // A null pointer is accepted with length 0, which is what data() of an empty vector may give.
    EXPECT_EQ(HexBytes(nullptr, 0), "");
}

TEST(FrameMeaning, ModbusOutcomeOfEachReceiveResult) {
    ModbusExchange ex;
    ex.request.address = 1;
    ex.request.function = 3;
    ex.request.count = 1;
    struct OutcomeCase {
        const char* what;
        Bytes reply;
        TraceOutcome expected;
    };
    const OutcomeCase cases[] = {
        {"answer", WithCrc({0x01, 0x03, 0x02, 0x00, 0x01}), TraceOutcome::Ok},
        {"silence", {}, TraceOutcome::Timeout},
        {"bad CRC", SpoiltCrc({0x01, 0x03, 0x02, 0x00, 0x01}), TraceOutcome::BadCrc},
        {"exception", WithCrc({0x01, 0x83, 0x02}), TraceOutcome::Exception},
        {"another module, another function", WithCrc({0x05, 0x04, 0x02, 0x00, 0x01}),
         TraceOutcome::OtherRequest},
        // Judged as the operations judge it: two registers do not answer a read of one.
        {"this module, another count", WithCrc({0x01, 0x03, 0x04, 0x00, 0x01, 0x00, 0x02}),
         TraceOutcome::OtherRequest},
    };
    for (const auto& c : cases) {
        // Decoding comes first: TraceOutcomeOf judges the exchange together with the result
        // returned for the same bytes. No port is involved, so silence is simply a reply of length
        // 0.
        const int received =
            CModbusCom::DecodeReadReply(ex, c.reply.data(), static_cast<int>(c.reply.size()));
        EXPECT_EQ(CModbusCom::TraceOutcomeOf(ex, received), c.expected) << c.what;
    }
}

TEST(FrameMeaning, DconOutcomeOfEachReceiveResult) {
    DconExchange ex;
    // The reply's address is matched against this one: >02 is well formed but comes from module 2,
    // so it counts as OtherRequest.
    ex.request.address = 1;
    struct OutcomeCase {
        const char* what;
        bool checksum;
        Bytes reply;
        TraceOutcome expected;
    };
    Bytes badSum = WithDconChecksum("!01");
    // The characters !01C0 add up to 0xF5, so the line ends in F0 instead of F5.
    badSum[badSum.size() - 2] = badSum[badSum.size() - 2] == '0' ? '1' : '0';
    const OutcomeCase cases[] = {
        {"answer", false, Text("!01\r"), TraceOutcome::Ok},
        {"silence", false, {}, TraceOutcome::Timeout},
        {"refused", false, Text("?01\r"), TraceOutcome::Refused},
        {"bad checksum", true, badSum, TraceOutcome::BadCrc},
        {"another address", false, Text(">02\r"), TraceOutcome::OtherRequest},
    };
    for (const auto& c : cases) {
        // Set for each row before decoding, because the rows share one exchange: left on after the
        // bad checksum row, it would also apply to >02, which has no checksum digits.
        ex.checksumOn = c.checksum;
        const int received = CDCONCom::DecodeReply(ex, c.reply.data(), static_cast<int>(c.reply.size()));
        EXPECT_EQ(CDCONCom::TraceOutcomeOf(ex, received), c.expected) << c.what;
    }
}

}  // namespace
