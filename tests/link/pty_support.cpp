/*
 * Plays the far end of a serial line over a pseudo-terminal, and diverts descriptor 1 into a
 * temporary file to read back what was printed. The tests talk through the master side while the
 * port object opens the slave by its path. The pair's own slave descriptor serves to change
 * settings and to count unread bytes. The capture swaps descriptors when it is built and puts them
 * back at the first Text call, at the latest in its destructor.
 */
#include "pty_support.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

PtyPair::PtyPair() {
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    path = name;
}

PtyPair::~PtyPair() {
    Unplug();
    if (slave >= 0) close(slave);
}

void PtyPair::Send(std::string_view bytes) const {
    if (write(master, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        throw std::runtime_error("pty write failed");
    }
}

std::string PtyPair::Receive(std::size_t n, int waitMs) const {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (got.size() < n) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd pfd{master, POLLIN, 0};
        if (poll(&pfd, 1, static_cast<int>(left.count())) <= 0) continue;
        char buf[256];
        // Takes no more than is still missing, so bytes beyond n stay for the next Receive.
        const ssize_t r = read(master, buf, std::min(sizeof buf, n - got.size()));
        if (r <= 0) break;
        got.append(buf, static_cast<std::size_t>(r));
    }
    return got;
}

termios PtyPair::PeerSettings() const {
    termios t{};
    if (tcgetattr(master, &t) != 0) throw std::runtime_error("tcgetattr on the master failed");
    return t;
}

void PtyPair::SetPeerSpeed(speed_t code) const {
    termios t{};
    if (tcgetattr(slave, &t) != 0 || cfsetspeed(&t, code) != 0 || tcsetattr(slave, TCSANOW, &t) != 0) {
        throw std::runtime_error("setting the speed behind the port's back failed");
    }
}

bool PtyPair::WaitPending(std::size_t n) const {
    for (int i = 0; i < 10000; ++i) {
        int pending = -1;
        if (ioctl(slave, TIOCINQ, &pending) != 0) return false;
        // An exact match: with 5 bytes waiting, a wait for 4 runs out after at least ten seconds.
        // Zero waits until the port has read everything.
        if (pending == static_cast<int>(n)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

void PtyPair::Unplug() {
    if (master >= 0) close(master);
    master = -1;
}

StdoutCapture::StdoutCapture() {
    std::fflush(stdout);
    char name[] = "/tmp/qrt-stdout-XXXXXX";
    file = mkstemp(name);
    if (file < 0) throw std::runtime_error("mkstemp failed");
    unlink(name);
    saved = dup(STDOUT_FILENO);
    dup2(file, STDOUT_FILENO);
}

StdoutCapture::~StdoutCapture() {
    Text();
}

std::string StdoutCapture::Text() {
    if (saved < 0) return text;
    // Flushed while descriptor 1 is still the file; later, the buffered text would go to the real
    // output.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    saved = -1;
    // The duplicate shares its offset with `file`, which therefore stands at the end of the text.
    lseek(file, 0, SEEK_SET);
    char buf[512];
    ssize_t r = 0;
    while ((r = read(file, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(r));
    close(file);
    file = -1;
    return text;
}
