/*
 * Runs Connect, Read and Write against a module that spoils its replies in a chosen way, and
 * checks that each failure gives one message and leaves the record, the port settings and the
 * module as they were. One table of faults feeds the three parameterised tests: the options go to
 * the simulator, and the expected code and failure are compared with what the operation returns
 * and what the recorder heard. The remaining tests stop the switch from DCON to Modbus, once with
 * replies scripted over a pseudo-terminal and once with silence.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <thread>

#include "ConnectedLine.h"
#include "Pty.h"
#include "Recorder.h"
#include "SimProcess.h"
#include "ops/Connect.h"
#include "ops/OpenPort.h"
#include "ops/ReadParams.h"
#include "ops/WriteParams.h"
#include "protocol/Outcome.h"

namespace {

// The result code picks the message, while the failure is a coarser class: a bad checksum, a
// mismatched reply and an exception are all BadReply. Both are kept so that a right class with a
// wrong message still fails.
struct FaultCase {
    std::vector<std::string> simOptions;
    int resultCode;
    OpFailure failure;
};

// Joins the options without separators: {"--exception", "4"} gives "--exception4".
std::string Name(const FaultCase& c) {
    std::string n;
    for (const auto& o : c.simOptions) n += o;
    return n;
}

class Faults : public ::testing::TestWithParam<FaultCase> {};

// The callback runs only for a result to be applied, so the flag must stay false when the exchange
// fails.
TEST_P(Faults, ConnectShowsTheOutcomeMessageAndChangesNothing) {
    const FaultCase c = GetParam();
    SimProcess sim(c.simOptions);
    ASSERT_TRUE(sim.started());
    ModuleLine line;
    ModuleParamRecord record;
    // A value set beforehand, so that a failed Connect writing to the record would show.
    record.at(field::moduleType) = std::int32_t{11};
    Recorder op;
    LinkSettings s;
    s.device = sim.path();
    bool applied = false;
    const ConnectResult r = ConnectModule(line, s, record, op, [&](const ConnectResult&) { applied = true; });
    EXPECT_EQ(r.failure, c.failure);
    EXPECT_EQ(op.said, (std::vector<std::string>{Msg(ModbusOutcomeMessage(c.resultCode))}));
    EXPECT_FALSE(applied);
    EXPECT_EQ(record.moduleTypeCode(), 11);
    // The fault is the module's, not the port's, so the port stays open.
    EXPECT_TRUE(line.port.IsOpen());
}

// Starts from an opened port and not from a finished Connect, which could not succeed under these
// faults.
TEST_P(Faults, ReadShowsTheOutcomeMessageAndDecodesNothing) {
    const FaultCase c = GetParam();
    ModuleParamRecord record;
    Recorder op;
    OpenedModule m(c.simOptions);
    ASSERT_TRUE(m.opened);
    // Names for the members of m, not copies: the line used below is the one that was opened.
    auto& [sim, line, opened] = m;
    bool applied = false;
    const ReadResult r = ReadParams(line, record, op, [&](const ReadResult&) { applied = true; });
    EXPECT_EQ(r.failure, c.failure);
    EXPECT_TRUE(r.items.empty());
    EXPECT_FALSE(applied);
    EXPECT_EQ(op.said, (std::vector<std::string>{Msg(ModbusOutcomeMessage(c.resultCode))}));
}

// Block A goes out first and the network settings later, so a failure on block A must leave both
// sides at the old address and speed.
TEST_P(Faults, WriteStopsAfterBlockAAndKeepsThePortAndAddress) {
    const FaultCase c = GetParam();
    ModuleParamRecord record;
    Recorder op;
    OpenedModule m(c.simOptions);
    ASSERT_TRUE(m.opened);
    auto& [sim, line, opened] = m;
    // Both values differ from those in use (1 and 115200), so a switch made too early would be
    // visible in the checks below.
    record.at(field::address) = std::int32_t{7};
    record.at(field::speed) = std::string("9600");
    bool applied = false;
    const WriteResult w = WriteParams(line, record, 8, op, [&](const WriteResult&) { applied = true; });
    EXPECT_EQ(w.failure, c.failure);
    EXPECT_FALSE(applied);
    EXPECT_EQ(op.said, (std::vector<std::string>{Msg(ModbusOutcomeMessage(c.resultCode))}));
    const auto rx = sim.requests();
    // One request in all: the failed block is neither repeated nor followed by the next. The
    // ASSERT also guards the rx[0] below.
    ASSERT_EQ(rx.size(), 1u);
    // Address 1, function 0x10 (write multiple registers), start register 0, 7 registers.
    EXPECT_TRUE(rx[0].starts_with("01 10 00 00 00 07"));
    EXPECT_EQ(line.modbusExchange->request.address, 1);
    EXPECT_EQ(cfgetospeed(&line.port.LineSettings()), B115200);
    EXPECT_EQ(sim.stateValue("address"), "1");
    EXPECT_EQ(sim.stateValue("speed"), "115200");
}

INSTANTIATE_TEST_SUITE_P(
    Sim, Faults,
    ::testing::Values(FaultCase{{"--drop-every", "1"}, kModbusNoReply, OpFailure::NoReply},
                      FaultCase{{"--bad-crc"}, kModbusBadCrc, OpFailure::BadReply},
                      FaultCase{{"--exception", "2"}, kModbusIllegalAddress, OpFailure::BadReply},
                      FaultCase{{"--wrong-address", "7"}, kModbusMismatch, OpFailure::BadReply},
                      // Any exception code fails, with its own message: none is taken as an answer.
                      FaultCase{{"--exception", "4"}, kModbusOtherException + 4, OpFailure::BadReply},
                      FaultCase{{"--exception", "12"}, kModbusOtherException + 12, OpFailure::BadReply}),
    [](const ::testing::TestParamInfo<FaultCase>& info) {
        // Test names may hold only letters, digits and underscores and must be unique.
        // "--exception12" becomes "exception12", so the code keeps the exception rows apart.
        std::string n = Name(info.param);
        // The cast matters: isalnum is undefined for a negative char.
        std::erase_if(n, [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); });
        return n;
    });

// The module answers the switch to Modbus ("$01P0") with a refusal ("?01"): the switch stops
// there, with the refusal's message, and nothing is read.
TEST(Faults, RefusedDconCommandStopsTheSwitch) {
    Pty pty;
    ASSERT_TRUE(pty.IsOpen());
    std::string heard;
    // ConnectModule blocks until it is answered, so the module's side needs its own thread.
    std::thread module([&] {
        // One command line in, one reply out: "$01H" is answered, "$01P0" refused.
        for (const char* reply : {"!010\r", "?01\r"}) {
            const std::vector<std::uint8_t> line = pty.ReceiveLine(5000);
            heard.append(line.begin(), line.end());
            // Ends the thread when no line came or the reply could not be sent, so the join below
            // returns even if Connect sends fewer commands.
            if (line.empty() || !pty.Send(reply)) return;
        }
    });
    ModuleLine line;
    ModuleParamRecord record;
    Recorder op;
    LinkSettings s;
    s.device = pty.Path();
    s.protocol = Protocol::Dcon;
    const ConnectResult r = ConnectModule(line, s, record, op);
    // The thread writes to heard, so it may be read only after the join.
    module.join();
    EXPECT_EQ(heard, "$01H\r$01P0\r");
    EXPECT_EQ(r.failure, OpFailure::BadReply);
    EXPECT_FALSE(r.dconSwitched);
    EXPECT_EQ(op.said, (std::vector<std::string>{Msg(DconOutcomeMessage(kDconRefused))}));
}

TEST(Faults, SilentDconModuleStopsTheSwitch) {
    // A DCON module at another address than asked: nobody answers the "$AAH".
    SimProcess sim({"--protocol", "dcon", "--address", "2"});
    ASSERT_TRUE(sim.started());
    ModuleLine line;
    ModuleParamRecord record;
    Recorder op;
    LinkSettings s;
    // The address is left at its default 1, while the module listens at 2.
    s.device = sim.path();
    s.protocol = Protocol::Dcon;
    const ConnectResult r = ConnectModule(line, s, record, op);
    EXPECT_EQ(r.failure, OpFailure::NoReply);
    EXPECT_FALSE(r.dconSwitched);
    EXPECT_EQ(op.said, (std::vector<std::string>{Msg(DconOutcomeMessage(kDconNoReply))}));
    EXPECT_EQ(sim.stateValue("protocol"), "dcon");
}

}  // namespace
