// Fault options of kvr-sim do what they promise, seen by an independent master.
#include <errno.h>
#include <gtest/gtest.h>
#include <modbus.h>

#include <memory>

#include "sim_support.h"

namespace {

const std::vector<std::uint8_t> kReadAddress = WithCrc({1, 3, 0, 20, 0, 1});

// The reply an untouched module gives to kReadAddress.
const std::vector<std::uint8_t> kAddressReply = WithCrc({1, 3, 2, 0, 1});

TEST(SimFaults, ModbusReplyFaults) {
    struct Case {
        const char* fault;
        std::vector<std::string> args;
        std::vector<std::uint8_t> expected;
    };
    auto badCrc = kAddressReply;
    badCrc.back() ^= 0x5A;
    auto noisy = std::vector<std::uint8_t>{0xFF, 0x00, 0xFE};
    noisy.insert(noisy.end(), kAddressReply.begin(), kAddressReply.end());
    const Case cases[] = {
        {"bad CRC", {"--bad-crc"}, badCrc},
        {"another address", {"--wrong-address", "7"}, WithCrc({7, 3, 2, 0, 1})},
        {"noise", {"--noise", "3"}, noisy},
        {"exception", {"--exception", "4"}, WithCrc({1, 0x83, 4})},
        {"split reply", {"--split-gap", "50"}, kAddressReply},
        {"late reply", {"--late", "50"}, kAddressReply},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        SimProcess sim(c.args);
        ASSERT_TRUE(sim.started());
        RawPort port(sim.path(), 115200);
        ASSERT_TRUE(port.Send(kReadAddress));
        EXPECT_EQ(port.Receive(c.expected.size(), kReplyMs), c.expected);
    }
}

TEST(SimFaults, DropEveryNthReplyAndFaultCount) {
    SimProcess sim({"--drop-every", "2", "--fault-count", "4"});
    ASSERT_TRUE(sim.started());
    RawPort port(sim.path(), 115200);
    // Replies 2 and 4 are dropped; from the fifth on the module is sound again.
    const bool answered[] = {true, false, true, false, true, true};
    for (bool expected : answered) {
        ASSERT_TRUE(port.Send(kReadAddress));
        if (expected) {
            EXPECT_EQ(port.Receive(kAddressReply.size(), kReplyMs), kAddressReply);
        } else {
            EXPECT_TRUE(port.Silence(kSilenceMs).empty());
        }
    }
}

// Counted by request: the master asking the same again keeps the request's number (the fault
// stays on the exchange it was aimed at), a different request takes the next one; --close-after
// counts the same way.
TEST(SimFaults, CountedByRequestARepeatKeepsItsNumber) {
    const auto readTwo = WithCrc({1, 3, 0, 20, 0, 2});
    {
        SimProcess sim({"--count-requests", "--drop-every", "1", "--fault-skip", "1", "--fault-count", "1"});
        ASSERT_TRUE(sim.started());
        RawPort port(sim.path(), 115200);
        // Request 1, asked twice: both replies untouched (skipped), whatever their count.
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(port.Send(kReadAddress));
            EXPECT_EQ(port.Receive(kAddressReply.size(), kReplyMs), kAddressReply);
        }
        // Request 2: its first reply is lost, the master's asking again is answered.
        ASSERT_TRUE(port.Send(readTwo));
        EXPECT_TRUE(port.Silence(kSilenceMs).empty());
        ASSERT_TRUE(port.Send(readTwo));
        EXPECT_EQ(port.Receive(9, kReplyMs).size(), 9u);
        // Request 3 is past the fault.
        ASSERT_TRUE(port.Send(kReadAddress));
        EXPECT_EQ(port.Receive(kAddressReply.size(), kReplyMs), kAddressReply);
    }
    {
        SimProcess sim({"--count-requests", "--close-after", "2"});
        ASSERT_TRUE(sim.started());
        RawPort port(sim.path(), 115200);
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(port.Send(kReadAddress));
            EXPECT_EQ(port.Receive(kAddressReply.size(), kReplyMs), kAddressReply) << "reply " << i + 1;
        }
        // The second request closes the line once answered.
        ASSERT_TRUE(port.Send(readTwo));
        EXPECT_EQ(port.Receive(9, kReplyMs).size(), 9u);
        port.Send(kReadAddress);
        EXPECT_TRUE(port.Silence(kSilenceMs).empty()) << "the line stays open after the second request";
    }
}

TEST(SimFaults, LibmodbusSeesTheFaults) {
    struct Case {
        std::vector<std::string> args;
        int error;
    };
    const Case cases[] = {
        {{"--bad-crc"}, EMBBADCRC},
        {{"--exception", "2"}, EMBXILADD},
        {{"--drop-every", "1"}, ETIMEDOUT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        SimProcess sim(c.args);
        ASSERT_TRUE(sim.started());
        modbus_t* ctx = modbus_new_rtu(sim.path().c_str(), 115200, 'N', 8, 1);
        ASSERT_NE(ctx, nullptr);
        modbus_set_slave(ctx, 1);
        modbus_set_response_timeout(ctx, 1, 0);
        ASSERT_EQ(modbus_connect(ctx), 0);
        std::uint16_t reg = 0;
        EXPECT_EQ(modbus_read_registers(ctx, 20, 1, &reg), -1);
        EXPECT_EQ(errno, c.error) << modbus_strerror(errno);
        modbus_close(ctx);
        modbus_free(ctx);
    }
}

TEST(SimFaults, DconChecksumFaults) {
    {
        SimProcess sim({"--protocol", "dcon", "--dcon-checksum", "on", "--bad-crc"});
        ASSERT_TRUE(sim.started());
        RawPort port(sim.path(), 115200);
        EXPECT_EQ(port.Dcon("$01HC040\r", kReplyMs), "!011C027\r");
    }
    {
        SimProcess sim({"--protocol", "dcon", "--dcon-checksum", "on", "--wrong-address", "5"});
        ASSERT_TRUE(sim.started());
        RawPort port(sim.path(), 115200);
        EXPECT_EQ(port.Dcon("$01HC040\r", kReplyMs), "!051C02A\r");
    }
}

}  // namespace
