// The test poll cycle against kvr-sim: which registers it reads and writes for each module
// type, the output take-over, counter resets, failures, and its worker thread.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "ChildProcess.h"
#include "ConnectedLine.h"
#include "SimProcess.h"
#include "WorkerEvents.h"
#include "model/ModuleParamRecord.h"
#include "ops/TestPoll.h"

namespace {

// Frames as the simulator logs them (address 1).
constexpr const char* kReadInputs = "01 04 00 00 00 01";
constexpr const char* kReadCounters = "01 03 00 21 00 10";
constexpr const char* kReadOutputs = "01 03 00 00 00 01";
constexpr const char* kAnyWrite = "01 06";
constexpr const char* kWriteOutputs = "01 06 00 00";

TEST(TestLayout, RowsAndEnabledListsFollowTheModuleType) {
    struct Case {
        int type;
        int inputs;
        int outputs;
        bool inputsEnabled;
        bool outputsEnabled;
        bool known;
    };
    const Case cases[] = {
        {0, 16, 2, true, true, true},   {1, 12, 2, true, true, true},   {10, 16, 0, true, false, true},
        {11, 16, 0, true, false, true}, {20, 0, 16, false, true, true}, {21, 0, 16, false, true, true},
        {100, 0, 0, true, true, false}, {5, 0, 0, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const TestLayout l = TestLayoutFor(c.type);
        EXPECT_EQ(l.inputs, c.inputs);
        EXPECT_EQ(l.outputs, c.outputs);
        EXPECT_EQ(l.inputsEnabled, c.inputsEnabled);
        EXPECT_EQ(l.outputsEnabled, c.outputsEnabled);
        EXPECT_EQ(l.known, c.known);
    }
}

TEST(PollCycle, FirstCycleReadsEverythingAndTakesTheOutputsOverWithoutWriting) {
    OpenedModule m({"--type", "0", "--inputs", "0x0005"});
    ASSERT_TRUE(m.opened);
    auto& [sim, line, opened] = m;
    TestPoll poll(line, 0);
    const TestSample s = poll.runCycle();
    EXPECT_TRUE(s.ok);
    EXPECT_EQ(s.inputStates, 0x0005);
    EXPECT_EQ(s.outputStates, 0);
    EXPECT_TRUE(poll.outputCommandSet());
    EXPECT_EQ(poll.outputCommand(), 0);
    EXPECT_EQ(sim.requestsStartingWith(kReadInputs), 1);
    EXPECT_EQ(sim.requestsStartingWith(kReadCounters), 1);
    EXPECT_EQ(sim.requestsStartingWith(kReadOutputs), 1);
    EXPECT_EQ(sim.requestsStartingWith(kAnyWrite), 0);
}

TEST(PollCycle, AnOutputToggleWritesTheWholeCommandOnTheNextCycleOnly) {
    OpenedModule m({"--type", "20"});
    ASSERT_TRUE(m.opened);
    auto& [sim, line, opened] = m;
    TestPoll poll(line, 20);
    ASSERT_TRUE(poll.runCycle().ok);
    poll.toggleOutput(3);
    poll.toggleOutput(12);
    EXPECT_TRUE(poll.runCycle().ok);
    EXPECT_EQ(sim.requestsStartingWith("01 06 00 00 10 08"), 1);
    // The module now has the commanded outputs: nothing more to write.
    const TestSample s = poll.runCycle();
    EXPECT_TRUE(s.ok);
    EXPECT_EQ(s.outputStates, 0x1008);
    EXPECT_EQ(sim.requestsStartingWith(kWriteOutputs), 1);
    // An output-only module has no inputs or counters to read.
    EXPECT_EQ(sim.requestsStartingWith("01 04"), 0);
    EXPECT_EQ(sim.requestsStartingWith(kReadCounters), 0);
    EXPECT_EQ(sim.requestsStartingWith(kReadOutputs), 3);
}

TEST(PollCycle, AToggleBeforeTheFirstReadIsDroppedForTheModulesOwnStates) {
    // Nobody has seen the module's outputs yet: the click is not applied to states unknown.
    OpenedModule m({"--type", "0"});
    ASSERT_TRUE(m.opened);
    auto& [sim, line, opened] = m;
    TestPoll poll(line, 0);
    poll.toggleOutput(1);
    EXPECT_TRUE(poll.runCycle().ok);
    EXPECT_EQ(poll.outputCommand(), 0x0000);
    EXPECT_EQ(sim.requestsStartingWith(kAnyWrite), 0);
}

TEST(PollCycle, ACounterResetWritesZeroToItsRegisterAndClearsTheRequests) {
    OpenedModule m({"--type", "1"});
    ASSERT_TRUE(m.opened);
    auto& [sim, line, opened] = m;
    TestPoll poll(line, 1);
    poll.requestCounterReset(5);
    poll.requestCounterReset(13);  // beyond the 12 inputs of type 1: dropped, not written
    EXPECT_EQ(poll.resetRequests(), (1u << 5) | (1u << 13));
    EXPECT_TRUE(poll.runCycle().ok);
    EXPECT_EQ(sim.requestsStartingWith("01 06 00 26 00 00"), 1);  // register 38 := 0
    EXPECT_EQ(sim.requestsStartingWith("01 06 00 2E"), 0);
    EXPECT_EQ(poll.resetRequests(), 0u);
    // All 16 counters are read, also for a module with 12 inputs.
    EXPECT_EQ(sim.requestsStartingWith(kReadCounters), 1);
}

TEST(PollCycle, ASilentModuleFailsTheCycleAndKeepsPendingResets) {
    OpenedModule m({"--type", "0", "--drop-every", "1"});
    ASSERT_TRUE(m.opened);
    auto& [sim, line, opened] = m;
    TestPoll poll(line, 0);
    poll.requestCounterReset(2);
    EXPECT_FALSE(poll.runCycle().ok);
    EXPECT_EQ(poll.resetRequests(), 1u << 2);
    EXPECT_FALSE(poll.outputCommandSet());
    // The failed read of the inputs ends the cycle.
    EXPECT_EQ(sim.requestsStartingWith(kReadCounters), 0);
    EXPECT_EQ(sim.requestsStartingWith(kReadOutputs), 0);
}

TEST(PollCycle, AFailedOutputWriteFailsTheWholeCycle) {
    // Every seventh reply is lost: a first cycle of three reads, then the inputs, counters and
    // outputs come, the write's reply not.
    OpenedModule m({"--type", "0", "--drop-every", "7"});
    ASSERT_TRUE(m.opened);
    auto& [sim, line, opened] = m;
    TestPoll poll(line, 0);
    ASSERT_TRUE(poll.runCycle().ok);
    poll.toggleOutput(0);
    const TestSample s = poll.runCycle();
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(sim.requestsStartingWith("01 06 00 00 00 01"), 1);
    EXPECT_TRUE(poll.outputCommandSet());
}

TEST(PollCycle, WithoutAnOpenPortEveryCycleFails) {
    ModuleLine line;
    TestPoll poll(line, 10);
    EXPECT_FALSE(poll.runCycle().ok);
    EXPECT_FALSE(poll.runCycle().ok);
}

struct Reports : WorkerEvents {
    int count = 0;
    TestSample last;
    std::function<void(const TestSample&)> sink() {
        return [this](const TestSample& s) {
            record([&] {
                ++count;
                last = s;
            });
        };
    }
    bool waitFor(int n) {
        return WorkerEvents::waitFor([&] { return count >= n; }, std::chrono::seconds(60));
    }
};

TEST(PollWorker, ATickWhileACycleRunsIsSkippedAndAClickMeanwhileIsNotLost) {
    OpenedModule m({"--type", "0", "--late", "300"});
    ASSERT_TRUE(m.opened);
    auto& [sim, line, opened] = m;
    TestPoll poll(line, 0);
    Reports reports;
    ASSERT_TRUE(poll.tick(reports.sink()));
    EXPECT_FALSE(poll.tick(reports.sink()));
    poll.requestCounterReset(7);  // while the cycle runs
    ASSERT_TRUE(reports.waitFor(1));
    poll.wait();
    if (poll.resetRequests() != 0) {
        // The cycle had passed its resets before the click: the next one does it.
        ASSERT_TRUE(poll.tick(reports.sink()));
        ASSERT_TRUE(reports.waitFor(2));
        poll.wait();
    }
    EXPECT_EQ(poll.resetRequests(), 0u);
    EXPECT_EQ(sim.requestsStartingWith("01 06 00 28 00 00"), 1);
    std::lock_guard lock(reports.mutex);
    EXPECT_TRUE(reports.last.ok);
}

TEST(PollWorker, FinishWaitsForTheRunningCycleAndStopsFurtherTicks) {
    OpenedModule m({"--type", "0", "--late", "500"});
    ASSERT_TRUE(m.opened);
    auto& [sim, line, opened] = m;
    Reports reports;
    {
        TestPoll poll(line, 0);
        ASSERT_TRUE(poll.tick(reports.sink()));
        poll.finish();
        EXPECT_FALSE(poll.cycleRunning());
        EXPECT_FALSE(poll.tick(reports.sink()));
    }
    // Nothing reports after finish(): at most the cycle that ended before it.
    std::lock_guard lock(reports.mutex);
    EXPECT_LE(reports.count, 1);
}

TEST(PollWorker, DestroyingThePollWhileACycleRunsWaitsForIt) {
    OpenedModule m({"--type", "10", "--late", "300"});
    ASSERT_TRUE(m.opened);
    auto& [sim, line, opened] = m;
    Reports reports;
    {
        TestPoll poll(line, 10);
        ASSERT_TRUE(poll.tick(reports.sink()));
    }
    // The line is free again: a cycle of our own runs on it.
    TestPoll again(line, 10);
    EXPECT_TRUE(again.runCycle().ok);
}

TEST(TestCli, PrintsOneJsonObjectPerCycleAndAppliesTheOptions) {
    SimProcess sim({"--type", "0", "--inputs", "0x0003"});
    ASSERT_TRUE(sim.started());
    const ProgramRun run = RunCli({"test", "--port", sim.path(), "--cycles", "3", "--set-output", "1=on",
                                   "--reset-counter", "4", "--json"});
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines;
    for (std::size_t at = 0, nl; (nl = run.out.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(run.out.substr(at, nl - at));
    ASSERT_EQ(lines.size(), 3u) << run.out;
    EXPECT_EQ(lines[0],
              "{\"cycle\": 1, \"ok\": true, \"inputs\": [1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0], "
              "\"counters\": [1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0], \"outputs\": [0, 0]}");
    // Output 1 is switched on by the second cycle and read back by the third.
    EXPECT_NE(lines[2].find("\"outputs\": [0, 1]"), std::string::npos) << lines[2];
    EXPECT_EQ(sim.requestsStartingWith("01 06 00 25 00 00"), 1);  // counter 4 reset
    EXPECT_EQ(sim.requestsStartingWith("01 06 00 00 00 02"), 1);
}

TEST(TestCli, ACycleThatCannotReadTheOutputsShowsNoneAndFails) {
    // The output read is answered with exception 04; inputs and counters are read.
    SimProcess sim({"--type", "0", "--inputs", "0x0001", "--exception", "4", "--exception-on", "3:0:1"});
    ASSERT_TRUE(sim.started());
    const ProgramRun run =
        RunCli({"test", "--port", sim.path(), "--cycles", "2", "--set-output", "1=on", "--json"});
    EXPECT_EQ(run.status, 3) << run.err;
    const auto nl = run.out.find('\n');
    ASSERT_NE(nl, std::string::npos) << run.out;
    EXPECT_EQ(run.out.substr(0, nl),
              "{\"cycle\": 1, \"ok\": false, \"inputs\": [1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0], "
              "\"counters\": [1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0], \"outputs\": null}");
    EXPECT_EQ(sim.requestsStartingWith(kAnyWrite), 0);
}

TEST(TestCli, RefusesAnOutputTheModuleDoesNotHave) {
    SimProcess sim({"--type", "10"});
    ASSERT_TRUE(sim.started());
    const ProgramRun run = RunCli({"test", "--port", sim.path(), "--cycles", "1", "--set-output", "0=on"});
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(sim.requestsStartingWith(kAnyWrite), 0);
}

TEST(TestCli, CtrlCOrAHangUpEndsTheMonitorCleanly) {
    for (const int signal : {SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        SimProcess sim({"--type", "20"});
        ASSERT_TRUE(sim.started());
        const ProgramRun run =
            RunProgram(CliBinary(), {"test", "--port", sim.path()}, "Соединение установлено", signal, 1500);
        EXPECT_EQ(run.status, 0) << run.err;
        // The cycles done so far were printed.
        EXPECT_NE(run.out.find("1: "), std::string::npos) << run.out;
    }
}

}  // namespace
