/*
 * Opens a pseudo-terminal pair and plays the far end of the line at the master, with reads bounded
 * by poll and writes that go on until all is out. The slave descriptor is kept for what has to be
 * done at the program's side: changing the speed and counting unread bytes. A master of -1 marks a
 * terminal that was never opened or has been unplugged. PtyRelay runs a thread that copies between
 * the masters of two such terminals.
 */
#include "Pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace {

// Writes all of it, going on after an interrupted or partial write.
bool WriteAll(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, p + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Waits up to timeoutMs for input at fd: true when there is some.
bool Readable(int fd, int timeoutMs) {
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int r = poll(&p, 1, timeoutMs);
        if (r < 0 && errno == EINTR) continue;
        // A hang-up with nothing left to read does not count as input, so the receive loops end on
        // it.
        return r > 0 && (p.revents & POLLIN);
    }
}

}  // namespace

Pty::Pty(Start start) {
    char name[256] = {};
    termios raw{};
    cfmakeraw(&raw);
    cfsetispeed(&raw, B9600);
    cfsetospeed(&raw, B9600);
    // Without settings the terminal keeps the system's defaults; the raw ones prepared above are
    // used for Start::Raw only.
    if (openpty(&master, &slave, name, start == Start::Raw ? &raw : nullptr, nullptr) != 0) {
        master = slave = -1;
        return;
    }
    path = name;
}

Pty::~Pty() {
    Unplug();
    if (slave >= 0) close(slave);
}

bool Pty::Send(std::string_view bytes) const {
    return master >= 0 && WriteAll(master, bytes.data(), bytes.size());
}

bool Pty::Send(const std::vector<std::uint8_t>& bytes) const {
    return master >= 0 && WriteAll(master, bytes.data(), bytes.size());
}

// The deadline is fixed once, so bytes trickling in cannot stretch the wait. Each read asks for no
// more than is still missing: for n = 300 at most 256, then the other 44. Anything beyond n stays
// in the terminal for the next call.
std::string Pty::Receive(std::size_t n, int waitMs) const {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (got.size() < n) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !Readable(master, static_cast<int>(left.count()))) break;
        char buf[256];
        const ssize_t r = read(master, buf, std::min(sizeof buf, n - got.size()));
        if (r <= 0) break;
        got.append(buf, static_cast<std::size_t>(r));
    }
    return got;
}

// The wait drops from firstByteMs to quietMs after the first piece and starts afresh with each
// one, so the total time has no bound while bytes keep coming.
std::vector<std::uint8_t> Pty::ReceiveUntilQuiet(int firstByteMs, int quietMs) const {
    std::vector<std::uint8_t> out;
    int wait = firstByteMs;
    while (Readable(master, wait)) {
        std::uint8_t buf[512];
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        out.insert(out.end(), buf, buf + n);
        wait = quietMs;
    }
    return out;
}

// Reads byte by byte so that nothing after the carriage return is taken from the next call.
// timeoutMs applies to each byte, not to the whole line.
std::vector<std::uint8_t> Pty::ReceiveLine(int timeoutMs) const {
    std::vector<std::uint8_t> out;
    while (Readable(master, timeoutMs)) {
        std::uint8_t c = 0;
        if (read(master, &c, 1) != 1) break;
        out.push_back(c);
        if (c == '\r') break;
    }
    return out;
}

// On Linux a query at the master answers with the settings of the slave side, which are the ones
// the program made.
termios Pty::PeerSettings() const {
    termios t{};
    if (tcgetattr(master, &t) != 0) throw std::runtime_error("tcgetattr on the master failed");
    return t;
}

void Pty::SetPeerSpeed(speed_t code) const {
    termios t{};
    if (tcgetattr(slave, &t) != 0 || cfsetspeed(&t, code) != 0 || tcsetattr(slave, TCSANOW, &t) != 0) {
        throw std::runtime_error("setting the speed behind the port's back failed");
    }
}

// The count must match exactly: with 9 bytes pending and n = 8 it keeps waiting until the count
// comes to 8 or ten seconds have passed. The poll without descriptors is a 1 ms sleep.
bool Pty::WaitPending(std::size_t n) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        int pending = -1;
        if (ioctl(slave, TIOCINQ, &pending) != 0) return false;
        if (pending == static_cast<int>(n)) return true;
        poll(nullptr, 0, 1);
    }
    return false;
}

void Pty::Unplug() {
    if (master >= 0) close(master);
    master = -1;
}

PtyRelay::PtyRelay() {
    if (IsOpen()) worker = std::thread([this] { Run(); });
}

// The thread is joined here, before a and b are destroyed, because Run uses their master
// descriptors. Run looks at stop at least every 50 ms when the line is idle.
PtyRelay::~PtyRelay() {
    stop = true;
    if (worker.joinable()) worker.join();
}

void PtyRelay::Run() {
    const int fds[2] = {a.MasterFd(), b.MasterFd()};
    while (!stop) {
        pollfd p[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
        if (poll(p, 2, 50) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (!(p[i].revents & POLLIN)) continue;
            std::uint8_t buf[512];
            const ssize_t n = read(fds[i], buf, sizeof buf);
            if (n > 0) WriteAll(fds[1 - i], buf, static_cast<std::size_t>(n));
        }
    }
}
