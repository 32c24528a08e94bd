// The adapter goes away under an operation: a port failure that names the port, never the
// silent-module message; Connect works again once a device is back.
#include <gtest/gtest.h>

#include <atomic>

#include "Recorder.h"
#include "SimProcess.h"
#include "ops/Connect.h"
#include "ops/ModuleSearch.h"
#include "ops/PortLost.h"
#include "ops/ReadParams.h"

namespace {

TEST(PortLost, ReadAfterTheLossNamesThePortAndConnectWorksAgain) {
    ModuleLine line;
    ModuleParamRecord record;
    Recorder op;
    LinkSettings s;
    std::string lostPath;
    {
        // Connect is the one reply the module gives before its line goes.
        SimProcess sim({"--close-after", "1"});
        ASSERT_TRUE(sim.started());
        lostPath = sim.path();
        s.device = sim.path();
        ASSERT_TRUE(ConnectModule(line, s, record, op).ok());
        op.said.clear();
        const ReadResult r = ReadParams(line, record, op);
        EXPECT_EQ(r.failure, OpFailure::PortLost);
        EXPECT_EQ(op.said, (std::vector<std::string>{Msg(PortLostText(lostPath))}));
        EXPECT_FALSE(line.port.IsOpen());
        EXPECT_EQ(sim.stop(), 0);
    }
    // Replugged (here: a module on a new device): the same line connects again.
    SimProcess again({});
    ASSERT_TRUE(again.started());
    s.device = again.path();
    op.said.clear();
    EXPECT_TRUE(ConnectModule(line, s, record, op).ok());
    EXPECT_FALSE(line.port.Lost());
}

TEST(PortLost, SearchStopsWithTheMessage) {
    // The module answers once, from another address, and is then gone while the scan runs.
    SimProcess sim({"--close-after", "1", "--wrong-address", "3"});
    ASSERT_TRUE(sim.started());
    ModuleLine line;
    ModuleParamRecord record;
    Recorder op;
    LinkSettings s;
    s.device = sim.path();
    EXPECT_EQ(ConnectModule(line, s, record, op).failure, OpFailure::BadReply);
    std::atomic<bool> keepRunning{true};
    std::vector<std::string> told;
    SearchCallbacks callbacks;
    callbacks.message = [&](std::string_view text) { told.emplace_back(text); };
    const SearchOutcome outcome = RunSearch(line, SearchProtocol::Modbus, keepRunning, callbacks);
    EXPECT_EQ(outcome.end, SearchEnd::PortLost);
    EXPECT_EQ(told, (std::vector<std::string>{PortLostText(sim.path())}));
}

}  // namespace
