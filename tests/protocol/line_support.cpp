/*
 * Opens raw pseudo-terminals, reads and writes their master ends under poll timeouts, and copies
 * bytes between two of them on a background thread. A failed openpty leaves both descriptors at
 * -1, and the relay starts its thread only if both ptys opened. The relay's destructor sets the
 * stop flag and joins before its ptys are destroyed, so the thread does not poll a closed
 * descriptor.
 */
#include "line_support.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

Pty::Pty() {
    char name[256] = {};
    termios raw{};
    // Raw mode keeps the terminal layer from echoing, translating or line-buffering binary bytes.
    cfmakeraw(&raw);
    cfsetispeed(&raw, B9600);
    cfsetospeed(&raw, B9600);
    if (openpty(&master, &slave, name, &raw, nullptr) != 0) {
        master = slave = -1;
        return;
    }
    slavePath = name;
}

Pty::~Pty() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
}

std::vector<std::uint8_t> Pty::ReadAll(int firstByteMs, int quietMs) const {
    std::vector<std::uint8_t> out;
    int wait = firstByteMs;
    for (;;) {
        pollfd p{master, POLLIN, 0};
        const int r = poll(&p, 1, wait);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0 || !(p.revents & POLLIN)) break;
        std::uint8_t buf[512];
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        out.insert(out.end(), buf, buf + n);
        // Only the first chunk may take firstByteMs; after it, a silence of quietMs ends the read.
        wait = quietMs;
    }
    return out;
}

std::vector<std::uint8_t> Pty::ReadLine(int timeoutMs) const {
    std::vector<std::uint8_t> out;
    for (;;) {
        pollfd p{master, POLLIN, 0};
        const int r = poll(&p, 1, timeoutMs);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0 || !(p.revents & POLLIN)) return out;
        std::uint8_t c = 0;
        if (read(master, &c, 1) != 1) return out;
        out.push_back(c);
        if (c == '\r') return out;
    }
}

bool Pty::WriteAll(const std::vector<std::uint8_t>& bytes) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(master, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

PtyRelay::PtyRelay() {
    if (ok()) worker = std::thread([this] { Run(); });
}

PtyRelay::~PtyRelay() {
    stop = true;
    if (worker.joinable()) worker.join();
}

void PtyRelay::Run() {
    const int fds[2] = {a.masterFd(), b.masterFd()};
    while (!stop) {
        pollfd p[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
        // The 50 ms limit bounds how long an idle loop takes to notice stop, and so how long the
        // destructor waits.
        if (poll(p, 2, 50) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (!(p[i].revents & POLLIN)) continue;
            std::uint8_t buf[512];
            const ssize_t n = read(fds[i], buf, sizeof buf);
            if (n <= 0) continue;
            // A write may take only part of the chunk, so the loop resumes at done.
            ssize_t done = 0;
            while (done < n) {
                const ssize_t w = write(fds[1 - i], buf + done, static_cast<std::size_t>(n - done));
                if (w < 0 && errno == EINTR) continue;
                if (w <= 0) break;
                done += w;
            }
        }
    }
}
