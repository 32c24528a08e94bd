// Changing the line of an open port, reply time-outs, and what a closed port refuses.
#include <gtest/gtest.h>

#include <string>

#include "DiagnosticCapture.h"
#include "Pty.h"
#include "link/serialcom.h"

namespace {

constexpr Parity kEven = Parity::Even, kMark = Parity::Mark, kNone = Parity::None, kOdd = Parity::Odd;
constexpr StopBits kOneStop = StopBits::One, kOneAndHalfStop = StopBits::OneAndHalf, kTwoStop = StopBits::Two;

// Opens the device for a moment to see whether it is free. The probe has to release it on return,
// because the loop over failing changes opens the same terminal again.
bool CanOpen(const std::string& path) {
    CSerialCom probe;
    DiagnosticCapture quiet(probe);
    return probe.Open(path, 9600, kNone, 8, kOneStop);
}

// Holds just what a pseudo-terminal passes on. Data bits and the parity bit do not show there and
// are checked through LineSettings.
struct PeerLine {
    speed_t code;
    bool cstopb, parodd, cmspar;
};

void ExpectPeer(const Pty& pty, const PeerLine& want) {
    const termios t = pty.PeerSettings();
    EXPECT_EQ(cfgetospeed(&t), want.code);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, want.cstopb);
    EXPECT_EQ((t.c_cflag & PARODD) != 0, want.parodd);
    EXPECT_EQ((t.c_cflag & CMSPAR) != 0, want.cmspar);
}

class OpenPort : public testing::Test {
  protected:
    // The fixture starts with odd parity and two stop bits, unlike a fresh terminal, so a change
    // that wrongly resets either of them is seen.
    void SetUp() override {
        DiagnosticCapture quiet(port);
        ASSERT_TRUE(port.Open(pty.Path(), 9600, kOdd, 8, kTwoStop));
    }
    // Declared before the port and so destroyed after it: the terminal outlives the object that
    // has it open.
    Pty pty;
    CSerialCom port;
};

TEST_F(OpenPort, SetSpeedChangesOnlyTheSpeed) {
    ASSERT_TRUE(port.SetSpeed(1200));
    // The two true flags are the two stop bits and the odd parity from SetUp, which a change of
    // speed must keep.
    ExpectPeer(pty, {B1200, true, true, false});
    EXPECT_TRUE(port.SetSpeed(1200));  // nothing to change is no failure
    EXPECT_TRUE(port.IsOpen());
}

TEST_F(OpenPort, ReconfigureChangesTheFourSettings) {
    struct Case {
        int speed;
        Parity parity;
        int dataBits;
        StopBits stopCode;
        PeerLine peer;
        tcflag_t size;
        bool parenb;
    };
    // The rows run on one open port, each starting from the settings of the one before, so their
    // order matters. The last expects CSTOPB set because the row above asked for two stop bits and
    // 1.5 with eight data bits changes nothing.
    const Case cases[] = {
        {9600, kEven, 8, kTwoStop, {B9600, true, false, false}, CS8, true},  // parity alone
        {2400, kNone, 7, kOneStop, {B2400, false, false, false}, CS7, false},
        {57600, kMark, 6, kTwoStop, {B57600, true, true, true}, CS6, true},
        {57600, kMark, 8, kOneAndHalfStop, {B57600, true, true, true}, CS8, true},  // invalid stop bits: kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.speed << " parity " << static_cast<int>(c.parity) << " bits " << c.dataBits);
        DiagnosticCapture out(port);
        ASSERT_TRUE(port.Reconfigure(c.speed, c.parity, static_cast<std::uint8_t>(c.dataBits), c.stopCode));
        // In this table 1.5 stop bits occur just once, in the invalid row, so that row must write
        // a diagnostic and the others must stay silent.
        EXPECT_EQ(out.Text().empty(), c.stopCode != kOneAndHalfStop);
        ExpectPeer(pty, c.peer);
        EXPECT_EQ(port.LineSettings().c_cflag & CSIZE, c.size);
        EXPECT_EQ((port.LineSettings().c_cflag & PARENB) != 0, c.parenb);
    }
}

TEST_F(OpenPort, SettingsTheDriverCannotTakeCloseAndReleaseThePort) {
    struct Case {
        const char* what;
        bool (*change)(CSerialCom&);
    };
    const Case cases[] = {
        {"SetSpeed", [](CSerialCom& p) { return p.SetSpeed(12345); }},
        {"Reconfigure speed", [](CSerialCom& p) { return p.Reconfigure(12345, kNone, 8, kOneStop); }},
        {"Reconfigure 9 data bits", [](CSerialCom& p) { return p.Reconfigure(9600, kNone, 9, kOneStop); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            DiagnosticCapture quiet(port);
            // Needed in each round, as the change tried in the round before has closed the port.
            ASSERT_TRUE(port.Open(pty.Path(), 9600, kNone, 8, kOneStop));
        }
        DiagnosticCapture out(port);
        EXPECT_FALSE(c.change(port));
        // Unlike Open, a failing change writes no diagnostic: the return value and the closed port
        // are the signs.
        EXPECT_EQ(out.Text(), "");
        EXPECT_FALSE(port.IsOpen());
        EXPECT_TRUE(CanOpen(pty.Path()));
    }
}

struct TimeoutCase {
    int speed;
    StopBits stopCode;
    float silentMs;
    int expected, total;
    std::uint32_t interval, totalConstant;
};

TEST_F(OpenPort, ReplyTimeoutsFollowTheLineTheDriverReports) {
    // At 9600 with one stop bit a character is 10 bits or 1.042 ms; 20 of them take 20.8 ms and
    // give an interval of 21, while 24 take 25 ms and give 26, so the interval lies above the
    // bytes' own time. Two stop bits make 11 bits and 22.9 ms, hence 23. A total of 0 asks for a
    // computed one; another value is taken as given, even 256 beside an interval of 267.
    const TimeoutCase cases[] = {
        {9600, kOneStop, 3.46f, 20, 0, 21, 47},         {9600, kOneStop, 3.46f, 256, 2000, 267, 2000},
        {115200, kOneStop, 1.75f, 20, 0, 2, 23},        {1200, kOneStop, 29.16f, 20, 0, 167, 240},
        {115200, kOneStop, 1.75f, 256, 2000, 23, 2000}, {9600, kOneStop, 3.46f, 256, 256, 267, 256},
        {9600, kTwoStop, 3.46f, 20, 0, 23, 49},         {9600, kOneStop, 3.46f, 24, 0, 26, 51},
    };
    for (const TimeoutCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.speed << " bit/s, " << c.expected << " bytes, total " << c.total);
        ASSERT_TRUE(port.Reconfigure(c.speed, kNone, 8, c.stopCode));
        const float silent = c.silentMs;
        const int expected = c.expected;
        ASSERT_TRUE(port.SetReplyTimeouts(silent, expected, c.total));
        const CSerialCom::Timeouts& t = port.CurrentTimeouts();
        EXPECT_EQ(t.readInterval, c.interval);
        EXPECT_EQ(t.readTotalConstant, c.totalConstant);
        EXPECT_EQ(t.readTotalMultiplier, 0u);
        EXPECT_EQ(t.writeTotalMultiplier, 0u);
        EXPECT_EQ(t.writeTotalConstant, 0u);
    }
    // The speed the driver reports now counts, not the one the port last set.
    pty.SetPeerSpeed(B1200);
    ASSERT_TRUE(port.SetReplyTimeouts(29.16f, 20, 0));
    EXPECT_EQ(port.CurrentTimeouts().readInterval, 167u);
    EXPECT_EQ(port.CurrentTimeouts().readTotalConstant, 240u);
}

TEST(ReplyTimeouts, ComputedInSinglePrecisionFromTheCharacterTime) {
    // Parity bits are not counted; 1.5 stop bits only exist with five data bits, which a
    // pseudo-terminal cannot carry, so these go straight to the computation.
    const struct {
        int speed, dataBits;
        float stopFactor, silentMs;
        int expected, total;
        std::uint32_t interval, totalConstant;
    } cases[] = {
        {9600, 8, 1.0f, 3.46f, 20, 0, 21, 47},          {9600, 5, 1.5f, 3.46f, 20, 0, 16, 41},
        {9600, 7, 2.0f, 3.46f, 20, 0, 21, 47},          {230400, 8, 1.0f, 1.75f, 20, 0, 1, 22},
        {1200, 8, 1.0f, 29.16f, 256, 2000, 2134, 2000}, {9600, 8, 1.0f, 3.46f, 0, 0, 1, 26},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.speed << " " << c.dataBits << " " << c.stopFactor << " " << c.expected);
        CSerialCom::Timeouts t;
        // A marker: the computation must leave the multiplier alone. SetReplyTimeouts on an open
        // port, in contrast, ends with 0 there.
        t.readTotalMultiplier = 7;
        ASSERT_TRUE(CSerialCom::ComputeReplyTimeouts(c.speed, c.dataBits, c.stopFactor, c.silentMs,
                                                     c.expected, c.total, t));
        EXPECT_EQ(t.readInterval, c.interval);
        EXPECT_EQ(t.readTotalConstant, c.totalConstant);
        EXPECT_EQ(t.readTotalMultiplier, 7u);
    }
}

TEST(ReplyTimeouts, NoTimeoutFromANonsenseLineOrArguments) {
    const struct {
        // In the last row a character takes 200 ms, so two thousand million of them need 4 * 10^11
        // ms, far more than 32 bits hold. That must be refused and not wrapped into a short
        // time-out.
        int speed, expected, total;
    } cases[] = {{0, 20, 0}, {-9600, 20, 0}, {9600, -20, 0}, {9600, 20, -1}, {50, 2000000000, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.speed << " " << c.expected << " " << c.total);
        CSerialCom::Timeouts t;
        // Values no computation put there: they must survive, so a refusal writes nothing into the
        // caller's time-outs.
        t.readInterval = 5;
        t.readTotalConstant = 6;
        EXPECT_FALSE(CSerialCom::ComputeReplyTimeouts(c.speed, 8, 1.0f, 3.46f, c.expected, c.total, t));
        EXPECT_EQ(t.readInterval, 5u);
        EXPECT_EQ(t.readTotalConstant, 6u);
    }
}

TEST(ClosedPort, RefusesEverything) {
    Pty pty;
    CSerialCom never;
    CSerialCom closed;
    {
        DiagnosticCapture quiet(closed);
        ASSERT_TRUE(closed.Open(pty.Path(), 9600, kNone, 8, kOneStop));
    }
    closed.Close();
    closed.Close();  // closing twice is harmless
    // A port that was never opened and one that was closed again must answer alike.
    for (CSerialCom* port : {&never, &closed}) {
        std::uint8_t buf[8] = {1, 2, 3};
        DiagnosticCapture out(*port);
        EXPECT_EQ(port->Read(buf, 8), 0);
        EXPECT_FALSE(port->Write(buf, 3));
        EXPECT_FALSE(port->SetSpeed(9600));
        EXPECT_FALSE(port->Reconfigure(9600, kNone, 8, kOneStop));
        EXPECT_FALSE(port->SetReplyTimeouts(3.46f, 20, 0));
        // Five calls are refused but two lines are due, from Read and Write; the three that change
        // settings fail silently.
        EXPECT_EQ(out.Text(), "com port is not open!\r\ncom port is not open!\r\n");
        EXPECT_FALSE(port->IsOpen());
    }
    // Waits 100 ms at the far end of the port that was once open: the refused Write must not have
    // sent anything.
    EXPECT_EQ(pty.Receive(1, 100), "");
}

}  // namespace
