// Our own serial link and masters against kvr-sim: what Connect and Write do on a real line.
#include <gtest/gtest.h>

#include <string>

#include "link/serialcom.h"
#include "model/ModuleCatalogue.h"
#include "protocol/CDCONCom.h"
#include "protocol/CModbusCom.h"
#include "sim_support.h"

namespace {

constexpr Parity kParityNone = Parity::None;
constexpr Parity kParityOdd = Parity::Odd;

// Both masters share one port, which is declared first because it has to exist when they are
// constructed with it. The exchanges mx and dx live as long as the line, so an address or checksum
// setting stays in force from one request to the next until a test changes it.
struct Line {
    CSerialCom port;
    CModbusCom modbus{port};
    CDCONCom dcon{port};
    ModbusExchange mx;
    DconExchange dx;

    bool Open(const std::string& path, int speed, Parity parity, StopBits stopBits, int address) {
        if (!port.Open(path, speed, parity, 8, stopBits)) return false;
        mx.speed = dx.speed = static_cast<std::uint32_t>(speed);
        mx.request.address = dx.request.address = static_cast<std::uint8_t>(address);
        // Comes before SetReplyTimeouts, which is given the silent interval held in mx.
        CModbusCom::IndexFromSpeed(mx, speed);
        const int expected = 256;
        return port.SetReplyTimeouts(mx.silentIntervalMs, expected, 2000);
    }

    // The parameter block read of Connect; the result code of CheckReply.
    int ReadParameterBlock() {
        // One read covers registers 0 to 25; the tests then pick the name from 10, the firmware
        // version from 16 and the line settings from 20 on.
        mx.request.function = 3;
        mx.request.startRegister = 0;
        mx.request.count = 26;
        // A request that could not be sent gives -100 at once, without waiting for a reply.
        if (!modbus.SendReadRequest(mx)) return -100;
        return CModbusCom::CheckReply(mx, modbus.ReceiveReadReply(mx));
    }

    // A negative `digits` means a command without data. The digit is stored as a number, not a
    // character: Dcon('P', 0) puts 0 in dataDigits[0]. Address and checksumOn are taken from dx as
    // the caller left them.
    int Dcon(char command, int digits = -1) {
        dx.request.prefix = '$';
        dx.request.command = command;
        bool sent = false;
        if (digits < 0) {
            sent = dcon.SendDconCommand(dx);
        } else {
            dx.request.dataDigits[0] = static_cast<std::uint8_t>(digits);
            dx.request.dataCount = 1;
            sent = dcon.SendDconCommandWithData(dx);
        }
        if (!sent) return -100;
        return CDCONCom::CheckDconReply(dx, dcon.ReceiveDconReply(dx));
    }
};

TEST(SimOwnMasters, IdentifiesEverySimulatedModule) {
    struct Case {
        std::vector<std::string> args;
        ModuleTypeCode expected;
        const char* name;
    };
    // The expected code is looked up from the reported name alone. The lower-case "h16in" must
    // stay unknown although "H16IN" gives 10, so the lookup is case-sensitive.
    const Case cases[] = {
        {{"--type", "0"}, 0, "H16AIN42UNIV"},
        {{"--type", "1"}, 1, "KVRV12I2OUT"},
        {{"--type", "10"}, 10, "H16IN"},
        {{"--type", "11"}, 11, "KVRV16IN"},
        {{"--type", "20"}, 20, "H16UNIV"},
        {{"--type", "21"}, 21, "KVRV16OU"},
        {{"--type", "20", "--name", "H16OU"}, 20, "H16OU"},
        {{"--name", "QX-42"}, kUnknownModuleType, "QX-42"},
        {{"--name", "h16in"}, kUnknownModuleType, "h16in"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--firmware", "02.11", "--address", "9", "--speed", "57600"});
        SimProcess sim(args);
        ASSERT_TRUE(sim.started());
        Line line;
        ASSERT_TRUE(line.Open(sim.path(), 57600, kParityNone, StopBits::One, 9));
        ASSERT_EQ(line.ReadParameterBlock(), kModbusOk);
        // The name begins at register 10 and the version at 16, which leaves six registers, or 12
        // bytes, for the name.
        const std::string name = DecodeModuleName(line.mx.reply.registers + 10);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(ModuleTypeFromName(name), c.expected);
        EXPECT_EQ(DecodeFirmwareVersion(line.mx.reply.registers + 16), "02.11");
        EXPECT_EQ(line.mx.reply.address, 9);
        // The register holds an index and not the rate: 6 stands for 57600 here, as 2 stands for
        // 4800 in the block written further down.
        EXPECT_EQ(line.mx.reply.registers[21], 6);  // 57600
    }
}

TEST(SimOwnMasters, ConnectSwitchesADconModuleToModbus) {
    ScratchDir dir;
    const std::string state = dir.File("state.json");
    SimProcess sim({"--protocol", "dcon", "--dcon-checksum", "on", "--address", "12", "--state-file", state});
    ASSERT_TRUE(sim.started());
    Line line;
    ASSERT_TRUE(line.Open(sim.path(), 115200, kParityNone, StopBits::One, 12));

    // The COM grid said checksum off: the module ignores the plain command, as Connect would see.
    line.dx.checksumOn = false;
    EXPECT_EQ(line.Dcon('H'), kDconNoReply);

    line.dx.checksumOn = true;
    ASSERT_EQ(line.Dcon('H'), kDconOk);
    ASSERT_GE(line.dx.reply.dataLength, 1u);
    // The reply carries the character '1', the checksum setting the simulator was started with.
    EXPECT_EQ(line.dx.reply.data[0], '1');
    // P with 0 moves the module to Modbus, so the next request has to go through the other master
    // on the same open port.
    ASSERT_EQ(line.Dcon('P', 0), kDconOk);
    ASSERT_EQ(line.ReadParameterBlock(), kModbusOk);
    EXPECT_EQ(line.mx.reply.registers[22], 0);
    EXPECT_TRUE(WaitForState(state, [](const SimState& s) { return s.protocol == "modbus"; }));
}

TEST(SimOwnMasters, WriteMovesModuleAndPortTogether) {
    SimProcess sim({"--address", "1"});
    ASSERT_TRUE(sim.started());
    Line line;
    ASSERT_TRUE(line.Open(sim.path(), 115200, kParityNone, StopBits::One, 1));

    // Block B: address 200, 4800 bit/s, DCON, -, odd parity, 1 stop bit; the DCON checksum then on.
    line.mx.request.function = 16;
    line.mx.request.startRegister = 20;
    line.mx.request.count = 6;
    // The words land in registers 20 to 25 in this order. Speed is index 2, DCON is 1, odd parity
    // is 2, and one stop bit is written as 0.
    const std::uint16_t blockB[6] = {200, 2, 1, 0, 2, 0};
    std::copy(std::begin(blockB), std::end(blockB), line.mx.request.values);
    ASSERT_TRUE(line.modbus.SendWriteMultiple(line.mx));
    // The reply is still read at 115200 without parity and from address 1, so the port may be
    // reconfigured only after this check.
    ASSERT_EQ(CModbusCom::CheckReply(line.mx, line.modbus.ReceiveWriteReply(line.mx)), kModbusOk);

    ASSERT_TRUE(line.port.Reconfigure(4800, kParityOdd, 8, StopBits::One));
    CModbusCom::IndexFromSpeed(line.mx, 4800);
    const int expected = 256;
    ASSERT_TRUE(line.port.SetReplyTimeouts(line.mx.silentIntervalMs, expected, 2000));
    // Line::Dcon cannot be used for this exchange, because checksumOn has to change between the
    // send and the receive.
    line.dx.request.address = 200;
    line.dx.checksumOn = false;  // framed with the setting in force, the reply read with the new one
    line.dx.request.prefix = '$';
    line.dx.request.command = 'H';
    line.dx.request.dataDigits[0] = 1;
    line.dx.request.dataCount = 1;
    ASSERT_TRUE(line.dcon.SendDconCommandWithData(line.dx));
    line.dx.checksumOn = true;
    EXPECT_EQ(CDCONCom::CheckDconReply(line.dx, line.dcon.ReceiveDconReply(line.dx)), kDconOk);
    EXPECT_EQ(line.dx.reply.address, 200);

    // Connect again the way the program does: DCON, checksum on, then Modbus at the new address.
    ASSERT_EQ(line.Dcon('H'), kDconOk);
    ASSERT_EQ(line.Dcon('P', 0), kDconOk);
    // Only dx was given the new address above; mx still holds 1 until this line.
    line.mx.request.address = 200;
    ASSERT_EQ(line.ReadParameterBlock(), kModbusOk);
    EXPECT_EQ(line.mx.reply.registers[20], 200);
    EXPECT_EQ(line.mx.reply.registers[24], 2);
}

}  // namespace
