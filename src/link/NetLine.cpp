/*
 * Carries serial traffic over one TCP socket in three ways: plain bytes, Telnet with
 * COM-PORT-OPTION, or Modbus TCP frames turned into RTU frames and back. Incoming bytes pass
 * through Take, which removes the framing; Read, DiscardInput and the waits for confirmation all
 * use it, so the readers keep their place in the stream. Write stamps its time, and the first byte
 * of the answer then yields a delay sample that widens later time-outs. A socket failure on an
 * open line, or broken framing, closes it and marks it lost until the next Open.
 */
#include "link/NetLine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

#include "link/NetTexts.h"
#include "link/serialcom.h"
#include "text/LinkMsg.h"

using namespace telnet;

namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds left, cut to 0 - 60000 so that they fit an int. Fractions are dropped: 0.7 ms
// left gives 0.
int MsUntil(Clock::time_point t) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count();
    return ms > 0 ? static_cast<int>(std::min<long long>(ms, 60000)) : 0;
}

// The numbering of COM-PORT-OPTION, not that of Parity: even is 1 in the enum and 3 here, so a
// cast would set the wrong parity. No code is 0, which LastSettingsAgreed reads as "not asked".
std::uint8_t ParityCode(Parity p) {
    switch (p) {
        case Parity::Odd:
            return 2;
        case Parity::Even:
            return 3;
        case Parity::Mark:
            return 4;
        case Parity::Space:
            return 5;
        default:
            return 1;
    }
}

// Here too the numbers differ from the enum: one and a half is 1 there and 3 on the wire.
std::uint8_t StopCode(StopBits s) {
    return s == StopBits::Two ? 2 : s == StopBits::OneAndHalf ? 3 : 1;
}

// Modbus exceptions that a gateway raises about its own side; Take turns them into silence from
// the module.
constexpr std::uint8_t kGatewayPathUnavailable = 0x0A;
constexpr std::uint8_t kGatewayTargetFailed = 0x0B;
constexpr int kChunk = 512;

// Whether an answer's PDU is as long as its own function and counts say.
bool PduLengthFits(const MbapFrame& f) {
    if (f.pduLength < 1) return false;
    const std::uint8_t function = f.pdu[0];
    // An exception answer is the function with its top bit set and one code byte.
    if ((function & 0x80) != 0) return f.pduLength == 2;
    switch (function) {
        case 1:
        case 2:
        case 3:
        case 4:
            // Function, byte count, then the data: two registers make a count of 4 and a PDU of 6.
            return f.pduLength >= 2 && f.pdu[1] == f.pduLength - 2;
        case 5:
        case 6:
        case 15:
        case 16:
            // These answers carry the function and two 16-bit fields, 1 + 4 bytes.
            return f.pduLength == 5;
        default:
            return true;  // a function this tool never asks for: the master judges it
    }
}

}  // namespace

NetLine::~NetLine() {
    Close();
}

void NetLine::Diagnostic(const std::string& text) const {
    if (sink)
        sink(text);
    else
        CSerialCom::WriteToStdout(text);
}

// Leaves lost, failure and device alone, so the reason can still be asked for once the line is
// closed.
void NetLine::Close() {
    socket.Close();
    isOpen = false;
}

// The common end of a line that broke in use. It returns false every time, so a caller can close
// the line and report failure in one statement.
bool NetLine::Failed(const NetError& error) {
    failure = NetLostText(device, NetFaultText(error));
    Diagnostic("read error: " + address.HostPort() + ": " + NetFaultText(error) + "\r\n");
    Close();
    lost = true;
    return false;
}

// The allowance for the network: the larger of the connect's round trip and the worst recent
// delay, rounded up, plus the server's hold. With 12.3 ms and 20.1 ms it is 21 + kServerHoldMs.
int NetLine::ExtraMs() const {
    return static_cast<int>(std::ceil(std::max(roundTripMs, ObservedDelayMs()))) + kServerHoldMs;
}

double NetLine::ObservedDelayMs() const {
    double most = 0.0;
    // Until the ring has filled, only the slots already written count.
    for (int i = 0; i < std::min(delaySampleCount, kDelaySamples); ++i)
        most = std::max(most, delaySamples[i]);
    return most;
}

// Read calls this on the first byte of an answer. The flag set by Write allows one sample for each
// request, so later pieces are not measured.
void NetLine::NoteFirstByte() {
    if (!awaitingFirstByte) return;
    awaitingFirstByte = false;
    const double elapsedMs = std::chrono::duration<double, std::milli>(Clock::now() - writtenAt).count();
    // The request's own characters and a module's 3.5-character turnaround are the serial line's.
    const double charMs = 11.0 * 1000.0 / std::max(speed, 1);
    // Eight bytes at 9600 bit/s take (8 + 3.5) * 1.146 = 13.2 ms with the turnaround; an answer
    // first heard after 40 ms leaves a sample of 26.8 ms.
    const double sample = elapsedMs - (writtenBytes + 3.5) * charMs;
    // The count keeps growing and its remainder picks the slot, so the newest sample replaces the
    // oldest. An answer quicker than reckoned counts as no delay.
    delaySamples[delaySampleCount++ % kDelaySamples] = std::max(0.0, sample);
}

bool NetLine::Open(const std::string& name, int lineSpeed, Parity lineParity, std::uint8_t lineDataBits,
                   StopBits lineStopBits) {
    if (isOpen) Close();
    lost = false;
    failure.clear();
    speedRefusal.clear();
    device = name;
    // Framing and option state belongs to one connection. A half-read frame, or an option marked
    // as already answered, would mislead the next one.
    telnet.Reset();
    mbap.Reset();
    willSent.reset();
    wontSent.reset();
    doSent.reset();
    dontSent.reset();
    comPortAgreed = comPortAnswered = false;
    speedConfirms = true;
    awaiting = 0;
    replies.clear();
    haveAnswer = gatewayNoReply = false;
    delaySampleCount = 0;
    awaitingFirstByte = false;

    const std::optional<NetAddress> parsed = ParseNetAddress(name);
    if (!parsed) {
        failure = Text(LinkMsg::NetAddressNotUnderstood, name);
        Diagnostic("Error opening port: " + name + "\r\n");
        return false;
    }
    address = *parsed;
    if (lineDataBits < 5 || lineDataBits > 8) {
        Diagnostic("Error opening port: The number of data bits should be from 5 to 8 bits.\r\n");
        return false;
    }
    speed = lineSpeed;
    parity = lineParity;
    dataBits = lineDataBits;
    // A stop-bit setting that does not go with the data bits is opened as one stop bit;
    // Reconfigure keeps the previous setting in that case.
    stopBits = CSerialCom::StopBitsFit(lineStopBits, lineDataBits) ? lineStopBits : StopBits::One;
    Diagnostic("Open ComPort = " + name + "\n");

    NetError error;
    if (!socket.Connect(address.host, address.port, kConnectTimeoutMs, error, roundTripMs)) {
        failure = NetConnectFailedText(address.HostPort(), error);
        Diagnostic("Error opening port: " + address.HostPort() + ": " + NetFaultText(error) + "\r\n");
        return false;
    }
    isOpen = true;
    timeouts = Timeouts{};
    // The samples were just cleared, so at this point the allowance rests on the connect's round
    // trip alone.
    timeouts.readInterval = 1 + static_cast<std::uint32_t>(ExtraMs());
    timeouts.readTotalConstant = 1000 + static_cast<std::uint32_t>(ExtraMs());

    if (address.kind == NetLineKind::Rfc2217) {
        // Binary both ways (no end-of-line translation), no go-aheads, and COM Port Control.
        std::uint8_t out[3];
        // Each offer is marked as sent, so the server's matching DO or WILL counts as its consent
        // and is not answered again.
        for (const auto& [verb, option] : {std::pair{kWill, kComPort},
                                           {kWill, kBinary},
                                           {kDo, kBinary},
                                           {kWill, kSuppressGoAhead},
                                           {kDo, kSuppressGoAhead}}) {
            replies.append(reinterpret_cast<const char*>(out),
                           static_cast<std::size_t>(TelnetReader::BuildVerb(verb, option, out)));
            (verb == kWill ? willSent : doSent).set(option);
        }
        if (!FlushReplies()) return false;
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(kConfirmWaitMs + ExtraMs());
        std::uint8_t scratch[kChunk];
        // A DO or a DONT for COM-PORT ends the wait; silence until the deadline leaves
        // comPortAgreed false, the same as a refusal.
        while (!comPortAnswered) {
            const int left = MsUntil(until);
            if (left <= 0) break;
            if (Take(scratch, 0, std::min(left, 50)) < 0) {
                // Take has already closed the line. The text is replaced because, to the caller of
                // Open, this is a connect that failed and not a working line that was lost.
                failure = NetConnectFailedText(address.HostPort(), NetError{NetFault::Closed, 0});
                return false;
            }
        }
        if (!comPortAgreed) {
            Diagnostic("rfc2217: " + address.HostPort() +
                       " does not take COM-PORT-OPTION; its line settings stay as the server has them\r\n");
        } else if (!SendLineSettings(true, true)) {
            // SendLineSettings gives false only when the connection broke. A setting refused or
            // left unanswered shows in confirmed and is judged by the branches below.
            failure = NetConnectFailedText(address.HostPort(), NetError{NetFault::Closed, 0});
            return false;
        } else if (confirmed[kSetBaudRate] == 0) {
            // Never a word on the speed: whatever the server runs its line at is the line's speed.
            speedConfirms = false;
            Diagnostic("rfc2217: " + address.HostPort() +
                       " does not confirm the speed; its line settings stay as the server has them\r\n");
        } else if (!LastSettingsAgreed()) {
            // A server that confirms a speed but does not agree to all the settings makes Open
            // fail, while one silent on the speed is kept open above.
            failure = speedRefusal = SpeedNotTakenText();
            Diagnostic("Error opening port: " + failure + "\r\n");
            Close();
            return false;
        }
    }
    return isOpen;
}

bool NetLine::FlushReplies() {
    if (replies.empty()) return true;
    NetError error;
    // Taken out first, so the queue is empty whether or not the send succeeds. The clear is needed
    // because a moved-from string may still hold text.
    const std::string out = std::move(replies);
    replies.clear();
    if (!socket.SendAll(reinterpret_cast<const std::uint8_t*>(out.data()), static_cast<int>(out.size()),
                        kConfirmWaitMs + ExtraMs(), error))
        return Failed(error);
    return true;
}

// Runs inside the Telnet reader's Feed, so it only queues answers; Take sends them after Feed has
// returned.
void NetLine::OnTelnet(const TelnetEvent& e) {
    std::uint8_t out[3];
    const auto answer = [&](std::uint8_t verb, std::uint8_t option, std::bitset<256>& sent) {
        // Each verb goes out at most once per option and connection. Without this two ends could
        // go on acknowledging each other's acknowledgements.
        if (sent.test(option)) return;
        sent.set(option);
        replies.append(reinterpret_cast<const char*>(out),
                       static_cast<std::size_t>(TelnetReader::BuildVerb(verb, option, out)));
    };
    const bool ours = e.option == kBinary || e.option == kSuppressGoAhead || e.option == kComPort;
    switch (e.kind) {
        case TelnetEvent::Kind::Do:
            if (e.option == kComPort) comPortAgreed = comPortAnswered = true;
            if (ours)
                answer(kWill, e.option, willSent);
            else
                answer(kWont, e.option, wontSent);
            break;
        // A DONT refuses our WILL and needs no reply, but for COM-PORT it has to end the wait in
        // Open.
        case TelnetEvent::Kind::Dont:
            if (e.option == kComPort) {
                comPortAgreed = false;
                comPortAnswered = true;
            }
            break;
        // COM-PORT is used only in our own direction, so a server's WILL for it gets a DONT like
        // any unknown option.
        case TelnetEvent::Kind::Will:
            if (e.option == kBinary || e.option == kSuppressGoAhead)
                answer(kDo, e.option, doSent);
            else
                answer(kDont, e.option, dontSent);
            break;
        case TelnetEvent::Kind::Wont:
            break;
        case TelnetEvent::Kind::Sub:
            // The server answers a command with its number plus kServerReply. The upper bound
            // holds command to 1 - 12, which keeps the shift below within the mask.
            if (e.option == kComPort && e.length >= 1 && e.data[0] > kServerReply &&
                e.data[0] <= kServerReply + 12) {
                const int command = e.data[0] - kServerReply;
                // Any value ends the waiting for this command; whether it is the value asked for
                // is decided later by comparing confirmed with asked.
                awaiting &= ~(1u << command);
                if (command >= kSetBaudRate && command <= kSetStopSize) {
                    std::uint32_t value = 0;
                    // High byte first, one byte for framing and four for the speed: 00 00 25 80
                    // becomes 9600.
                    for (int i = 1; i < e.length && i <= 4; ++i) value = value << 8 | e.data[i];
                    confirmed[command] = value;
                }
            }
            break;
    }
}

// Receives one piece and takes off its framing. Returns the bytes put in out, 0 when there is
// nothing for the caller (a time-out, pure Telnet commands, an unfinished frame), or -1 when the
// line has been closed.
int NetLine::Take(std::uint8_t* out, int room, int waitMs) {
    std::uint8_t raw[kChunk];
    NetError error;
    const int n = socket.Receive(raw, kChunk, waitMs, error);
    if (n < 0) return Failed(error), -1;
    if (n == 0) return 0;
    switch (address.kind) {
        case NetLineKind::RawTcp: {
            const int k = std::min(n, room);
            std::memcpy(out, raw, static_cast<std::size_t>(std::max(k, 0)));
            return std::max(k, 0);
        }
        case NetLineKind::Rfc2217: {
            const int k = telnet.Feed(raw, n, out, room, [this](const TelnetEvent& e) { OnTelnet(e); });
            // Sent even when the piece held no data, since the server may be waiting for our
            // answer to an option.
            if (!FlushReplies()) return -1;
            return k;
        }
        case NetLineKind::ModbusTcp: {
            bool lengthFault = false;
            const bool ok = mbap.Feed(raw, n, [this, &lengthFault](const MbapFrame& f) {
                // A length the PDU's own counts contradict: the frame is at fault, and an RTU frame
                // made of it would pass for a checksum error.
                if (!PduLengthFits(f)) {
                    // Only noted here, because the reader is still inside Feed; the line is closed
                    // after it returns.
                    lengthFault = true;
                    return;
                }
                // Only the answer to the request in flight: a late answer to an earlier one is not it.
                if (f.transaction != transaction || haveAnswer || gatewayNoReply) {
                    KeepDropped(f);
                    return;
                }
                // Just these two codes become silence. Any other exception is the answer to the
                // request and goes on to the master.
                if (f.pduLength == 2 && (f.pdu[0] & 0x80) != 0 &&
                    (f.pdu[1] == kGatewayPathUnavailable || f.pdu[1] == kGatewayTargetFailed)) {
                    gatewayNoReply = true;  // the gateway heard nothing from the module
                    return;
                }
                answer = f;
                haveAnswer = true;
            });
            // Ends like Failed, but spelled out, since there is no NetError to word the reason
            // from.
            if (!ok || lengthFault) {
                const std::string why = lengthFault ? Text(LinkMsg::NetMbapLength) : NetBrokenMbapText();
                failure = NetLostText(device, why);
                Diagnostic(std::string("read error: ") + address.HostPort() + ": " + why + "\r\n");
                Close();
                lost = true;
                return -1;
            }
            return ModbusTcpAnswer(out, room);
        }
    }
    return 0;
}

// Rebuilds the RTU frame so that it can be shown like any other: unit 1 with the PDU 03 02 00 0A
// gives 1 + 4 + 2 = 7 bytes.
void NetLine::KeepDropped(const MbapFrame& f) {
    std::vector<std::uint8_t> frame(1 + f.pduLength + 2);
    frame[0] = f.unit;
    std::memcpy(frame.data() + 1, f.pdu, static_cast<std::size_t>(f.pduLength));
    const std::uint16_t crc = RtuCrc(frame.data(), 1 + f.pduLength);
    frame[1 + f.pduLength] = static_cast<std::uint8_t>(crc & 0xFF);
    frame[2 + f.pduLength] = static_cast<std::uint8_t>(crc >> 8);
    if (droppedAnswers.size() == kDroppedAnswersKept) droppedAnswers.erase(droppedAnswers.begin());
    droppedAnswers.push_back(std::move(frame));
}

std::vector<std::vector<std::uint8_t>> NetLine::TakeDroppedAnswers() {
    return std::exchange(droppedAnswers, {});
}

// The answer as the RTU frame the master reads: unit, PDU, CRC low byte first.
int NetLine::ModbusTcpAnswer(std::uint8_t* out, int room) {
    if (!haveAnswer) return 0;
    // Handed out once. An answer longer than room is dropped whole, as a cut frame could only fail
    // its checksum.
    haveAnswer = false;
    const int length = 1 + answer.pduLength + 2;
    if (length > room) return 0;
    out[0] = answer.unit;
    std::memcpy(out + 1, answer.pdu, static_cast<std::size_t>(answer.pduLength));
    const std::uint16_t crc = RtuCrc(out, 1 + answer.pduLength);
    out[1 + answer.pduLength] = static_cast<std::uint8_t>(crc & 0xFF);
    out[2 + answer.pduLength] = static_cast<std::uint8_t>(crc >> 8);
    return length;
}

int NetLine::Read(std::uint8_t* buffer, std::uint16_t maxBytes, const FrameEnd& complete) {
    if (!isOpen) {
        Diagnostic("com port is not open!\r\n");
        return 0;
    }
    const Clock::time_point start = Clock::now();
    const std::uint64_t totalMs =
        std::uint64_t{timeouts.readTotalMultiplier} * maxBytes + std::uint64_t{timeouts.readTotalConstant};
    // A total of 0 sets no limit, as with the Win32 time-outs; the read then ends by its bytes, a
    // gap or a lost line.
    const Clock::time_point totalEnd =
        totalMs == 0 ? Clock::time_point::max()
                     : start + std::chrono::milliseconds(static_cast<long long>(totalMs));
    const auto interval = std::chrono::milliseconds(timeouts.readInterval);
    int received = 0;
    Clock::time_point lastByte{};
    while (received < maxBytes) {
        Clock::time_point deadline = totalEnd;
        // The gap counts from the last piece, so it cannot end a read before the first byte; until
        // then only the total applies.
        if (received > 0 && timeouts.readInterval > 0 && lastByte + interval < deadline)
            deadline = lastByte + interval;
        int wait = 50;
        if (deadline != Clock::time_point::max()) {
            if (Clock::now() >= deadline) break;
            // MsUntil drops fractions, so without the extra millisecond the last part of the wait
            // would spin with a time-out of 0.
            wait = std::min(MsUntil(deadline) + 1, 50);
        }
        const int n = Take(buffer + received, maxBytes - received, wait);
        if (n < 0) return 0;
        // Has to come before the test for 0, which is what Take returns in this case too. The read
        // ends now instead of sitting out the total time-out.
        if (gatewayNoReply) {
            gatewayNoReply = false;
            return 0;
        }
        if (n == 0) continue;
        if (received == 0) NoteFirstByte();
        received += n;
        lastByte = Clock::now();
        if (complete) {
            // Sees everything received so far, not just the last piece. Bytes behind the answer
            // are not returned, and the minimum guards against an end beyond what has arrived.
            const int end = complete(buffer, received);
            if (end > 0) return std::min(end, received);
        }
    }
    // Whatever comes after a read that heard nothing belongs to no known request time.
    if (received == 0) awaitingFirstByte = false;
    return received;
}

bool NetLine::Write(const std::uint8_t* buffer, std::uint16_t count) {
    if (!isOpen) {
        Diagnostic("com port is not open!\r\n");
        return false;
    }
    std::uint8_t out[MbapReader::kHeaderLength + MbapFrame::kMaxPdu];
    int length = 0;
    std::string wide;
    const std::uint8_t* data = out;
    switch (address.kind) {
        case NetLineKind::RawTcp:
            data = buffer;
            length = count;
            break;
        case NetLineKind::Rfc2217:
            // Telnet doubles every 0xFF in the data, so twice the count is the worst case.
            wide.resize(2u * count);
            length = TelnetReader::Escape(buffer, count, reinterpret_cast<std::uint8_t*>(wide.data()));
            data = reinterpret_cast<const std::uint8_t*>(wide.data());
            break;
        case NetLineKind::ModbusTcp: {
            // An RTU frame: unit, PDU, CRC. Anything else (a DCON line) has no place on a gateway.
            if (count < 4 || count - 3 > MbapFrame::kMaxPdu ||
                RtuCrc(buffer, count - 2) != (buffer[count - 2] | (buffer[count - 1] << 8))) {
                Diagnostic("write to COM port error\r\n");
                return false;
            }
            // A fresh number for each request lets Take tell a late answer to an earlier one from
            // the answer awaited now.
            ++transaction;
            haveAnswer = gatewayNoReply = false;
            // The unit and the two CRC bytes are not part of the PDU: an 8-byte read request has a
            // PDU of 5 and leaves as 7 + 5 = 12 bytes.
            length = MbapReader::Build(transaction, buffer[0], buffer + 1, count - 3, out);
            break;
        }
    }
    // The bytes' own time on the far line, the server's hold and the round trip, and a margin.
    const int charUs = static_cast<int>(11.0 * 1e6 / std::max(speed, 1));
    // Reckoned in microseconds, since whole milliseconds per character would be 0 at high speeds:
    // 256 bytes at 115200 bit/s are 256 * 95 / 1000 = 24 ms. The product needs 64 bits at very low
    // speeds.
    const int limitMs = static_cast<int>(static_cast<long long>(count) * charUs / 1000) + ExtraMs() + 200;
    NetError error;
    if (!socket.SendAll(data, length, limitMs, error)) {
        Diagnostic("write to COM port error\r\n");
        // Part of the request may already be on its way, and the stream offers no means of taking
        // it back, so the connection is given up.
        return Failed(error);
    }
    writtenAt = Clock::now();
    // The length before wrapping, because NoteFirstByte reckons with what travels on the serial
    // line, not on the network.
    writtenBytes = count;
    awaitingFirstByte = true;
    return true;
}

void NetLine::DiscardInput() {
    if (!isOpen) return;
    // Through the framing all the same: a Telnet command or a frame split across the discard
    // must be taken up where it stopped.
    std::uint8_t scratch[kChunk];
    // At most 64 pieces of 512 bytes, 32768 in all, so a far end that never stops sending cannot
    // hold the caller here.
    for (int i = 0; i < 64 && socket.Pending() > 0; ++i) {
        if (Take(scratch, kChunk, 0) < 0) return;
    }
    haveAnswer = gatewayNoReply = false;
}

// Counts what the socket holds before the framing is taken off, so a figure above 0 does not
// promise data from Read.
int NetLine::BytesWaiting() const {
    return isOpen ? socket.Pending() : 0;
}

bool NetLine::WaitPresent(int milliseconds) {
    if (!isOpen) {
        // The time is waited out on a closed line as well, which keeps a caller's loop at its
        // pace. A line closed on purpose is not reported as lost.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max(milliseconds, 0)));
        return !lost;
    }
    NetError error;
    if (!socket.Watch(milliseconds, error)) return Failed(error);
    return true;
}

// Queues the requests, sends them together and waits for the answers. True means that the
// connection held, not that the server agreed.
bool NetLine::SendLineSettings(bool speedToo, bool framingToo) {
    std::uint8_t out[16];
    const auto request = [&](std::uint8_t command, const std::uint8_t* value, int n) {
        const int k = TelnetReader::BuildComPort(command, value, n, out);
        replies.append(reinterpret_cast<const char*>(out), static_cast<std::size_t>(k));
        if (command != kSetControl) {
            awaiting |= 1u << command;
            std::uint32_t v = 0;
            for (int i = 0; i < n; ++i) v = v << 8 | value[i];
            asked[command] = v;
            // Zeroed before sending, so that 0 after the wait means the server gave no value.
            confirmed[command] = 0;
        }
    };
    // Commands not sent this time must read as not asked, or LastSettingsAgreed would judge them
    // by an earlier request.
    for (std::uint32_t& a : asked) a = 0;
    if (speedToo) {
        const auto s = static_cast<std::uint32_t>(speed);
        // High byte first: 115200 goes out as 00 01 C2 00.
        const std::uint8_t v[4] = {static_cast<std::uint8_t>(s >> 24), static_cast<std::uint8_t>(s >> 16),
                                   static_cast<std::uint8_t>(s >> 8), static_cast<std::uint8_t>(s)};
        request(kSetBaudRate, v, 4);
    }
    if (framingToo) {
        const std::uint8_t size = static_cast<std::uint8_t>(dataBits);
        const std::uint8_t par = ParityCode(parity);
        const std::uint8_t stop = StopCode(stopBits);
        const std::uint8_t noFlow = 1;
        request(kSetDataSize, &size, 1);
        request(kSetParity, &par, 1);
        request(kSetStopSize, &stop, 1);
        // No flow control, as on a local port. A server in front of a line without handshake
        // lines may never confirm it: nothing waits for that.
        request(kSetControl, &noFlow, 1);
    }
    if (!FlushReplies()) return false;
    return AwaitConfirmations(kConfirmWaitMs + ExtraMs());
}

// Running out of time still gives true, with the missing values left at 0 in confirmed; false
// means that the line is gone.
bool NetLine::AwaitConfirmations(int boundMs) {
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(boundMs);
    std::uint8_t scratch[kChunk];
    while (awaiting != 0) {
        const int left = MsUntil(until);
        if (left <= 0) {
            Diagnostic("rfc2217: " + address.HostPort() + " did not confirm the line settings; going on\r\n");
            awaiting = 0;
            break;
        }
        // The line's bytes meanwhile are dropped: they were sent at the settings being replaced.
        if (Take(scratch, 0, std::min(left, 50)) < 0) return false;
    }
    return true;
}

// Finds out by doing it: the settings are put to the server and the former ones restored. Both
// steps change the real line, so no exchange may be under way.
bool NetLine::CanTake(int nextSpeed, Parity nextParity, std::uint8_t nextDataBits, StopBits nextStopBits) {
    if (!isOpen || !CanSetSpeed()) return true;
    const int keepSpeed = speed;
    const Parity keepParity = parity;
    const auto keepDataBits = static_cast<std::uint8_t>(dataBits);
    const StopBits keepStopBits = stopBits;
    const bool taken = Reconfigure(nextSpeed, nextParity, nextDataBits, nextStopBits);
    // Saved because restoring the old settings may write a failure of its own.
    const std::string why = failure;
    // The trial itself may have lost the connection, and then there is nothing to restore.
    if (isOpen) Reconfigure(keepSpeed, keepParity, keepDataBits, keepStopBits);
    failure = why;
    // A restore that succeeds clears the refusal, so it is set again afterwards.
    if (!taken) speedRefusal = why;
    return taken;
}

bool NetLine::LastSettingsAgreed() const {
    // A command left unanswered counts as a disagreement: 115200 asked and 0 confirmed gives
    // false.
    for (int command = kSetBaudRate; command <= kSetStopSize; ++command)
        if (asked[command] != 0 && confirmed[command] != asked[command]) return false;
    return true;
}

std::string NetLine::SpeedNotTakenText() const {
    const std::uint32_t got = confirmed[kSetBaudRate];
    return Text(LinkMsg::NetSpeedNotTaken, address.HostPort(), asked[kSetBaudRate],
                got != 0 ? std::to_string(got) : Text(LinkMsg::NetNoConfirmation));
}

// False does not by itself mean a closed line: when the server keeps another speed, the connection
// stays open and speedRefusal says why.
bool NetLine::SetSpeed(int next) {
    if (!isOpen) return false;
    if (next <= 0) return false;
    const int before = speed;
    speed = next;
    if (!CanSetSpeed()) return true;  // the far end's speed: only the time-outs take it
    if (!SendLineSettings(true, false)) return false;
    if (confirmed[kSetBaudRate] == static_cast<std::uint32_t>(next)) {
        speedRefusal.clear();
        return true;
    }
    // The server's line stays where it was: the time-outs follow it, not the speed asked.
    failure = speedRefusal = SpeedNotTakenText();
    Diagnostic("rfc2217: " + failure + "\r\n");
    const std::uint32_t got = confirmed[kSetBaudRate];
    // Asked for 115200 and told 57600, the line reckons with 57600; with no answer it returns to
    // the speed before.
    speed = got != 0 ? static_cast<int>(got) : before;
    return false;
}

bool NetLine::Reconfigure(int next, Parity nextParity, std::uint8_t nextDataBits, StopBits nextStopBits) {
    if (!isOpen) return false;
    if (next <= 0 || nextDataBits < 5 || nextDataBits > 8) return false;
    speed = next;
    parity = nextParity;
    // An unfit stop-bit setting does not end the call: the former one stays and the other settings
    // are still sent.
    if (CSerialCom::StopBitsFit(nextStopBits, nextDataBits)) {
        stopBits = nextStopBits;
    } else {
        Diagnostic("Error opening port: Using five data bits with 2 stop bits - invalid combination,\r\n");
        Diagnostic("as well as 6, 7 or 8 data bits with 1.5 stop bits.\r\n");
    }
    dataBits = nextDataBits;
    if (!CanSetSpeed()) return true;
    if (!SendLineSettings(true, true)) return false;
    if (LastSettingsAgreed()) {
        speedRefusal.clear();
        return true;
    }
    failure = speedRefusal = SpeedNotTakenText();
    Diagnostic("rfc2217: " + failure + "\r\n");
    // The time-outs and delay samples are computed from speed, so it takes the figure the server
    // named.
    if (confirmed[kSetBaudRate] != 0) speed = static_cast<int>(confirmed[kSetBaudRate]);
    return false;
}

bool NetLine::SetReplyTimeouts(const float& silentIntervalMs, const int& expectedBytes, int totalTimeoutMs) {
    if (!isOpen) return false;
    Timeouts next = timeouts;
    if (!CSerialCom::ComputeReplyTimeouts(speed, dataBits, StopBitsFactor(stopBits), silentIntervalMs,
                                          expectedBytes, totalTimeoutMs, next)) {
        Close();
        return false;
    }
    // The gap needs the allowance as much as the total does, since the network may deliver one
    // answer in pieces: with 35 ms extra, an interval of 4 becomes 39. ExtraMs is taken anew at
    // each call, so fresh delay samples take effect here.
    next.readInterval += static_cast<std::uint32_t>(ExtraMs());
    next.readTotalConstant += static_cast<std::uint32_t>(ExtraMs());
    timeouts = next;
    return true;
}
