// What a hostile or broken server can send to the Telnet and MBAP readers, and the names of
// network lines as people type them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "link/MbapReader.h"
#include "link/NetAddress.h"
#include "link/TelnetReader.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The events are copied here and their bytes are read after RunTelnet has returned and its reader
// is gone, so an event has to carry its own data.
struct TelnetRun {
    Bytes data;
    std::vector<TelnetEvent> events;
};

// Feeds `in` in pieces of `piece` bytes: a command split anywhere must come out the same.
TelnetRun RunTelnet(const Bytes& in, int piece, int room = 4096) {
    // One reader serves the whole run: what it remembers between two Feed calls is what joins a
    // command cut across pieces.
    TelnetReader r;
    TelnetRun run;
    std::uint8_t out[4096];
    // The room is for the whole run, not for one piece, and must not exceed the 4096 bytes of
    // `out`.
    int left = room;
    for (std::size_t i = 0; i < in.size(); i += static_cast<std::size_t>(piece)) {
        // The last piece may be shorter: 11 bytes in pieces of 2 make five pieces of 2 and one of
        // 1.
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(piece), in.size() - i));
        const int k =
            r.Feed(in.data() + i, n, out, left, [&](const TelnetEvent& e) { run.events.push_back(e); });
        // Feed writes at the start of `out` on each call, so its k bytes are copied off before the
        // next piece overwrites them.
        run.data.insert(run.data.end(), out, out + k);
        left -= k;
    }
    return run;
}

TEST(TelnetReader, SeparatesTheLinesBytesFromCommandsHoweverTheyAreCut) {
    struct Case {
        const char* what;
        Bytes in;
        Bytes data;
        int events;
    };
    // In the inputs 255 is IAC, 250 opens a subnegotiation, 240 after an IAC closes it, 253 is DO
    // and 44 is the COM Port option. In the case that breaks off a subnegotiation, 255 253 3 is
    // taken whole as a command, so 3 is not line data and 0x07 is. Two events are due there,
    // though no 255 240 ever came.
    const Case cases[] = {
        {"plain bytes", {1, 2, 3}, {1, 2, 3}, 0},
        {"a doubled IAC is one 0xFF of the line", {0x01, 255, 255, 0x02}, {0x01, 0xFF, 0x02}, 0},
        {"negotiation between bytes", {0x10, 255, 253, 44, 0x11}, {0x10, 0x11}, 1},
        {"a COM Port answer", {255, 250, 44, 101, 0, 0, 0x25, 0x80, 255, 240, 0x42}, {0x42}, 1},
        {"an escaped IAC inside a subnegotiation", {255, 250, 44, 101, 255, 255, 1, 2, 3, 255, 240}, {}, 1},
        {"NOP and GA carry nothing", {255, 241, 0x05, 255, 249}, {0x05}, 0},
        {"a command inside a subnegotiation breaks it off",
         {255, 250, 44, 1, 2, 255, 253, 3, 0x07},
         {0x07},
         2},
        {"a subnegotiation never ended swallows, and nothing more", {255, 250, 44, 1, 2, 3, 4, 5}, {}, 0},
        {"IAC at the very end waits for the next piece", {0x09, 255}, {0x09}, 0},
    };
    for (const Case& c : cases) {
        // Pieces of 1 put a cut between any two neighbouring bytes; 1000 is longer than the
        // longest input and hands it over in one call.
        for (int piece : {1, 2, 3, 1000}) {
            const TelnetRun run = RunTelnet(c.in, piece);
            EXPECT_EQ(run.data, c.data) << c.what << ", pieces of " << piece;
            EXPECT_EQ(static_cast<int>(run.events.size()), c.events) << c.what << ", pieces of " << piece;
        }
    }
}

TEST(TelnetReader, ReportsTheServersAnswerAndKeepsOnlyWhatFits) {
    // 101 is the server's form of command 1, and the four bytes after it are a speed, high byte
    // first: 0x00004B00 is 19200. The option, 44, is reported apart and is not repeated in the
    // event's data.
    const TelnetRun answer = RunTelnet({255, 250, 44, 101, 0, 0, 0x4B, 0x00, 255, 240}, 1);
    // ASSERT, because the lines below index events[0].
    ASSERT_EQ(answer.events.size(), 1u);
    EXPECT_EQ(answer.events[0].kind, TelnetEvent::Kind::Sub);
    EXPECT_EQ(answer.events[0].option, 44);
    EXPECT_EQ(Bytes(answer.events[0].data, answer.events[0].data + answer.events[0].length),
              (Bytes{101, 0, 0, 0x4B, 0x00}));
    EXPECT_FALSE(answer.events[0].truncated);

    // A subnegotiation of 100 000 bytes costs the fixed buffer and is marked cut.
    Bytes huge = {255, 250, 44};
    // The whole input is 100 006 bytes, so at 4096 a piece the subnegotiation spans 25 calls.
    // After its buffer is full the reader still has to look for 255 240, or the closing 0x31 would
    // be swallowed instead of coming out as line data.
    huge.insert(huge.end(), 100000, 0x55);
    huge.insert(huge.end(), {255, 240, 0x31});
    const TelnetRun big = RunTelnet(huge, 4096);
    ASSERT_EQ(big.events.size(), 1u);
    EXPECT_TRUE(big.events[0].truncated);
    EXPECT_EQ(big.events[0].length, TelnetEvent::kMaxData);
    EXPECT_EQ(big.data, Bytes{0x31});

    // The line's bytes beyond the caller's room are dropped, never written past it.
    const TelnetRun narrow = RunTelnet({1, 2, 3, 4, 5, 6}, 6, 4);
    // The returned count is what was written, 4, and not the 6 bytes that were consumed.
    EXPECT_EQ(narrow.data, (Bytes{1, 2, 3, 4}));
}

TEST(TelnetReader, EscapesEveryIacWeSend) {
    const Bytes in = {0x01, 0xFF, 0xFF, 0x02, 0xFF};
    // Twice the five input bytes, for the case that each is 0xFF. Here three are, so n is 8.
    std::uint8_t out[10];
    const int n = TelnetReader::Escape(in.data(), static_cast<int>(in.size()), out);
    EXPECT_EQ(Bytes(out, out + n), (Bytes{0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0xFF, 0xFF}));
    // And what we send reads back as it was.
    EXPECT_EQ(RunTelnet(Bytes(out, out + n), 1).data, in);

    // A speed whose bytes hold 0xFF is escaped inside the request too.
    const std::uint8_t baud[4] = {0x00, 0x00, 0xFF, 0x10};
    // Six bytes frame the value, and four value bytes can double to eight, so 14 is the longest
    // request for a four-byte value.
    std::uint8_t frame[16];
    const int k = TelnetReader::BuildComPort(1, baud, 4, frame);
    EXPECT_EQ(Bytes(frame, frame + k), (Bytes{255, 250, 44, 1, 0x00, 0x00, 0xFF, 0xFF, 0x10, 255, 240}));
    // A five-byte value is refused with 0. `baud` holds four, so the length has to be checked
    // before the bytes are read.
    EXPECT_EQ(TelnetReader::BuildComPort(1, baud, 5, frame), 0);
}

// `ok` starts true, so a stream that ends in the middle of a frame counts as good: the rest may
// still come.
struct MbapRun {
    std::vector<MbapFrame> frames;
    bool ok = true;
};

MbapRun RunMbap(const Bytes& in, int piece) {
    MbapReader r;
    MbapRun run;
    // The first refusal ends the run, and no later piece reaches that reader. Frames completed
    // before it stay in the result.
    for (std::size_t i = 0; i < in.size() && run.ok; i += static_cast<std::size_t>(piece)) {
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(piece), in.size() - i));
        run.ok = r.Feed(in.data() + i, n, [&](const MbapFrame& f) { run.frames.push_back(f); });
    }
    return run;
}

TEST(MbapReader, CutsTheStreamIntoFramesAndRefusesImpossibleHeaders) {
    struct Case {
        const char* what;
        Bytes in;
        int frames;
        bool ok;
    };
    // The header is transaction, protocol and length, two bytes each with the high byte first,
    // then the unit. The length counts the unit and the PDU: 5 in the first case is one unit byte
    // and the four bytes 3, 2, 0x12, 0x34. The refused lengths come with few or no PDU bytes, so
    // the header alone must settle it, without waiting for 65535 bytes.
    const Case cases[] = {
        {"one read answer", {0, 7, 0, 0, 0, 5, 1, 3, 2, 0x12, 0x34}, 1, true},
        {"two frames back to back", {0, 1, 0, 0, 0, 3, 9, 0x83, 2, 0, 2, 0, 0, 0, 3, 9, 0x86, 0x0B}, 2, true},
        {"a frame begun, not ended", {0, 1, 0, 0, 0, 6, 1, 3}, 0, true},
        {"another protocol", {0, 1, 0, 1, 0, 3, 1, 3, 0}, 0, false},
        {"length 0", {0, 1, 0, 0, 0, 0, 1}, 0, false},
        {"length 1: a unit and no function", {0, 1, 0, 0, 0, 1, 1}, 0, false},
        {"the largest PDU",
         [] {
             // 254 is one unit byte plus the largest PDU of 253.
             Bytes b = {0, 1, 0, 0, 0, 254, 1};
             b.insert(b.end(), 253, 0x11);
             return b;
         }(),
         1, true},
        {"one past the largest", {0, 1, 0, 0, 0, 255, 1, 3}, 0, false},
        {"a length of 65535", {0, 1, 0, 0, 0xFF, 0xFF, 1, 3}, 0, false},
    };
    for (const Case& c : cases) {
        // A piece of 4 ends just before the length field, so the seven-byte header has to be put
        // together from two calls.
        for (int piece : {1, 4, 1000}) {
            const MbapRun run = RunMbap(c.in, piece);
            EXPECT_EQ(static_cast<int>(run.frames.size()), c.frames) << c.what << ", pieces of " << piece;
            EXPECT_EQ(run.ok, c.ok) << c.what << ", pieces of " << piece;
        }
    }
    // Pieces of 3 cut between the two bytes of the protocol field. The PDU is 4 bytes long, the
    // length field's 5 less the unit.
    const MbapRun one = RunMbap({0x12, 0x34, 0, 0, 0, 5, 7, 3, 2, 0xAB, 0xCD}, 3);
    ASSERT_EQ(one.frames.size(), 1u);
    EXPECT_EQ(one.frames[0].transaction, 0x1234);
    EXPECT_EQ(one.frames[0].unit, 7);
    EXPECT_EQ(Bytes(one.frames[0].pdu, one.frames[0].pdu + one.frames[0].pduLength),
              (Bytes{3, 2, 0xAB, 0xCD}));
}

TEST(MbapReader, BuildsWhatItReads) {
    const Bytes pdu = {3, 0, 0, 0, 26};
    std::uint8_t out[MbapReader::kHeaderLength + MbapFrame::kMaxPdu];
    // The length written is 6: the unit and five PDU bytes.
    const int n = MbapReader::Build(0xBEEF, 17, pdu.data(), static_cast<int>(pdu.size()), out);
    EXPECT_EQ(Bytes(out, out + n), (Bytes{0xBE, 0xEF, 0, 0, 0, 6, 17, 3, 0, 0, 0, 26}));
    EXPECT_EQ(MbapReader::Build(1, 1, pdu.data(), 0, out), 0);
    // `pdu` holds five bytes, so this length must be refused before anything is copied.
    EXPECT_EQ(MbapReader::Build(1, 1, pdu.data(), MbapFrame::kMaxPdu + 1, out), 0);
    // The RTU CRC the gateway line adds: the check value of the standard example frame.
    const Bytes rtu = {0x01, 0x03, 0x00, 0x00, 0x00, 0x0A};
    // This is the number itself; on a Modbus RTU line its low byte goes first, 0xC5 and then 0xCD.
    EXPECT_EQ(RtuCrc(rtu.data(), static_cast<int>(rtu.size())), 0xCDC5);
}

TEST(NetAddress, TakesTheThreeSchemesAndRefusesTheRest) {
    struct Case {
        const char* name;
        bool ok;
        NetLineKind kind;
        const char* hostPort;
    };
    // Ports run from 1 to 65535, so 0 and 65536 are tried as the nearest misses. A closing slash
    // is dropped, while the brackets of an IPv6 host stay in HostPort, where they keep its colons
    // apart from the one before the port. In the refused rows the kind and the empty host are
    // fillers that are not compared.
    const Case cases[] = {
        {"tcp://192.168.1.50:4001", true, NetLineKind::RawTcp, "192.168.1.50:4001"},
        {"rfc2217://moxa-7.plant.local:950", true, NetLineKind::Rfc2217, "moxa-7.plant.local:950"},
        {"modbus-tcp://gw:502/", true, NetLineKind::ModbusTcp, "gw:502"},
        {"tcp://[::1]:4001", true, NetLineKind::RawTcp, "[::1]:4001"},
        {"tcp://host", false, NetLineKind::RawTcp, ""},
        {"tcp://host:", false, NetLineKind::RawTcp, ""},
        {"tcp://host:0", false, NetLineKind::RawTcp, ""},
        {"tcp://host:65536", false, NetLineKind::RawTcp, ""},
        {"tcp://host:12ab", false, NetLineKind::RawTcp, ""},
        {"tcp://:502", false, NetLineKind::RawTcp, ""},
        {"tcp://ho st:502", false, NetLineKind::RawTcp, ""},
        {"tcp://[::1:502", false, NetLineKind::RawTcp, ""},
        {"udp://host:502", false, NetLineKind::RawTcp, ""},
        {"telnet://host:23", false, NetLineKind::RawTcp, ""},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(LooksLikeNetAddress(c.name)) << c.name;
        const auto a = ParseNetAddress(c.name);
        EXPECT_EQ(a.has_value(), c.ok) << c.name;
        if (a && c.ok) {
            EXPECT_EQ(a->kind, c.kind) << c.name;
            EXPECT_EQ(a->HostPort(), c.hostPort) << c.name;
        }
    }
    EXPECT_FALSE(LooksLikeNetAddress("/dev/ttyUSB0"));
    EXPECT_FALSE(LooksLikeNetAddress("COM3"));
}

}  // namespace
