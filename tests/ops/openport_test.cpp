/*
 * Opens a port from link settings and checks what each refusal says and leaves behind. Device name
 * and address are checked first, then the protocol is taken over into the record and the
 * exchanges, and then the port is opened. A BadSettings refusal therefore leaves the protocol
 * untouched, while a PortOpen failure comes after it was changed. A pseudo-terminal with nobody on
 * it serves as the port. The last tests carry this on into Connect, Read and Write, for a silent
 * line and for a line without exchange records.
 */
#include "ops/OpenPort.h"

#include <gtest/gtest.h>
#include <termios.h>

#include <cerrno>

#include "Pty.h"
#include "Recorder.h"
#include "model/LinkTexts.h"
#include "ops/Connect.h"
#include "ops/ReadParams.h"
#include "ops/WriteParams.h"
#include "protocol/Outcome.h"
#include "text/SystemReason.h"

namespace {

// These texts are spelled out rather than fetched by message id, so a change in the shown wording
// fails the tests.
constexpr const char* kNoDevice = "Устройство связи с интерфейсом RS485 через COM порт не обнаружено";
constexpr const char* kPortRange = "Номер COM порта должен быть в диапазоне 1 - 1024";
constexpr const char* kOpenFailed = "Не удалось открыть COM порт, проверьте настройки";

// A port of "PTY" is a marker, replaced in the test by the path of a real pseudo-terminal; other
// values are used as they stand.
struct RefusedCase {
    std::string port;
    int address;
    std::string message;
    OpFailure failure;
};

class RefusedSettings : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedSettings, ShowTheirMessageAndTouchNothing) {
    const RefusedCase c = GetParam();
    Pty pty;  // nobody answers on it
    ModuleLine line;
    ModuleParamRecord record;
    Recorder op;
    LinkSettings s;
    // The path exists only once the Pty is made, so the table cannot hold it. With an openable
    // port, the address is the one thing left to refuse.
    s.device = c.port == "PTY" ? pty.Path() : c.port;
    s.address = c.address;
    // DCON with checksum differs from the defaults on both counts, so a takeover before the
    // refusal would show.
    s.protocol = Protocol::Dcon;
    s.dconChecksum = true;
    OpFailure failure = OpFailure::None;
    EXPECT_FALSE(OpenPortFromSettings(line, s, record, op, &failure));
    EXPECT_EQ(failure, c.failure);
    // The table's one PortOpen row names a path that does not exist, which is why the reason added
    // below is ENOENT.
    std::vector<std::string> expected{Msg(c.message)};
    // A port the system refuses adds the system's reason on the status line.
    if (c.failure == OpFailure::PortOpen)
        expected.push_back(Status(s.device + ": " + SystemReasonText(ENOENT)));
    EXPECT_EQ(op.said, expected);
    EXPECT_FALSE(line.port.IsOpen());
    // Left out for PortOpen, where the protocol has been taken over by then.
    if (c.failure == OpFailure::BadSettings) {
        // Refused before the protocol is taken over.
        EXPECT_EQ(record.text(field::protocol), "Modbus RTU");
        EXPECT_FALSE(line.dconExchange->checksumOn);
    }
}

// The rows sit on the edges: COM1025 is out of range, while COM1024 is in range but names no port
// here, so it gets the other message. Addresses 0, -1 and 256 lie just outside 1 to 255.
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
                      RefusedCase{"PTY", 0, Text(OpsMsg::AddressRange), OpFailure::BadSettings},
                      RefusedCase{"PTY", 256, Text(OpsMsg::AddressRange), OpFailure::BadSettings},
                      RefusedCase{"PTY", -1, Text(OpsMsg::AddressRange), OpFailure::BadSettings}));

// The counterpart of the BadSettings rows: the settings are valid, so protocol and checksum reach
// both the record and the DCON exchange before the open fails, and they are not rolled back.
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

// The first line must stay open for the whole test, since it is what makes the second opening
// fail.
TEST(OpenPort, PortHeldByAnotherOpenerGivesTheSystemsReason) {
    Pty pty;  // nobody answers on it
    ModuleLine first;
    ModuleLine second;
    ModuleParamRecord record;
    Recorder op;
    LinkSettings s;
    s.device = pty.Path();
    ASSERT_TRUE(OpenPortFromSettings(first, s, record, op));
    OpFailure failure = OpFailure::None;
    EXPECT_FALSE(OpenPortFromSettings(second, s, record, op, &failure));
    EXPECT_EQ(failure, OpFailure::PortOpen);
    EXPECT_FALSE(second.port.IsOpen());
    // Two entries, both from the second opening: the successful one says nothing. The ASSERT
    // guards the indexing below.
    ASSERT_EQ(op.said.size(), 2u);
    EXPECT_EQ(op.said[0], Msg(kOpenFailed));
    // A user is refused by the device's exclusive mode (busy); root gets past that and meets the lock.
    EXPECT_TRUE(op.said[1] == Status(s.device + ": " + SystemReasonText(EBUSY)) ||
                op.said[1] == Status(s.device + ": " + SystemReasonText(EWOULDBLOCK)))
        << op.said[1];
}

// Expected termios bits: no parity is 0, even is PARENB alone, odd is PARENB with PARODD.
struct LineCase {
    std::string parity;
    std::string stopBits;
    tcflag_t parityFlags;  // PARENB / PARODD as set
    bool twoStopBits;
};

class ParityAndStopBits : public ::testing::TestWithParam<LineCase> {};

TEST_P(ParityAndStopBits, MapToThePortSettings) {
    const LineCase c = GetParam();
    Pty pty;  // nobody answers on it
    ModuleLine line;
    ModuleParamRecord record;
    Recorder op;
    LinkSettings s;
    s.device = pty.Path();
    s.speed = 9600;
    s.parity = ParityOfText(c.parity);  // the grid's texts as its edge reads them
    s.stopBits = StopBitsOfText(c.stopBits);
    s.address = 255;  // the highest address a module takes is accepted
    ASSERT_TRUE(OpenPortFromSettings(line, s, record, op));
    EXPECT_TRUE(op.said.empty());
    // A pseudo-terminal forces 8 bits without parity on itself, so the settings are checked as
    // the port wrote them.
    const termios& t = line.port.LineSettings();
    // Masked to the parity bits, so other control flags do not affect the result.
    EXPECT_EQ(t.c_cflag & (PARENB | PARODD), c.parityFlags);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStopBits);
    EXPECT_EQ(cfgetospeed(&t), B9600);
    // Speed and address go into both exchange records, whichever protocol is chosen, so the two
    // must agree.
    EXPECT_EQ(line.modbusExchange->speed, 9600u);
    EXPECT_EQ(line.dconExchange->speed, 9600u);
    EXPECT_EQ(line.modbusExchange->request.address, 255);
    EXPECT_EQ(line.dconExchange->request.address, 255);
    // The silent interval depends on the speed; 9600 takes the entry at index 3.
    EXPECT_FLOAT_EQ(line.modbusExchange->silentIntervalMs, kSilentIntervalByIndex[3]);
}

// The last row shows the fallback: a parity text with a small first letter is not recognised and
// gives no parity, and "3" stop bits gives one. Neither is refused.
INSTANTIATE_TEST_SUITE_P(Texts, ParityAndStopBits,
                         ::testing::Values(LineCase{"Отсутствует", "1", 0, false},
                                           LineCase{"Четность", "2", PARENB, true},
                                           LineCase{"Нечетность", "1", PARENB | PARODD, false},
                                           LineCase{"нечетность", "3", 0, false}));

TEST(Connect, NoModuleGivesTheNoReplyMessageOnceAndLeavesThePortOpen) {
    Pty pty;  // nobody answers on it
    ModuleLine line;
    ModuleParamRecord record;
    Recorder op;
    LinkSettings s;
    s.device = pty.Path();
    bool applied = false;
    const ConnectResult r = ConnectModule(line, s, record, op, [&](const ConnectResult&) { applied = true; });
    EXPECT_EQ(r.failure, OpFailure::NoReply);
    EXPECT_EQ(op.said, (std::vector<std::string>{Msg(ModbusOutcomeMessage(kModbusNoReply))}));
    EXPECT_FALSE(applied);
    // Unlike a refused opening, a missing module leaves the port open.
    EXPECT_TRUE(line.port.IsOpen());
    EXPECT_EQ(line.port.CurrentTimeouts().readTotalConstant, 2000u);
}

TEST(Operations, WithoutExchangeRecordsEveryOneRefuses) {
    ModuleLine line;
    // Both records are removed; each operation must notice this before it uses them.
    line.modbusExchange.reset();
    line.dconExchange.reset();
    ASSERT_FALSE(line.hasExchanges());
    Pty pty;  // nobody answers on it
    LinkSettings s;
    s.device = pty.Path();
    ModuleParamRecord record;

    // Each operation gets its own recorder, so each list holds that operation's message alone.
    Recorder connectOp;
    EXPECT_EQ(ConnectModule(line, s, record, connectOp).failure, OpFailure::NoExchanges);
    EXPECT_EQ(connectOp.said, (std::vector<std::string>{Msg(Text(OpsMsg::NoExchanges))}));
    // The port's path is valid, so a closed port shows that the records are checked before
    // opening.
    EXPECT_FALSE(line.port.IsOpen());

    Recorder readOp;
    EXPECT_EQ(ReadParams(line, record, readOp).failure, OpFailure::NoExchanges);
    // Same failure as the other two, but Read has its own message, which asks for a connection
    // first.
    EXPECT_EQ(readOp.said, (std::vector<std::string>{Msg(Text(OpsMsg::ReadNeedsConnect))}));

    Recorder writeOp;
    EXPECT_EQ(WriteParams(line, record, 8, writeOp).failure, OpFailure::NoExchanges);
    EXPECT_EQ(writeOp.said, (std::vector<std::string>{Msg(Text(OpsMsg::NoExchanges))}));
}

}  // namespace
