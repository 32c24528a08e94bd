// The network line against servers that misbehave in the ways a plant's network does: refusing,
// closing or resetting mid-exchange, answering late or never, confirming nothing, sending
// Telnet and Modbus TCP that is bent or broken. Each peer here is a real socket on loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "link/MbapReader.h"
#include "link/NamedLine.h"
#include "link/NetLine.h"
#include "link/TelnetReader.h"
#include "support/DiagnosticCapture.h"
#include "support/Ser2net.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// One listening socket on 127.0.0.1 and a thread that serves the first connection with `serve`.
class ScriptedServer {
  public:
    // The socket is bound and listening before the constructor returns, so a client may connect at
    // once, even before the thread reaches accept. The port is left at 0 for the system to choose,
    // and getsockname then tells which one it took.
    explicit ScriptedServer(std::function<void(int fd)> serve) {
        listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int one = 1;
        setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        ::bind(listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listenFd, 4);
        socklen_t len = sizeof a;
        getsockname(listenFd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        // Started last, when the socket and port are set. The script is copied into the thread,
        // but what it captures by reference must outlive this object.
        thread = std::thread([this, serve] {
            pollfd p{listenFd, POLLIN, 0};
            // Without this limit a test whose client never connects would hang in the destructor's
            // join.
            if (::poll(&p, 1, 10000) <= 0) return;
            const int fd = ::accept(listenFd, nullptr, nullptr);
            if (fd < 0) return;
            // The connection is closed as soon as the script returns, so a script that wants it
            // kept open has to go on waiting, usually in a ReadFor.
            serve(fd);
            ::close(fd);
        });
    }
    // Shutting the listening socket down wakes a thread still waiting for a client, so the join
    // need not sit out the 10 seconds. The descriptor is closed only after the join, so its number
    // cannot be reused while the thread holds it. Once this has run, what the script wrote can be
    // read without a race.
    ~ScriptedServer() {
        ::shutdown(listenFd, SHUT_RDWR);
        thread.join();
        ::close(listenFd);
    }
    std::string Url(const char* scheme) const {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(port);
    }

  private:
    int listenFd = -1;
    int port = 0;
    std::thread thread;
};

// Up to `n` bytes, or fewer when nothing more comes within `ms`.
Bytes ReadFor(int fd, std::size_t n, int ms) {
    Bytes got;
    // One deadline covers the whole call, so bytes that trickle in do not extend it.
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (got.size() < n) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) break;
        std::uint8_t b[512];
        // Never takes more than is still wanted, so bytes beyond the n-th stay in the socket for
        // the next call.
        const ssize_t k = ::recv(fd, b, std::min<std::size_t>(sizeof b, n - got.size()), 0);
        // A closed peer ends the wait early. The scripts rely on this: asking for one byte that
        // will not come holds the connection open until the client closes it or the time runs out.
        if (k <= 0) break;
        got.insert(got.end(), b, b + k);
    }
    return got;
}

void Send(int fd, const Bytes& b) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE could end
    // the whole test program. A failed ASSERT leaves only this function, and the script that
    // called it goes on.
    ASSERT_EQ(::send(fd, b.data(), b.size(), MSG_NOSIGNAL), static_cast<ssize_t>(b.size()));
}

bool OpenLine(BusLine& line, const std::string& url, int speed = 9600) {
    return line.Open(url, speed, Parity::None, 8, StopBits::One);
}

// One case reaches a host where nothing listens on the port, the other fails at name lookup, as
// the .invalid domain is reserved and does not resolve.
TEST(NetLine, ConnectFailuresNameTheHostAndTheReasonAndEndInTime) {
    struct Case {
        std::string url;
        const char* reason;
    };
    const Case cases[] = {
        {"tcp://127.0.0.1:" + std::to_string(FreeLoopbackPort()), "соединение отклонено"},
        {"rfc2217://no-such-host.invalid:4001", "имя узла не найдено"},
    };
    for (const Case& c : cases) {
        NamedLine line;
        DiagnosticCapture diagnostics(line);
        const auto start = Clock::now();
        EXPECT_FALSE(OpenLine(line, c.url)) << c.url;
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(NetLine::kConnectTimeoutMs + 2000))
            << c.url;
        EXPECT_FALSE(line.IsOpen());
        // A line that never opened is not a lost one; only an established connection can be lost.
        EXPECT_FALSE(line.Lost());
        const std::string text = line.FailureText();
        EXPECT_NE(text.find("Не удалось подключиться к"), std::string::npos) << text;
        // The message must give the host and port without the scheme, for instance
        // no-such-host.invalid:4001.
        EXPECT_NE(text.find(c.url.substr(c.url.find("://") + 3)), std::string::npos) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    }
}

TEST(NetLine, RawBytesPassUnchangedAndAReplyEndsAtItsFrame) {
    // Both directions carry 0xFF, which Telnet would treat as special; over plain tcp it must be
    // neither doubled nor taken out.
    const Bytes request = {0x05, 0x03, 0x00, 0xFF, 0xFF, 0x01};
    const Bytes reply = {0x05, 0x03, 0x02, 0xFF, 0x00, 0x11, 0x22};
    Bytes heard;
    {
        ScriptedServer server([&](int fd) {
            heard = ReadFor(fd, request.size(), 2000);
            Send(fd, reply);
            Send(fd, {0x99});  // after the frame: not part of it
            ReadFor(fd, 1, 2000);
        });
        NamedLine line;
        DiagnosticCapture diagnostics(line);
        ASSERT_TRUE(OpenLine(line, server.Url("tcp")));
        EXPECT_FALSE(line.CanSetSpeed());
        EXPECT_TRUE(line.CarriesDcon());
        ASSERT_TRUE(line.Write(request.data(), static_cast<std::uint16_t>(request.size())));
        std::uint8_t rx[256];
        // The callback answers 0 while the frame is incomplete and its length once it is there.
        // Eight bytes may have arrived by then, but it still answers 7, so the stray 0x99 stays
        // out of the result.
        const int n = line.Read(rx, 256, [&](const std::uint8_t*, int count) {
            return count >= static_cast<int>(reply.size()) ? static_cast<int>(reply.size()) : 0;
        });
        EXPECT_EQ(Bytes(rx, rx + n), reply);
        // Closing here ends the script's last wait, so the server's destructor does not have to
        // sit it out. The bytes heard are compared only after that destructor has joined the
        // thread.
        line.Close();
    }
    EXPECT_EQ(heard, request);
}

TEST(NetLine, AServerThatClosesOrResetsMidExchangeIsALostLine) {
    for (const bool reset : {false, true}) {
        ScriptedServer server([&](int fd) {
            // The request is read in full first, because closing a socket with unread input can
            // itself cause a reset and blur the two cases.
            ReadFor(fd, 3, 2000);
            if (reset) {
                linger l{1, 0};  // close with RST
                setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
            }
            Send(fd, {0x05});  // half a reply, then gone
        });
        NamedLine line;
        DiagnosticCapture diagnostics(line);
        const std::string url = server.Url("tcp");
        ASSERT_TRUE(OpenLine(line, url));
        // The 5000 given here is well above the 2500 ms allowed below, so a read ended by the
        // close can be told from one that ran to its time-out.
        ASSERT_TRUE(line.SetReplyTimeouts(1.75f, 256, 5000));
        const Bytes request = {1, 2, 3};
        ASSERT_TRUE(line.Write(request.data(), 3));
        std::uint8_t rx[256];
        const auto start = Clock::now();
        // One byte did arrive, but a reply broken off by the loss of the line is reported as no
        // bytes at all.
        EXPECT_EQ(line.Read(rx, 256), 0);
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2500))
            << "the close ends the read, not the time-out";
        EXPECT_TRUE(line.Lost()) << (reset ? "reset" : "closed");
        EXPECT_FALSE(line.IsOpen());
        const std::string text = line.FailureText();
        EXPECT_NE(text.find(url), std::string::npos) << text;
        EXPECT_NE(text.find(reset ? "соединение сброшено" : "сервер закрыл соединение"), std::string::npos)
            << text;
        // Lost stays lost: nothing is read or written until the next Open.
        EXPECT_FALSE(line.Write(request.data(), 3));
        EXPECT_FALSE(line.WaitPresent(10));
    }
}

// Covers the difference between a module that says nothing and a connection that is gone. The byte
// sent after 400 ms comes too late for its read, yet it still arrives and has to be cleared away
// by the caller.
TEST(NetLine, ASilentOrLateServerEndsTheReadByTheTimeOutsPlusTheRoundTrip) {
    ScriptedServer server([&](int fd) {
        ReadFor(fd, 2, 2000);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        Send(fd, {0x42});  // long after the read gave up
        ReadFor(fd, 1, 2000);
    });
    NetLine line;
    DiagnosticCapture diagnostics(line);
    ASSERT_TRUE(OpenLine(line, server.Url("tcp"), 115200));
    ASSERT_TRUE(line.SetReplyTimeouts(1.75f, 20, 0));
    // The serial line's figures (2 ms and 23 ms at 115200) plus the network's.
    const int extra = static_cast<int>(std::ceil(line.RoundTripMs())) + NetLine::kServerHoldMs;
    EXPECT_EQ(line.CurrentTimeouts().readInterval, 2u + static_cast<unsigned>(extra));
    EXPECT_EQ(line.CurrentTimeouts().readTotalConstant, 23u + static_cast<unsigned>(extra));
    const Bytes request = {1, 2};
    ASSERT_TRUE(line.Write(request.data(), 2));
    std::uint8_t rx[256];
    EXPECT_EQ(line.Read(rx, 256), 0);
    EXPECT_FALSE(line.Lost()) << "a silent module is not a lost line";
    // 600 ms leaves room for the server's 400 ms pause, so the late byte is seen here.
    EXPECT_TRUE(line.WaitPresent(600));
    EXPECT_GT(line.BytesWaiting(), 0);
    // Left in place, the late byte would be taken for the start of the reply to the next request.
    line.DiscardInput();
    EXPECT_EQ(line.BytesWaiting(), 0);
}

// The server's side of RFC 2217 as the tests play it: what it heard, unescaped.
struct HeardTelnet {
    Bytes data;
    std::vector<TelnetEvent> events;
};

// Far fewer than 4096 bytes come, so a call lasts its full time unless the client closes. The
// reader belongs to the caller and is passed to each call, so a Telnet sequence split between two
// of them is still put together.
void Hear(int fd, HeardTelnet& heard, TelnetReader& reader, int ms) {
    const Bytes raw = ReadFor(fd, 4096, ms);
    std::uint8_t out[4096];
    const int n = reader.Feed(raw.data(), static_cast<int>(raw.size()), out, 4096,
                              [&](const TelnetEvent& e) { heard.events.push_back(e); });
    heard.data.insert(heard.data.end(), out, out + n);
}

// Plays a full negotiation: the options are agreed, four of the five settings are confirmed, and
// then a request and a reply with 0xFF inside are exchanged. The server's answers carry the
// client's command number plus 100, so 101 to 104 confirm commands 1 to 4 and the missing 105 is
// the flow control.
TEST(NetLine, Rfc2217SetsTheLineEscapesBothWaysAndDoesNotWaitForUnconfirmedControl) {
    HeardTelnet heard;
    Bytes got;
    {
        ScriptedServer server([&](int fd) {
            TelnetReader reader;
            Hear(fd, heard, reader, 100);
            Send(fd, {255, 253, 44, 255, 251, 0, 255, 253, 0});  // DO COM-PORT, WILL/DO BINARY
            Hear(fd, heard, reader, 100);
            // Confirms the speed, size, parity and stop bits, never the flow control request.
            Send(fd, {255, 250, 44,  101, 0,   0, 0x4B, 0x00, 255, 240, 255, 250, 44, 102, 8,  255,
                      240, 255, 250, 44,  103, 3, 255,  240,  255, 250, 44,  104, 1,  255, 240});
            // This collects for up to 500 ms before the reply goes out, so the client's read must
            // last at least that long.
            Hear(fd, heard, reader, 500);
            // The doubled 255 stands for one data byte: the four bytes sent must reach the reader
            // as 05 FF 07.
            Send(fd, {0x05, 255, 255, 0x07});  // a reply holding 0xFF
            Hear(fd, heard, reader, 500);
        });
        NamedLine line;
        DiagnosticCapture diagnostics(line);
        const auto start = Clock::now();
        ASSERT_TRUE(line.Open(server.Url("rfc2217"), 19200, Parity::Even, 8, StopBits::One));
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(NetLine::kConfirmWaitMs))
            << "the unconfirmed flow control request held the open";
        EXPECT_TRUE(line.CanSetSpeed());
        const Bytes request = {0x05, 0xFF, 0x03};
        ASSERT_TRUE(line.Write(request.data(), 3));
        std::uint8_t rx[256];
        const int n = line.Read(rx, 256, [](const std::uint8_t*, int count) { return count >= 3 ? 3 : 0; });
        got.assign(rx, rx + n);
        line.Close();
    }
    EXPECT_EQ(got, (Bytes{0x05, 0xFF, 0x07}));
    // Undoubled, the 0xFF in the request would have been read as the start of a Telnet command,
    // and this data would come out short.
    EXPECT_EQ(heard.data, (Bytes{0x05, 0xFF, 0x03}));
    std::vector<Bytes> comPort;
    for (const TelnetEvent& e : heard.events)
        if (e.kind == TelnetEvent::Kind::Sub && e.option == 44)
            comPort.emplace_back(e.data, e.data + e.length);
    // Exactly five settings, in this order and each sent once. The speed is four bytes, highest
    // first: 0x4B00 is 19200. Then come 8 data bits, 3 for even parity, 1 stop bit and the flow
    // control request.
    EXPECT_EQ(comPort, (std::vector<Bytes>{{1, 0, 0, 0x4B, 0x00}, {2, 8}, {3, 3}, {4, 1}, {5, 1}}));
}

TEST(NetLine, Rfc2217ServerThatRefusesComPortControlLeavesAFixedSpeedLine) {
    ScriptedServer server([&](int fd) {
        ReadFor(fd, 64, 300);
        Send(fd, {255, 254, 44});  // DONT COM-PORT-OPTION
        ReadFor(fd, 64, 1000);
    });
    NamedLine line;
    DiagnosticCapture diagnostics(line);
    // The refusal does not fail the open: the line still carries data, at whatever speed the
    // server uses.
    ASSERT_TRUE(OpenLine(line, server.Url("rfc2217")));
    EXPECT_FALSE(line.CanSetSpeed());
    EXPECT_TRUE(line.SetSpeed(1200)) << "the speed is the server's: only the time-outs take it";
    EXPECT_NE(diagnostics.Text().find("does not take COM-PORT-OPTION"), std::string::npos);
}

// The master speaks RTU frames while the wire carries Modbus TCP. Each case sends the same
// request, lets the server make an answer from the frame it heard, and checks what Read gives back
// and whether the connection survives.
TEST(NetLine, ModbusTcpWrapsRtuFramesAndReadsGatewayAnswers) {
    struct Case {
        const char* what;
        // Built from the request because the line chooses the transaction number, and an answer
        // must repeat it to be accepted.
        std::function<Bytes(const MbapFrame& request)> answer;
        Bytes expected;  // what Read gives the master (an RTU frame), empty for no reply
        bool lost;
        const char* failure = nullptr;  // what the lost line says, in part
        Bytes dropped = {};             // the answer set aside as an earlier request's, for the monitor
    };
    // The buffer is given room for the header and the PDU, then cut to the length Build reports.
    const auto frame = [](std::uint16_t tid, std::uint8_t unit, Bytes pdu) {
        Bytes out(MbapReader::kHeaderLength + pdu.size());
        out.resize(static_cast<std::size_t>(
            MbapReader::Build(tid, unit, pdu.data(), static_cast<int>(pdu.size()), out.data())));
        return out;
    };
    // Appends the checksum low byte first, the order RTU uses and the order the Read callback
    // below undoes.
    const auto rtu = [](Bytes b) {
        const std::uint16_t crc = RtuCrc(b.data(), static_cast<int>(b.size()));
        b.push_back(static_cast<std::uint8_t>(crc & 0xFF));
        b.push_back(static_cast<std::uint8_t>(crc >> 8));
        return b;
    };
    const Case cases[] = {
        {"an answer",
         [&](const MbapFrame& r) {
             return frame(r.transaction, r.unit, {3, 2, 0x12, 0x34});
         },
         rtu({7, 3, 2, 0x12, 0x34}), false},
        {"a late answer to an earlier request first",
         [&](const MbapFrame& r) {
             // The cast lets number 0 wrap to 65535. The read must set this answer aside and go on
             // to the one that matches, and the set-aside answer is handed out as an RTU frame
             // too.
             Bytes b = frame(static_cast<std::uint16_t>(r.transaction - 1), r.unit, {3, 2, 0xEE, 0xEE});
             const Bytes now = frame(r.transaction, r.unit, {3, 2, 0x00, 0x01});
             b.insert(b.end(), now.begin(), now.end());
             return b;
         },
         rtu({7, 3, 2, 0x00, 0x01}), false, nullptr, rtu({7, 3, 2, 0xEE, 0xEE})},
        {"a module exception passes as one",
         [&](const MbapFrame& r) {
             // 0x83 is function 3 with the error bit set. Code 2 comes from the module itself and
             // so reaches the master, whereas codes 0x0A and 0x0B are the gateway's word that no
             // module answered.
             return frame(r.transaction, r.unit, {0x83, 2});
         },
         rtu({7, 0x83, 2}), false},
        {"gateway path unavailable is no reply",
         [&](const MbapFrame& r) {
             return frame(r.transaction, r.unit, {0x83, 0x0A});
         },
         {},
         false},
        {"gateway target failed to respond is no reply",
         [&](const MbapFrame& r) {
             return frame(r.transaction, r.unit, {0x83, 0x0B});
         },
         {},
         false},
        {"a header of another protocol breaks the stream",
         [&](const MbapFrame& r) {
             // The two bytes after the transaction number are the protocol, which is 0 for Modbus.
             // With 9 there the stream can no longer be trusted to fall into frames, so the
             // connection is given up.
             return Bytes{static_cast<std::uint8_t>(r.transaction >> 8),
                          static_cast<std::uint8_t>(r.transaction),
                          0,
                          9,
                          0,
                          3,
                          7,
                          3,
                          0};
         },
         {},
         true},
        {"a length that cuts the answer short is the frame's fault, not a checksum's",
         [&](const MbapFrame& r) {
             // The header's length fits what was sent, but the PDU announces 2 data bytes and
             // holds one. It must be reported as a framing error, since a checksum computed for it
             // would hide the cause.
             return frame(r.transaction, r.unit, {3, 2, 0x12});
         },
         {},
         true,
         "длина кадра Modbus TCP не совпадает с его содержимым"},
    };
    for (const Case& c : cases) {
        MbapFrame heard;
        Bytes got;
        bool lost = false;
        {
            ScriptedServer server([&](int fd) {
                MbapReader reader;
                // 12 bytes are the whole request: a 7-byte header that includes the unit, and the
                // 5-byte PDU left when the unit and checksum are taken off the RTU frame.
                const Bytes raw = ReadFor(fd, 12, 2000);
                reader.Feed(raw.data(), static_cast<int>(raw.size()), [&](const MbapFrame& f) { heard = f; });
                Send(fd, c.answer(heard));
                // Keeps the connection up for as much as a second. The gateway cases must end
                // their read before that, as a close by the server would count as a lost line.
                ReadFor(fd, 1, 1000);
            });
            NamedLine line;
            DiagnosticCapture diagnostics(line);
            ASSERT_TRUE(OpenLine(line, server.Url("modbus-tcp"))) << c.what;
            EXPECT_FALSE(line.CarriesDcon());
            EXPECT_TRUE(line.RefusesSpeedChange());
            ASSERT_TRUE(line.SetReplyTimeouts(1.75f, 256, 5000));
            const Bytes request = rtu({7, 3, 0, 0, 0, 1});
            ASSERT_TRUE(line.Write(request.data(), static_cast<std::uint16_t>(request.size()))) << c.what;
            std::uint8_t rx[256];
            const auto start = Clock::now();
            // Accepts what has come once its last two bytes are the checksum of the rest. Five is
            // the shortest frame expected here: unit, function, exception code and checksum.
            const int n = line.Read(rx, 256, [](const std::uint8_t* b, int count) {
                return count >= 5 && RtuCrc(b, count - 2) == (b[count - 2] | (b[count - 1] << 8)) ? count : 0;
            });
            got.assign(rx, rx + n);
            const auto dropped = line.TakeDroppedAnswers();
            if (c.dropped.empty()) {
                EXPECT_TRUE(dropped.empty()) << c.what;
            } else {
                ASSERT_EQ(dropped.size(), 1u) << c.what;
                EXPECT_EQ(dropped[0], c.dropped) << c.what;
            }
            EXPECT_TRUE(line.TakeDroppedAnswers().empty()) << c.what << ": taken once";
            // Leaves out only the cases that expect both no reply and a lost line.
            if (!c.expected.empty() || !c.lost) {
                EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2500))
                    << c.what << ": ended by the answer";
            }
            // Kept before Close, so the final checks see the state the exchange left behind.
            lost = line.Lost();
            if (c.failure) {
                EXPECT_NE(line.FailureText().find(c.failure), std::string::npos) << line.FailureText();
            }
            line.Close();
        }  // the server has ended: what it heard can be read
        EXPECT_EQ(got, c.expected) << c.what;
        EXPECT_EQ(lost, c.lost) << c.what;
        EXPECT_EQ(heard.unit, 7) << c.what;
        EXPECT_EQ(Bytes(heard.pdu, heard.pdu + heard.pduLength), (Bytes{3, 0, 0, 0, 1})) << c.what;
    }
}

// A Modbus TCP frame is made from the parts of an RTU frame, and DCON text has none to offer.
// Write must refuse it without blaming the connection, which stays open for proper requests.
TEST(NetLine, ModbusTcpRefusesToSendWhatIsNoRtuFrame) {
    ScriptedServer server([&](int fd) { ReadFor(fd, 1, 500); });
    NamedLine line;
    DiagnosticCapture diagnostics(line);
    ASSERT_TRUE(OpenLine(line, server.Url("modbus-tcp")));
    const std::string dcon = "$01M\r";
    EXPECT_FALSE(line.Write(reinterpret_cast<const std::uint8_t*>(dcon.data()),
                            static_cast<std::uint16_t>(dcon.size())));
    EXPECT_FALSE(line.Lost());
}

}  // namespace
