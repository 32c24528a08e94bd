// The inventory of a bus end to end against kvr-sim with several modules on one line: the
// operation on its worker thread, and qrt-cli scan.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "SimProcess.h"
#include "WorkerEvents.h"
#include "cli/ExitCodes.h"
#include "model/ModuleCatalogue.h"
#include "model/ModuleParamRecord.h"
#include "ops/BusInventory.h"
#include "ops/OpenPort.h"

namespace {

// Stands in for the person at the terminal while a port is opened. Messages are copied into
// strings, since a string_view need not outlive the call; statuses are dropped.
struct SilentOperator : Operator {
    std::vector<std::string> messages;
    void message(std::string_view text) override { messages.emplace_back(text); }
    void status(std::string_view) override {}
};

// What the worker reported, collected from its thread.
struct Recorder : WorkerEvents {
    // The callbacks write these fields from the worker's thread, inside record(). The tests read
    // them in a waitFor() predicate or while holding the mutex.
    std::vector<InventoryProgress> progress;
    std::vector<InventoryModule> found;
    bool done = false;
    // Starts true, so the check for false holds only if the done callback really ran and saw
    // running() return false.
    bool runningAtDone = true;
    InventoryOutcome outcome;

    // The callbacks hold the recorder's address and a reference to the inventory, so both must
    // outlive the scan. The tests call wait() before they leave for that reason.
    BusInventory::Events events(const BusInventory& inventory) {
        BusInventory::Events e;
        e.progress = [this](const InventoryProgress& p) { record([&] { progress.push_back(p); }); };
        e.found = [this](const InventoryModule& m) { record([&] { found.push_back(m); }); };
        e.done = [this, &inventory](const InventoryOutcome& o) {
            record([&] {
                // The outcome, the running state and the flag are stored in one record() call,
                // with done last: a waiter that sees done also finds the outcome filled in.
                outcome = o;
                runningAtDone = inventory.running();
                done = true;
            });
        };
        return e;
    }
};

// Opens the simulator's line with default settings apart from the device path. No speed is set
// here, because the speeds to scan come from InventoryOptions.
bool OpenLine(ModuleLine& line, const std::string& path) {
    LinkSettings s;
    s.device = path;
    ModuleParamRecord record;
    SilentOperator op;
    return OpenPortFromSettings(line, s, record, op);
}

// Modules at 230400 and 115200 bit/s, one at a speed the scans below leave out, and one that
// speaks DCON at a scanned speed: a Modbus inventory lists the first three only.
const std::vector<std::string> kTwoSpeedBus{
    "--address",    "5",        "--speed",       "230400",   "--firmware", "03.07",    "--module",
    "17:10:230400", "--module", "250:20:115200", "--module", "9:0:9600",   "--module", "30:21:115200:dcon"};

// One module a scan must list. The type is the second field of a --module argument: "17:10:230400"
// is address 17, type 10, at 230400 bit/s.
struct Expected {
    int address;
    int speed;
    int type;
};
// In the order the scan finds them: by falling speed, then by rising address, so 250 at 115200
// comes after 17 at 230400. Address 5 is given no type on the command line and is expected to
// report 0.
const std::vector<Expected> kListed{{5, 230400, 0}, {17, 230400, 10}, {250, 115200, 20}};

// Runs a whole scan on the worker's thread, then checks three things against each other: the
// outcome, the modules told one by one, and the progress reports.
TEST(BusInventory, ListsEveryModbusModuleAtTheChosenSpeedsFastestFirst) {
    SimProcess sim(kTwoSpeedBus);
    ASSERT_TRUE(sim.started());
    ModuleLine line;
    ASSERT_TRUE(OpenLine(line, sim.path()));
    BusInventory inventory(line);
    Recorder rec;
    InventoryOptions options;
    options.speeds = {115200, 230400};  // any order: the scan goes fastest first
    ASSERT_TRUE(inventory.start(options, rec.events(inventory)));
    // The refused start must leave the running scan alone: the counts below would be off if it
    // added reports of its own.
    EXPECT_FALSE(inventory.start(options, rec.events(inventory))) << "a second scan while one runs";
    ASSERT_TRUE(rec.waitFor([&] { return rec.done; }));
    // Done is announced from within the worker, so wait() follows to let the scan finish before
    // its results are checked and the locals go.
    inventory.wait();

    std::lock_guard lock(rec.mutex);
    // Inside the done callback the inventory must already count as stopped, so that a handler
    // asking running() is not told the scan is still on.
    EXPECT_FALSE(rec.runningAtDone);
    EXPECT_EQ(rec.outcome.end, InventoryEnd::Completed);
    ASSERT_EQ(rec.outcome.modules.size(), kListed.size());
    for (std::size_t i = 0; i < kListed.size(); ++i) {
        const InventoryModule& m = rec.outcome.modules[i];
        SCOPED_TRACE(m.address);
        EXPECT_EQ(m.address, kListed[i].address);
        EXPECT_EQ(m.speed, kListed[i].speed);
        EXPECT_EQ(m.moduleType, kListed[i].type);
        EXPECT_EQ(m.protocol, SearchProtocol::Modbus);
        EXPECT_TRUE(m.identified);
        EXPECT_EQ(m.name, ReportedNameOf(kListed[i].type));
        EXPECT_EQ(m.description, ModuleTypeText(kListed[i].type));
        EXPECT_EQ(m.firmware, "03.07");
    }
    // Each module was told as it was found, in the same order.
    ASSERT_EQ(rec.found.size(), kListed.size());
    EXPECT_EQ(rec.found[2].address, 250);

    // One probe per address and speed, 230400 first; the time left falls to the last probe's bound.
    ASSERT_EQ(rec.progress.size(), 510u);
    EXPECT_EQ(rec.progress.front().speed, 230400);
    EXPECT_EQ(rec.progress.front().address, 1);
    EXPECT_EQ(rec.progress.front().probesTotal, 510);
    EXPECT_EQ(rec.progress[255].speed, 115200);
    EXPECT_EQ(rec.progress[255].address, 1);
    // Modules 5 and 17 were found at 230400; 250 is still to come.
    EXPECT_EQ(rec.progress[255].found, 2);
    EXPECT_EQ(rec.progress.back().address, 255);
    // A report is made before its own probe is counted: the last one says 509 done, not 510.
    EXPECT_EQ(rec.progress.back().probesDone, 509);
    // The first report has no probe behind it, so its time left must equal the bound for the whole
    // scan, computed here from the same speeds and the line's settings.
    const double bound = InventoryBoundMs(SearchProtocol::Modbus, false, {230400, 115200}, line.settings);
    EXPECT_DOUBLE_EQ(rec.progress.front().remainingMs, bound);
    EXPECT_LT(rec.progress.back().remainingMs, rec.progress[255].remainingMs);
    EXPECT_GT(rec.progress.back().elapsedMs, rec.progress.front().elapsedMs);
}

// Module 240 sits far behind module 3 at the same speed, which leaves 236 addresses for the stop
// to take effect in. If the stop were ignored, 240 would be listed as well and the scan would go
// on to 1200 bit/s.
TEST(BusInventory, StopEndsTheScanWithTheModulesFoundSoFar) {
    SimProcess sim({"--address", "3", "--speed", "230400", "--module", "240:10:230400"});
    ASSERT_TRUE(sim.started());
    ModuleLine line;
    ASSERT_TRUE(OpenLine(line, sim.path()));
    BusInventory inventory(line);
    Recorder rec;
    InventoryOptions options;
    options.speeds = {230400, 1200};
    ASSERT_TRUE(inventory.start(options, rec.events(inventory)));
    // The stop must come after the first find; sent earlier, it could end the scan with an empty
    // list.
    ASSERT_TRUE(rec.waitFor([&] { return !rec.found.empty(); }));
    inventory.stop();
    ASSERT_TRUE(rec.waitFor([&] { return rec.done; }));
    inventory.wait();

    std::lock_guard lock(rec.mutex);
    EXPECT_EQ(rec.outcome.end, InventoryEnd::Cancelled);
    ASSERT_EQ(rec.outcome.modules.size(), 1u);
    EXPECT_EQ(rec.outcome.modules[0].address, 3);
    EXPECT_LT(rec.progress.back().address, 240) << "the scan went on after the stop";
    EXPECT_EQ(rec.progress.back().speed, 230400);
}

TEST(BusInventory, ADconModuleIsListedUnidentifiedAndUnchanged) {
    SimProcess sim({"--protocol", "dcon", "--dcon-checksum", "on", "--address", "12", "--speed", "230400"});
    ASSERT_TRUE(sim.started());
    ModuleLine line;
    LinkSettings s;
    s.device = sim.path();
    // Protocol and checksum must both match the simulator's arguments, or the module's replies
    // would not be understood.
    s.protocol = Protocol::Dcon;
    s.dconChecksum = true;
    ModuleParamRecord record;
    SilentOperator op;
    ASSERT_TRUE(OpenPortFromSettings(line, s, record, op));
    // RunInventory is called directly, on the test's own thread and with no callbacks. The flag
    // stays true, so the scan runs to its end.
    std::atomic<bool> keepRunning{true};
    InventoryOptions options;
    options.protocol = SearchProtocol::Dcon;
    options.speeds = {230400};
    const InventoryOutcome o = RunInventory(line, options, keepRunning, {});
    EXPECT_EQ(o.end, InventoryEnd::Completed);
    ASSERT_EQ(o.modules.size(), 1u);
    EXPECT_EQ(o.modules[0].address, 12);
    EXPECT_EQ(o.modules[0].protocol, SearchProtocol::Dcon);
    EXPECT_FALSE(o.modules[0].identified);
    EXPECT_EQ(o.modules[0].description, Text(OpsMsg::InventoryUnidentified));
    // Still a DCON module: the inventory sent no command that changes it.
    EXPECT_EQ(sim.stateValue("protocol"), "dcon");
}

// The list is changed in place: sorted downwards with repeats dropped, so 9600, 230400, 9600
// becomes 230400, 9600.
TEST(InventorySpeeds, AreCheckedAndOrderedFastestFirst) {
    std::vector<int> speeds{9600, 230400, 9600};
    ASSERT_TRUE(NormaliseInventorySpeeds(speeds));
    EXPECT_EQ(speeds, (std::vector<int>{230400, 9600}));
    // One unsupported speed refuses the whole list and leaves it as it was, with the valid 9600
    // still in it.
    std::vector<int> bad{9600, 9601};
    EXPECT_FALSE(NormaliseInventorySpeeds(bad));
    EXPECT_EQ(bad, (std::vector<int>{9600, 9601}));
    // An empty list stands for every supported speed, from 230400 down to 1200.
    std::vector<int> none;
    ASSERT_TRUE(NormaliseInventorySpeeds(none));
    EXPECT_EQ(none, AllInventorySpeeds());
    EXPECT_EQ(none.front(), 230400);
    EXPECT_EQ(none.back(), 1200);
}

TEST(ScanCli, PrintsEveryModuleAsJson) {
    SimProcess sim(kTwoSpeedBus);
    ASSERT_TRUE(sim.started());
    const ProgramRun r = RunCli({"scan", "--port", sim.path(), "--speeds", "230400,115200", "--json"});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    // An ordered_json keeps the members in the order they were printed, so the comparison of keys
    // below also fixes their order. The default json type would sort them.
    const auto json = nlohmann::ordered_json::parse(r.out);
    ASSERT_EQ(json.size(), 1u);
    const auto& modules = json.at("modules");
    ASSERT_EQ(modules.size(), kListed.size()) << r.out;
    for (std::size_t i = 0; i < kListed.size(); ++i) {
        const auto& m = modules[i];
        std::vector<std::string> keys;
        for (const auto& [key, value] : m.items()) keys.push_back(key);
        EXPECT_EQ(keys, (std::vector<std::string>{"address", "speed", "protocol", "name", "moduleType",
                                                  "description", "firmware"}));
        EXPECT_EQ(m.at("address"), kListed[i].address);
        EXPECT_EQ(m.at("speed"), kListed[i].speed);
        EXPECT_EQ(m.at("protocol"), "modbus");
        EXPECT_EQ(m.at("name"), ReportedNameOf(kListed[i].type));
        EXPECT_EQ(m.at("moduleType"), kListed[i].type);
        EXPECT_EQ(m.at("description"), ModuleTypeText(kListed[i].type));
        EXPECT_EQ(m.at("firmware"), "03.07");
    }
    // The progress line carries the time spent and the time left.
    EXPECT_NE(r.err.find("Скорость-115200 б/сек    Адрес-1    Прошло 0:"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(", осталось "), std::string::npos);
}

// A device that answers the probe with an exception is there, and is none of ours: every module of
// the family answers the probe's read. Codes 1 to 3 (which the search's reading takes for no
// reply) and higher ones (which it takes for a reply) alike, fast and thorough alike; the backup
// lists it with the same words and reads nothing from it.
TEST(ScanCli, ADeviceAnsweringWithAnExceptionIsListedAsSuchWithItsCode) {
    for (const int code : {2, 4}) {
        for (const bool thorough : {false, true}) {
            SCOPED_TRACE(std::to_string(code) + (thorough ? " thorough" : " fast"));
            SimProcess sim({"--address", "7", "--speed", "115200", "--exception", std::to_string(code)});
            ASSERT_TRUE(sim.started());
            std::vector<std::string> args{"scan", "--port", sim.path(), "--speeds", "115200", "--json"};
            if (thorough) args.push_back("--thorough");
            const ProgramRun r = RunCli(args);
            ASSERT_EQ(r.status, kExitOk) << r.err;
            const auto modules = nlohmann::ordered_json::parse(r.out).at("modules");
            ASSERT_EQ(modules.size(), 1u) << r.out;
            EXPECT_EQ(modules[0].at("address"), 7);
            EXPECT_EQ(modules[0].at("exception"), code);
            EXPECT_EQ(modules[0].at("name"), "");
            // The code is shown with two digits; the added zero is right for the one-digit codes
            // used here. The text is taken in Russian, the language the command prints without
            // --lang.
            EXPECT_EQ(modules[0].at("description"), TextIn(Lang::Ru, OpsMsg::InventoryDeviceException,
                                                           "0" + std::to_string(code)));
        }
    }
    // The same device without --json: the text form must name address, speed, protocol and
    // exception code in one line.
    SimProcess sim({"--address", "7", "--speed", "115200", "--exception", "2"});
    ASSERT_TRUE(sim.started());
    const ProgramRun text = RunCli({"scan", "--port", sim.path(), "--speeds", "115200"});
    EXPECT_EQ(text.status, kExitOk) << text.err;
    EXPECT_NE(text.out.find("Адрес 7, 115200 бит/с, Modbus RTU: Устройство не определено: ответ исключением 02"),
              std::string::npos)
        << text.out;
}

// The simulator's module works at 9600 and the scan asks only at 230400, so nothing answers. The
// output must still be valid JSON with an empty list, while the notice goes to the error stream.
TEST(ScanCli, NoModuleIsExitThree) {
    SimProcess sim({"--speed", "9600"});
    ASSERT_TRUE(sim.started());
    const ProgramRun r = RunCli({"scan", "--port", sim.path(), "--speeds", "230400", "--json"});
    EXPECT_EQ(r.status, kExitNoReply) << r.err;
    EXPECT_EQ(r.out, "{\"modules\": []}\n");
    EXPECT_NE(r.err.find(Text(OpsMsg::InventoryNoneFound)), std::string::npos);
}

// No speeds are given, so the scan would go through all nine. An interrupted scan that has found a
// module still ends with success and complete JSON.
TEST(ScanCli, CtrlCOrAHangUpPrintsWhatWasFound) {
    for (const int signal : {SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        SimProcess sim({"--address", "2", "--speed", "230400"});
        ASSERT_TRUE(sim.started());
        const ProgramRun r =
            RunProgram(CliBinary(), {"scan", "--port", sim.path(), "--json"}, "Найден модуль", signal);
        EXPECT_EQ(r.status, kExitOk) << r.err;
        const auto json = nlohmann::ordered_json::parse(r.out);
        ASSERT_EQ(json.at("modules").size(), 1u);
        EXPECT_EQ(json.at("modules")[0].at("address"), 2);
        EXPECT_NE(r.err.find("Опрос остановлен"), std::string::npos);
        // Stopped within the first speed, not after all nine.
        EXPECT_EQ(r.err.find("Скорость-1200"), std::string::npos);
    }
}

// An unsupported number, a trailing comma and a word are each refused as bad input. No simulator
// is needed, because the arguments alone must fail the command.
TEST(ScanCli, RefusesASpeedOutsideTheNine) {
    for (const char* speeds : {"9601", "9600,", "fast", ""}) {
        SCOPED_TRACE(speeds);
        EXPECT_EQ(RunCli({"scan", "--port", "/dev/null", "--speeds", speeds}).status, kExitBadInput);
    }
}

}  // namespace

namespace {

TEST(BusCli, HelpNeedsNoPortAndEverythingElseDoes) {
    for (const char* command : {"scan", "commission", "search", "test"}) {
        SCOPED_TRACE(command);
        const ProgramRun help = RunCli({command, "--help"});
        EXPECT_EQ(help.status, kExitOk);
        // rfind with position 0 can match only at the start, so this checks that the help begins
        // with the usage line of this very command.
        EXPECT_EQ(help.out.rfind(std::string("Использование: qrt-cli ") + command, 0), 0u) << help.out;
        const ProgramRun noPort = RunCli({command, "--json"});
        EXPECT_EQ(noPort.status, kExitBadInput);
        EXPECT_NE(noPort.err.find("не указан порт"), std::string::npos) << noPort.err;
    }
}

}  // namespace
