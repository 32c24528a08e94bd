// The fast inventory finds exactly what the thorough one finds: modules at several speeds, a
// module that answers at the latest moment the search's time-outs allow, a reply that runs into
// the next probe, an echoing adapter, a reply with another address, DCON modules, and random
// layouts. Against kvr-sim with real line timing, so that the short wait is put to the test.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "DelayProxy.h"
#include "Ser2net.h"
#include "SimProcess.h"
#include "model/ModuleParamRecord.h"
#include "ops/BusInventory.h"
#include "ops/OpenPort.h"

namespace {

// The simulator's own log is not needed here.
SimSetup Quiet() {
    SimSetup setup;
    setup.log = false;
    return setup;
}

struct SilentOperator : Operator {
    void message(std::string_view) override {}
    void status(std::string_view) override {}
};

using Found = std::set<std::pair<int, int>>;  // (speed, address)

Found Inventory(const std::string& port, const std::vector<int>& speeds, bool thorough,
                SearchProtocol protocol = SearchProtocol::Modbus) {
    ModuleLine line;
    LinkSettings settings;
    settings.device = port;
    settings.protocol = protocol == SearchProtocol::Dcon ? Protocol::Dcon : Protocol::ModbusRtu;
    ModuleParamRecord record;
    SilentOperator op;
    if (!OpenPortFromSettings(line, settings, record, op)) return {{-1, -1}};
    InventoryOptions options;
    options.protocol = protocol;
    options.speeds = speeds;
    options.thorough = thorough;
    std::atomic<bool> keepRunning{true};
    const InventoryOutcome outcome = RunInventory(line, options, keepRunning, {});
    if (outcome.end != InventoryEnd::Completed) return {{-2, -2}};
    Found found;
    for (const InventoryModule& m : outcome.modules) {
        found.insert({m.speed, m.address});
        // Every Modbus module found is identified as the thorough scan identifies it.
        if (protocol == SearchProtocol::Modbus) {
            EXPECT_TRUE(m.identified) << m.address << " at " << m.speed;
        }
    }
    return found;
}

// The latest a module may answer at 115200 bit/s and still be found by the search: its reply
// complete within the probe's full read time-out.
int LatestLateMs() {
    LinkSettings frame;
    const double bound = InventoryProbeMs(SearchProtocol::Modbus, false, 115200, frame, true);
    // The request's own time on the line, the module's silent interval and the 7-byte reply
    // come on top of the lateness, with a few milliseconds for the simulator's own timing on a
    // busy machine (the sanitizer builds run these tests too).
    return static_cast<int>(bound - 0.7 - 1.75 - 0.7 - 4.0);
}

TEST(FastInventory, FindsWhatTheThoroughOneFinds) {
    struct Line {
        const char* name;
        std::vector<std::string> sim;
        std::vector<int> speeds;
        Found expected;
        bool alsoThorough;  // compare with a thorough run of the same line, not only the layout
    };
    const std::string late = std::to_string(LatestLateMs());
    // Half of it for each reply, drawn anew: the identity reads keep their own time-outs.
    const std::string halfLate = std::to_string(LatestLateMs() / 2);
    const Line lines[] = {
        {"modules at two speeds",
         {"--address", "3", "--module", "200:10:57600", "--module", "255:20:115200", "--module",
          "4:11:115200"},
         {115200, 57600},
         {{115200, 3}, {115200, 4}, {115200, 255}, {57600, 200}},
         false},
        {"a module answering at the latest moment",
         {"--address", "7", "--late", late},
         {115200},
         {{115200, 7}},
         true},
        {"a reply that runs into the next probe",
         {"--address", "9", "--late", "4"},
         {115200},
         {{115200, 9}},
         false},
        {"an echoing adapter",
         {"--address", "12", "--echo", "--module", "13:10:115200"},
         {115200},
         {{115200, 12}, {115200, 13}},
         false},
        {"a garbled first reply",
         {"--address", "20", "--bad-crc", "--fault-count", "1"},
         {115200},
         {{115200, 20}},
         false},
        {"replies that vary in lateness within the search's bound",
         {"--address", "7", "--jitter", halfLate, "--seed", "5", "--module", "8:10:115200", "--module",
          "60:11:115200"},
         {115200},
         {{115200, 7}, {115200, 8}, {115200, 60}},
         true},
        {"a module answering with another address",
         {"--address", "30", "--wrong-address", "31"},
         {115200},
         {},
         true},
    };
    for (const Line& l : lines) {
        SCOPED_TRACE(l.name);
        std::vector<std::string> args = {"--realtime", "--speed", "115200"};
        args.insert(args.end(), l.sim.begin(), l.sim.end());
        SimProcess sim(args, Quiet());
        ASSERT_TRUE(sim.started());
        EXPECT_EQ(Inventory(sim.path(), l.speeds, false), l.expected);
        if (l.alsoThorough) {
            EXPECT_EQ(Inventory(sim.path(), l.speeds, true), l.expected);
        }
    }
}

TEST(FastInventory, FindsDconModules) {
    SimProcess sim({"--realtime", "--protocol", "dcon", "--speed", "115200", "--address", "40", "--module",
                    "41:10:57600:dcon"},
                   Quiet());
    ASSERT_TRUE(sim.started());
    const Found expected = {{115200, 40}, {57600, 41}};
    EXPECT_EQ(Inventory(sim.path(), {115200, 57600}, false, SearchProtocol::Dcon), expected);
}

// The identity read of a module found loses its reply once: the module is asked again and listed
// with its name, in both modes.
TEST(FastInventory, ALostIdentityReplyIsAskedAgain) {
    for (const bool thorough : {false, true}) {
        SCOPED_TRACE(thorough ? "thorough" : "fast");
        // Request 1 is the probe, request 2 (the identity) loses its first reply. Counted by
        // request: a probe asked again because its reply came late keeps number 1.
        SimProcess sim({"--realtime", "--speed", "115200", "--address", "5", "--count-requests", "--drop-every",
                        "1", "--fault-skip", "1", "--fault-count", "1"},
                       Quiet());
        ASSERT_TRUE(sim.started());
        const Found expected = {{115200, 5}};
        EXPECT_EQ(Inventory(sim.path(), {115200}, thorough), expected);
    }
}

// Random layouts, repeatable by their seeds: modules at random addresses and fast speeds, some
// of them late within the search's bound.
TEST(FastInventory, RandomLayoutsAreFoundWhole) {
    const int speeds[] = {230400, 115200, 57600};
    for (const unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        std::set<int> addresses;
        while (addresses.size() < 5) addresses.insert(std::uniform_int_distribution<int>(1, 255)(random));
        Found expected;
        std::vector<std::string> args = {"--realtime", "--speed", "230400"};
        bool first = true;
        for (const int address : addresses) {
            const int speed = speeds[std::uniform_int_distribution<int>(0, 2)(random)];
            if (first) {
                args = {"--realtime", "--speed", std::to_string(speed), "--address", std::to_string(address)};
                first = false;
            } else {
                args.insert(args.end(),
                            {"--module", std::to_string(address) + ":0:" + std::to_string(speed)});
            }
            expected.insert({speed, address});
        }
        // Every reply late by the same random share of what the search allows.
        const int late = std::uniform_int_distribution<int>(0, 4)(random) * LatestLateMs() / 4;
        if (late > 0) args.insert(args.end(), {"--late", std::to_string(late)});
        SimProcess sim(args, Quiet());
        ASSERT_TRUE(sim.started());
        EXPECT_EQ(Inventory(sim.path(), {230400, 115200, 57600}, false), expected);
    }
}

// Lines over the network, each with its own timing: a serial server far away (every reply 40 ms
// later than the line's own time), the same with the line set over RFC 2217, and a gateway that
// answers a silent unit only after 60 ms. The fast scan lists exactly what the thorough one lists
// (on a gateway both wait for every answer: one run tells).
TEST(NetworkLineInventory, FindsWhatTheThoroughOneFinds) {
    struct Line {
        const char* name;
        const char* listen;
        std::vector<std::string> sim;
        int delayMs;  // each way, by a relay in front of the server
        bool alsoThorough;
    };
    const Line lines[] = {
        {"raw TCP, far away", "tcp", {}, 20, true},
        {"RFC 2217, far away", "rfc2217", {}, 20, false},
        {"a gateway that answers a silent unit late", "modbus-tcp", {"--gateway-silence", "60"}, 0, false},
    };
    const Found expected = {{115200, 6}, {115200, 7}, {115200, 150}};
    for (const Line& l : lines) {
        SCOPED_TRACE(l.name);
        const int port = FreeLoopbackPort();
        std::vector<std::string> args = {"--realtime",
                                         "--speed",
                                         "115200",
                                         "--address",
                                         "7",
                                         "--module",
                                         "6:10:115200",
                                         "--module",
                                         "150:11:115200",
                                         "--listen",
                                         std::string(l.listen) + ":" + std::to_string(port)};
        args.insert(args.end(), l.sim.begin(), l.sim.end());
        SimProcess sim(args, Quiet());
        ASSERT_TRUE(sim.started());
        ASSERT_TRUE(WaitForListener(port));
        DelayProxy relay(port, l.delayMs);
        ASSERT_TRUE(relay.started());
        const std::string url = std::string(l.listen) + "://127.0.0.1:" + std::to_string(relay.port());
        EXPECT_EQ(Inventory(url, {115200}, false), expected);
        if (l.alsoThorough) {
            EXPECT_EQ(Inventory(url, {115200}, true), expected);
        }
    }
}

// Through a gateway the time left starts from its time-out (the most each address can take) and
// then follows the pace its answers have shown: halfway through, what is left is far below the
// time-out's reckoning.
TEST(NetworkLineInventory, TheTimeLeftThroughAGatewayFollowsItsAnswers) {
    const int port = FreeLoopbackPort();
    SimProcess sim({"--speed", "115200", "--address", "7", "--gateway-silence", "30", "--listen",
                    "modbus-tcp:" + std::to_string(port)},
                   Quiet());
    ASSERT_TRUE(sim.started());
    ASSERT_TRUE(WaitForListener(port));
    ModuleLine line;
    LinkSettings settings;
    settings.device = "modbus-tcp://127.0.0.1:" + std::to_string(port);
    settings.speed = 115200;
    ModuleParamRecord record;
    SilentOperator op;
    ASSERT_TRUE(OpenPortFromSettings(line, settings, record, op));
    InventoryOptions options;
    options.speeds = {115200};
    std::vector<InventoryProgress> seen;
    InventoryCallbacks callbacks;
    callbacks.progress = [&](const InventoryProgress& p) { seen.push_back(p); };
    std::atomic<bool> keepRunning{true};
    const InventoryOutcome outcome = RunInventory(line, options, keepRunning, callbacks);
    ASSERT_EQ(outcome.end, InventoryEnd::Completed);
    ASSERT_EQ(outcome.modules.size(), 1u);
    ASSERT_EQ(seen.size(), 255u);
    // The first estimate: every address at the gateway time-out (1 s by default).
    EXPECT_GE(seen.front().remainingMs, 255.0 * kDefaultGatewayTimeoutMs);
    // Halfway: 128 addresses left at the pace of 30 ms answers, even if a busy machine made them
    // ten times slower, against 128 s at the time-out.
    EXPECT_LT(seen[127].remainingMs, 0.3 * seen.front().remainingMs) << seen[127].remainingMs;
    EXPECT_GT(seen[127].remainingMs, 0.0);
}

}  // namespace
