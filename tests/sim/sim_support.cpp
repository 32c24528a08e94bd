/*
 * Opens a terminal in raw mode and exchanges bytes over it directly, without the program's own
 * link code. Receive does the reading for Dcon and Silence too, under one deadline for the whole
 * call. A failed open leaves the descriptor negative, and Send then returns false. The CRC helpers
 * build and check Modbus RTU frames.
 */
#include "sim_support.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// Never below zero, because poll takes a negative time-out as waiting without end.
long MsLeft(Clock::time_point until) {
    return std::max<long>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
}

speed_t SpeedConstant(int speed) {
    switch (speed) {
        case 1200:
            return B1200;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 230400:
            return B230400;
        // A speed that is not listed falls back to 115200 without an error.
        default:
            return B115200;
    }
}

}  // namespace

RawPort::RawPort(const std::string& path, int speed, char parity, int stopBits) {
    fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    // Parity and stop bits left by an earlier user of the terminal are cleared before the wanted
    // ones are set. Odd parity needs both PARENB and PARODD.
    t.c_cflag &= ~(PARENB | PARODD | CSTOPB | CSIZE);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    if (parity == 'E') t.c_cflag |= PARENB;
    if (parity == 'O') t.c_cflag |= PARENB | PARODD;
    if (stopBits == 2) t.c_cflag |= CSTOPB;
    cfsetispeed(&t, SpeedConstant(speed));
    cfsetospeed(&t, SpeedConstant(speed));
    tcsetattr(fd, TCSANOW, &t);
    // Drops bytes still queued from before, which could be taken for a reply.
    tcflush(fd, TCIOFLUSH);
}

RawPort::~RawPort() {
    if (fd >= 0) close(fd);
}

bool RawPort::Send(const std::vector<std::uint8_t>& bytes) {
    return fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

std::vector<std::uint8_t> RawPort::Receive(std::size_t want, int timeoutMs, bool untilCr) {
    std::vector<std::uint8_t> got;
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got.size() < want && !(untilCr && !got.empty() && got.back() == '\r')) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(MsLeft(until))) <= 0) break;
        std::uint8_t buf[256];
        // When a CR ends the reply, bytes are read one at a time, so whatever follows the CR stays
        // queued for the next call.
        const ssize_t n = read(fd, buf, untilCr ? 1 : std::min(sizeof buf, want - got.size()));
        if (n <= 0) break;
        got.insert(got.end(), buf, buf + n);
    }
    return got;
}

std::string RawPort::Dcon(const std::string& line, int timeoutMs) {
    if (!Send(line)) return {};
    const auto reply = Receive(512, timeoutMs, true);
    return {reply.begin(), reply.end()};
}

std::vector<std::uint8_t> RawPort::Silence(int quietMs) {
    return Receive(4096, quietMs);
}

std::uint16_t TestCrc(const std::vector<std::uint8_t>& bytes) {
    std::uint16_t crc = 0xFFFF;
    for (std::uint8_t b : bytes) {
        crc ^= b;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
}

std::vector<std::uint8_t> WithCrc(std::vector<std::uint8_t> frame) {
    const std::uint16_t crc = TestCrc(frame);
    // Modbus sends the low byte of the CRC first: 0x1234 goes out as 34 12.
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
}

bool CrcOk(const std::vector<std::uint8_t>& frame) {
    // Address, function and CRC make 4 bytes, the shortest possible frame.
    if (frame.size() < 4) return false;
    const std::vector<std::uint8_t> body(frame.begin(), frame.end() - 2);
    const std::uint16_t crc = TestCrc(body);
    return frame[frame.size() - 2] == (crc & 0xFF) && frame[frame.size() - 1] == (crc >> 8);
}
