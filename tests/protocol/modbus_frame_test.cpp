// Modbus frames and reply decoding, fed directly with bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "ModbusBytes.h"
#include "protocol/CModbusCom.h"
#include "protocol/Checksums.h"

namespace {

TEST(ModbusCrc, KnownFramesCarryTheirWireCrc) {
    struct Case {
        Bytes frame;
        std::uint8_t lo, hi;
    };
    // The CRC travels low byte first: 84 0A at the end of the first frame means that Crc16 returns
    // 0x0A84.
    const Case cases[] = {
        {{0x01, 0x03, 0x00, 0x00, 0x00, 0x01}, 0x84, 0x0A},
        {{0x01, 0x03, 0x00, 0x00, 0x00, 0x1A}, 0xC4, 0x01},
        {{0x01, 0x83, 0x02}, 0xC0, 0xF1},
        {{0x01, 0x06, 0x00, 0x14, 0x00, 0xAA}, 0x49, 0xB1},
    };
    for (const auto& c : cases) {
        const std::uint16_t crc = Crc16(c.frame.data(), c.frame.size());
        EXPECT_EQ(crc & 0xFF, c.lo);
        EXPECT_EQ(crc >> 8, c.hi);
    }
    // With no bytes the CRC stays at its starting value 0xFFFF, and a null pointer is accepted
    // with length 0.
    EXPECT_EQ(Crc16(nullptr, 0), 0xFFFF);
}

TEST(ModbusFrames, ReadRequestOf26RegistersFromRegister0) {
    ModbusRequest rq;
    rq.address = 1;
    rq.function = 3;
    rq.startRegister = 0;
    rq.count = 26;
    std::uint8_t out[256] = {};
    // Eight bytes: address, function, two for the start register, two for the count and two for
    // the CRC. A count of 26 shows up as 00 1A.
    ASSERT_EQ(CModbusCom::BuildReadRequest(rq, out), 8u);
    EXPECT_EQ(Bytes(out, out + 8), (Bytes{0x01, 0x03, 0x00, 0x00, 0x00, 0x1A, 0xC4, 0x01}));

    rq.function = 4;  // the function is the request's, never fixed by the builder
    // High and low bytes differ here, so swapped byte order would show: 0x1234 must go out as 12
    // 34.
    rq.startRegister = 0x1234;
    rq.count = 0x0102;
    ASSERT_EQ(CModbusCom::BuildReadRequest(rq, out), 8u);
    EXPECT_EQ(Bytes(out, out + 6), (Bytes{0x01, 0x04, 0x12, 0x34, 0x01, 0x02}));
    EXPECT_EQ(Bytes(out, out + 8), WithCrc(Bytes(out, out + 6)));
}

// Function 6 carries one value in the place where a read request has its count. The count of 99
// and the second value are set so that either one leaking into the frame fails the comparison.
TEST(ModbusFrames, WriteSingleSendsTheFirstValue) {
    ModbusRequest rq;
    rq.address = 1;
    rq.function = 6;
    rq.startRegister = 20;
    rq.count = 99;  // not part of this frame
    rq.values[0] = 0x00AA;
    rq.values[1] = 0x5555;
    std::uint8_t out[256] = {};
    ASSERT_EQ(CModbusCom::BuildWriteSingle(rq, out), 8u);
    EXPECT_EQ(Bytes(out, out + 8), (Bytes{0x01, 0x06, 0x00, 0x14, 0x00, 0xAA, 0x49, 0xB1}));
}

TEST(ModbusFrames, WriteMultipleLengthsAndByteCount) {
    ModbusRequest rq;
    rq.address = 0x11;
    rq.function = 16;
    rq.startRegister = 20;
    // The high byte holds the index and the low byte is 0xF0 plus its last four bits, so a shifted
    // or byte-swapped register is noticed: register 1 is 0x01F1. At i = 256 the cast drops the
    // carry and leaves 0x00F0.
    for (int i = 0; i < 257; ++i) rq.values[i] = static_cast<std::uint16_t>(0x0100 * i + 0xF0 + (i & 0x0F));

    std::uint8_t out[256] = {};
    // 123 is the largest count accepted. It makes a 255-byte frame, while 124 would need 257 bytes
    // and overrun the 256-byte buffer.
    for (std::uint16_t count : {1, 6, 7, 122, 123}) {
        SCOPED_TRACE(count);
        rq.count = count;
        std::fill(std::begin(out), std::end(out), 0xEE);
        const std::size_t length = CModbusCom::BuildWriteMultiple(rq, out);
        // Seven header bytes, two per register and two for the CRC; a count of 6 gives 21.
        ASSERT_EQ(length, 9u + 2u * count);
        EXPECT_EQ(Bytes(out, out + 7),
                  (Bytes{0x11, 0x10, 0x00, 0x14, static_cast<std::uint8_t>(count >> 8),
                         static_cast<std::uint8_t>(count & 0xFF), static_cast<std::uint8_t>(2 * count)}));
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(out[7 + 2 * i], rq.values[i] >> 8);
            EXPECT_EQ(out[8 + 2 * i], rq.values[i] & 0xFF);
        }
        EXPECT_EQ(Bytes(out, out + length), WithCrc(Bytes(out, out + length - 2)));
    }

    rq.count = 7;
    EXPECT_EQ(CModbusCom::BuildWriteMultiple(rq, out), 23u);
    EXPECT_EQ(out[6], 14);

    for (std::uint16_t tooMany : {124, 200, 257, 0xFFFF}) {
        rq.count = tooMany;
        // The 0xEE fill proves that a refused count leaves the whole buffer unwritten, not merely
        // that it returns 0.
        std::fill(std::begin(out), std::end(out), 0xEE);
        EXPECT_EQ(CModbusCom::BuildWriteMultiple(rq, out), 0u) << tooMany;
        EXPECT_TRUE(std::all_of(std::begin(out), std::end(out), [](std::uint8_t b) { return b == 0xEE; }));
    }
}

// A fixture with registers that a failed decode must leave alone.
class ModbusDecode : public ::testing::Test {
  protected:
    // Each register gets its own marker, 0xA000 plus its index, so a test can tell a register the
    // decoder wrote from one it left alone. The request is for address 1 and function 3; tests of
    // write replies change the function first.
    void SetUp() override {
        ex.request.address = 1;
        ex.request.function = 3;
        for (int i = 0; i < 256; ++i) ex.reply.registers[i] = static_cast<std::uint16_t>(0xA000 + i);
    }
    bool RegistersUntouched() const {
        for (int i = 0; i < 256; ++i) {
            if (ex.reply.registers[i] != 0xA000 + i) return false;
        }
        return true;
    }
    // Returns what the decoder returns: the number of bytes received, 0 for an empty reply or -1
    // for one that fails the CRC check. The tests pass that number on to CheckReply, which needs
    // it to classify the reply.
    int Read(const Bytes& rx) {
        return CModbusCom::DecodeReadReply(ex, rx.data(), static_cast<int>(rx.size()));
    }
    int Write(const Bytes& rx) {
        return CModbusCom::DecodeWriteReply(ex, rx.data(), static_cast<int>(rx.size()));
    }

    ModbusExchange ex;
};

TEST_F(ModbusDecode, ReadReplyOf26Registers) {
    // The byte count 52 is two bytes for each of 26 registers; with three header bytes and two CRC
    // bytes the reply is 57 long.
    Bytes frame{0x01, 0x03, 52};
    for (int i = 0; i < 26; ++i) {
        frame.push_back(static_cast<std::uint8_t>(i));
        frame.push_back(static_cast<std::uint8_t>(0x80 + i));
    }
    const Bytes rx = WithCrc(frame);
    ASSERT_EQ(rx.size(), 57u);
    EXPECT_EQ(Read(rx), 57);
    EXPECT_EQ(ex.reply.address, 1);
    EXPECT_EQ(ex.reply.function, 3);
    EXPECT_EQ(ex.reply.quantity, 26);
    EXPECT_EQ(ex.reply.exceptionCode, 0);
    // Registers arrive high byte first, so register 1, sent as 01 81, decodes to 0x0181.
    for (int i = 0; i < 26; ++i) EXPECT_EQ(ex.reply.registers[i], i * 256 + 0x80 + i) << i;
    // The first register past the reply keeps its marker, so the decoder stops at the byte count.
    EXPECT_EQ(ex.reply.registers[26], 0xA000 + 26);
    EXPECT_EQ(CModbusCom::CheckReply(ex, 57), kModbusOk);
}

TEST_F(ModbusDecode, ExceptionLayouts) {
    // An exception reply has no echoed register, so this marker must survive the decoding of both
    // read and write exceptions.
    ex.reply.echoRegister = 0x4242;
    EXPECT_EQ(Read(WithCrc({0x01, 0x83, 0x02})), 5);
    EXPECT_EQ(ex.reply.function, 0x83);
    EXPECT_EQ(ex.reply.exceptionCode, 2);
    EXPECT_EQ(ex.reply.quantity, 0);
    EXPECT_EQ(ex.reply.echoRegister, 0x4242);
    EXPECT_EQ(CModbusCom::CheckReply(ex, 5), 2);
    EXPECT_TRUE(RegistersUntouched());

    // Any 5 bytes take the exception layout, whatever their function byte.
    EXPECT_EQ(Read(WithCrc({0x01, 0x03, 0x01})), 5);
    EXPECT_EQ(ex.reply.exceptionCode, 1);
    EXPECT_EQ(ex.reply.quantity, 0);
    EXPECT_TRUE(RegistersUntouched());

    // The request's function with bit 7 set takes it at any length; the CRC sits in bytes 3..4.
    Bytes longer = WithCrc({0x01, 0x83, 0x03});
    longer.push_back(0x77);
    EXPECT_EQ(Read(longer), 6);
    EXPECT_EQ(ex.reply.exceptionCode, 3);
    // Not 5 bytes long: from the addressed module that is success.
    EXPECT_EQ(CModbusCom::CheckReply(ex, 6), kModbusOk);

    ex.request.function = 6;
    // An exception answers with the request's function plus 0x80, so function 6 comes back as
    // 0x86.
    EXPECT_EQ(Write(WithCrc({0x01, 0x86, 0x02})), 5);
    EXPECT_EQ(ex.reply.exceptionCode, 2);
    EXPECT_EQ(ex.reply.echoRegister, 0x4242);
    EXPECT_EQ(CModbusCom::CheckReply(ex, 5), 2);
}

// A reply that holds bytes but cannot be verified returns -1, whether it was cut short or damaged,
// and leaves the registers alone. Only an empty reply returns 0, which CheckReply reports as no
// reply instead of a CRC error.
TEST_F(ModbusDecode, ShortAndCorruptRepliesAreCrcFailures) {
    Bytes good = WithCrc({0x01, 0x03, 0x04, 0x12, 0x34, 0x56, 0x78});
    Bytes swapped = good;
    // The nine bytes of the good reply end with the CRC at indexes 7 and 8.
    std::swap(swapped[7], swapped[8]);
    Bytes flipped = good;
    flipped[4] ^= 0x01;

    struct Case {
        const char* name;
        Bytes rx;
    };
    // The length cases depend on the byte count: 4 needs nine bytes but eight arrive, and 255
    // needs 260 but seven arrive. The second has a valid CRC over what was sent, so the decoder
    // must check the claimed length and not just the last two bytes.
    const Case cases[] = {
        {"one byte", {0x01}},
        {"two bytes", {0x01, 0x03}},
        {"byte count only", {0x01, 0x03, 0x04}},
        {"exception cut short", {0x01, 0x83, 0x02, 0xC0}},
        {"byte count claims more than arrived", Bytes(good.begin(), good.end() - 1)},
        {"byte count 255 in a short reply", WithCrc({0x01, 0x03, 0xFF, 0x00, 0x00})},
        {"CRC bytes swapped", swapped},
        {"data bit flipped", flipped},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Read(c.rx), -1);
        // The address is expected in the reply even when decoding fails, down to a single received
        // byte.
        EXPECT_EQ(ex.reply.address, 0x01);
        EXPECT_TRUE(RegistersUntouched());
        EXPECT_EQ(CModbusCom::CheckReply(ex, -1), kModbusBadCrc);
    }
    EXPECT_EQ(Read({}), 0);
    EXPECT_EQ(CModbusCom::CheckReply(ex, 0), kModbusNoReply);

    // The same reply whole.
    EXPECT_EQ(Read(good), 9);
    EXPECT_EQ(ex.reply.registers[0], 0x1234);
    EXPECT_EQ(ex.reply.registers[1], 0x5678);
    EXPECT_EQ(ex.reply.quantity, 2);
}

TEST_F(ModbusDecode, OddByteCountAndTrailingBytes) {
    // A byte count of 3 holds one whole register, so the quantity is 3 / 2 = 1 and the odd byte
    // 0x56 is dropped. The CRC is found from the byte count, at bytes 6 and 7, which is why the
    // stray ninth byte does not spoil it.
    Bytes rx = WithCrc({0x01, 0x03, 0x03, 0x12, 0x34, 0x56});
    rx.push_back(0x00);  // a stray byte after the frame counts as received
    EXPECT_EQ(Read(rx), 9);
    EXPECT_EQ(ex.reply.quantity, 1);
    EXPECT_EQ(ex.reply.registers[0], 0x1234);
    EXPECT_EQ(ex.reply.registers[1], 0xA001);
}

// A write reply is eight bytes, and bytes 4 and 5 land in quantity for either function. For
// function 16 that is the number of registers written, here 7; for function 6 it is the written
// value itself, here 0x0102.
TEST_F(ModbusDecode, WriteReplies) {
    ex.request.function = 16;
    EXPECT_EQ(Write(WithCrc({0x01, 0x10, 0x00, 0x14, 0x00, 0x07})), 8);
    EXPECT_EQ(ex.reply.echoRegister, 0x0014);
    EXPECT_EQ(ex.reply.quantity, 7);
    EXPECT_EQ(ex.reply.exceptionCode, 0);
    EXPECT_EQ(CModbusCom::CheckReply(ex, 8), kModbusOk);

    const Bytes good = WithCrc({0x01, 0x06, 0x00, 0x0A, 0x01, 0x02});
    ASSERT_EQ(good, (Bytes{0x01, 0x06, 0x00, 0x0A, 0x01, 0x02, 0x29, 0x99}));
    for (std::size_t cut = 1; cut < good.size(); ++cut) {
        if (cut == 5) continue;  // five bytes are the exception layout
        SCOPED_TRACE(cut);
        EXPECT_EQ(Write(Bytes(good.begin(), good.begin() + static_cast<long>(cut))), -1);
    }
    Bytes bad = good;
    // Only the last CRC byte is damaged, so the length is right and the checksum alone causes the
    // failure.
    bad[7] ^= 0xFF;
    EXPECT_EQ(Write(bad), -1);
    // The fields are overwritten even when the CRC fails; the registers never are.
    EXPECT_EQ(ex.reply.echoRegister, 0x000A);
    EXPECT_EQ(ex.reply.quantity, 0x0102);
    EXPECT_TRUE(RegistersUntouched());
}

// CheckReply looks at the received count first: -1 and 0 have their own results. In a five-byte
// reply the exception codes 1 to 3 are returned as they are, even from another address. Anything
// else is compared with the request, and only a reply whose address and function both differ is a
// mismatch (12). Exception 4 from address 1 therefore gives 0, because the address still matches,
// while from address 2 it gives 12.
TEST(ModbusCheckReply, ClassificationTable) {
    struct Case {
        const char* name;
        int received;
        std::uint8_t address, function;
        std::int16_t exceptionCode;
        int expected;
    };
    // The request: address 1, function 3.
    const Case cases[] = {
        {"CRC failure", -1, 1, 3, 0, 13},
        {"no reply", 0, 1, 3, 0, -1},
        {"exception 1", 5, 1, 0x83, 1, 1},
        {"exception 3 from another module", 5, 9, 0x83, 3, 3},
        {"exception 4 from the module", 5, 1, 0x83, 4, 0},
        {"exception 0 from the module", 5, 1, 0x83, 0, 0},
        {"exception 4 from another module", 5, 2, 0x83, 4, 12},
        {"exception code in a 6-byte reply", 6, 1, 0x83, 2, 0},
        {"another address, same function", 7, 2, 3, 0, 0},
        {"same address, another function", 7, 1, 4, 0, 0},
        {"another address and function", 7, 2, 4, 0, 12},
    };
    for (const auto& c : cases) {
        ModbusExchange ex;
        ex.request.address = 1;
        ex.request.function = 3;
        ex.reply.address = c.address;
        ex.reply.function = c.function;
        ex.reply.exceptionCode = c.exceptionCode;
        EXPECT_EQ(CModbusCom::CheckReply(ex, c.received), c.expected) << c.name;
    }
}

TEST(ModbusSpeedTable, IndexToSpeedAndSilentInterval) {
    struct Case {
        std::int16_t index;
        std::uint32_t speed;
        float interval;
    };
    // Indexes 0 to 8 are the table; any other tested index, negative ones included, falls back to
    // 115200 and 1.75 ms. The interval shrinks as the speed grows and stays at 1.75 ms from 38400
    // up.
    const Case cases[] = {
        {0, 1200, 29.16f},       {1, 2400, 14.58f},  {2, 4800, 7.29f},    {3, 9600, 3.46f},
        {4, 19200, 1.82f},       {5, 38400, 1.75f},  {6, 57600, 1.75f},   {7, 115200, 1.75f},
        {8, 230400, 1.75f},      {9, 115200, 1.75f}, {-1, 115200, 1.75f}, {100, 115200, 1.75f},
        {-32768, 115200, 1.75f},
    };
    for (const auto& c : cases) {
        ModbusExchange ex;
        // Cleared first, so that a value the call failed to set would show.
        ex.speed = 0;
        ex.silentIntervalMs = 0.0f;
        CModbusCom::SpeedFromIndex(ex, c.index);
        EXPECT_EQ(ex.speed, c.speed) << c.index;
        // Exact single-precision constants, not merely close values.
        EXPECT_EQ(ex.silentIntervalMs, c.interval) << c.index;
    }
}

TEST(ModbusSpeedTable, SpeedToIndexLeavesTheSpeedAlone) {
    struct Case {
        int speed;
        std::uint8_t index;
        float interval;
    };
    // A speed outside the table, such as 14400, 0 or -9600, gives index 7, the index of 115200,
    // and its interval.
    const Case cases[] = {
        {1200, 0, 29.16f}, {2400, 1, 14.58f}, {4800, 2, 7.29f},   {9600, 3, 3.46f},   {19200, 4, 1.82f},
        {38400, 5, 1.75f}, {57600, 6, 1.75f}, {115200, 7, 1.75f}, {230400, 8, 1.75f}, {14400, 7, 1.75f},
        {0, 7, 1.75f},     {-9600, 7, 1.75f}, {921600, 7, 1.75f},
    };
    for (const auto& c : cases) {
        ModbusExchange ex;
        // 4242 is not a table speed, so finding it afterwards proves that the lookup sets only the
        // interval and not the speed.
        ex.speed = 4242;
        ex.silentIntervalMs = 0.0f;
        EXPECT_EQ(CModbusCom::IndexFromSpeed(ex, c.speed), c.index) << c.speed;
        EXPECT_EQ(ex.silentIntervalMs, c.interval) << c.speed;
        EXPECT_EQ(ex.speed, 4242u);
    }
}

}  // namespace
