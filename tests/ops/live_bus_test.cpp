// Operations on a line that answers oddly: replies that do not answer the request, a Write whose
// reply to the network block never comes, Testing against a module that fails some exchanges.
#include <gtest/gtest.h>

#include "ConnectedLine.h"
#include "Recorder.h"
#include "SimProcess.h"
#include "ops/Connect.h"
#include "ops/OpenPort.h"
#include "ops/ReadParams.h"
#include "ops/TestPoll.h"
#include "ops/WriteParams.h"
#include "protocol/Outcome.h"

namespace {

TEST(LiveBus, AShortReadReplyFailsConnectAndReadAndNothingIsUsed) {
    SimProcess sim({"--short-read", "1"});
    ASSERT_TRUE(sim.started());
    ModuleLine line;
    ModuleParamRecord record;
    Recorder op;
    LinkSettings s;
    s.device = sim.path();
    bool applied = false;
    const ConnectResult r = ConnectModule(line, s, record, op, [&](const ConnectResult&) { applied = true; });
    EXPECT_EQ(r.failure, OpFailure::BadReply);
    EXPECT_FALSE(applied);
    EXPECT_EQ(op.said, (std::vector<std::string>{Msg(ModbusOutcomeMessage(kModbusMismatch))}));

    op.said.clear();
    const ReadResult rr = ReadParams(line, record, op, [&](const ReadResult&) { applied = true; });
    EXPECT_EQ(rr.failure, OpFailure::BadReply);
    EXPECT_TRUE(rr.items.empty());
    EXPECT_FALSE(applied);
    EXPECT_EQ(op.said, (std::vector<std::string>{Msg(ModbusOutcomeMessage(kModbusMismatch))}));
}

TEST(LiveBus, LostNetworkBlockReplyWithTheModuleAtItsNewSettingsCountsAsDone) {
    ConnectedModule c({"--drop-line-reply"});
    ASSERT_TRUE(c.ok);
    c.record.at(field::address) = std::int32_t{7};
    c.record.at(field::speed) = std::string("9600");
    Recorder op;
    const WriteResult w = WriteParams(c.line, c.record, 8, op, [&](const WriteResult&) { op.mark("apply"); });
    ASSERT_TRUE(w.ok());
    EXPECT_TRUE(w.replyLostConfirmed);
    EXPECT_FALSE(w.stranded);
    EXPECT_EQ(op.said, (std::vector<std::string>{"apply", Status(Text(OpsMsg::WriteDone))}));
    EXPECT_EQ(w.address, 7);
    EXPECT_EQ(w.speed, 9600);
    EXPECT_EQ(c.line.modbusExchange->request.address, 7);
    EXPECT_EQ(cfgetospeed(&c.line.port.LineSettings()), B9600);
    // The probe at the new settings went to the new address.
    EXPECT_EQ(c.sim.requestsStartingWith("07 03 00 14 00 01"), 1);
    EXPECT_EQ(c.sim.stateValue("address"), "7");
    // And the line works on at the new settings.
    Recorder readOp;
    EXPECT_TRUE(ReadParams(c.line, c.record, readOp).ok());
}

TEST(LiveBus, LostNetworkBlockWithTheModuleStillAtItsOldSettingsIsThePlainFailure) {
    ConnectedModule c({"--ignore-line-write"});
    ASSERT_TRUE(c.ok);
    c.record.at(field::address) = std::int32_t{7};
    c.record.at(field::speed) = std::string("9600");
    Recorder op;
    bool applied = false;
    const WriteResult w = WriteParams(c.line, c.record, 8, op, [&](const WriteResult&) { applied = true; });
    EXPECT_EQ(w.failure, OpFailure::NoReply);
    EXPECT_FALSE(w.stranded);
    EXPECT_FALSE(applied);
    EXPECT_EQ(op.said, (std::vector<std::string>{Msg(ModbusOutcomeMessage(kModbusNoReply))}));
    // Asked at the new settings, then found at the old: the port is back where it was.
    EXPECT_EQ(c.line.modbusExchange->request.address, 1);
    EXPECT_EQ(cfgetospeed(&c.line.port.LineSettings()), B115200);
    EXPECT_EQ(c.sim.requestsStartingWith("01 03 00 14 00 01"), 1);
    EXPECT_EQ(c.sim.stateValue("address"), "1");
    Recorder readOp;
    EXPECT_TRUE(ReadParams(c.line, c.record, readOp).ok());
}

TEST(LiveBus, LostNetworkBlockWithTheModuleNowhereSaysASearchWillFindIt) {
    // The network block is taken but its reply lost, and the probe at the new settings (the
    // module's second reply) is lost too; at the old settings nobody is left to answer.
    ConnectedModule c({"--drop-line-reply", "--drop-every", "3"});
    ASSERT_TRUE(c.ok);
    c.record.at(field::address) = std::int32_t{7};
    c.record.at(field::speed) = std::string("9600");
    Recorder op;
    bool applied = false;
    const WriteResult w = WriteParams(c.line, c.record, 8, op, [&](const WriteResult&) { applied = true; });
    EXPECT_EQ(w.failure, OpFailure::NoReply);
    EXPECT_TRUE(w.stranded);
    EXPECT_FALSE(applied);
    EXPECT_EQ(op.said, (std::vector<std::string>{Msg(Text(OpsMsg::WriteStranded))}));
    EXPECT_EQ(c.line.modbusExchange->request.address, 1);
    EXPECT_EQ(cfgetospeed(&c.line.port.LineSettings()), B115200);
    EXPECT_EQ(c.sim.stateValue("address"), "7");
}

TEST(LiveBus, ARefusedNetworkBlockIsNotProbed) {
    ConnectedModule c({"--exception", "4", "--exception-on", "16:20"});
    ASSERT_TRUE(c.ok);
    c.record.at(field::address) = std::int32_t{7};
    Recorder op;
    const WriteResult w = WriteParams(c.line, c.record, 8, op);
    EXPECT_EQ(w.failure, OpFailure::BadReply);
    EXPECT_EQ(op.said, (std::vector<std::string>{Msg(ModbusOutcomeMessage(kModbusOtherException + 4))}));
    EXPECT_EQ(c.sim.requestsStartingWith("07 03"), 0);
    EXPECT_EQ(c.sim.requestsStartingWith("01 03 00 14"), 0);
}

// The line as Connect leaves it, for the test poll.
struct Polled {
    explicit Polled(std::vector<std::string> simOptions) : sim(std::move(simOptions)) {
        if (!sim.started()) return;
        LinkSettings s;
        s.device = sim.path();
        Recorder op;
        ok = OpenPortFromSettings(line, s, record, op) &&
             line.port.SetReplyTimeouts(line.modbusExchange->silentIntervalMs, 256, 2000);
    }
    SimProcess sim;
    ModuleLine line;
    ModuleParamRecord record;
    bool ok = false;
};

TEST(LiveBus, AnExceptionToTheOutputReadFailsTheCycleAndWritesNothing) {
    // The module reads its inputs and counters but answers the output read with exception 04.
    Polled p({"--type", "0", "--inputs", "0x0003", "--exception", "4", "--exception-on", "3:0:1"});
    ASSERT_TRUE(p.ok);
    TestPoll poll(p.line, 0);
    for (int i = 0; i < 3; ++i) {
        poll.toggleOutput(1);  // clicks on states nobody has seen
        const TestSample s = poll.runCycle();
        EXPECT_FALSE(s.ok);
        EXPECT_TRUE(s.inputsRead);
        EXPECT_EQ(s.inputStates, 0x0003);
        EXPECT_FALSE(s.outputsRead);
        EXPECT_EQ(s.outputStates, 0);
        EXPECT_FALSE(poll.outputCommandSet());
    }
    EXPECT_EQ(p.sim.requestsStartingWith("01 06"), 0);
}

TEST(LiveBus, AfterSilenceTheFirstGoodCycleTakesTheModulesStatesOver) {
    // The first two replies are lost: an output-only module's cycle is one read, so cycles 1
    // and 2 see nothing.
    Polled p({"--type", "20", "--drop-every", "1", "--fault-count", "2"});
    ASSERT_TRUE(p.ok);
    TestPoll poll(p.line, 20);
    EXPECT_FALSE(poll.runCycle().ok);
    poll.toggleOutput(4);
    EXPECT_FALSE(poll.runCycle().ok);
    poll.toggleOutput(5);
    const TestSample s = poll.runCycle();
    EXPECT_TRUE(s.ok);
    EXPECT_TRUE(s.outputsRead);
    EXPECT_TRUE(poll.outputCommandSet());
    EXPECT_EQ(poll.outputCommand(), s.outputStates);
    EXPECT_EQ(p.sim.requestsStartingWith("01 06"), 0);
    // Once the states are seen, a click acts.
    poll.toggleOutput(5);
    EXPECT_TRUE(poll.runCycle().ok);
    EXPECT_EQ(p.sim.requestsStartingWith("01 06 00 00 00 20"), 1);
}

}  // namespace
