/*
 * Puts the module's serial device on a TCP port as a raw stream, an RFC 2217 serial server or a
 * Modbus TCP gateway. Start opens the listening socket and the stop pipe and then runs Serve on
 * its own thread; Serve waits for a client and hands it to ServeClients, which opens the device
 * and runs one poll loop until the last client has gone, the line fails or Stop is called. The
 * clients, the request queue and the device handle belong to that one thread, so they need no
 * lock.
 */
#include "NetListener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <optional>
#include <vector>

#include "link/MbapReader.h"
#include "link/TelnetReader.h"
#include "text/SimMsg.h"

using namespace telnet;

namespace {

using Clock = std::chrono::steady_clock;

bool SendAll(int fd, const std::uint8_t* data, std::size_t n) {
    while (n > 0) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
        // SIGPIPE would end the process. send may take only part of the data, hence the loop.
        const ssize_t k = ::send(fd, data, n, MSG_NOSIGNAL);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        data += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

bool WriteAll(int fd, const std::uint8_t* data, std::size_t n) {
    while (n > 0) {
        const ssize_t k = ::write(fd, data, n);
        // The line is opened non-blocking, so a full buffer shows as EAGAIN. The poll waits up to
        // 100 ms for room and then the write is tried again, for as long as the buffer stays full.
        if (k < 0 && (errno == EINTR || errno == EAGAIN)) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
            continue;
        }
        if (k <= 0) return false;
        data += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

speed_t SpeedCode(std::uint32_t speed) {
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
        case 115200:
            return B115200;
        case 230400:
            return B230400;
        default:
            // B0 stands for a speed not in this table. Callers test for it and keep the present
            // speed, because setting B0 on a terminal means hang up.
            return B0;
    }
}

std::uint32_t SpeedOfCode(speed_t code) {
    // Searches SpeedCode backwards. A speed added there must be added to this list too, or it is
    // reported as 0.
    for (const std::uint32_t s : {1200u, 2400u, 4800u, 9600u, 19200u, 38400u, 57600u, 115200u, 230400u})
        if (SpeedCode(s) == code) return s;
    return 0;
}

// What the line is at now for one COM Port Control setting, as the server's confirmation
// carries it: a server confirms what it applied, so a value it could not take comes back as the
// one still in force.
int CurrentComPortValue(int line, std::uint8_t command, std::uint8_t* value) {
    termios t{};
    // Returns the number of bytes put in value: 0 when the line cannot be read, -1 when the
    // command is no line setting.
    if (tcgetattr(line, &t) != 0) return 0;
    switch (command) {
        case kSetBaudRate: {
            const std::uint32_t s = SpeedOfCode(cfgetospeed(&t));
            // RFC 2217 sends the speed high byte first: 9600 is 00 00 25 80.
            value[0] = static_cast<std::uint8_t>(s >> 24);
            value[1] = static_cast<std::uint8_t>(s >> 16);
            value[2] = static_cast<std::uint8_t>(s >> 8);
            value[3] = static_cast<std::uint8_t>(s);
            return 4;
        }
        case kSetDataSize: {
            const tcflag_t size = t.c_cflag & CSIZE;
            value[0] = size == CS5 ? 5 : size == CS6 ? 6 : size == CS7 ? 7 : 8;
            return 1;
        }
        case kSetParity:
            // These are RFC 2217's codes, 1 none, 2 odd, 3 even; the module's own registers use 1
            // for even and 2 for odd.
            value[0] = (t.c_cflag & PARENB) == 0 ? 1 : (t.c_cflag & PARODD) != 0 ? 2 : 3;
            return 1;
        case kSetStopSize:
            value[0] = (t.c_cflag & CSTOPB) != 0 ? 2 : 1;
            return 1;
        default:
            return -1;  // not a line setting: confirmed as asked
    }
}

// Applies one COM Port Control request to the line; the value the server reports back.
void ApplyComPort(int line, std::uint8_t command, std::uint8_t* value, int length) {
    termios t{};
    if (tcgetattr(line, &t) != 0) return;
    switch (command) {
        case kSetBaudRate:
            // A length or value that does not fit leaves t as it was read, so the line keeps its
            // setting and the client learns this from CurrentComPortValue.
            if (length == 4) {
                const std::uint32_t s = (std::uint32_t{value[0]} << 24) | (std::uint32_t{value[1]} << 16) |
                                        (std::uint32_t{value[2]} << 8) | value[3];
                if (const speed_t code = SpeedCode(s); code != B0) {
                    cfsetispeed(&t, code);
                    cfsetospeed(&t, code);
                }
            }
            break;
        case kSetDataSize:
            if (length == 1 && value[0] >= 5 && value[0] <= 8)
                t.c_cflag = (t.c_cflag & ~CSIZE) | (value[0] == 5   ? CS5
                                                    : value[0] == 6 ? CS6
                                                    : value[0] == 7 ? CS7
                                                                    : CS8);
            break;
        case kSetParity:
            if (length == 1 && value[0] >= 1 && value[0] <= 3) {
                // Both flags are cleared first; going from odd to even would otherwise leave
                // PARODD set.
                t.c_cflag &= ~(PARENB | PARODD);
                if (value[0] == 2) t.c_cflag |= PARENB | PARODD;
                if (value[0] == 3) t.c_cflag |= PARENB;
            }
            break;
        case kSetStopSize:
            if (length == 1 && (value[0] == 1 || value[0] == 2)) {
                if (value[0] == 2)
                    t.c_cflag |= CSTOPB;
                else
                    t.c_cflag &= ~CSTOPB;
            }
            break;
        default:
            // Commands that are not line settings leave without calling tcsetattr.
            return;
    }
    tcsetattr(line, TCSANOW, &t);
}

}  // namespace

bool ParseListen(const std::string& value, ListenOptions& out, std::string& error) {
    const std::pair<const char*, NetLineKind> kinds[] = {{"tcp:", NetLineKind::RawTcp},
                                                         {"rfc2217:", NetLineKind::Rfc2217},
                                                         {"modbus-tcp:", NetLineKind::ModbusTcp}};
    for (const auto& [prefix, kind] : kinds) {
        // The prefix must stand at the very start, so "modbus-tcp:" is not taken for "tcp:".
        if (value.rfind(prefix, 0) != 0) continue;
        const std::string port = value.substr(std::strlen(prefix));
        char* end = nullptr;
        const long n = port.empty() ? 0 : std::strtol(port.c_str(), &end, 10);
        // An empty port is tested first because strtol was not called for it and end is still
        // null. The break leads to the error below, and out is left unchanged.
        if (port.empty() || *end != '\0' || n < 1 || n > 65535) break;
        out.kind = kind;
        out.port = static_cast<int>(n);
        return true;
    }
    error = Text(SimMsg::BadListen, value);
    return false;
}

NetListener::~NetListener() {
    Stop();
}

std::string NetListener::Url() const {
    const char* scheme = options.kind == NetLineKind::RawTcp    ? "tcp"
                         : options.kind == NetLineKind::Rfc2217 ? "rfc2217"
                                                                : "modbus-tcp";
    // An address with a colon is IPv6 and needs brackets, or its colons would run into the one
    // before the port.
    const bool v6 = options.address.find(':') != std::string::npos;
    return std::string(scheme) + "://" + (v6 ? "[" + options.address + "]" : options.address) + ":" +
           std::to_string(options.port);
}

bool NetListener::Start(const ListenOptions& opts, const std::string& path, int lineSpeed,
                        std::string& error) {
    options = opts;
    device = path;
    speed = lineSpeed;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* list = nullptr;
    if (getaddrinfo(options.address.c_str(), std::to_string(options.port).c_str(), &hints, &list) != 0 ||
        !list) {
        error = Text(SimMsg::CannotListenAddress, options.address);
        return false;
    }
    // Only the first address found is used; the others are not tried.
    listenFd = ::socket(list->ai_family, list->ai_socktype | SOCK_CLOEXEC, list->ai_protocol);
    const int one = 1;
    // Lets a new run take the port while connections of the last one are still in TIME_WAIT.
    if (listenFd >= 0) setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (listenFd < 0 || ::bind(listenFd, list->ai_addr, list->ai_addrlen) != 0 ||
        ::listen(listenFd, 4) != 0) {
        // The text is made before freeaddrinfo and close, either of which may change errno.
        error = Text(SimMsg::CannotListenOn, Url(), std::strerror(errno));
        freeaddrinfo(list);
        if (listenFd >= 0) ::close(listenFd);
        listenFd = -1;
        return false;
    }
    freeaddrinfo(list);
    // The pipe lets Stop wake a thread that is blocked in poll.
    if (pipe2(stopPipe, O_CLOEXEC) != 0) {
        error = Text(SimMsg::CannotListen, std::strerror(errno));
        return false;
    }
    // The thread starts last, when the options, the socket and the pipe it reads are all in place.
    thread = std::thread([this] { Serve(); });
    return true;
}

void NetListener::Stop() {
    // Ends here when no thread was started or Stop has already run, as when the destructor follows
    // an explicit Stop.
    if (!thread.joinable()) return;
    // The flag is set before the byte is written, so a thread woken by the pipe already finds it
    // true.
    stopping = true;
    const char b = 1;
    (void)!::write(stopPipe[1], &b, 1);
    // The descriptors are closed only after the join, since the thread polls them until it ends.
    thread.join();
    ::close(listenFd);
    ::close(stopPipe[0]);
    ::close(stopPipe[1]);
    listenFd = -1;
}

void NetListener::Serve() {
    while (!stopping) {
        pollfd p[2] = {{listenFd, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0 && errno != EINTR) return;
        // The byte in the pipe is never read, so it stays readable: it first ends the loop in
        // ServeClients and then this one.
        if (p[1].revents != 0) return;
        if ((p[0].revents & POLLIN) == 0) continue;
        const int client = Accept();
        if (client < 0) continue;
        // Returns only when its clients are gone or the loop has ended; until then ServeClients
        // itself accepts newcomers.
        ServeClients(client);
    }
}

int NetListener::Accept() const {
    const int client = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return -1;
    const int one = 1;
    // Sends small replies at once instead of holding them back to be joined with later data.
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return client;
}

// One client at a time holds a serial server's line, as on a real server; one that has said
// nothing for a while (gone without closing, or forgotten in another program) gives way to the
// next who connects. A gateway serves every client, their requests in turn.
void NetListener::ServeClients(int first) {
    // Non-blocking, so that one read or write cannot stall the loop for the other clients;
    // O_NOCTTY keeps the device from becoming the process's controlling terminal. If it cannot be
    // opened, the client is closed and Serve waits for the next.
    const int line = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (line < 0) {
        ::close(first);
        return;
    }
    termios t{};
    if (tcgetattr(line, &t) == 0) {
        cfmakeraw(&t);
        // Starts at 8 data bits, no parity, 1 stop bit and no flow control, so settings left by an
        // earlier client do not carry over. CLOCAL makes the line ignore modem signals.
        t.c_cflag = (t.c_cflag & ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS)) | CS8 | CLOCAL | CREAD;
        if (const speed_t code = SpeedCode(static_cast<std::uint32_t>(speed)); code != B0) {
            cfsetispeed(&t, code);
            cfsetospeed(&t, code);
        }
        tcsetattr(line, TCSANOW, &t);
    }
    // Throws away bytes left from before this client, which it would otherwise take for its own.
    tcflush(line, TCIOFLUSH);

    const bool gateway = options.kind == NetLineKind::ModbusTcp;
    struct Peer {
        int fd = -1;
        TelnetReader telnet;
        MbapReader mbap;
        Clock::time_point lastHeard;
    };
    std::vector<Peer> peers;
    const auto addPeer = [&](int fd) {
        Peer peer;
        peer.fd = fd;
        peer.lastHeard = Clock::now();
        peers.push_back(std::move(peer));
    };
    addPeer(first);

    // A gateway's requests waiting for the line, and the one on it.
    struct Request {
        int fd;
        std::uint16_t transaction;
        std::vector<std::uint8_t> rtu;  // as sent on the line
    };
    std::deque<Request> queue;
    // At most one request is on the line at a time, because an RTU answer carries nothing but its
    // unit and function to tell whose it is.
    std::optional<Request> inFlight;
    std::vector<std::uint8_t> answer;  // its answer so far
    Clock::time_point sentAt{}, lastByte{};
    std::vector<std::uint8_t> out;

    const auto gatewayReply = [&](int fd, std::uint16_t transaction, const std::uint8_t* pdu, int length,
                                  std::uint8_t unit) {
        std::uint8_t frame[MbapReader::kHeaderLength + MbapFrame::kMaxPdu];
        const int n = MbapReader::Build(transaction, unit, pdu, length, frame);
        return n > 0 && SendAll(fd, frame, static_cast<std::size_t>(n));
    };
    const auto dropPeer = [&](std::size_t i) {
        const int fd = peers[i].fd;
        ::close(fd);
        peers.erase(peers.begin() + static_cast<long>(i));
        // Its waiting requests go too: the system may give the same descriptor number to the next
        // client, which would then get answers it never asked for.
        std::erase_if(queue, [fd](const Request& r) { return r.fd == fd; });
        // The request stays in flight with no owner, since the module may still be answering; the
        // next one must wait for that answer or its time-out.
        if (inFlight && inFlight->fd == fd) inFlight->fd = -1;  // its answer goes nowhere
    };
    const auto startNext = [&] {
        // Repeats because a broadcast leaves nothing in flight, so the request after it can go out
        // at once. False means the line could not be written.
        while (!inFlight && !queue.empty()) {
            Request next = std::move(queue.front());
            queue.pop_front();
            // Drops late bytes of an earlier answer, which would otherwise be read as the start of
            // this one.
            tcflush(line, TCIFLUSH);
            answer.clear();
            if (!WriteAll(line, next.rtu.data(), next.rtu.size())) return false;
            sentAt = lastByte = Clock::now();
            if (next.rtu[0] != 0) inFlight = std::move(next);  // a broadcast gets no answer
        }
        return true;
    };

    bool lineGone = false;
    while (!stopping && !lineGone && !peers.empty()) {
        const Clock::time_point now = Clock::now();
        // Whether a new client may come in now: always to a gateway (up to a few), to a serial
        // server only when its client has been idle long enough.
        Clock::time_point lastHeard = peers.front().lastHeard;
        // The most recent sign of life from any client counts.
        for (const Peer& peer : peers) lastHeard = std::max(lastHeard, peer.lastHeard);
        const auto idle = now - lastHeard;
        const auto takeover = std::chrono::milliseconds(kIdleTakeoverMs);
        const bool admit = gateway ? peers.size() < kMostGatewayClients : idle >= takeover;
        // The order is fixed: clients from 0, then the line at lineAt, the stop pipe after it and
        // the listener last. The code below finds its results by these places.
        std::vector<pollfd> p;
        for (const Peer& peer : peers) p.push_back({peer.fd, POLLIN, 0});
        const std::size_t lineAt = p.size();
        p.push_back({line, POLLIN, 0});
        p.push_back({stopPipe[0], POLLIN, 0});
        // poll ignores a descriptor of -1, so a client who may not come in yet waits in the listen
        // backlog.
        p.push_back({admit ? listenFd : -1, POLLIN, 0});
        // With a request in flight the loop turns every millisecond or so, to notice the 20 ms
        // silence that ends an answer.
        int timeout = inFlight ? 1 : 200;
        // Wakes when the takeover falls due if that is sooner: with 50 ms left the wait is 51, the
        // extra one making up for the part of a millisecond cut off.
        if (!admit && !gateway)
            timeout = std::min<int>(
                timeout, static_cast<int>(
                             std::chrono::duration_cast<std::chrono::milliseconds>(takeover - idle).count()) +
                             1);
        const int ready = ::poll(p.data(), p.size(), timeout);
        if (ready < 0 && errno != EINTR) break;
        if (p[lineAt + 1].revents != 0) break;

        if ((p[lineAt].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            std::uint8_t buf[512];
            const ssize_t n = ::read(line, buf, sizeof buf);
            if (n > 0) {
                if (gateway) {
                    // 256 bytes is the longest RTU frame, so a block that would pass it is not
                    // added. Bytes that come with no request in flight are discarded.
                    if (inFlight && answer.size() + static_cast<std::size_t>(n) <= 256) {
                        answer.insert(answer.end(), buf, buf + n);
                        lastByte = Clock::now();
                    }
                } else {
                    out.clear();
                    for (ssize_t i = 0; i < n; ++i) {
                        out.push_back(buf[i]);
                        // A data byte equal to IAC is doubled, as Telnet requires; alone it would
                        // start a command.
                        if (options.kind == NetLineKind::Rfc2217 && buf[i] == kIac) out.push_back(kIac);
                    }
                    if (!SendAll(peers.front().fd, out.data(), out.size())) {
                        dropPeer(0);
                        continue;  // the round's poll results no longer match the peers
                    }
                }
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                lineGone = true;  // the module's line is gone: so are the server's clients
                break;
            }
        }

        if (inFlight) {
            // The gateway's own time-outs: --gateway-silence for the first byte (1 s unless given),
            // 20 ms of silence after the last.
            const Clock::time_point at = Clock::now();
            // The CRC is on the line low byte first. Four bytes are the least that can hold a
            // unit, a function and a CRC.
            const bool crcOk =
                answer.size() >= 4 && RtuCrc(answer.data(), static_cast<int>(answer.size()) - 2) ==
                                          (answer[answer.size() - 2] | (answer[answer.size() - 1] << 8));
            const bool silent = answer.empty()
                                    ? at - sentAt > std::chrono::milliseconds(options.gatewaySilenceMs)
                                    : at - lastByte > std::chrono::milliseconds(20);
            // A frame whose CRC holds is the whole answer (a CRC that holds part-way is rare enough
            // for a simulator); anything else waits for the line to fall silent.
            if (crcOk || silent) {
                // Moved out and cleared first, because startNext sends nothing while inFlight is
                // set.
                const Request done = std::move(*inFlight);
                inFlight.reset();
                if (done.fd >= 0) {
                    bool sent = false;
                    if (crcOk) {
                        // The unit and the CRC are stripped: a 7-byte answer carrying one register
                        // becomes a 4-byte PDU, and the unit goes into the MBAP header.
                        sent = gatewayReply(done.fd, done.transaction, answer.data() + 1,
                                            static_cast<int>(answer.size()) - 3, answer[0]);
                    } else {
                        // Silence or a broken answer becomes Modbus exception 0x0B, the gateway's
                        // code for a target device that failed to respond, under the function that
                        // was asked.
                        const std::uint8_t failed[2] = {static_cast<std::uint8_t>(done.rtu[1] | 0x80), 0x0B};
                        sent = gatewayReply(done.fd, done.transaction, failed, 2, done.rtu[0]);
                    }
                    if (!sent) {
                        for (std::size_t i = 0; i < peers.size(); ++i)
                            if (peers[i].fd == done.fd) dropPeer(i);
                        if (!startNext()) break;
                        continue;  // the round's poll results no longer match the peers
                    }
                }
                if (!startNext()) break;
            }
        }

        // Each client's bytes, newest peers last; a peer that fails is dropped, the others go on.
        for (std::size_t i = 0; i < peers.size() && i < lineAt; ++i) {
            // A hang-up or error is handled like data: the recv below then reports it and the
            // client is dropped.
            if ((p[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            Peer& peer = peers[i];
            std::uint8_t buf[512];
            const ssize_t n = ::recv(peer.fd, buf, sizeof buf, 0);
            if (n <= 0) {
                dropPeer(i);
                break;  // the indexes of p no longer match: the rest waits for the next round
            }
            // Only bytes from the client count as activity; output from the module does not keep
            // an idle client on the line.
            peer.lastHeard = Clock::now();
            bool failed = false;
            if (options.kind == NetLineKind::RawTcp) {
                if (!WriteAll(line, buf, static_cast<std::size_t>(n))) lineGone = true;
            } else if (options.kind == NetLineKind::Rfc2217) {
                std::uint8_t data[512];
                std::string replies;
                // Feed separates plain data, which goes to the line, from Telnet commands, which
                // OnTelnet handles. The replies are gathered and sent in one piece afterwards.
                const int k = peer.telnet.Feed(buf, static_cast<int>(n), data, sizeof data,
                                               [&](const TelnetEvent& e) { OnTelnet(line, e, replies); });
                if (!replies.empty() &&
                    !SendAll(peer.fd, reinterpret_cast<const std::uint8_t*>(replies.data()), replies.size()))
                    failed = true;
                if (k > 0 && !WriteAll(line, data, static_cast<std::size_t>(k))) lineGone = true;
            } else {
                const int fd = peer.fd;
                // One block may hold several frames or part of one, so the callback may run more
                // than once or not at all. After a failed send the remaining frames are ignored.
                const bool ok = peer.mbap.Feed(buf, static_cast<int>(n), [&](const MbapFrame& f) {
                    if (failed) return;
                    // Covers both the request on the line and those in the queue, so a client that
                    // sends a second one before its answer gets exception 6, device busy.
                    const bool ownWaiting = (inFlight && inFlight->fd == fd) ||
                                            std::any_of(queue.begin(), queue.end(),
                                                        [fd](const Request& r) { return r.fd == fd; });
                    if (ownWaiting || queue.size() >= kMostQueuedRequests || f.unit == options.gatewayBusyUnit) {
                        // One request at a time from each client, as a gateway on one line serves them.
                        const std::uint8_t busy[2] = {static_cast<std::uint8_t>(f.pdu[0] | 0x80), 0x06};
                        failed = !gatewayReply(fd, f.transaction, busy, 2, f.unit);
                        return;
                    }
                    // The line gets the unit, the PDU and a CRC; the transaction number stays here
                    // for the reply. A 5-byte read request becomes 8 bytes.
                    Request request{fd, f.transaction, {f.unit}};
                    request.rtu.insert(request.rtu.end(), f.pdu, f.pdu + f.pduLength);
                    const std::uint16_t crc =
                        RtuCrc(request.rtu.data(), static_cast<int>(request.rtu.size()));
                    request.rtu.push_back(static_cast<std::uint8_t>(crc & 0xFF));
                    request.rtu.push_back(static_cast<std::uint8_t>(crc >> 8));
                    queue.push_back(std::move(request));
                });
                // The transaction's client is dropped below when its stream cannot be framed any
                // more, since the start of the next frame is then unknown.
                failed = failed || !ok;  // a broken stream: the connection goes, as a gateway drops it
                if (!failed && !startNext()) lineGone = true;
            }
            if (failed) {
                dropPeer(i);
                break;
            }
        }

        // The listener is the last entry, and it is only watched when a newcomer was admitted for
        // this round.
        if ((p.back().revents & POLLIN) != 0) {
            const int fd = Accept();
            if (fd >= 0) {
                // A serial server's idle client gives the line up to the new one.
                if (!gateway)
                    while (!peers.empty()) dropPeer(0);
                addPeer(fd);
            }
        }
    }
    while (!peers.empty()) dropPeer(0);
    ::close(line);
}

void NetListener::OnTelnet(int line, const TelnetEvent& e, std::string& replies) const {
    std::uint8_t verb[3];
    // Agrees to a client's offer of COM port control, binary and suppress-go-ahead, and below to
    // its request for the last two. Other options get no reply here.
    if (e.kind == TelnetEvent::Kind::Will &&
        (e.option == kComPort || e.option == kBinary || e.option == kSuppressGoAhead)) {
        replies.append(reinterpret_cast<char*>(verb),
                       static_cast<std::size_t>(TelnetReader::BuildVerb(kDo, e.option, verb)));
    } else if (e.kind == TelnetEvent::Kind::Do && (e.option == kBinary || e.option == kSuppressGoAhead)) {
        replies.append(reinterpret_cast<char*>(verb),
                       static_cast<std::size_t>(TelnetReader::BuildVerb(kWill, e.option, verb)));
    } else if (e.kind == TelnetEvent::Kind::Sub && e.option == kComPort && e.length >= 1) {
        // The first byte of the data is the command and the rest its value; more than 4 value
        // bytes are cut off, as a speed needs no more.
        std::uint8_t value[4] = {};
        int length = std::min(e.length - 1, 4);
        std::memcpy(value, e.data + 1, static_cast<std::size_t>(length));
        // The line drains first: bytes on their way go out at the settings they were sent at.
        tcdrain(line);
        // With fixedSpeed a new speed is not applied, and the confirmation below reports the speed
        // still in force.
        if (!(options.fixedSpeed && e.data[0] == kSetBaudRate)) ApplyComPort(line, e.data[0], value, length);
        std::uint8_t current[4] = {};
        // A line setting is confirmed with what the line reports, or with an empty value if it
        // cannot be read; -1 keeps the client's own value for the other commands.
        if (const int k = CurrentComPortValue(line, e.data[0], current); k >= 0) {
            std::memcpy(value, current, static_cast<std::size_t>(k));
            length = k;
        }
        std::uint8_t frame[16];
        // The confirmation carries the client's command number raised by kServerReply, which tells
        // it apart from a request.
        const int f = TelnetReader::BuildComPort(static_cast<std::uint8_t>(e.data[0] + kServerReply), value,
                                                 length, frame);
        replies.append(reinterpret_cast<char*>(frame), static_cast<std::size_t>(f));
    }
}
