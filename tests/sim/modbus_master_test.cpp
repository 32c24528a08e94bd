// libmodbus, an independent Modbus master, against kvr-sim.
#include <errno.h>
#include <gtest/gtest.h>
#include <modbus.h>

#include <fstream>
#include <memory>

#include "model/ModuleCatalogue.h"
#include "sim_support.h"

namespace {

// Lets unique_ptr close the port and free the context at the end of a scope. It is not called for
// a null pointer, so a failed Connect needs no special care.
struct ModbusCloser {
    void operator()(modbus_t* ctx) const {
        modbus_close(ctx);
        modbus_free(ctx);
    }
};
using Modbus = std::unique_ptr<modbus_t, ModbusCloser>;

// Opens the line as a master that addresses one module. The result is null if the context cannot
// be made or the port cannot be opened, so callers check it before use.
Modbus Connect(const std::string& path, int speed, int slave, char parity = 'N', int stopBits = 1,
               int timeoutMs = kReplyMs) {
    Modbus ctx(modbus_new_rtu(path.c_str(), speed, parity, 8, stopBits));
    if (!ctx) return ctx;
    modbus_set_slave(ctx.get(), slave);
    // libmodbus takes whole seconds and the rest in microseconds: 1500 ms becomes 1 and 500000.
    modbus_set_response_timeout(ctx.get(), static_cast<uint32_t>(timeoutMs / 1000),
                                static_cast<uint32_t>(timeoutMs % 1000) * 1000);
    if (modbus_connect(ctx.get()) != 0) ctx.reset();
    return ctx;
}

// One simulator per test, with its state file in a scratch directory. The state file lets a test
// check what the module holds without asking over the line under test.
class SimModbus : public ::testing::Test {
  protected:
    void Start(std::vector<std::string> args) {
        args.insert(args.end(), {"--state-file", state});
        sim = std::make_unique<SimProcess>(args);
        ASSERT_TRUE(sim->started()) << "kvr-sim did not print its port";
        // The predicate accepts any state: this only waits until the file can be read, so that
        // tests may use it straight after Start.
        ASSERT_TRUE(WaitForState(state, [](const SimState&) { return true; }));
    }

    ScratchDir dir;
    std::string state = dir.File("state.json");
    std::unique_ptr<SimProcess> sim;
};

TEST_F(SimModbus, ParameterBlockIdentifiesTheModuleAndItsSettings) {
    Start({"--type", "11", "--firmware", "03.07", "--address", "17", "--speed", "19200", "--parity", "odd",
           "--stop-bits", "2"});
    auto mb = Connect(sim->path(), 19200, 17, 'O', 2);
    ASSERT_TRUE(mb);
    // Registers 0 to 25 are read in one request, so array index and register number are the same.
    std::uint16_t regs[26] = {};
    ASSERT_EQ(modbus_read_registers(mb.get(), 0, 26, regs), 26) << modbus_strerror(errno);
    EXPECT_EQ(DecodeModuleName(regs + 10), "KVRV16IN");
    EXPECT_EQ(ModuleTypeFromName(DecodeModuleName(regs + 10)), 11);
    EXPECT_EQ(DecodeFirmwareVersion(regs + 16), "03.07");
    EXPECT_EQ(regs[20], 17);
    EXPECT_EQ(regs[21], 4);  // 19200
    EXPECT_EQ(regs[22], 0);  // Modbus
    EXPECT_EQ(regs[24], 2);  // odd
    EXPECT_EQ(regs[25], 2);  // two stop bits
}

TEST_F(SimModbus, WritesLandInTheModuleRegisters) {
    Start({"--type", "0", "--inputs", "0x00A5"});
    auto mb = Connect(sim->path(), 115200, 1);
    ASSERT_TRUE(mb);

    // Block A as the Write command sends it.
    const std::uint16_t blockA[7] = {0, 20, 30, 0x0164, 241, 0x0002, 0x0001};
    ASSERT_EQ(modbus_write_registers(mb.get(), 0, 7, blockA), 7) << modbus_strerror(errno);
    ASSERT_EQ(modbus_write_register(mb.get(), 0, 0x0003), 1) << modbus_strerror(errno);
    SimState s;
    // Waiting for both values ensures that the saved state already includes the block and the
    // single write that followed it.
    ASSERT_TRUE(WaitForState(
        state, [](const SimState& st) { return st.holding[0] == 3 && st.holding[1] == 20; }, &s));
    EXPECT_EQ(s.holding[2], 30);
    EXPECT_EQ(s.holding[3], 0x0164);
    EXPECT_EQ(s.holding[4], 0) << "the watchdog reset is a command, not a setting";
    EXPECT_EQ(s.holding[5], 2);
    EXPECT_EQ(s.holding[6], 1);

    // Output bits beyond the module's two outputs do not exist.
    ASSERT_EQ(modbus_write_register(mb.get(), 0, 0xFFFF), 1);
    std::uint16_t outputs = 0;
    ASSERT_EQ(modbus_read_registers(mb.get(), 0, 1, &outputs), 1);
    EXPECT_EQ(outputs, 0x0003);

    // Input registers are read with another function code than holding registers, so number 0 here
    // is not the outputs read above.
    std::uint16_t inputs = 0;
    ASSERT_EQ(modbus_read_input_registers(mb.get(), 0, 1, &inputs), 1) << modbus_strerror(errno);
    EXPECT_EQ(inputs, 0x00A5);
}

TEST_F(SimModbus, CountersCountRisingEdgesAndResetByAWrite) {
    const std::string script = dir.File("inputs.txt");
    {
        std::ofstream f(script);
        // Input 0 goes from 0 to 1 at 50, 150 and 250. The last value, 0x0009, sets bits 0 and 3
        // together, which is the single rise of input 3.
        f << "# input 0 rises three times, input 3 once\n0 0\n50 0x0001\n100 0\n150 0x0001\n200 0\n250 "
             "0x0009\n";
    }
    Start({"--script", script});
    SimState s;
    // 9 is the script's last value, so by then every edge has been counted.
    ASSERT_TRUE(WaitForState(
        state, [](const SimState& st) { return st.input == 9; }, &s));
    // Counters start at register 33, one per input: input 3 is at 36, and input 1, which never
    // rose, is at 34.
    EXPECT_EQ(s.holding[33], 3);
    EXPECT_EQ(s.holding[36], 1);
    EXPECT_EQ(s.holding[34], 0);

    auto mb = Connect(sim->path(), 115200, 1);
    ASSERT_TRUE(mb);
    std::uint16_t counters[16] = {};
    ASSERT_EQ(modbus_read_registers(mb.get(), 33, 16, counters), 16);
    EXPECT_EQ(counters[0], 3);
    EXPECT_EQ(counters[3], 1);
    // Any value written to a counter's register resets it.
    ASSERT_EQ(modbus_write_register(mb.get(), 33, 0x1234), 1);
    ASSERT_EQ(modbus_read_registers(mb.get(), 33, 16, counters), 16);
    EXPECT_EQ(counters[0], 0);
    EXPECT_EQ(counters[3], 1);
}

// Uses the raw port because several of these requests are malformed in ways a proper master would
// not send. None may alter the module, which the saved state confirms at the end.
TEST_F(SimModbus, RefusesWithTheExceptionThatFitsAndChangesNothing) {
    Start({});
    RawPort port(sim->path(), 115200);
    ASSERT_TRUE(port.IsOpen());
    struct Case {
        const char* what;
        std::vector<std::uint8_t> request;
        int exception;
    };
    // The last number is the expected exception: 1 for the function, 2 for the register, 3 for the
    // value. Reading 14 registers from 20 reaches 33 and so crosses the gap 26 to 32. The block at
    // 20 pairs a good address 9 with a bad speed index 12, and the block at 1 announces two
    // registers but only 2 data bytes instead of 4.
    const Case cases[] = {
        {"unknown function 5", {1, 5, 0, 0, 0xFF, 0}, 1},
        {"read of absent registers 26..32", {1, 3, 0, 26, 0, 1}, 2},
        {"read running into the gap before the counters", {1, 3, 0, 20, 0, 14}, 2},
        {"read beyond the counters", {1, 3, 0, 48, 0, 2}, 2},
        {"input register 1", {1, 4, 0, 1, 0, 1}, 2},
        {"read of 0 registers", {1, 3, 0, 0, 0, 0}, 3},
        {"read of 126 registers", {1, 3, 0, 0, 0, 126}, 3},
        {"write of the name", {1, 6, 0, 10, 0x41, 0x42}, 2},
        {"speed index 9", {1, 6, 0, 21, 0, 9}, 3},
        {"address 0", {1, 6, 0, 20, 0, 0}, 3},
        {"protocol 2", {1, 6, 0, 22, 0, 2}, 3},
        {"parity 3", {1, 6, 0, 24, 0, 3}, 3},
        {"stop bits 3", {1, 6, 0, 25, 0, 3}, 3},
        {"block B with a bad speed in it", {1, 16, 0, 20, 0, 2, 4, 0, 9, 0, 12}, 3},
        {"block with a byte count that does not fit", {1, 16, 0, 1, 0, 2, 2, 0, 9}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(port.Send(WithCrc(c.request)));
        // An exception reply has 5 bytes: address, function with its top bit set, code and two CRC
        // bytes. Function 16 comes back as 0x90.
        const auto reply = port.Receive(5, kReplyMs);
        ASSERT_EQ(reply.size(), 5u);
        EXPECT_TRUE(CrcOk(reply));
        EXPECT_EQ(reply[0], 1);
        EXPECT_EQ(reply[1], c.request[1] | 0x80);
        EXPECT_EQ(reply[2], c.exception);
    }
    SimState s;
    ASSERT_TRUE(ReadState(state).has_value());
    s = *ReadState(state);
    EXPECT_EQ(s.address, 1);
    EXPECT_EQ(s.speed, 115200);
    // Address 1 and speed index 7, for 115200, are the starting values; the refused block would
    // have made the address 9.
    EXPECT_EQ(s.holding[20], 1);
    EXPECT_EQ(s.holding[21], 7);
    EXPECT_EQ(s.holding[1], 10) << "a refused block leaves even its good values unwritten";
    // Two characters share a register, the first in the low byte: 0x48 is H and 0x31 is 1, the
    // start of H16AIN42UNIV.
    EXPECT_EQ(s.holding[10], 0x3148) << "the name stays";
}

TEST_F(SimModbus, IgnoresOtherAddressesBroadcastsAndDamagedFrames) {
    Start({"--address", "3"});
    RawPort port(sim->path(), 115200);
    ASSERT_TRUE(port.IsOpen());
    auto badCrc = WithCrc({3, 3, 0, 0, 0, 1});
    // Flipping one bit of the last byte spoils the CRC and leaves the rest of the request valid.
    badCrc.back() ^= 0x01;
    const std::vector<std::vector<std::uint8_t>> unanswered = {
        WithCrc({4, 3, 0, 0, 0, 1}),  // another module
        WithCrc({0, 6, 0, 0, 0, 1}),  // broadcast
        badCrc,
        {3, 3, 0, 0},  // cut short
    };
    for (const auto& request : unanswered) {
        ASSERT_TRUE(port.Send(request));
        EXPECT_TRUE(port.Silence(kSilenceMs).empty());
    }
    // A good request straight after the cut-short one shows that the leftover bytes do not spoil
    // the next frame. It reads register 0, to which the broadcast tried to write 1.
    ASSERT_TRUE(port.Send(WithCrc({3, 3, 0, 0, 0, 1})));
    const auto reply = port.Receive(7, kReplyMs);
    ASSERT_EQ(reply.size(), 7u);
    EXPECT_TRUE(CrcOk(reply));
    EXPECT_EQ(reply[4], 0) << "the broadcast wrote nothing";
}

// Each wrong master differs from the module in one setting, and its block closes the port before
// the next opens it with other settings. The short timeout is enough, as no answer is expected.
TEST_F(SimModbus, AnswersOnlyAMasterAtItsOwnLineSettings) {
    Start({"--speed", "9600"});
    {
        auto fast = Connect(sim->path(), 115200, 1, 'N', 1, kSilenceMs);
        ASSERT_TRUE(fast);
        std::uint16_t reg = 0;
        EXPECT_EQ(modbus_read_registers(fast.get(), 20, 1, &reg), -1);
        EXPECT_EQ(errno, ETIMEDOUT);
    }
    {
        auto twoStop = Connect(sim->path(), 9600, 1, 'N', 2, kSilenceMs);
        ASSERT_TRUE(twoStop);
        std::uint16_t reg = 0;
        EXPECT_EQ(modbus_read_registers(twoStop.get(), 20, 1, &reg), -1);
    }
    {
        // Odd parity is used because even cannot be told from none on a pseudo-terminal.
        auto oddParity = Connect(sim->path(), 9600, 1, 'O', 1, kSilenceMs);
        ASSERT_TRUE(oddParity);
        std::uint16_t reg = 0;
        EXPECT_EQ(modbus_read_registers(oddParity.get(), 20, 1, &reg), -1);
    }
    // The module must still answer after the three wrong masters, which shows that the silences
    // came from the settings.
    auto right = Connect(sim->path(), 9600, 1);
    ASSERT_TRUE(right);
    std::uint16_t reg = 0;
    ASSERT_EQ(modbus_read_registers(right.get(), 20, 1, &reg), 1) << modbus_strerror(errno);
    EXPECT_EQ(reg, 1);
}

TEST_F(SimModbus, BlockBMovesTheModuleAfterItHasReplied) {
    Start({});
    {
        auto mb = Connect(sim->path(), 115200, 1);
        ASSERT_TRUE(mb);
        // Address 5, 9600 bit/s, Modbus, -, even parity, 2 stop bits: answered at the old settings.
        const std::uint16_t blockB[6] = {5, 3, 0, 0, 1, 2};
        ASSERT_EQ(modbus_write_registers(mb.get(), 20, 6, blockB), 6) << modbus_strerror(errno);
    }
    SimState s;
    // The write is acknowledged before the module moves, so wait for the saved address before
    // trying either the old or the new settings.
    ASSERT_TRUE(WaitForState(
        state, [](const SimState& st) { return st.address == 5; }, &s));
    EXPECT_EQ(s.speed, 9600);
    {
        // Both the address and the line settings are the old ones, so no reply may come.
        auto old = Connect(sim->path(), 115200, 1, 'N', 1, kSilenceMs);
        ASSERT_TRUE(old);
        std::uint16_t reg = 0;
        EXPECT_EQ(modbus_read_registers(old.get(), 20, 1, &reg), -1);
    }
    // Even parity looks like none on a pseudo-terminal; the stop bits and the speed tell.
    auto moved = Connect(sim->path(), 9600, 5, 'E', 2);
    ASSERT_TRUE(moved);
    std::uint16_t regs[6] = {};
    ASSERT_EQ(modbus_read_registers(moved.get(), 20, 6, regs), 6) << modbus_strerror(errno);
    EXPECT_EQ(regs[0], 5);
    EXPECT_EQ(regs[1], 3);
    EXPECT_EQ(regs[4], 1);
    EXPECT_EQ(regs[5], 2);
}

TEST_F(SimModbus, WritingProtocolDconMakesItADconModule) {
    Start({"--address", "2"});
    {
        auto mb = Connect(sim->path(), 115200, 2);
        ASSERT_TRUE(mb);
        // The third value goes to register 22, the protocol, where 1 selects DCON; address 2 and
        // speed index 7 stay as they were, so the port below can open at 115200.
        const std::uint16_t blockB[6] = {2, 7, 1, 0, 0, 0};
        ASSERT_EQ(modbus_write_registers(mb.get(), 20, 6, blockB), 6) << modbus_strerror(errno);
    }
    ASSERT_TRUE(WaitForState(state, [](const SimState& st) { return st.protocol == "dcon"; }));
    RawPort port(sim->path(), 115200);
    ASSERT_TRUE(port.Send(WithCrc({2, 3, 0, 20, 0, 1})));
    EXPECT_TRUE(port.Silence(kSilenceMs).empty()) << "a DCON module does not understand Modbus";
    // The data character 0 says the checksum is off. The command is understood although Modbus
    // bytes were sent just before it.
    EXPECT_EQ(port.Dcon("$02H\r", kReplyMs), "!020\r");
}

TEST_F(SimModbus, WatchdogPutsTheOutputsToTheirSafeValues) {
    // Type 0, the default, has only two outputs, where none of the bits in 0x00F0 would exist.
    Start({"--type", "20"});
    {
        auto mb = Connect(sim->path(), 115200, 1);
        ASSERT_TRUE(mb);
        // Watchdog on with 0.2 s, safe values 0x00F0, then outputs 0x0F0F.
        const std::uint16_t blockA[7] = {0, 0, 0, 0x0102, 241, 0x00F0, 0};
        ASSERT_EQ(modbus_write_registers(mb.get(), 0, 7, blockA), 7) << modbus_strerror(errno);
        ASSERT_EQ(modbus_write_register(mb.get(), 0, 0x0F0F), 1);
    }
    // Silence on the line: the module falls back to its safe values.
    SimState s;
    EXPECT_TRUE(WaitForState(
        state, [](const SimState& st) { return st.holding[0] == 0x00F0; }, &s))
        << "outputs " << s.holding[0];
}

// With parity a byte takes 11 bits, so the 57-byte reply for 26 registers lasts about 65 ms at
// 9600 bit/s. The master must get it whole, not give up partway.
TEST_F(SimModbus, RealTimeLineStillDeliversWholeReplies) {
    Start({"--realtime", "--speed", "9600", "--parity", "odd"});
    auto mb = Connect(sim->path(), 9600, 1, 'O', 1);
    ASSERT_TRUE(mb);
    std::uint16_t regs[26] = {};
    ASSERT_EQ(modbus_read_registers(mb.get(), 0, 26, regs), 26) << modbus_strerror(errno);
    EXPECT_EQ(DecodeModuleName(regs + 10), "H16AIN42UNIV");
    std::uint16_t counters[16] = {};
    EXPECT_EQ(modbus_read_registers(mb.get(), 33, 16, counters), 16) << modbus_strerror(errno);
}

}  // namespace
