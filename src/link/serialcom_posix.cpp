// The serial port on termios and poll().
#include <fcntl.h>
#include <linux/serial.h>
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

// Bytes pass untouched both ways and reads return what has arrived. No flow control: with
// RTS/CTS or XON/XOFF left on by an earlier program a write can wait for ever, and XON/XOFF
// would also take bytes 0x11 and 0x13 out of replies. The parity-check flag stays as the
// driver has it.
void MakeRaw(termios& t) {
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~CRTSCTS;
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
}

// Some USB adapters hold received bytes back for up to 16 ms unless asked not to. Drivers
// without the setting (pseudo-terminals, most UARTs) refuse the request; nothing is lost then.
void AskLowLatency(int fd) {
    serial_struct ss{};
    if (ioctl(fd, TIOCGSERIAL, &ss) != 0 || (ss.flags & ASYNC_LOW_LATENCY) != 0) return;
    ss.flags |= ASYNC_LOW_LATENCY;
    ioctl(fd, TIOCSSERIAL, &ss);
}

// What a device that has gone away reports: hung up, or its driver unbound from it.
bool MeansDeviceGone(int error) {
    return error == EIO || error == ENXIO || error == ENODEV;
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
    // Non-blocking so that a port without carrier does not hold the open, and it stays so:
    // reads and writes wait in poll(), where their time limits are kept.
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    // TIOCEXCL keeps other openers out, but not root: the lock does that for everyone
    // who asks for it, including a second object of this process.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || ioctl(fd, TIOCEXCL) != 0) {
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
// What a write may take beyond its bytes' time on the line: the driver's and the adapter's
// own delays. Past it the line is taken as stuck.
constexpr Clock kWriteMargin = 200 * kNsPerMs;

timespec ToTimespec(Clock ns) {
    return timespec{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

// One character on the line: start bit, data bits, parity bit, stop bits.
Clock CharacterNs(const termios& t, int speed) {
    if (speed <= 0) return 0;
    const double bits = 1.0 + CharacterSize(t) + ((t.c_cflag & PARENB) ? 1.0 : 0.0) + StopFactor(t);
    return static_cast<Clock>(bits * 1e9 / speed);
}

// Waits until the driver has sent everything queued, or `deadline`. False when the queue did
// not empty in time (errno ETIMEDOUT) or the device failed (its errno).
bool DrainUntil(int fd, Clock charNs, Clock deadline) {
    for (;;) {
        int queued = 0;
        if (ioctl(fd, TIOCOUTQ, &queued) != 0) return MeansDeviceGone(errno) ? false : tcdrain(fd) == 0;
        if (queued <= 0) break;
        const Clock now = Now();
        if (now >= deadline) {
            errno = ETIMEDOUT;
            return false;
        }
        // The queue empties at the line's rate: sleep about as long as it needs, in slices
        // that keep the deadline.
        const Clock wait = std::clamp<Clock>(queued * charNs, 100000, std::min(deadline - now, kLongestWait));
        const timespec ts = ToTimespec(wait);
        nanosleep(&ts, nullptr);
    }
    // A UART's own transmitter may still hold the last characters: wait for it where the
    // driver tells (others have handed everything on once their queue is empty).
    for (;;) {
        unsigned int lsr = 0;
        if (ioctl(fd, TIOCSERGETLSR, &lsr) != 0 || (lsr & TIOCSER_TEMT) != 0) return true;
        if (Now() >= deadline) {
            errno = ETIMEDOUT;
            return false;
        }
        const timespec ts = ToTimespec(std::max<Clock>(charNs, 50000));
        nanosleep(&ts, nullptr);
    }
}

}  // namespace

CSerialCom::~CSerialCom() {
    Close();
}

bool CSerialCom::Open(const std::string& device, int speed, Parity parity, std::uint8_t dataBits,
                      StopBits stopBits) {
    if (isOpen) Close();
    lineSettings = termios{};
    lost = false;
    this->device = device;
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
    AskLowLatency(fd);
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

void CSerialCom::MarkLost() {
    Close();
    lost = true;
}

bool CSerialCom::SettingFailed() {
    // Closed in any case; lost too when the failure says that the device has gone.
    if (MeansDeviceGone(errno))
        MarkLost();
    else
        Close();
    return false;
}

bool CSerialCom::SetSpeed(int speed) {
    if (!isOpen) return false;
    if (tcgetattr(handle, &lineSettings) != 0) return SettingFailed();
    termios wanted = lineSettings;
    errno = 0;
    if (!SetLineSpeed(wanted, speed) || !WriteLineSettings(handle, wanted)) return SettingFailed();
    lineSettings = wanted;
    return true;
}

bool CSerialCom::Reconfigure(int speed, Parity parity, std::uint8_t dataBits, StopBits stopBits) {
    if (!isOpen) return false;
    if (tcgetattr(handle, &lineSettings) != 0) return SettingFailed();
    termios wanted = lineSettings;
    const bool speedKnown = SetLineSpeed(wanted, speed);
    const bool sizeKnown = SetCharacterSize(wanted, dataBits);
    SetParity(wanted, parity);
    if (!SetStopBits(wanted, stopBits, dataBits)) InvalidStopBits();
    errno = 0;
    if (!speedKnown || !sizeKnown || !WriteLineSettings(handle, wanted)) return SettingFailed();
    lineSettings = wanted;
    return true;
}

bool CSerialCom::SetReplyTimeouts(const float& silentIntervalMs, const int& expectedBytes,
                                  int totalTimeoutMs) {
    if (!isOpen) return false;
    Timeouts next = timeouts;
    errno = 0;
    if (tcgetattr(handle, &lineSettings) != 0 ||
        !ComputeReplyTimeouts(LineSpeed(lineSettings), CharacterSize(lineSettings), StopFactor(lineSettings),
                              silentIntervalMs, expectedBytes, totalTimeoutMs, next)) {
        return SettingFailed();
    }
    timeouts = next;
    return true;
}

int CSerialCom::Read(std::uint8_t* buffer, std::uint16_t maxBytes, const FrameEnd& complete) {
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
    const auto gone = [this] {
        Diagnostic("read error\r\n");
        MarkLost();
        return 0;
    };

    int received = 0;
    Clock lastByte = 0;
    while (received < maxBytes) {
        Clock deadline = totalEnd;
        if (received > 0 && interval > 0 && lastByte + interval < deadline) deadline = lastByte + interval;
        timespec wait{};
        timespec* waitPtr = nullptr;
        if (deadline != kNoDeadline) {
            const Clock left = deadline - Now();
            if (left <= 0) break;
            // The kernel lets a poll wake up to a thousandth of its time-out late; waits
            // taken in slices keep a 267 ms interval or a 2 s total exact to a tenth of a ms.
            wait = ToTimespec(std::min(left, kLongestWait));
            waitPtr = &wait;
        }
        pollfd pfd{handle, POLLIN, 0};
        const int ready = ppoll(&pfd, 1, waitPtr, nullptr);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) continue;  // the loop head sees the deadline passed
        if (ready < 0 || (pfd.revents & POLLNVAL) != 0) {
            Diagnostic("read error\r\n");
            return 0;
        }
        // Hung up or failed with nothing left to read: the device is gone.
        if ((pfd.revents & POLLIN) == 0) return gone();
        const ssize_t n = ::read(handle, buffer + received, static_cast<std::size_t>(maxBytes - received));
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // A terminal reads end-of-file only once it has been hung up.
        if (n == 0 || (n < 0 && MeansDeviceGone(errno))) return gone();
        if (n < 0) {
            Diagnostic("read error\r\n");
            return 0;
        }
        received += static_cast<int>(n);
        lastByte = Now();
        if (complete) {
            const int end = complete(buffer, received);
            if (end > 0) return std::min(end, received);
        }
    }
    return received;
}

bool CSerialCom::Write(const std::uint8_t* buffer, std::uint16_t count) {
    if (!isOpen) {
        Diagnostic("com port is not open!\r\n");
        return false;
    }
    const Clock charNs = CharacterNs(lineSettings, LineSpeed(lineSettings));
    const Clock deadline = Now() + count * charNs + kWriteMargin;
    const auto failed = [this](const char* text, bool gone) {
        Diagnostic(text);
        if (gone) {
            MarkLost();
        } else {
            tcflush(handle, TCOFLUSH);  // whatever is stuck would go out ahead of the next request
        }
        return false;
    };
    std::size_t sent = 0;
    while (sent < count) {
        const ssize_t n = ::write(handle, buffer + sent, count - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            const Clock left = deadline - Now();
            if (left <= 0) return failed("write to COM port error\r\n", false);
            pollfd pfd{handle, POLLOUT, 0};
            const timespec wait = ToTimespec(std::min(left, kLongestWait));
            const int ready = ppoll(&pfd, 1, &wait, nullptr);
            if (ready > 0 && (pfd.revents & (POLLHUP | POLLERR)) != 0 && (pfd.revents & POLLOUT) == 0)
                return failed("write to COM port error\r\n", true);
            continue;
        }
        return failed("write to COM port error\r\n", n < 0 && MeansDeviceGone(errno));
    }
    if (!DrainUntil(handle, charNs, deadline))
        return failed("write error: FlushFileBuffers\r\n", MeansDeviceGone(errno));
    return true;
}

void CSerialCom::DiscardInput() {
    if (isOpen) tcflush(handle, TCIFLUSH);
}

int CSerialCom::BytesWaiting() const {
    int n = 0;
    if (!isOpen || ioctl(handle, FIONREAD, &n) != 0) return 0;
    return n;
}

bool CSerialCom::WaitPresent(int milliseconds) {
    const timespec wait = ToTimespec(static_cast<Clock>(std::max(milliseconds, 0)) * kNsPerMs);
    if (!isOpen) {
        nanosleep(&wait, nullptr);
        return !lost;
    }
    // No events asked for: a hang-up and an error are reported all the same.
    pollfd pfd{handle, 0, 0};
    const int ready = ppoll(&pfd, 1, &wait, nullptr);
    if (ready > 0 && (pfd.revents & (POLLHUP | POLLERR)) != 0) {
        MarkLost();
        return false;
    }
    // The device's node removed (its driver let it go) while the descriptor still answers.
    struct stat node {};
    if (::stat(device.c_str(), &node) != 0 && errno == ENOENT) {
        MarkLost();
        return false;
    }
    return true;
}
