/*
 * Gives the simulator its end of a serial line, either a new pseudo-terminal or an opened device,
 * and moves raw bytes over it. Opening fills the descriptors, and a valid peerFd is what tells the
 * two cases apart afterwards: Mismatch, ClearStaleExclusive and MasterHasUnread act only on a
 * pseudo-terminal, Follow only on a device. Both kinds get their settings through ApplyLine and
 * are non-blocking, so the caller polls Fd, then calls ReadSome until it returns 0. CreateLink
 * needs the path that opening stored.
 */
#include "SimPort.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "text/SimMsg.h"

namespace {

// An index outside 0 to 8 falls back to entry 7, B115200; index 3 gives B9600.
speed_t SpeedConstant(int speedIndex) {
    static constexpr speed_t kSpeeds[] = {B1200,  B2400,  B4800,   B9600,  B19200,
                                          B38400, B57600, B115200, B230400};
    return kSpeeds[speedIndex >= 0 && speedIndex <= 8 ? speedIndex : 7];
}

void ApplyLine(termios& t, const LineSettings& line) {
    // Has to come first: cfmakeraw itself clears parity and sets eight data bits, so it would undo
    // a parity chosen before it.
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    // Cleared before anything is set, so that nothing of the terminal's previous framing survives
    // a change, say from odd parity to none.
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8;
    if (line.parity == 1) t.c_cflag |= PARENB;
    if (line.parity == 2) t.c_cflag |= PARENB | PARODD;
    // termios knows no 1.5 stop bits; two is the nearest a receiver tolerates.
    if (line.stopBits != 0) t.c_cflag |= CSTOPB;
    // With both at zero a read returns at once with whatever has arrived, even if that is nothing.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, SpeedConstant(line.speedIndex));
    cfsetospeed(&t, SpeedConstant(line.speedIndex));
}

// Speed constants are codes, not rates, hence the table. A speed not listed gives -1, which
// Mismatch then reports as a difference.
int SpeedFromConstant(speed_t s) {
    static constexpr struct {
        speed_t c;
        int bps;
    } kTable[] = {{B0, 0},         {B50, 50},       {B75, 75},         {B110, 110},       {B134, 134},
                  {B150, 150},     {B200, 200},     {B300, 300},       {B600, 600},       {B1200, 1200},
                  {B1800, 1800},   {B2400, 2400},   {B4800, 4800},     {B9600, 9600},     {B19200, 19200},
                  {B38400, 38400}, {B57600, 57600}, {B115200, 115200}, {B230400, 230400}, {B460800, 460800}};
    for (const auto& e : kTable) {
        if (e.c == s) return e.bps;
    }
    return -1;
}

std::string Errno(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

}  // namespace

// The link goes first, while peerPath is still there to compare it with. After CloseLine both
// descriptors are -1 and are not closed a second time.
SimPort::~SimPort() {
    RemoveLink();
    if (fd >= 0) close(fd);
    if (peerFd >= 0) close(peerFd);
}

bool SimPort::CreatePty(const LineSettings& line, std::string& error) {
    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        error = Errno(Text(SimMsg::CannotCreatePty));
        return false;
    }
    termios t{};
    if (tcgetattr(slave, &t) != 0) {
        error = Errno(Text(SimMsg::CannotReadPty));
        close(master);
        close(slave);
        return false;
    }
    ApplyLine(t, line);
    tcsetattr(slave, TCSANOW, &t);
    // Raw on our side too, so nothing we send is translated.
    termios m{};
    if (tcgetattr(master, &m) == 0) {
        cfmakeraw(&m);
        tcsetattr(master, TCSANOW, &m);
    }
    // ReadSome relies on this to return 0 when the queue is empty, and WriteAll to wait in poll
    // with a limit instead of blocking in write.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    // The members are set only once everything that can fail has succeeded; the failure paths
    // above close both ends themselves.
    fd = master;
    peerFd = slave;
    peerPath = name;
    return true;
}

bool SimPort::OpenDevice(const std::string& path, const LineSettings& line, std::string& error) {
    // O_NOCTTY keeps the device from becoming our controlling terminal, and O_NONBLOCK keeps open
    // from waiting for a carrier.
    const int d = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (d < 0) {
        error = Errno(Text(SimMsg::CannotOpen, path));
        return false;
    }
    termios t{};
    if (tcgetattr(d, &t) != 0) {
        error = Errno(Text(SimMsg::NotASerialPort, path));
        close(d);
        return false;
    }
    ApplyLine(t, line);
    if (tcsetattr(d, TCSANOW, &t) != 0) {
        error = Errno(Text(SimMsg::CannotSetLine, path));
        close(d);
        return false;
    }
    // Bytes queued before the settings took effect may have been received at another speed, so
    // they are thrown away.
    tcflush(d, TCIOFLUSH);
    fd = d;
    peerPath = path;
    return true;
}

bool SimPort::CreateLink(const std::string& path, std::string& error) {
    struct stat st {};
    // lstat looks at the link itself, so one whose target has gone is still found and replaced,
    // while a regular file or directory of that name is refused.
    if (lstat(path.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            error = Text(SimMsg::NotALink, path);
            return false;
        }
        unlink(path.c_str());  // a link left by an earlier run
    }
    if (symlink(peerPath.c_str(), path.c_str()) != 0) {
        error = Errno(Text(SimMsg::CannotLink, path));
        return false;
    }
    linkPath = path;
    return true;
}

void SimPort::RemoveLink() {
    if (linkPath.empty()) return;
    // Only our own link: another run may have taken the name meanwhile.
    char target[512] = {};
    // readlink adds no terminating zero; the length it returns marks the end of the target.
    const ssize_t n = readlink(linkPath.c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == peerPath) unlink(linkPath.c_str());
    linkPath.clear();
}

std::string SimPort::Mismatch(const LineSettings& line) const {
    if (peerFd < 0) return {};
    termios t{};
    if (tcgetattr(peerFd, &t) != 0) return Errno(Text(SimMsg::CannotReadMaster));
    std::string why;
    const int speed = SpeedFromConstant(cfgetospeed(&t));
    if (speed != SpeedOf(line)) {
        why += Text(SimMsg::MismatchSpeed, speed, SpeedOf(line));
    }
    // The kernel keeps PARODD, CMSPAR and CSTOPB on a pty but clears PARENB: even and none look alike.
    const bool odd = (t.c_cflag & PARODD) && !(t.c_cflag & CMSPAR);
    const bool other = (t.c_cflag & CMSPAR) != 0;
    // Mark or space parity differs from every module setting. Otherwise only odd against not odd
    // counts: a module at even (1) accepts a master at none, one at odd (2) does not.
    if (other || odd != (line.parity == 2)) {
        if (!why.empty()) why += "; ";
        why += Text(SimMsg::MismatchParity,
                    Text(other ? SimMsg::ParityMarkSpace
                         : odd ? SimMsg::ParityOdd
                               : SimMsg::ParityNoneEven),
                    ShownParity(line.parity));
    }
    const bool twoStop = (t.c_cflag & CSTOPB) != 0;
    // 1.5 and 2 both count as two here, matching what ApplyLine sets.
    if (twoStop != (line.stopBits != 0)) {
        if (!why.empty()) why += "; ";
        why += Text(SimMsg::MismatchStopBits, twoStop ? "2" : "1", StopBitsName(line.stopBits));
    }
    return why;
}

bool SimPort::Follow(const LineSettings& line, std::string& error) {
    if (peerFd >= 0) return true;  // on a pty the master's settings are the master's own
    // The reply just written must leave at the old settings, since the master still listens at
    // those.
    tcdrain(fd);
    termios t{};
    if (tcgetattr(fd, &t) != 0) {
        error = Errno(Text(SimMsg::CannotReadDevice));
        return false;
    }
    ApplyLine(t, line);
    if (tcsetattr(fd, TCSADRAIN, &t) != 0) {
        error = Errno(Text(SimMsg::CannotChangeDevice));
        return false;
    }
    return true;
}

bool SimPort::ClearStaleExclusive() {
#ifdef TIOCGEXCL
    if (peerFd < 0) return false;
    int exclusive = 0;
    if (ioctl(peerFd, TIOCGEXCL, &exclusive) != 0 || !exclusive) return false;
    // Getting the lock shows that nobody else holds it. LOCK_NB makes a held lock fail at once
    // instead of stalling the main loop.
    if (flock(peerFd, LOCK_EX | LOCK_NB) != 0) return false;  // its owner is alive
    ioctl(peerFd, TIOCNXCL);
    // Released after the mark is cleared, so that the next master can take the lock.
    flock(peerFd, LOCK_UN);
    return true;
#else
    return false;
#endif
}

// A write may take only part: of 10 bytes with 6 accepted, the next pass offers the remaining 4
// from data + 6.
bool SimPort::WriteAll(const std::uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The two seconds apply to each wait, not to the whole call, so a slow reader that
            // keeps making room is still served.
            pollfd p{fd, POLLOUT, 0};
            // Nobody reads the master's end: its input queue is full. Give up after a while
            // rather than hang; a real module talks into the void as well.
            if (poll(&p, 1, 2000) <= 0) return false;
            continue;
        }
        return false;
    }
    return true;
}

bool SimPort::MasterHasUnread() const {
    int unread = 0;
    // Asked on the master's end, this counts what has arrived there and not yet been read.
    return peerFd >= 0 && ioctl(peerFd, TIOCINQ, &unread) == 0 && unread > 0;
}

void SimPort::CloseLine() {
    if (fd >= 0) close(fd);
    if (peerFd >= 0) close(peerFd);
    fd = -1;
    peerFd = -1;
}

// An interrupted read counts as nothing arrived; the bytes stay queued for the next call.
long SimPort::ReadSome(std::uint8_t* data, std::size_t size) {
    const ssize_t n = read(fd, data, size);
    if (n >= 0) return n;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
    // The pty master reports EIO while no slave is open; we keep one open, so this is a real failure.
    return -1;
}
