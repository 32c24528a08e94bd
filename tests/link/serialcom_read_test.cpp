// How one read ends, and a port that vanishes under the program.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "DiagnosticCapture.h"
#include "Pty.h"
#include "StdoutCapture.h"
#include "link/serialcom.h"

namespace {

constexpr Parity kNone = Parity::None;
constexpr StopBits kOneStop = StopBits::One;

class ReadPort : public testing::Test {
  protected:
    void SetUp() override {
        DiagnosticCapture quiet(port);
        ASSERT_TRUE(port.Open(pty.Path(), 9600, kNone, 8, kOneStop));
    }
    std::string ReadOnce(std::uint16_t maxBytes = 256) {
        std::uint8_t buf[256];
        const int n = port.Read(buf, maxBytes);
        return std::string(reinterpret_cast<char*>(buf), static_cast<std::size_t>(n));
    }
    Pty pty;
    CSerialCom port;
};

TEST_F(ReadPort, EndsWhenMaxBytesHaveArrived) {
    pty.Send("0123456789");
    ASSERT_TRUE(pty.WaitPending(10));
    // The interval time-out alone would let this read wait for ever.
    ASSERT_TRUE(port.SetReplyTimeouts(3.46f, 20, 0));
    EXPECT_EQ(ReadOnce(4), "0123");
    EXPECT_EQ(ReadOnce(), "456789");
}

TEST_F(ReadPort, EndsAtAGapLongerThanTheIntervalTimeout) {
    ASSERT_TRUE(port.SetReplyTimeouts(3.46f, 20, 5000));
    ASSERT_EQ(port.CurrentTimeouts().readInterval, 21u);
    pty.Send("head");
    ASSERT_TRUE(pty.WaitPending(4));
    // The rest follows a gap many times the interval after the read has taken the head.
    std::thread peer([this] {
        if (!pty.WaitPending(0)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        pty.Send("tail");
    });
    EXPECT_EQ(ReadOnce(), "head");
    peer.join();
    ASSERT_TRUE(pty.WaitPending(4));
    EXPECT_EQ(ReadOnce(), "tail");  // nothing was lost to the gap
}

TEST_F(ReadPort, EndsAtTheTotalTimeoutWhileBytesKeepComing) {
    // At 1200 bit/s, 2000 expected bytes make an interval of over 16 s: only the total can end it.
    ASSERT_TRUE(port.SetSpeed(1200));
    ASSERT_TRUE(port.SetReplyTimeouts(29.16f, 2000, 300));
    ASSERT_GT(port.CurrentTimeouts().readInterval, 16000u);
    constexpr int kTrickle = 150;
    pty.Send("x");
    ASSERT_TRUE(pty.WaitPending(1));
    std::thread peer([this] {
        for (int i = 1; i < kTrickle; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            pty.Send("x");
        }
    });
    const auto start = std::chrono::steady_clock::now();
    const std::string got = ReadOnce();
    const auto waited = std::chrono::steady_clock::now() - start;
    peer.join();
    EXPECT_GE(waited, std::chrono::milliseconds(300));
    EXPECT_GE(got.size(), 1u);
    EXPECT_LT(got.size(), static_cast<std::size_t>(kTrickle));
}

TEST_F(ReadPort, EndsAtTheTotalTimeoutWhenNothingComes) {
    ASSERT_TRUE(port.SetReplyTimeouts(3.46f, 20, 100));
    DiagnosticCapture out(port);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ReadOnce(), "");
    // Returning early would cut a slow module's reply short: the read has to wait the total out.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    EXPECT_EQ(out.Text(), "");
}

TEST_F(ReadPort, VanishedDeviceFailsReadAndWrite) {
    pty.Unplug();
    DiagnosticCapture out(port);
    std::uint8_t buf[256] = {};
    EXPECT_EQ(port.Read(buf, 256), 0);
    EXPECT_FALSE(port.Write(buf, 8));
    EXPECT_EQ(out.Text(), "read error\r\nwrite to COM port error\r\n");
}

TEST_F(ReadPort, WriteSendsTheWholeFrame) {
    std::string frame(256, '\0');
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<char>(i * 7);
    DiagnosticCapture out(port);
    ASSERT_TRUE(port.Write(reinterpret_cast<const std::uint8_t*>(frame.data()), 256));
    EXPECT_TRUE(port.Write(nullptr, 0));
    EXPECT_EQ(out.Text(), "");
    EXPECT_EQ(pty.Receive(256), frame);
}

}  // namespace

// Without a sink the lines go to standard output; a sink takes them all; an empty sink
// gives them back to standard output.
TEST(SerialDiagnostics, GoToStdoutUnlessASinkTakesThem) {
    CSerialCom port;
    std::uint8_t buf[4] = {};
    {
        StdoutCapture out;
        EXPECT_EQ(port.Read(buf, 4), 0);
        EXPECT_EQ(out.Text(), "com port is not open!\r\n");
    }
    {
        StdoutCapture out;
        DiagnosticCapture sink(port);
        EXPECT_FALSE(port.Write(buf, 4));
        EXPECT_FALSE(port.Open("", 9600, Parity::None, 8, StopBits::One));
        EXPECT_EQ(out.Text(), "");
        EXPECT_EQ(sink.Text(), "com port is not open!\r\nError opening port: numComPort != COM0\r\n");
    }
    {
        StdoutCapture out;
        port.SetDiagnosticSink({});
        EXPECT_EQ(port.Read(buf, 4), 0);
        EXPECT_EQ(out.Text(), "com port is not open!\r\n");
    }
}
