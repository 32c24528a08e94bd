// Where a reply ends: at its complete frame, past an echo of the request, or (for anything
// garbled or cut short) at the port's time-outs as before. The module's end of the pty is
// played by the test.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ModbusBytes.h"
#include "Pty.h"
#include "link/serialcom.h"
#include "protocol/CDCONCom.h"
#include "protocol/CModbusCom.h"
#include "protocol/Checksums.h"

namespace {

using Clock = std::chrono::steady_clock;

Bytes Join(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

const Bytes kReadOne = WithCrc({0x01, 0x03, 0x00, 0x00, 0x00, 0x01});
const Bytes kReplyOne = WithCrc({0x01, 0x03, 0x02, 0x12, 0x34});
const Bytes kWriteSingle = WithCrc({0x01, 0x06, 0x00, 0x00, 0x00, 0x07});
const Bytes kException = WithCrc({0x01, 0x83, 0x02});

// The predicate alone, as the port asks it after every piece.
TEST(ModbusReplyEnd, CountsTheFrameTheHeaderAnnounces) {
    struct Case {
        const char* name;
        Bytes request;
        Bytes received;
        bool echoExpected;
        int end;
    };
    const Bytes garbled = [] {
        Bytes b = kReplyOne;
        b.back() ^= 0x5A;
        return b;
    }();
    const std::vector<Case> cases = {
        {"read reply, whole", kReadOne, kReplyOne, false, 7},
        {"read reply, one byte short", kReadOne, Bytes(kReplyOne.begin(), kReplyOne.end() - 1), false, 0},
        {"read reply and more behind it", kReadOne, Join(kReplyOne, {0xFF, 0x00}), false, 7},
        {"read reply with a wrong CRC waits for the time-outs", kReadOne, garbled, false, 0},
        {"exception at its fifth byte", kReadOne, Join(kException, {0x01, 0x03}), false, 5},
        {"a function no answer carries", kReadOne, WithCrc({0x01, 0x2B, 0x00}), false, 0},
        {"echo, then the reply", kReadOne, Join(kReadOne, kReplyOne), false, 15},
        {"echo alone", kReadOne, kReadOne, false, 0},
        {"echo, reply still coming", kReadOne, Join(kReadOne, {0x01, 0x03, 0x02}), true, 0},
        {"write-single answer on a line that does not echo", kWriteSingle, kWriteSingle, false, 8},
        {"write-single echo on a line that echoes", kWriteSingle, kWriteSingle, true, 0},
        {"write-single echo and answer", kWriteSingle, Join(kWriteSingle, kWriteSingle), true, 16},
        {"part of an echo on an echoing line", kReadOne, Bytes(kReadOne.begin(), kReadOne.begin() + 3), true,
         0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            CModbusCom::ReplyEnd(c.request.data(), static_cast<int>(c.request.size()), c.received.data(),
                                 static_cast<int>(c.received.size()), c.echoExpected),
            c.end)
            << c.name;
    }
}

TEST(DconReplyEnd, EndsAtTheCarriageReturnPastAnyEcho) {
    const Bytes command = Text("$01C\r");
    struct Case {
        const char* name;
        Bytes received;
        int end;
    };
    const std::vector<Case> cases = {
        {"answer", Text("!01\r"), 4},
        {"answer and more", Text("!01\r!01\r"), 4},
        {"no carriage return yet", Text("!01"), 0},
        {"a carriage return too early to end an answer", Text("\r!01\r"), 5},
        {"echo alone", command, 0},
        {"echo, then the answer", Join(command, Text("!01\r")), 9},
        {"part of the echo", Text("$01"), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CDCONCom::ReplyEnd(command.data(), static_cast<int>(command.size()), c.received.data(),
                                     static_cast<int>(c.received.size())),
                  c.end)
            << c.name;
    }
}

class ModbusFrameEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(pty.IsOpen());
        ASSERT_TRUE(port.Open(pty.Path(), 9600, Parity::None, 8, StopBits::One));
        CModbusCom::SpeedFromIndex(ex, 3);
        // Connect's time-outs: 267 ms between bytes, 2 s in all.
        ASSERT_TRUE(port.SetReplyTimeouts(ex.silentIntervalMs, 256, 2000));
        ASSERT_EQ(port.CurrentTimeouts().readInterval, 267u);
        ex.request.address = 1;
        ex.request.function = 3;
        ex.request.startRegister = 0;
        ex.request.count = 1;
    }
    // Sends the request and takes it off the line, as the module does.
    void Ask() {
        ASSERT_TRUE(master.SendReadRequest(ex));
        ASSERT_EQ(pty.ReceiveUntilQuiet(2000, 20), kReadOne);
    }

    Pty pty{Pty::Start::Raw};
    CSerialCom port;
    CModbusCom master{port};
    ModbusExchange ex;
};

TEST_F(ModbusFrameEnd, ReplyInPiecesWithShortGapsIsOneFrame) {
    Ask();
    Clock::time_point lastPieceSent;
    std::thread module([this, &lastPieceSent] {
        // Gaps well inside the interval time-out; more bytes follow the frame, inside it too.
        pty.Send(Bytes{kReplyOne.begin(), kReplyOne.begin() + 2});
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        pty.Send(Bytes{kReplyOne.begin() + 2, kReplyOne.begin() + 4});
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        lastPieceSent = Clock::now();
        pty.Send(Bytes{kReplyOne.begin() + 4, kReplyOne.end()});
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pty.Send(Bytes{0x01, 0x03, 0x02, 0xBE, 0xEF});
    });
    const int n = master.ReceiveReadReply(ex);
    const auto returned = Clock::now();
    module.join();
    // The order of events, not a duration: the read came back only once the last piece was on
    // its way, however late the thread that sends them was started or woken.
    EXPECT_GT(returned, lastPieceSent);  // it waited for the pieces
    EXPECT_EQ(n, 7);                     // and took nothing that came after
    EXPECT_EQ(CModbusCom::CheckReply(ex, n), kModbusOk);
    EXPECT_EQ(ex.reply.registers[0], 0x1234);
}

TEST_F(ModbusFrameEnd, BytesAfterACompleteFrameDoNotSpoilTheNextExchange) {
    Ask();
    // A second copy of an answer right behind the first, as a late duplicate would come.
    ASSERT_TRUE(pty.Send(Join(kReplyOne, WithCrc({0x01, 0x03, 0x02, 0x55, 0x66}))));
    int n = master.ReceiveReadReply(ex);
    EXPECT_EQ(n, 7);
    EXPECT_EQ(ex.reply.registers[0], 0x1234);

    Ask();
    ASSERT_TRUE(pty.Send(WithCrc({0x01, 0x03, 0x02, 0x0A, 0x0B})));
    n = master.ReceiveReadReply(ex);
    EXPECT_EQ(n, 7);
    EXPECT_EQ(CModbusCom::CheckReply(ex, n), kModbusOk);
    EXPECT_EQ(ex.reply.registers[0], 0x0A0B);
}

TEST_F(ModbusFrameEnd, IncompleteFrameEndsAtTheIntervalWithTheCrcOutcome) {
    Ask();
    ASSERT_TRUE(pty.Send(Bytes{kReplyOne.begin(), kReplyOne.end() - 2}));
    const auto start = Clock::now();
    const int n = master.ReceiveReadReply(ex);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(267));
    EXPECT_EQ(n, -1);
    EXPECT_EQ(CModbusCom::CheckReply(ex, n), kModbusBadCrc);
}

TEST_F(ModbusFrameEnd, ExceptionFrameEndsAtItsFifthByte) {
    Ask();
    // Whatever follows the five bytes is not part of the exception.
    ASSERT_TRUE(pty.Send(Join(kException, {0x00, 0x00, 0x00})));
    const int n = master.ReceiveReadReply(ex);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(CModbusCom::CheckReply(ex, n), kModbusIllegalAddress);
}

TEST_F(ModbusFrameEnd, EchoOfTheRequestIsDropped) {
    Ask();
    ASSERT_TRUE(pty.Send(Join(kReadOne, kReplyOne)));
    int n = master.ReceiveReadReply(ex);
    EXPECT_EQ(n, 7);
    EXPECT_EQ(CModbusCom::CheckReply(ex, n), kModbusOk);
    EXPECT_EQ(ex.reply.registers[0], 0x1234);
    EXPECT_TRUE(master.LineEchoes());

    // The echo alone is no answer, also for a write whose answer would be its copy.
    ex.request.function = 6;
    ex.request.values[0] = 7;
    ASSERT_TRUE(master.SendWriteSingle(ex));
    ASSERT_EQ(pty.ReceiveUntilQuiet(2000, 20), kWriteSingle);
    ASSERT_TRUE(pty.Send(kWriteSingle));
    n = master.ReceiveWriteReply(ex);
    EXPECT_EQ(CModbusCom::CheckReply(ex, n), kModbusNoReply);

    ASSERT_TRUE(master.SendWriteSingle(ex));
    ASSERT_EQ(pty.ReceiveUntilQuiet(2000, 20), kWriteSingle);
    ASSERT_TRUE(pty.Send(Join(kWriteSingle, kWriteSingle)));
    n = master.ReceiveWriteReply(ex);
    EXPECT_EQ(n, 8);
    EXPECT_EQ(CModbusCom::CheckReply(ex, n), kModbusOk);
}

TEST_F(ModbusFrameEnd, WriteSingleAnswerOnALineWithoutEcho) {
    ex.request.function = 6;
    ex.request.values[0] = 7;
    ASSERT_TRUE(master.SendWriteSingle(ex));
    ASSERT_EQ(pty.ReceiveUntilQuiet(2000, 20), kWriteSingle);
    ASSERT_TRUE(pty.Send(kWriteSingle));
    const int n = master.ReceiveWriteReply(ex);
    EXPECT_EQ(n, 8);
    EXPECT_EQ(CModbusCom::CheckReply(ex, n), kModbusOk);
    EXPECT_FALSE(master.LineEchoes());
}

TEST(DconFrameEnd, EchoOfTheCommandIsDroppedAndIsNoAnswerAlone) {
    Pty pty{Pty::Start::Raw};
    ASSERT_TRUE(pty.IsOpen());
    CSerialCom port;
    ASSERT_TRUE(port.Open(pty.Path(), 9600, Parity::None, 8, StopBits::One));
    ASSERT_TRUE(port.SetReplyTimeouts(3.46f, 16, 0));
    CDCONCom master(port);
    DconExchange ex;
    ex.request.prefix = '$';
    ex.request.address = 1;
    ex.request.command = 'C';

    ASSERT_TRUE(master.SendDconCommand(ex));
    const Bytes command = pty.ReceiveLine(2000);
    ASSERT_EQ(command, Text("$01C\r"));
    ASSERT_TRUE(pty.Send(Join(command, Text("!01\r"))));
    int n = master.ReceiveDconReply(ex);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(CDCONCom::CheckDconReply(ex, n), kDconOk);
    EXPECT_EQ(ex.reply.prefix, '!');

    // Only our own command came back: the module said nothing.
    ASSERT_TRUE(master.SendDconCommand(ex));
    ASSERT_EQ(pty.ReceiveLine(2000), command);
    ASSERT_TRUE(pty.Send(command));
    n = master.ReceiveDconReply(ex);
    EXPECT_EQ(CDCONCom::CheckDconReply(ex, n), kDconNoReply);
}

}  // namespace
