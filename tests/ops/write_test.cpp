/*
 * Runs WriteParams against a simulated module and checks what it returns, what the module received
 * and what state the line is left in. A test changes the parameter record of a connected module
 * and writes it; the register blocks go out under the old settings, and only then does the line
 * take over the new address, speed and time-outs. A ReadParams after the write shows that both
 * ends still understand each other. The choice of the total time-out is also tested on its own,
 * without a module.
 */
#include <gtest/gtest.h>

#include "ConnectedLine.h"
#include "Recorder.h"
#include "SimProcess.h"
#include "ops/Connect.h"
#include "ops/ReadParams.h"
#include "ops/WriteParams.h"
#include "protocol/Outcome.h"

namespace {

// Counts the requests that start with the given hex text; starts_with gives a bool, which adds 0
// or 1. Prefixes should end at a byte boundary, as "05 " does.
std::size_t WritesTo(const std::vector<std::string>& rx, const std::string& prefix) {
    std::size_t n = 0;
    for (const auto& r : rx) n += r.starts_with(prefix);
    return n;
}

TEST(Write, NewAddressAndSpeedGoToTheOldAddressThenThePortFollows) {
    ConnectedModule c({"--type", "0"});
    ASSERT_TRUE(c.ok);
    // Values in the record are typed: numbers go in as int32_t, choices from a list as their text,
    // even for a speed.
    c.record.at(field::address) = std::int32_t{5};
    c.record.at(field::speed) = std::string("19200");
    c.record.at(field::filterZero) = std::int32_t{33};
    Recorder op;
    // The callback leaves its mark in the same list as the messages, so the comparison below
    // proves that it runs before the "done" status is shown.
    const WriteResult w = WriteParams(c.line, c.record, 8, op, [&](const WriteResult&) { op.mark("apply"); });

    ASSERT_TRUE(w.ok());
    EXPECT_EQ(op.said, (std::vector<std::string>{"apply", Status(Text(OpsMsg::WriteDone))}));
    EXPECT_EQ(w.speed, 19200);
    EXPECT_EQ(w.address, 5);
    EXPECT_EQ(w.parity, Parity::None);
    EXPECT_EQ(w.stopBits, StopBits::One);
    EXPECT_EQ(w.protocol, Protocol::ModbusRtu);
    EXPECT_FALSE(w.dconChecksum);
    EXPECT_FALSE(w.enableChecksumItem);
    // From here on requests go to the new address, although both blocks of this write were still
    // sent to address 1.
    EXPECT_EQ(c.line.modbusExchange->request.address, 5);
    EXPECT_EQ(cfgetospeed(&c.line.port.LineSettings()), B19200);
    // At 19200 the 57-byte parameter reply of 10 bits a byte takes about 30 ms, so the fixed total
    // of 256 ms is kept.
    EXPECT_EQ(c.line.port.CurrentTimeouts().readTotalConstant, 256u);

    // Block A (registers 0..6) and block B (20..25), both to address 1.
    const auto rx = c.sim.requests();
    // Function 0x10 with start and count: 0 and 7, then 0x14 = 20 and 6. A count of exactly one
    // also rules out a repeated block.
    EXPECT_EQ(WritesTo(rx, "01 10 00 00 00 07"), 1u);
    EXPECT_EQ(WritesTo(rx, "01 10 00 14 00 06"), 1u);
    EXPECT_EQ(WritesTo(rx, "05 "), 0u);
    EXPECT_TRUE(Eventually([&] { return c.sim.stateValue("address") == "5"; }));
    EXPECT_EQ(c.sim.stateValue("speed"), "19200");
    EXPECT_EQ(c.sim.holding().at(1), 33);

    Recorder readOp;
    const ReadResult back = ReadParams(c.line, c.record, readOp);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(readOp.said, (std::vector<std::string>{Status(Text(OpsMsg::ReadDone))}));
    EXPECT_EQ(back.block.replyAddress, 5);
    // Register 21 holds the speed as an index and not in bit/s: 1200 is 0, 19200 is 4 and 115200
    // is 7.
    EXPECT_EQ(back.block.registers[21], 4);
    EXPECT_EQ(c.sim.requests().back(), "05 03 00 00 00 1A C5 85");
}

// The switch to DCON ends with an H command carrying the digit 1, sent to the new address 5. It
// has no checksum because the old setting was off, while its answer already has one, so the flag
// has to change between sending and receiving.
TEST(Write, ProtocolDconSendsTheChecksumCommandFramedWithTheOldSetting) {
    ConnectedModule c({});
    ASSERT_TRUE(c.ok);
    ASSERT_FALSE(c.line.dconExchange->checksumOn);
    c.record.at(field::address) = std::int32_t{5};
    c.record.at(field::protocol) = std::string("DCON");
    c.record.at(field::dconChecksum) = std::string("Включен");
    Recorder op;
    const WriteResult w = WriteParams(c.line, c.record, 8, op);

    ASSERT_TRUE(w.ok()) << (op.said.empty() ? "" : op.said.front());
    EXPECT_TRUE(w.enableChecksumItem);
    EXPECT_EQ(w.protocol, Protocol::Dcon);
    EXPECT_TRUE(w.dconChecksum);
    // The module answered with a checksum: the flag had changed before its reply was read.
    EXPECT_TRUE(c.line.dconExchange->checksumOn);
    EXPECT_EQ(c.sim.requests().back(), "$05H1\\r");
    EXPECT_TRUE(Eventually([&] { return c.sim.stateValue("dconChecksum") == "true"; }));
    EXPECT_EQ(c.sim.stateValue("protocol"), "dcon");

    // Read is Modbus only: a module that now speaks DCON does not answer it.
    Recorder readOp;
    EXPECT_EQ(ReadParams(c.line, c.record, readOp).failure, OpFailure::NoReply);
    EXPECT_EQ(readOp.said, (std::vector<std::string>{Msg(ModbusOutcomeMessage(kModbusNoReply))}));
}

TEST(Write, ModbusProtocolLeavesTheDconFlagAlone) {
    ConnectedModule c({});
    ASSERT_TRUE(c.ok);
    // Set by hand to the opposite of what the record asks for; a write that copied the record's
    // setting into the line would show up below.
    c.line.dconExchange->checksumOn = true;
    c.record.at(field::dconChecksum) = std::string("Отключен");
    Recorder op;
    const WriteResult w = WriteParams(c.line, c.record, 8, op);
    ASSERT_TRUE(w.ok());
    EXPECT_TRUE(c.line.dconExchange->checksumOn);
    EXPECT_FALSE(w.enableChecksumItem);
    EXPECT_FALSE(w.dconChecksum);
    EXPECT_FALSE(c.sim.requests().back().starts_with("$"));
}

// A speed that is not in the list is written as 115200. The result and the port must report that
// value and not the 14400 of the record, or the port would part from the module.
TEST(Write, ASpeedOutsideTheListMovesThePortToTheSpeedTheModuleWasGiven) {
    ConnectedModule c({});
    ASSERT_TRUE(c.ok);
    c.record.at(field::speed) = std::string("14400");
    Recorder op;
    const WriteResult w = WriteParams(c.line, c.record, 8, op);
    ASSERT_TRUE(w.ok());
    EXPECT_EQ(w.speed, 115200);
    EXPECT_EQ(cfgetospeed(&c.line.port.LineSettings()), B115200);
    Recorder readOp;
    EXPECT_TRUE(ReadParams(c.line, c.record, readOp).ok());
}

TEST(Write, SlowLinksGetATotalTimeOutTheParameterReplyFits) {
    ConnectedModule c({});
    ASSERT_TRUE(c.ok);
    c.record.at(field::speed) = std::string("1200");
    c.record.at(field::stopBits) = std::string("2");
    Recorder op;
    ASSERT_TRUE(WriteParams(c.line, c.record, 8, op).ok());
    // 57 bytes of 11 bits at 1200 bit/s take 523 ms.
    EXPECT_GT(c.line.port.CurrentTimeouts().readTotalConstant, 523u * 2);
    Recorder readOp;
    const ReadResult back = ReadParams(c.line, c.record, readOp);
    ASSERT_TRUE(back.ok()) << (readOp.said.empty() ? "" : readOp.said.front());
    EXPECT_EQ(back.block.registers[21], 0);
    EXPECT_EQ(back.block.registers[25], 2);
}

TEST(Write, TotalTimeOutIsTheFixedOneOnlyWhereTheLongestReplyFitsWithRoom) {
    struct Case {
        int speed, dataBits;
        Parity parity;
        StopBits stopBits;
        int total;
    };
    constexpr Parity kNone = Parity::None, kEven = Parity::Even, kOdd = Parity::Odd;
    constexpr StopBits kOne = StopBits::One, kTwo = StopBits::Two;
    // A result of 0 means that the fixed 256 does not apply. At 4800 8N1 the reply takes 57 * 10 /
    // 4800 = 119 ms and fits twice; with parity and two stop bits it is 12 bits a byte, 143 ms,
    // and does not. At 2400 8N1 its 238 ms would fit once but without room, so 0 again. Speed 0
    // must give 0 too, with no division by it.
    for (const Case k :
         {Case{1200, 8, kNone, kOne, 0}, Case{2400, 8, kNone, kTwo, 0}, Case{2400, 8, kNone, kOne, 0},
          Case{4800, 8, kNone, kOne, 256}, Case{4800, 8, kEven, kTwo, 0}, Case{9600, 8, kOdd, kTwo, 256},
          Case{115200, 8, kNone, kOne, 256}, Case{0, 8, kNone, kOne, 0}}) {
        EXPECT_EQ(TotalTimeoutAfterWrite(k.speed, k.dataBits, k.parity, k.stopBits), k.total)
            << k.speed << " " << k.dataBits << " " << static_cast<int>(k.parity) << " "
            << static_cast<int>(k.stopBits);
    }
}

TEST(Write, ATypeWithoutALayoutIsRefusedBeforeAnythingIsSent) {
    ConnectedModule c({"--name", "NOSUCHMOD"});
    ASSERT_TRUE(c.ok);
    ASSERT_EQ(c.record.moduleTypeCode(), kUnknownModuleType);
    // Connect has already sent requests, so the refusal is proved by an unchanged count and not by
    // an empty list.
    const auto before = c.sim.requests().size();
    c.record.at(field::address) = std::int32_t{9};
    Recorder op;
    const WriteResult w = WriteParams(c.line, c.record, 8, op);
    EXPECT_EQ(w.failure, OpFailure::NoLayout);
    EXPECT_EQ(op.said, (std::vector<std::string>{Msg(Text(OpsMsg::WriteNoGrid))}));
    EXPECT_EQ(c.sim.requests().size(), before);
    // The record asks for address 9, but as the module was told nothing, the line must stay at
    // address 1.
    EXPECT_EQ(c.line.modbusExchange->request.address, 1);
}

TEST(Write, OnlyTheTypesOwnRegistersCarryValues) {
    ConnectedModule c({"--type", "10"});
    ASSERT_TRUE(c.ok);
    c.record.at(field::out1PowerOn) = std::string("Включен");
    c.record.at(field::out2Safe) = std::string("Включен");
    c.record.at(field::watchdog) = std::string("Включен");
    c.record.at(field::watchdogTimeout) = 2.5f;
    Recorder op;
    ASSERT_TRUE(WriteParams(c.line, c.record, 8, op).ok());
    // The size is tested first because an index into a shorter list would be out of range.
    EXPECT_TRUE(Eventually([&] { return c.sim.holding().size() > 6 && c.sim.holding()[3] == 0x0119; }));
    const auto regs = c.sim.holding();
    // Registers 0, 5 and 6 lie in the written block but go out as 0, although the record holds
    // output and watchdog values: type 10 has inputs only.
    EXPECT_EQ(regs[0], 0);
    EXPECT_EQ(regs[5], 0);
    EXPECT_EQ(regs[6], 0);
}

}  // namespace
