// DCON exchanges with kvr-sim by the test's own little client, with and without checksum.
#include <gtest/gtest.h>

#include <memory>

#include "sim_support.h"

namespace {

// One simulated DCON module per test. Members are built in order, so dir must precede state, and
// destroyed in reverse: the port goes before the simulator, and the scratch directory last.
class SimDcon : public ::testing::Test {
  protected:
    void Start(std::vector<std::string> args) {
        args.insert(args.end(), {"--protocol", "dcon", "--state-file", state});
        sim = std::make_unique<SimProcess>(args);
        ASSERT_TRUE(sim->started());
        port = std::make_unique<RawPort>(sim->path(), 115200);
        ASSERT_TRUE(port->IsOpen());
    }

    ScratchDir dir;
    std::string state = dir.File("state.json");
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<RawPort> port;
};

struct Exchange {
    const char* command;
    const char* reply;  // "" for none
};

// Plays the exchanges in order against one module, so a setting changed by one command governs
// those after it. An expected silence is waited out in full, which keeps a late reply from being
// taken for the next command's.
void Converse(RawPort& port, const std::vector<Exchange>& exchanges) {
    for (const auto& e : exchanges) {
        SCOPED_TRACE(e.command);
        if (*e.reply) {
            EXPECT_EQ(port.Dcon(e.command, kReplyMs), e.reply);
        } else {
            ASSERT_TRUE(port.Send(std::string(e.command)));
            EXPECT_TRUE(port.Silence(kSilenceMs).empty());
        }
    }
}

// Decimal 10 is 0A in the frame. The module answers ? to a command for its own address that it
// cannot accept, but stays silent when the address is not its own.
TEST_F(SimDcon, WithoutChecksum) {
    Start({"--address", "10"});
    Converse(*port, {
                        {"$0AH\r", "!0A0\r"},  // the checksum setting as first data character
                        {"$0AC\r", "!0A\r"},
                        {"$0AX\r", "?0A\r"},
                        {"$0AC7\r", "?0A\r"},
                        {"$0BH\r", ""},           // another module
                        {"$0aH\r", ""},           // lower case is not a hex digit here
                        {"$0AHC040\r", "?0A\r"},  // a checksum this module does not expect
                    });
}

// The checksum is the low byte of the sum of all characters before its two digits, the C0
// included. For $01HC0 that is 24+30+31+48+43+30 = 140 hex, so the digits are 40; the reply !011C0
// sums to 126 hex and ends in 26.
TEST_F(SimDcon, WithChecksum) {
    Start({"--address", "1", "--dcon-checksum", "on"});
    Converse(*port, {
                        {"$01HC040\r", "!011C026\r"},
                        {"$01CC03B\r", "!01C0F5\r"},
                        {"$01H\r", ""},      // no checksum: ignored
                        {"$01HC041\r", ""},  // wrong checksum: ignored
                        {"$01HXX40\r", ""},  // no "C0" before the digits
                    });
}

// H1 arrives without a checksum and is answered with one; H0 arrives with one and is answered
// without. The bare $01H after each shows that the new setting also holds for incoming commands.
// H7 is refused, and the saved state must still say off.
TEST_F(SimDcon, SettingTheChecksumFramesTheReplyWithTheNewSetting) {
    Start({"--address", "1"});
    Converse(*port, {
                        {"$01H1\r", "!01C0F5\r"},
                        {"$01H\r", ""},
                        {"$01HC040\r", "!011C026\r"},
                        {"$01H0C070\r", "!01\r"},
                        {"$01H\r", "!010\r"},
                        {"$01H7\r", "?01\r"},
                    });
    SimState s;
    EXPECT_TRUE(WaitForState(
        state, [](const SimState& st) { return !st.dconChecksum; }, &s));
}

TEST_F(SimDcon, P0SwitchesTheModuleToModbus) {
    Start({"--address", "1", "--dcon-checksum", "on"});
    EXPECT_EQ(port->Dcon("$01P0C078\r", kReplyMs), "!01C0F5\r");
    SimState s;
    // The acknowledgement above is still DCON, so wait for the saved protocol to change before
    // speaking Modbus.
    ASSERT_TRUE(WaitForState(
        state, [](const SimState& st) { return st.protocol == "modbus"; }, &s));
    EXPECT_EQ(s.holding[22], 0);

    ASSERT_TRUE(port->Send(WithCrc({1, 3, 0, 22, 0, 1})));
    // Address, function, byte count, two data bytes and two CRC bytes make 7; index 4 is the low
    // data byte.
    const auto reply = port->Receive(7, kReplyMs);
    ASSERT_EQ(reply.size(), 7u);
    EXPECT_TRUE(CrcOk(reply));
    EXPECT_EQ(reply[4], 0) << "protocol register reads Modbus";

    ASSERT_TRUE(port->Send(std::string("$01HC040\r")));
    EXPECT_TRUE(port->Silence(kSilenceMs).empty()) << "a Modbus module does not understand DCON";
}

TEST_F(SimDcon, NoiseBeforeACommandDoesNotHideIt) {
    Start({"--address", "1"});
    // The explicit length 3 keeps the zero byte, at which a plain C string would end.
    EXPECT_EQ(port->Dcon(std::string("\xFF\x00\x13", 3) + "$01C\r", kReplyMs), "!01\r");
}

}  // namespace
