#include "ops/OpenPort.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "Recorder.h"
#include "model/LinkTexts.h"
#include "ops/Connect.h"
#include "ops/ReadParams.h"
#include "ops/WriteParams.h"
#include "protocol/Outcome.h"

namespace {

constexpr const char* kNoDevice = "Устройство связи с интерфейсом RS485 через COM порт не обнаружено";
constexpr const char* kPortRange = "Номер COM порта должен быть в диапазоне 1 - 1024";
constexpr const char* kOpenFailed = "Не удалось открыть COM порт, проверьте настройки";

// A pseudo-terminal nobody answers on: the port the program opens is its slave side.
struct SilentLine {
    SilentLine() {
        char name[128] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) == 0) path = name;
    }
    ~SilentLine() {
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }
    int master = -1;
    int slave = -1;
    std::string path;
};

struct RefusedCase {
    std::string port;
    int address;
    std::string message;
    OpFailure failure;
};

class RefusedSettings : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedSettings, ShowTheirMessageAndTouchNothing) {
    const RefusedCase c = GetParam();
    SilentLine pty;
    ModuleLine line;
    ModuleParamRecord record;
    Recorder op;
    LinkSettings s;
    s.device = c.port == "PTY" ? pty.path : c.port;
    s.address = c.address;
    s.protocol = Protocol::Dcon;
    s.dconChecksum = true;
    OpFailure failure = OpFailure::None;
    EXPECT_FALSE(OpenPortFromSettings(line, s, record, op, &failure));
    EXPECT_EQ(failure, c.failure);
    EXPECT_EQ(op.said, (std::vector<std::string>{Msg(c.message)}));
    EXPECT_FALSE(line.port.IsOpen());
    if (c.failure == OpFailure::BadSettings) {
        // Refused before the protocol is taken over.
        EXPECT_EQ(record.text(field::protocol), "Modbus RTU");
        EXPECT_FALSE(line.dconExchange->checksumOn);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RefusedSettings,
    ::testing::Values(RefusedCase{"Нет портов", 1, kNoDevice, OpFailure::BadSettings},
                      RefusedCase{"", 1, kNoDevice, OpFailure::BadSettings},
                      RefusedCase{"com7", 1, kNoDevice, OpFailure::BadSettings},
                      RefusedCase{"COM", 1, kNoDevice, OpFailure::BadSettings},
                      RefusedCase{"COM1025", 1, kPortRange, OpFailure::BadSettings},
                      RefusedCase{"COM1024", 1, kNoDevice, OpFailure::BadSettings},
                      RefusedCase{"ttyUSB0", 1, kNoDevice, OpFailure::BadSettings},
                      RefusedCase{"/dev/qrt-no-such-port", 1, kOpenFailed, OpFailure::PortOpen},
                      RefusedCase{"PTY", 0, kAddressRangeText, OpFailure::BadSettings},
                      RefusedCase{"PTY", 256, kAddressRangeText, OpFailure::BadSettings},
                      RefusedCase{"PTY", -1, kAddressRangeText, OpFailure::BadSettings}));

TEST(OpenPort, UnopenablePathKeepsTheProtocolTakenOver) {
    ModuleLine line;
    ModuleParamRecord record;
    Recorder op;
    LinkSettings s;
    s.device = "/dev/qrt-no-such-port";
    s.protocol = Protocol::Dcon;
    s.dconChecksum = true;
    EXPECT_FALSE(OpenPortFromSettings(line, s, record, op));
    EXPECT_EQ(record.text(field::protocol), "DCON");
    EXPECT_EQ(record.text(field::dconChecksum), "Включен");
    EXPECT_TRUE(line.dconExchange->checksumOn);
}

struct LineCase {
    std::string parity;
    std::string stopBits;
    tcflag_t parityFlags;  // PARENB / PARODD as set
    bool twoStopBits;
};

class ParityAndStopBits : public ::testing::TestWithParam<LineCase> {};

TEST_P(ParityAndStopBits, MapToThePortSettings) {
    const LineCase c = GetParam();
    SilentLine pty;
    ModuleLine line;
    ModuleParamRecord record;
    Recorder op;
    LinkSettings s;
    s.device = pty.path;
    s.speed = 9600;
    s.parity = ParityOfText(c.parity);  // the grid's texts as its edge reads them
    s.stopBits = StopBitsOfText(c.stopBits);
    s.address = 255;  // the highest address a module takes is accepted
    ASSERT_TRUE(OpenPortFromSettings(line, s, record, op));
    EXPECT_TRUE(op.said.empty());
    // A pseudo-terminal forces 8 bits without parity on itself, so the settings are checked as
    // the port wrote them.
    const termios& t = line.port.LineSettings();
    EXPECT_EQ(t.c_cflag & (PARENB | PARODD), c.parityFlags);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStopBits);
    EXPECT_EQ(cfgetospeed(&t), B9600);
    EXPECT_EQ(line.modbusExchange->speed, 9600u);
    EXPECT_EQ(line.dconExchange->speed, 9600u);
    EXPECT_EQ(line.modbusExchange->request.address, 255);
    EXPECT_EQ(line.dconExchange->request.address, 255);
    EXPECT_FLOAT_EQ(line.modbusExchange->silentIntervalMs, kSilentIntervalByIndex[3]);
}

INSTANTIATE_TEST_SUITE_P(Texts, ParityAndStopBits,
                         ::testing::Values(LineCase{"Отсутствует", "1", 0, false},
                                           LineCase{"Четность", "2", PARENB, true},
                                           LineCase{"Нечетность", "1", PARENB | PARODD, false},
                                           LineCase{"нечетность", "3", 0, false}));

TEST(Connect, NoModuleGivesTheNoReplyMessageOnceAndLeavesThePortOpen) {
    SilentLine pty;
    ModuleLine line;
    ModuleParamRecord record;
    Recorder op;
    LinkSettings s;
    s.device = pty.path;
    bool applied = false;
    const ConnectResult r = ConnectModule(line, s, record, op, [&](const ConnectResult&) { applied = true; });
    EXPECT_EQ(r.failure, OpFailure::NoReply);
    EXPECT_EQ(op.said, (std::vector<std::string>{Msg(ModbusOutcomeMessage(kModbusNoReply))}));
    EXPECT_FALSE(applied);
    EXPECT_TRUE(line.port.IsOpen());
    EXPECT_EQ(line.port.CurrentTimeouts().readTotalConstant, 2000u);
}

TEST(Operations, WithoutExchangeRecordsEveryOneRefuses) {
    ModuleLine line;
    line.modbusExchange.reset();
    line.dconExchange.reset();
    ASSERT_FALSE(line.hasExchanges());
    SilentLine pty;
    LinkSettings s;
    s.device = pty.path;
    ModuleParamRecord record;

    Recorder connectOp;
    EXPECT_EQ(ConnectModule(line, s, record, connectOp).failure, OpFailure::NoExchanges);
    EXPECT_EQ(connectOp.said, (std::vector<std::string>{Msg(kNoExchangesText)}));
    EXPECT_FALSE(line.port.IsOpen());

    Recorder readOp;
    EXPECT_EQ(ReadParams(line, record, readOp).failure, OpFailure::NoExchanges);
    EXPECT_EQ(readOp.said, (std::vector<std::string>{Msg(kReadNeedsConnectText)}));

    Recorder writeOp;
    EXPECT_EQ(WriteParams(line, record, 8, writeOp).failure, OpFailure::NoExchanges);
    EXPECT_EQ(writeOp.said, (std::vector<std::string>{Msg(kNoExchangesText)}));
}

}  // namespace
