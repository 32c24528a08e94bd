// Opening the port: line settings as the other end sees them, exclusivity, diagnostics.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "DiagnosticCapture.h"
#include "Pty.h"
#include "link/serialcom.h"

namespace {

constexpr Parity kEven = Parity::Even, kMark = Parity::Mark, kNone = Parity::None, kOdd = Parity::Odd,
                 kSpace = Parity::Space;
constexpr StopBits kOneStop = StopBits::One, kOneAndHalfStop = StopBits::OneAndHalf, kTwoStop = StopBits::Two;
const char kInvalidStopBits[] =
    "Error opening port: Using five data bits with 2 stop bits - invalid combination,\r\n"
    "as well as 6, 7 or 8 data bits with 1.5 stop bits.\r\n";

// Tells whether a device is free by really opening it, since a port held elsewhere refuses a
// second open. `quiet` is declared after `probe` and so is destroyed first, while the port it
// listens to still exists.
bool CanOpen(const std::string& path) {
    CSerialCom probe;
    DiagnosticCapture quiet(probe);
    return probe.Open(path, 9600, kNone, 8, kOneStop);
}

// `stopCode` and `parity` are what is asked for, the four flags what must come of it. One and a
// half and two stop bits share CSTOPB. Even parity is PARENB alone, odd adds PARODD, space adds
// CMSPAR, and mark adds both.
struct LineCase {
    int speed;
    Parity parity;
    int dataBits;
    StopBits stopCode;
    speed_t code;
    tcflag_t size;
    bool parenb, parodd, cmspar, cstopb;
};

// Character length and parity bit only exist on a real line: the pseudo-terminal keeps
// eight bits and no parity bit, so those two are checked in the block the port wrote.
void ExpectLine(const CSerialCom& port, const Pty& pty, const LineCase& c) {
    const termios peer = pty.PeerSettings();
    EXPECT_EQ(cfgetospeed(&peer), c.code);
    EXPECT_EQ(cfgetispeed(&peer), c.code);
    EXPECT_EQ((peer.c_cflag & CSTOPB) != 0, c.cstopb);
    EXPECT_EQ((peer.c_cflag & PARODD) != 0, c.parodd);
    EXPECT_EQ((peer.c_cflag & CMSPAR) != 0, c.cmspar);
    const termios& written = port.LineSettings();
    EXPECT_EQ(written.c_cflag & CSIZE, c.size);
    EXPECT_EQ((written.c_cflag & PARENB) != 0, c.parenb);
    EXPECT_EQ(cfgetospeed(&written), c.code);
}

// The 19200 row asks for 1.5 stop bits, which is valid with its five data bits and so sets CSTOPB.
// The last row expects what a fresh terminal has anyway: no parity and one stop bit.
const LineCase kOpenCases[] = {
    {9600, kNone, 8, kOneStop, B9600, CS8, false, false, false, false},
    {115200, kOdd, 8, kTwoStop, B115200, CS8, true, true, false, true},
    {1200, kMark, 7, kTwoStop, B1200, CS7, true, true, true, true},
    {19200, kSpace, 5, kOneAndHalfStop, B19200, CS5, true, false, true, true},
    {230400, kEven, 6, kOneStop, B230400, CS6, true, false, false, false},
    {4800, static_cast<Parity>(7), 8, static_cast<StopBits>(5), B4800, CS8, false, false, false,
     false},  // codes out of range change nothing
};

TEST(SerialOpen, SetsTheFourLineSettings) {
    for (const LineCase& c : kOpenCases) {
        SCOPED_TRACE(testing::Message()
                     << c.speed << " parity " << static_cast<int>(c.parity) << " bits " << c.dataBits);
        // A new terminal for each row, so that no setting left by the row before can make this one
        // pass.
        Pty pty;
        CSerialCom port;
        DiagnosticCapture out(port);
        ASSERT_TRUE(
            port.Open(pty.Path(), c.speed, c.parity, static_cast<std::uint8_t>(c.dataBits), c.stopCode));
        // The whole text is compared, so a valid line must bring no further diagnostic.
        EXPECT_EQ(out.Text(), "Open ComPort = " + pty.Path() + "\n");
        EXPECT_TRUE(port.IsOpen());
        ExpectLine(port, pty, c);
    }
}

TEST(SerialOpen, LineCarriesRawBytesAndStartsWithTheOpenTimeouts) {
    Pty pty;
    CSerialCom port;
    DiagnosticCapture quiet(port);
    ASSERT_TRUE(port.Open(pty.Path(), 9600, kNone, 8, kOneStop));
    const termios t = pty.PeerSettings();
    // Each of these flags would hold back or change bytes of a binary frame: ICANON keeps input
    // until a line ends, ICRNL turns 0x0D into 0x0A, IXON takes 0x11 and 0x13 out of the stream,
    // and ISTRIP clears the top bit.
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | IXON | ISTRIP), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), tcflag_t{CLOCAL | CREAD});

    const CSerialCom::Timeouts& to = port.CurrentTimeouts();
    EXPECT_EQ(to.readInterval, 1u);
    EXPECT_EQ(to.readTotalMultiplier, 0u);
    EXPECT_EQ(to.readTotalConstant, 1000u);
    EXPECT_EQ(to.writeTotalMultiplier, 0u);
    EXPECT_EQ(to.writeTotalConstant, 0u);

    // Every byte value crosses untranslated, both ways.
    std::string all;
    // The counter is an int because a byte could not reach 256 and the loop would not end.
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    ASSERT_TRUE(port.Write(reinterpret_cast<const std::uint8_t*>(all.data()), 256));
    EXPECT_EQ(pty.Receive(256), all);
    pty.Send(all);
    // With the interval of 1 ms that Open sets, a pause in arrival could end the read early, so
    // all 256 bytes must be waiting before it starts.
    ASSERT_TRUE(pty.WaitPending(256));
    std::uint8_t buf[256];
    ASSERT_EQ(port.Read(buf, 256), 256);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 256), all);
}

TEST(SerialOpen, DiscardsWhatWaitedBeforeTheOpen) {
    Pty pty;
    // A whole line, as the terminal is still in line mode before the port takes it.
    pty.Send("stale\n");
    // The six bytes must be on the port's side before Open, or they could arrive after its discard
    // and the test would prove nothing.
    ASSERT_TRUE(pty.WaitPending(6));
    CSerialCom port;
    DiagnosticCapture quiet(port);
    ASSERT_TRUE(port.Open(pty.Path(), 9600, kNone, 8, kOneStop));
    pty.Send("fresh");
    std::uint8_t buf[256];
    // The read asks for 256 bytes and gets 5, ending by time-out. Had the old line survived, it
    // would stand in front of them.
    const int n = port.Read(buf, 256);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), static_cast<std::size_t>(n)), "fresh");
}

// `announces` tells how far Open got: an empty name and a bad number of data bits are refused
// before the announcement, while the device and the speed fail after it.
struct FailCase {
    const char* what;
    const char* device;  // nullptr: the pseudo-terminal
    int speed, dataBits;
    const char* diagnostic;  // after "Open ComPort = <device>\n" when that line is due
    bool announces;
};

TEST(SerialOpen, FailureWritesItsDiagnosticAndClosesThePort) {
    // An ordinary file exists and can be opened, but has no line settings. It is closed at once
    // because only its name is needed.
    char regular[] = "/tmp/qrt-not-a-tty-XXXXXX";
    const int fd = mkstemp(regular);
    ASSERT_GE(fd, 0);
    close(fd);
    const FailCase cases[] = {
        {"no port", "", 9600, 8, "Error opening port: numComPort != COM0\r\n", false},
        {"4 data bits", nullptr, 9600, 4,
         "Error opening port: The number of data bits should be from 5 to 8 bits.\r\n", false},
        {"9 data bits", nullptr, 9600, 9,
         "Error opening port: The number of data bits should be from 5 to 8 bits.\r\n", false},
        {"missing device", "/dev/qrt-no-such-port", 9600, 8, "Error opening port\r\n", true},
        {"not a terminal", regular, 9600, 8, "Error opening port\r\n", true},
        {"speed without a driver setting", nullptr, 12345, 8, "Error opening port: SetCommState\r\n", true},
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.what);
        Pty target;
        // The port holds this terminal when the failing Open begins, which shows that a failed
        // Open also gives up the port held before.
        Pty previous;
        const std::string device = c.device ? c.device : target.Path();
        CSerialCom port;
        {
            // This capture ends with the block, so the first Open's announcement does not get into
            // the text compared below.
            DiagnosticCapture quiet(port);
            ASSERT_TRUE(port.Open(previous.Path(), 9600, kNone, 8, kOneStop));
        }
        DiagnosticCapture out(port);
        EXPECT_FALSE(port.Open(device, c.speed, kNone, static_cast<std::uint8_t>(c.dataBits), kOneStop));
        const std::string expected = (c.announces ? "Open ComPort = " + device + "\n" : "") + c.diagnostic;
        EXPECT_EQ(out.Text(), expected);
        EXPECT_FALSE(port.IsOpen());
        // Neither the earlier port nor the one that failed stays held.
        EXPECT_TRUE(CanOpen(previous.Path()));
        // This tells something in the rows with a null device, where Open was aimed at `target`;
        // in the others nothing has touched it.
        EXPECT_TRUE(CanOpen(target.Path()));
    }
    unlink(regular);
}

TEST(SerialOpen, InvalidStopBitsKeepTheDriversAndStillOpen) {
    struct Case {
        int dataBits;
        StopBits stopCode;
        tcflag_t size;
    };
    // The three pairs break both halves of the rule: 1.5 stop bits with more than five data bits,
    // and two stop bits with exactly five.
    for (const Case c :
         {Case{8, kOneAndHalfStop, CS8}, Case{6, kOneAndHalfStop, CS6}, Case{5, kTwoStop, CS5}}) {
        SCOPED_TRACE(testing::Message() << c.dataBits << " bits, stop code " << static_cast<int>(c.stopCode));
        Pty pty;
        CSerialCom port;
        DiagnosticCapture out(port);
        ASSERT_TRUE(port.Open(pty.Path(), 9600, kOdd, static_cast<std::uint8_t>(c.dataBits), c.stopCode));
        EXPECT_EQ(out.Text(), "Open ComPort = " + pty.Path() + "\n" + kInvalidStopBits);
        EXPECT_TRUE(port.IsOpen());
        // CSTOPB is expected clear because the fresh terminal had one stop bit and the refused
        // code leaves that alone. Speed, parity and data bits from the same call still take
        // effect.
        ExpectLine(port, pty, {9600, kOdd, c.dataBits, c.stopCode, B9600, c.size, true, true, false, false});
    }
}

TEST(SerialOpen, SecondOpenOfAHeldDeviceFails) {
    Pty pty;
    CSerialCom first;
    DiagnosticCapture quiet(first);
    ASSERT_TRUE(first.Open(pty.Path(), 9600, kNone, 8, kOneStop));

    // The refusal has to work between two objects of one process as well as between processes,
    // which the child below tries.
    CSerialCom second;
    EXPECT_FALSE(second.Open(pty.Path(), 9600, kNone, 8, kOneStop));
    EXPECT_FALSE(second.IsOpen());

    // Text still buffered at the fork would exist in both processes and could be printed twice.
    std::fflush(stdout);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CSerialCom other;
        // The exit code is turned round: 0 means the port was refused, as it should be. _exit
        // leaves without running the destructors of the objects copied from the parent and without
        // returning into the test framework.
        _exit(other.Open(pty.Path(), 9600, kNone, 8, kOneStop) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal fails here too, and does not pass for a refusal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another process opened a held port";

    // The holder is undisturbed, and closing it frees the device.
    const std::uint8_t ping[] = {0x01, 0x03};
    EXPECT_TRUE(first.Write(ping, 2));
    EXPECT_EQ(pty.Receive(2), "\x01\x03");
    first.Close();
    // The object that was refused earlier is used again, so a failed Open must leave it fit for
    // another try.
    EXPECT_TRUE(second.Open(pty.Path(), 9600, kNone, 8, kOneStop));
}

TEST(SerialOpen, OpeningTheSamePortAgainSucceeds) {
    Pty pty;
    CSerialCom port;
    DiagnosticCapture quiet(port);
    ASSERT_TRUE(port.Open(pty.Path(), 9600, kNone, 8, kOneStop));
    // The device is held by this very object, so Open has to let go of it first or its own hold
    // would refuse it. Speed, parity and stop bits all differ from the first call, so settings
    // left over from it would show.
    ASSERT_TRUE(port.Open(pty.Path(), 19200, kOdd, 8, kTwoStop));
    ExpectLine(port, pty, {19200, kOdd, 8, kTwoStop, B19200, CS8, true, true, false, true});
}

}  // namespace
