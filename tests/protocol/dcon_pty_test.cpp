// Our DCON master on a pseudo-terminal against a small responder that plays a module.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "Pty.h"
#include "link/serialcom.h"
#include "protocol/CDCONCom.h"
#include "protocol/Checksums.h"

namespace {

std::string Hex2(unsigned v) {
    return {HexDigit(static_cast<std::uint8_t>(v >> 4)), HexDigit(v & 0x0F)};
}

std::string WithChecksum(const std::string& body) {
    // The "C0" is part of the sum: "$21H" becomes "$21HC0", which adds up to 0x142, and the line
    // ends in "42".
    const std::string framed = body + "C0";
    return framed + Hex2(DconChecksum(reinterpret_cast<const std::uint8_t*>(framed.data()), framed.size()));
}

// A module at address 0x21 that knows "H" (answers its checksum setting as one digit) and "P"
// (takes one digit); it refuses other commands and stays silent for other addresses or for
// a line whose checksum does not hold.
class DconResponder {
  public:
    DconResponder(const Pty& pty, bool checksumOn) : pty(pty), checksumOn(checksumOn) {
        // The thread starts in the body, when all members exist, because Run uses them at once.
        // The Pty is held by reference and has to outlive this object.
        worker = std::thread([this] { Run(); });
    }
    ~DconResponder() {
        // Run looks at the flag between its bounded waits, so the join returns after the current
        // wait at the latest. Without the join, the thread's destructor would end the program.
        stop = true;
        worker.join();
    }
    // The first line the module took (bounded wait: it is counted after the module answered).
    std::string FirstLine() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (lines == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // "first" is a plain string shared by two threads. It may be read only once "lines" is
        // above 0, because Run writes it before it raises the count and leaves it alone
        // afterwards.
        return lines == 0 ? std::string() : first;
    }
    std::atomic<int> lines{0};

  private:
    void Run() {
        while (!stop) {
            const auto raw = pty.ReceiveLine(100);
            // Nothing received, or a piece without its end: go back and look at the stop flag.
            if (raw.empty() || raw.back() != '\r') continue;
            std::string line(raw.begin(), raw.end() - 1);
            std::string reply = Answer(line);
            if (!reply.empty()) {
                reply.push_back('\r');
                pty.Send(std::vector<std::uint8_t>(reply.begin(), reply.end()));
            }
            // Must stay ahead of the increment, which is what tells FirstLine that the string is
            // ready.
            if (lines == 0) first = std::string(raw.begin(), raw.end());
            ++lines;
        }
    }

    std::string Answer(std::string line) const {
        if (checksumOn) {
            // Eight characters are the shortest line with a checksum: "$21H" and a tail of four.
            // The length test also keeps the offsets below from running under zero.
            if (line.size() < 8 || line.compare(line.size() - 4, 2, "C0") != 0) return {};
            const std::string body = line.substr(0, line.size() - 2);
            // The line is rebuilt from its bare part and has to come out the same. "$21HC042" is
            // then cut down to "$21H", and the code below deals with one form only.
            if (WithChecksum(line.substr(0, line.size() - 4)) != line) return {};
            line = body.substr(0, body.size() - 2);
        }
        if (line.size() < 4 || line[0] != '$' || line.substr(1, 2) != "21") return {};
        std::string reply;
        if (line[3] == 'H' && line.size() == 4) {
            reply = "!21" + std::string(1, checksumOn ? '1' : '0');
        } else if (line[3] == 'P' && line.size() == 5) {
            reply = "!21";
        } else {
            // Also reached by H with a digit or P without one: the length is part of what makes a
            // command known.
            reply = "?21";
        }
        return checksumOn ? WithChecksum(reply) : reply;
    }

    const Pty& pty;
    const bool checksumOn;
    std::atomic<bool> stop{false};
    std::string first;
    std::thread worker;
};

// The parameter is the checksum setting. Master and responder both get it, so the tests run once
// with checksums and once without.
class DconOnPty : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(pty.IsOpen());
        ASSERT_TRUE(port.Open(pty.Path(), 9600, Parity::None, 8, StopBits::One));
        ASSERT_TRUE(port.SetReplyTimeouts(3.46f, 256, 2000));
        ex.checksumOn = GetParam();
        ex.request.address = 0x21;
    }

    // Sends one command and returns the verdict on its answer. A negative digit means a command
    // without data; -100 marks a failed send and is none of the verdicts checked here.
    int Exchange(char command, int digits = -1) {
        ex.request.command = command;
        bool sent = false;
        if (digits < 0) {
            sent = master.SendDconCommand(ex);
        } else {
            ex.request.dataCount = 1;
            ex.request.dataDigits[0] = static_cast<std::uint8_t>(digits);
            sent = master.SendDconCommandWithData(ex);
        }
        if (!sent) return -100;
        return CDCONCom::CheckDconReply(ex, master.ReceiveDconReply(ex));
    }

    Pty pty{Pty::Start::Raw};
    CSerialCom port;
    // Built on the port, which therefore has to be declared before it.
    CDCONCom master{port};
    DconExchange ex;
};

TEST_P(DconOnPty, CommandsAndReplies) {
    DconResponder module(pty, GetParam());

    ASSERT_EQ(Exchange('H'), kDconOk);
    EXPECT_EQ(module.FirstLine(), GetParam() ? "$21HC042\r" : "$21H\r");
    EXPECT_EQ(ex.reply.prefix, '!');
    EXPECT_EQ(ex.reply.address, 0x21);
    // The data excludes prefix, address and checksum tail, so only the setting's digit is left.
    EXPECT_EQ(std::string(ex.reply.data, ex.reply.dataLength), GetParam() ? "1" : "0");

    EXPECT_EQ(Exchange('P', 0), kDconOk);
    EXPECT_EQ(ex.reply.dataLength, 0u);
    EXPECT_EQ(Exchange('X'), kDconRefused);
    EXPECT_EQ(ex.reply.prefix, '?');
}

// The operations' call: the command line, its answer and the strict check in one.
TEST_P(DconOnPty, OneCallSendsTheCommandAndChecksItsAnswer) {
    DconResponder module(pty, GetParam());
    const DconAnswer h = master.Command(ex, 'H');
    ASSERT_TRUE(h.ok());
    EXPECT_EQ(module.FirstLine(), GetParam() ? "$21HC042\r" : "$21H\r");
    EXPECT_EQ(std::string(ex.reply.data, ex.reply.dataLength), GetParam() ? "1" : "0");
    EXPECT_TRUE(master.Command(ex, 'P', {0}).ok());
    const DconAnswer refused = master.Command(ex, 'X');
    EXPECT_TRUE(refused.sent);
    EXPECT_EQ(refused.result, kDconRefused);
    EXPECT_FALSE(refused.ok());

    // Another address: the request goes out, nobody answers.
    ASSERT_TRUE(port.SetReplyTimeouts(3.46f, 20, 300));
    ex.request.address = 0x22;
    const DconAnswer silent = master.Command(ex, 'H');
    EXPECT_TRUE(silent.sent);
    EXPECT_EQ(silent.result, kDconNoReply);
}

// No responder runs here; the test plays the module itself by writing its bytes between the
// separate send and receive calls.
TEST_P(DconOnPty, SilenceAndCorruptReplies) {
    ASSERT_TRUE(port.SetReplyTimeouts(3.46f, 20, 300));
    // Nobody answers.
    EXPECT_EQ(Exchange('H'), kDconNoReply);
    // The request did reach the other end, so the missing reply is the module's silence and not a
    // failed send.
    ASSERT_FALSE(pty.ReceiveUntilQuiet(100, 50).empty());

    // A reply without its carriage return.
    ASSERT_TRUE(master.SendDconCommand(ex));
    pty.ReceiveUntilQuiet(1000, 50);
    ASSERT_TRUE(pty.Send({'!', '2', '1', '0'}));
    const int unterminated = master.ReceiveDconReply(ex);
    // Four bytes arrived, but without a carriage return they do not make a line, and the verdict
    // is the same as for silence.
    EXPECT_EQ(unterminated, 0);
    EXPECT_EQ(CDCONCom::CheckDconReply(ex, unterminated), kDconNoReply);

    if (GetParam()) {
        ASSERT_TRUE(master.SendDconCommand(ex));
        pty.ReceiveUntilQuiet(1000, 50);
        // The right digits would be F7, the low byte of the sum of "!21C0".
        const std::string bad = "!21C000\r";
        ASSERT_TRUE(pty.Send(std::vector<std::uint8_t>(bad.begin(), bad.end())));
        EXPECT_EQ(CDCONCom::CheckDconReply(ex, master.ReceiveDconReply(ex)), kDconBadChecksum);
    }
}

INSTANTIATE_TEST_SUITE_P(Checksum, DconOnPty, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "On" : "Off"; });

// On a port that was never opened, the receive alone looks just like a silent module. Only the
// result of the send tells the two apart.
TEST(DconClosedPort, SendFailsAndReceiveIsNoReply) {
    CSerialCom port;
    CDCONCom master(port);
    DconExchange ex;
    ex.request.command = 'H';
    EXPECT_FALSE(master.SendDconCommand(ex));
    EXPECT_EQ(master.ReceiveDconReply(ex), 0);
}

}  // namespace
