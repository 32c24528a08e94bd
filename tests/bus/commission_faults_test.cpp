// Commissioning under faults: whatever goes wrong at whichever exchange, the row and the next
// address must agree with what the module really holds afterwards (kvr-sim's state file).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "CommissionFiles.h"
#include "ScratchDir.h"
#include "SimProcess.h"
#include "cli/CliRun.h"
#include "cli/ExitCodes.h"
#include "ops/Commissioning.h"
#include "ops/OpenPort.h"

namespace {

constexpr int kFirst = 10;

struct QuietOperator : Operator {
    void message(std::string_view) override {}
    void status(std::string_view) override {}
};

// The run stops once its first row is made, as a person would stop it to look.
struct OneModule {
    CommissionOutcome outcome;
    bool opened = false;
};

OneModule CommissionOne(const SimProcess& sim) {
    OneModule result;
    ModuleLine line;
    LinkSettings link;
    link.device = sim.path();
    ModuleParamRecord scratch;
    QuietOperator op;
    result.opened = OpenPortFromSettings(line, link, scratch, op);
    if (!result.opened) return result;
    CommissionOptions options;
    options.set.at(field::moduleType) = std::int32_t{0};
    options.set.at(field::speed) = std::string("9600");
    options.firstAddress = kFirst;
    options.count = 1;
    std::atomic<bool> keepRunning{true};
    CommissionCallbacks callbacks;
    callbacks.row = [&](const CommissionRow&) { keepRunning = false; };
    result.outcome = RunCommissioning(line, options, keepRunning, callbacks);
    return result;
}

// What the simulated module holds, from its state file once it has stopped.
struct Held {
    int address = -1;
    int speed = -1;
};

Held HeldBy(SimProcess& sim) {
    sim.stop();
    const auto state = sim.state();
    if (!state) return {};
    return {state->address, state->speed};
}

// The rule a production line relies on, for any fault.
void ExpectRowAgreesWithModule(const CommissionOutcome& outcome, const Held& held) {
    ASSERT_EQ(outcome.rows.size(), 1u) << "the module in hand always gets its row";
    const CommissionRow& row = outcome.rows[0];
    const bool configured = held.address == kFirst && held.speed == 9600;
    ASSERT_TRUE(configured || (held.address == 1 && held.speed == 115200))
        << "module at " << held.address << ", " << held.speed;
    if (row.ok()) {
        EXPECT_TRUE(configured) << "ok for a module that does not hold the set";
    }
    EXPECT_EQ(outcome.done, row.ok() ? 1 : 0);
    // The address moves on when the module holds it or may hold it (unknown: the set went out
    // and nothing came back): it is never handed out twice.
    if (configured || row.result == CommissionResult::Unknown) {
        EXPECT_EQ(outcome.nextAddress, kFirst + 1) << row.detail;
    } else {
        EXPECT_EQ(outcome.nextAddress, kFirst) << row.detail;
    }
    if (!row.ok()) {
        EXPECT_FALSE(row.detail.empty());
    }
}

// The exchanges of one commission, in order: 1 the probe that finds the module, 2 the parameter
// block read, 3 the I/O and system block write, 4 the network block write, 5 the confirming read
// at the new settings. The module counts requests (a request asked again keeps its number), so
// that a reply a busy machine delivers late, and the master's asking again, move no fault onto
// another exchange.
constexpr int kReplies = 5;

TEST(CommissionFaults, EachReplyLostOrGarbledOrTheLineHungUpAfterIt) {
    struct Fault {
        const char* name;
        std::vector<std::string> (*args)(int reply);
        // The result for a fault at reply 1..5; a lost or garbled reply that can be asked again
        // must not cost the module.
        CommissionResult expected[kReplies];
    };
    using R = CommissionResult;
    const Fault faults[] = {
        {"lost",
         [](int k) {
             return std::vector<std::string>{"--count-requests", "--drop-every", "1", "--fault-skip",
                                             std::to_string(k - 1), "--fault-count", "1"};
         },
         {R::Ok, R::ReadFailed, R::WriteFailed, R::Ok, R::Ok}},
        {"garbled",
         [](int k) {
             return std::vector<std::string>{"--count-requests", "--bad-crc", "--fault-skip",
                                             std::to_string(k - 1), "--fault-count", "1"};
         },
         {R::Ok, R::ReadFailed, R::WriteFailed, R::Ok, R::Ok}},
        // The hang-up comes after reply k went out: the request after it finds no line, or goes
        // out and no reply can come (after 3: the network block was written to the port and
        // the line was gone before an answer, so whether it was taken cannot be known).
        {"hung up",
         [](int k) {
             return std::vector<std::string>{"--count-requests", "--close-after", std::to_string(k)};
         },
         {R::ReadFailed, R::WriteFailed, R::Unknown, R::Unknown, R::Ok}},
    };
    for (const Fault& fault : faults) {
        for (int k = 1; k <= kReplies; ++k) {
            SCOPED_TRACE(std::string(fault.name) + " after reply " + std::to_string(k));
            SimProcess sim(fault.args(k));
            ASSERT_TRUE(sim.started());
            const OneModule run = CommissionOne(sim);
            ASSERT_TRUE(run.opened);
            const Held held = HeldBy(sim);
            ExpectRowAgreesWithModule(run.outcome, held);
            ASSERT_EQ(run.outcome.rows.size(), 1u);
            EXPECT_EQ(run.outcome.rows[0].result, fault.expected[k - 1]) << run.outcome.rows[0].detail;
        }
    }
}

// A module that takes its set and then answers nowhere (its replies all lost from the network
// block on): the row says so and its address is not given to the next module.
TEST(CommissionFaults, AModuleAnsweringNowhereIsUnknownAndKeepsItsAddress) {
    SimProcess sim({"--drop-every", "1", "--fault-skip", "3"});
    ASSERT_TRUE(sim.started());
    const OneModule run = CommissionOne(sim);
    ASSERT_TRUE(run.opened);
    const Held held = HeldBy(sim);
    ExpectRowAgreesWithModule(run.outcome, held);
    ASSERT_EQ(run.outcome.rows.size(), 1u);
    EXPECT_EQ(run.outcome.rows[0].result, CommissionResult::Unknown);
    EXPECT_EQ(run.outcome.rows[0].detail, Text(OpsMsg::CommissionUnknown));
    EXPECT_EQ(CommissionResultText(run.outcome.rows[0]),
              std::string("unknown: ") + Text(OpsMsg::CommissionUnknown));
}

// A closed terminal (SIGHUP) at any moment of a module's configuration at 1200 bit/s: the module
// in hand is finished and gets its row, agreeing with what it holds; exit 3.
TEST(CommissionSignals, HangUpAtEachStageFinishesTheModuleInHand) {
    ScratchDir dir;
    const std::string set = MakeSet(dir);
    for (const int delayMs : {0, 400, 1200, 2000}) {
        SCOPED_TRACE("SIGHUP " + std::to_string(delayMs) + " ms into the module");
        SimProcess sim({"--speed", "1200", "--realtime"});
        ASSERT_TRUE(sim.started());
        const std::string report = dir.File("hup" + std::to_string(delayMs) + ".csv");
        const ProgramRun r = RunProgram(
            CliBinary(),
            {"commission", "--port", sim.path(), "--speed", "1200", "--file", set, "--first-address",
             std::to_string(kFirst), "--count", "2", "--report", report, "--json"},
            "Настройка модуля", SIGHUP, delayMs);
        EXPECT_EQ(r.status, kExitNoReply) << r.err;
        const auto json = nlohmann::ordered_json::parse(r.out, nullptr, false);
        ASSERT_FALSE(json.is_discarded()) << r.out;
        ASSERT_EQ(json.at("modules").size(), 1u) << r.out;
        const Held held = HeldBy(sim);
        EXPECT_EQ(held.address, kFirst);
        EXPECT_EQ(json.at("modules")[0].at("result"), "ok");
        EXPECT_EQ(json.at("nextAddress"), kFirst + 1);
        EXPECT_NE(WholeFile(report).find(",10,9600,ok\r\n"), std::string::npos);
    }
}

// `| head` that has already gone: the first row cannot be printed; the module is finished, its
// row is in the report, and the run ends with exit 6 instead of dying half-way.
TEST(CommissionSignals, AClosedPipeEndsTheRunAfterTheModuleInHand) {
    ScratchDir dir;
    const std::string set = MakeSet(dir);
    SimProcess sim({"--speed", "1200", "--realtime"});
    ASSERT_TRUE(sim.started());
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    const std::string report = dir.File("pipe.csv");
    const ProgramRun r =
        RunProgram(CliBinary(),
                   {"commission", "--port", sim.path(), "--speed", "1200", "--file", set, "--first-address",
                    std::to_string(kFirst), "--count", "2", "--report", report},
                   "", SIGINT, 0, fds[1]);
    close(fds[1]);
    EXPECT_EQ(r.status, kExitOutput) << r.err;
    EXPECT_NE(r.err.find("не удалось вывести результат"), std::string::npos) << r.err;
    const Held held = HeldBy(sim);
    EXPECT_EQ(held.address, kFirst);
    EXPECT_NE(WholeFile(report).find(",10,9600,ok\r\n"), std::string::npos);
}

}  // namespace
