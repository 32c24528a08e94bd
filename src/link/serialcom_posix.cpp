// The serial port on termios and poll().
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "link/serialcom.h"

namespace {

struct SpeedCode {
    int speed;
    speed_t code;
};

constexpr SpeedCode kSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

bool SetLineSpeed(termios& t, int speed) {
    for (const SpeedCode& s : kSpeeds) {
        if (s.speed == speed) return cfsetispeed(&t, s.code) == 0 && cfsetospeed(&t, s.code) == 0;
    }
    return false;
}

int LineSpeed(const termios& t) {
    const speed_t code = cfgetospeed(&t);
    for (const SpeedCode& s : kSpeeds) {
        if (s.code == code) return s.speed;
    }
    return 0;
}

bool SetCharacterSize(termios& t, int dataBits) {
    tcflag_t size = 0;
    switch (dataBits) {
        case 5:
            size = CS5;
            break;
        case 6:
            size = CS6;
            break;
        case 7:
            size = CS7;
            break;
        case 8:
            size = CS8;
            break;
        default:
            return false;
    }
    t.c_cflag = (t.c_cflag & ~CSIZE) | size;
    return true;
}

int CharacterSize(const termios& t) {
    switch (t.c_cflag & CSIZE) {
        case CS5:
            return 5;
        case CS6:
            return 6;
        case CS7:
            return 7;
        default:
            return 8;
    }
}

void SetParity(termios& t, Parity parity) {
    tcflag_t bits = 0;
    switch (parity) {
        case Parity::Even:
            bits = PARENB;
            break;
        case Parity::Mark:
            bits = PARENB | CMSPAR | PARODD;
            break;
        case Parity::None:
            bits = 0;
            break;
        case Parity::Odd:
            bits = PARENB | PARODD;
            break;
        case Parity::Space:
            bits = PARENB | CMSPAR;
            break;
        default:
            return;
    }
    t.c_cflag = (t.c_cflag & ~(PARENB | PARODD | CMSPAR)) | bits;
}

// A UART sends one and a half stop bits for CSTOPB with five-bit characters, two otherwise.
// False for a combination the line cannot carry: the stop bits stay as they were.
bool SetStopBits(termios& t, StopBits stopBits, int dataBits) {
    const int code = static_cast<int>(stopBits);
    if (code < 0 || code > 2) return true;
    if (!CSerialCom::StopBitsFit(stopBits, dataBits)) return false;
    if (stopBits == StopBits::One) {
        t.c_cflag &= ~CSTOPB;
    } else {
        t.c_cflag |= CSTOPB;
    }
    return true;
}

float StopFactor(const termios& t) {
    if ((t.c_cflag & CSTOPB) == 0) return 1.0f;
    return (t.c_cflag & CSIZE) == CS5 ? 1.5f : 2.0f;
}

// Bytes pass untouched both ways and reads return what has arrived; flow control and
// the parity-check flag stay as the driver has them.
void MakeRaw(termios& t) {
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
}

// A pseudo-terminal has no line: its driver keeps eight data bits and no parity whatever
// it is asked, and refuses a request (EINVAL) when that leaves nothing to change.
bool IsPseudoTerminal(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    const unsigned int m = major(st.st_rdev);
    constexpr unsigned int kUnix98SlaveMajor = 136;
    constexpr unsigned int kUnix98SlaveMajorCount = 8;
    constexpr unsigned int kLegacySlaveMajor = 3;
    return (m >= kUnix98SlaveMajor && m < kUnix98SlaveMajor + kUnix98SlaveMajorCount) ||
           m == kLegacySlaveMajor;
}

// Linux accepts a settings block when any part of it could be applied, so the line
// settings are read back: a driver that cannot do what was asked fails here, as it
// would refuse the whole block elsewhere, instead of talking at the wrong settings.
bool WriteLineSettings(int fd, const termios& wanted) {
    const bool pty = IsPseudoTerminal(fd);
    if (tcsetattr(fd, TCSANOW, &wanted) != 0 && !(pty && errno == EINVAL)) return false;
    termios now{};
    if (tcgetattr(fd, &now) != 0) return false;
    if (cfgetospeed(&now) != cfgetospeed(&wanted) || cfgetispeed(&now) != cfgetispeed(&wanted)) return false;
    tcflag_t mask = CSTOPB | PARODD | CMSPAR;
    if (!pty) mask |= CSIZE | PARENB;
    return (now.c_cflag & mask) == (wanted.c_cflag & mask);
}

int OpenExclusive(const std::string& device) {
    // Non-blocking so that a port without carrier does not hold the open; reads and
    // writes then block as the Win32 port does and take their ends from poll().
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    const int flags = fcntl(fd, F_GETFL);
    // TIOCEXCL keeps other openers out, but not root: the lock does that for everyone
    // who asks for it, including a second object of this process.
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        ioctl(fd, TIOCEXCL) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

using Clock = std::int64_t;  // nanoseconds of CLOCK_MONOTONIC

Clock Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<Clock>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

constexpr Clock kNoDeadline = INT64_MAX;
constexpr Clock kNsPerMs = 1000000;
constexpr Clock kLongestWait = 50 * kNsPerMs;

}  // namespace

CSerialCom::~CSerialCom() {
    Close();
}

bool CSerialCom::Open(const std::string& device, int speed, Parity parity, std::uint8_t dataBits,
                      StopBits stopBits) {
    if (isOpen) Close();
    lineSettings = termios{};
    if (device.empty()) {
        Diagnostic("Error opening port: numComPort != COM0\r\n");
        return false;
    }
    if (dataBits < 5 || dataBits > 8) {
        Diagnostic("Error opening port: The number of data bits should be from 5 to 8 bits.\r\n");
        return false;
    }
    Diagnostic("Open ComPort = " + device + "\n");

    const int fd = OpenExclusive(device);
    if (fd < 0) {
        Diagnostic("Error opening port\r\n");
        return false;
    }
    handle = fd;
    if (tcgetattr(fd, &lineSettings) != 0) {
        Diagnostic("Error opening port: GetCommState\r\n");
        Close();
        return false;
    }
    termios wanted = lineSettings;
    MakeRaw(wanted);
    const bool speedKnown = SetLineSpeed(wanted, speed);
    SetCharacterSize(wanted, dataBits);
    SetParity(wanted, parity);
    if (!SetStopBits(wanted, stopBits, dataBits)) InvalidStopBits();
    if (!speedKnown || !WriteLineSettings(fd, wanted)) {
        Diagnostic("Error opening port: SetCommState\r\n");
        Close();
        return false;
    }
    lineSettings = wanted;
    timeouts = Timeouts{};
    timeouts.readInterval = 1;
    timeouts.readTotalConstant = 1000;
    tcflush(fd, TCIOFLUSH);
    isOpen = true;
    return true;
}

void CSerialCom::Close() {
    if (handle >= 0) {
        ioctl(handle, TIOCNXCL);
        ::close(handle);  // releases the lock too
    }
    handle = -1;
    isOpen = false;
}

bool CSerialCom::SetSpeed(int speed) {
    if (!isOpen) return false;
    if (tcgetattr(handle, &lineSettings) != 0) {
        Close();
        return false;
    }
    termios wanted = lineSettings;
    if (!SetLineSpeed(wanted, speed) || !WriteLineSettings(handle, wanted)) {
        Close();
        return false;
    }
    lineSettings = wanted;
    return true;
}

bool CSerialCom::Reconfigure(int speed, Parity parity, std::uint8_t dataBits, StopBits stopBits) {
    if (!isOpen) return false;
    if (tcgetattr(handle, &lineSettings) != 0) {
        Close();
        return false;
    }
    termios wanted = lineSettings;
    const bool speedKnown = SetLineSpeed(wanted, speed);
    const bool sizeKnown = SetCharacterSize(wanted, dataBits);
    SetParity(wanted, parity);
    if (!SetStopBits(wanted, stopBits, dataBits)) InvalidStopBits();
    if (!speedKnown || !sizeKnown || !WriteLineSettings(handle, wanted)) {
        Close();
        return false;
    }
    lineSettings = wanted;
    return true;
}

bool CSerialCom::SetReplyTimeouts(const float& silentIntervalMs, const int& expectedBytes,
                                  int totalTimeoutMs) {
    if (!isOpen) return false;
    Timeouts next = timeouts;
    if (tcgetattr(handle, &lineSettings) != 0 ||
        !ComputeReplyTimeouts(LineSpeed(lineSettings), CharacterSize(lineSettings), StopFactor(lineSettings),
                              silentIntervalMs, expectedBytes, totalTimeoutMs, next)) {
        Close();
        return false;
    }
    timeouts = next;
    return true;
}

int CSerialCom::Read(std::uint8_t* buffer, std::uint16_t maxBytes) {
    if (!isOpen) {
        Diagnostic("com port is not open!\r\n");
        return 0;
    }
    const Clock start = Now();
    // As the Win32 driver takes the block: a total of 0 sets no total time-out, an
    // interval of 0 no interval time-out.
    const std::uint64_t totalMs =
        std::uint64_t{timeouts.readTotalMultiplier} * maxBytes + std::uint64_t{timeouts.readTotalConstant};
    const Clock totalEnd = totalMs == 0 ? kNoDeadline : start + static_cast<Clock>(totalMs) * kNsPerMs;
    const Clock interval = static_cast<Clock>(timeouts.readInterval) * kNsPerMs;

    int received = 0;
    Clock lastByte = 0;
    while (received < maxBytes) {
        Clock deadline = totalEnd;
        if (received > 0 && interval > 0 && lastByte + interval < deadline) deadline = lastByte + interval;
        timespec wait{};
        timespec* waitPtr = nullptr;
        if (deadline != kNoDeadline) {
            Clock left = deadline - Now();
            if (left <= 0) break;
            // The kernel lets a poll wake up to a thousandth of its time-out late; waits
            // taken in slices keep a 267 ms interval or a 2 s total exact to a tenth of a ms.
            left = std::min(left, kLongestWait);
            wait.tv_sec = static_cast<time_t>(left / 1000000000);
            wait.tv_nsec = static_cast<long>(left % 1000000000);
            waitPtr = &wait;
        }
        pollfd pfd{handle, POLLIN, 0};
        const int ready = ppoll(&pfd, 1, waitPtr, nullptr);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) continue;  // the loop head sees the deadline passed
        if (ready < 0 || (pfd.revents & POLLIN) == 0) {
            // Hang-up or error with nothing left to read: the device is gone.
            Diagnostic("read error\r\n");
            return 0;
        }
        const ssize_t n = ::read(handle, buffer + received, static_cast<std::size_t>(maxBytes - received));
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
            Diagnostic("read error\r\n");
            return 0;
        }
        received += static_cast<int>(n);
        lastByte = Now();
    }
    return received;
}

bool CSerialCom::Write(const std::uint8_t* buffer, std::uint16_t count) {
    if (!isOpen) {
        Diagnostic("com port is not open!\r\n");
        return false;
    }
    std::size_t sent = 0;
    while (sent < count) {
        const ssize_t n = ::write(handle, buffer + sent, count - sent);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd pfd{handle, POLLOUT, 0};
            if (poll(&pfd, 1, -1) >= 0 || errno == EINTR) continue;
        }
        if (n <= 0) {
            Diagnostic("write to COM port error\r\n");
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    int drained = tcdrain(handle);
    while (drained != 0 && errno == EINTR) drained = tcdrain(handle);
    if (drained != 0) {
        Diagnostic("write error: FlushFileBuffers\r\n");
        return false;
    }
    return true;
}
