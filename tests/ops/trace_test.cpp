// The exchange observer under the operations: what a Connect puts on the line reaches it in
// order, byte for byte as the simulator saw it, with each reply judged and timed.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Recorder.h"
#include "SimProcess.h"
#include "ops/Connect.h"
#include "ops/TraceFormat.h"
#include "protocol/FrameMeaning.h"

namespace {

// Stores a copy of each entry it is handed, so a test can check the whole sequence after the
// operation has returned.
struct EntryLog : ExchangeObserver {
    void OnExchange(const ExchangeEntry& e) override { entries.push_back(e); }
    std::vector<ExchangeEntry> entries;
};

// A simulated module and a line whose exchanges are logged, with the link settings to reach it.
struct TracedLine {
    explicit TracedLine(std::vector<std::string> simOptions) : sim(std::move(simOptions)) {
        // The line is given the address of this object's own log, so a TracedLine must stay where
        // it was built: a copy would have a line that still reports to the first one's log.
        line.SetObserver(&log);
        link.device = sim.path();
    }
    // The tests unpack this struct with structured bindings, which go by declaration order. A
    // member added, removed or moved here has to be matched in each "auto& [...]" line.
    SimProcess sim;
    ModuleLine line;
    EntryLog log;
    LinkSettings link;
    ModuleParamRecord record;
    Recorder op;
};

// The entries as the simulator's log shows the same traffic ("rx ..." for what it received).
std::vector<std::string> AsSimSees(const std::vector<ExchangeEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) {
        std::string shown;
        // Modbus bytes are compared as hex text, DCON bytes as the characters themselves, with the
        // carriage return written out as a backslash and an r.
        if (e.protocol == TraceProtocol::Modbus) {
            shown = HexBytes(e.bytes.data(), e.bytes.size());
        } else {
            for (const std::uint8_t b : e.bytes)
                shown += b == '\r' ? std::string("\\r") : std::string(1, char(b));
        }
        // The direction is turned round here: what the line sent is what the simulator received,
        // so Sent becomes "rx".
        out.push_back((e.direction == TraceDirection::Sent ? "rx " : "tx ") + shown);
    }
    return out;
}

TEST(Trace, ModbusConnectGivesRequestThenReplyAsTheModuleSawThem) {
    TracedLine t({"--type", "20"});
    ASSERT_TRUE(t.sim.started());
    auto& [sim, line, log, link, record, op] = t;
    ASSERT_TRUE(ConnectModule(line, link, record, op).ok());

    ASSERT_EQ(log.entries.size(), 2u);
    const ExchangeEntry& rq = log.entries[0];
    const ExchangeEntry& rp = log.entries[1];
    EXPECT_EQ(rq.direction, TraceDirection::Sent);
    // Address 1, function 3, start register 0, count 0x001A = 26, then the CRC with its low byte
    // first.
    EXPECT_EQ(TraceBytesText(rq), "01 03 00 00 00 1A C4 01");
    EXPECT_EQ(TraceMeaningText(rq),
              "адрес 1, функция 3 чтение регистров хранения: регистры 0-25 (26), CRC верна");
    // A request has no reply time, and -1 marks that; only the received entry carries a latency.
    EXPECT_EQ(rq.latencyUs, -1);
    EXPECT_EQ(rp.direction, TraceDirection::Received);
    EXPECT_EQ(rp.outcome, TraceOutcome::Ok);
    // The reply is address, function and byte count (3 bytes), 26 registers of 2 bytes (52) and
    // the CRC (2), 57 bytes in all.
    EXPECT_EQ(rp.bytes.size(), 5u + 52u);
    EXPECT_GT(rp.latencyUs, 0);
    // The reply is stamped when it is complete and its latency starts no earlier than the
    // request's stamp, so the two stamps lie at least the latency apart.
    EXPECT_GE(rp.timeUs, rq.timeUs + rp.latencyUs);
    EXPECT_NE(TraceMeaningText(rp).find("21 Скорость = 7 (115200)"), std::string::npos)
        << TraceMeaningText(rp);
    EXPECT_EQ(AsSimSees(log.entries), sim.traffic());
}

// Connect to a DCON module takes three request and reply pairs: read the checksum setting, switch
// the module to Modbus, read the registers. Entries 0, 2 and 4 are therefore the requests, and 1,
// 3 and 5 their replies.
TEST(Trace, DconConnectGivesItsThreeExchangesInOrder) {
    TracedLine t({"--protocol", "dcon", "--dcon-checksum", "off", "--address", "3"});
    ASSERT_TRUE(t.sim.started());
    auto& [sim, line, log, link, record, op] = t;
    link.address = 3;
    link.protocol = Protocol::Dcon;
    ASSERT_TRUE(ConnectModule(line, link, record, op).ok());

    ASSERT_EQ(log.entries.size(), 6u);
    const std::vector<std::string> meanings = {
        TraceMeaningText(log.entries[0]), TraceMeaningText(log.entries[2]), TraceMeaningText(log.entries[4])};
    EXPECT_EQ(meanings[0], "команда $03H (чтение настройки контрольной суммы DCON)");
    EXPECT_EQ(meanings[1], "команда $03P0 (перевод модуля на протокол Modbus)");
    // rfind with position 0 tests only the start of the text, which leaves the part about the CRC
    // open.
    EXPECT_EQ(meanings[2].rfind("адрес 3, функция 3 чтение регистров хранения: регистры 0-25 (26)", 0), 0u);
    for (std::size_t i = 0; i < log.entries.size(); ++i) {
        EXPECT_EQ(log.entries[i].direction, i % 2 == 0 ? TraceDirection::Sent : TraceDirection::Received)
            << i;
        EXPECT_EQ(log.entries[i].outcome, TraceOutcome::Ok) << i;
        if (i > 0) {
            // Equal stamps are allowed, as two entries can fall within the same microsecond.
            EXPECT_GE(log.entries[i].timeUs, log.entries[i - 1].timeUs);
        }
    }
    // The first reply is still DCON and the last is Modbus, so the protocol is recorded per entry
    // and not once for the connection.
    EXPECT_EQ(log.entries[1].protocol, TraceProtocol::Dcon);
    EXPECT_EQ(log.entries[5].protocol, TraceProtocol::Modbus);
    EXPECT_EQ(AsSimSees(log.entries), sim.traffic());
}

// The module listens at 9 while the link settings keep their default address, so the request goes
// out and nobody answers. The time-out still gives a received entry, with no bytes in it, so
// requests and replies stay paired.
TEST(Trace, SilentModuleGivesATimeoutAfterTheReplyTimeout) {
    TracedLine t({"--address", "9"});
    ASSERT_TRUE(t.sim.started());
    auto& [sim, line, log, link, record, op] = t;
    EXPECT_FALSE(ConnectModule(line, link, record, op).ok());

    ASSERT_EQ(log.entries.size(), 2u);
    const ExchangeEntry& rp = log.entries[1];
    EXPECT_EQ(rp.outcome, TraceOutcome::Timeout);
    EXPECT_TRUE(rp.bytes.empty());
    EXPECT_TRUE(IsTraceError(rp));
    // Connect waits 2 s in all for its reply.
    EXPECT_GE(rp.latencyUs, 1900 * 1000);
    EXPECT_EQ(TraceMeaningText(rp), "нет ответа");
    // The text goes on with the measured time, which differs from run to run, so only its start is
    // compared.
    EXPECT_TRUE(TraceOutcomeText(rp).starts_with("тайм-аут через ")) << TraceOutcomeText(rp);
}

TEST(Trace, WithoutAnObserverNothingIsRecordedAndAfterRemovalNothingMore) {
    TracedLine t({});
    ASSERT_TRUE(t.sim.started());
    auto& [sim, line, log, link, record, op] = t;
    ASSERT_TRUE(ConnectModule(line, link, record, op).ok());
    ASSERT_EQ(log.entries.size(), 2u);
    line.SetObserver(nullptr);
    // The read has to succeed: a failed one might have put nothing on the line, and the unchanged
    // count below would then prove nothing.
    ASSERT_TRUE(ReadParams(line, record, op).ok());
    EXPECT_EQ(log.entries.size(), 2u);
}

TEST(Trace, AReadWhoseLineWentAwayIsMarkedPortLostNotTimeout) {
    // Connect gets the module's one reply, then its line goes for good.
    TracedLine t({"--close-after", "1"});
    ASSERT_TRUE(t.sim.started());
    auto& [sim, line, log, link, record, op] = t;
    ASSERT_TRUE(ConnectModule(line, link, record, op).ok());
    EXPECT_EQ(ReadParams(line, record, op).failure, OpFailure::PortLost);
    // Whether the loss shows at the request or at its reply, it is named as what it is.
    ASSERT_GT(log.entries.size(), 2u);
    EXPECT_EQ(log.entries.back().outcome, TraceOutcome::PortLost);
    // Entries 0 and 1 belong to the Connect that worked; the check starts with the first entry
    // after it.
    for (std::size_t i = 2; i < log.entries.size(); ++i)
        EXPECT_NE(log.entries[i].outcome, TraceOutcome::Timeout) << i;
}

}  // namespace
