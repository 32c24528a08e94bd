// The module search end to end against kvr-sim: the scan itself, its worker thread, and
// qrt-cli search.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

#include "ChildProcess.h"
#include "Pty.h"
#include "SimProcess.h"
#include "WorkerEvents.h"
#include "model/LinkTexts.h"
#include "model/ModuleParamRecord.h"
#include "ops/ModuleSearch.h"
#include "ops/OpenPort.h"
#include "ops/PortLost.h"

namespace {

// Stands in for the person at the screen. Messages are kept so that a test can demand that there
// were none; status texts are dropped.
struct RecordingOperator : Operator {
    std::vector<std::string> messages;
    // Stored as a string of its own, because a string_view does not keep the text alive after the
    // call.
    void message(std::string_view text) override { messages.emplace_back(text); }
    void status(std::string_view) override {}
};

// What a scan reported, collected from the worker thread.
struct Recorder : WorkerEvents {
    // Speed and address of each report, in the order of arrival; a repeated probe shows as a
    // repeated pair.
    std::vector<std::pair<int, int>> progress;
    std::vector<std::string> messages;
    bool done = false;
    SearchOutcome outcome;

    // Each callback changes the recorder inside record(), since the calls come from the worker
    // while the test waits or reads. The callbacks hold a plain pointer to this recorder, so it
    // must live until the worker has made its last call.
    ModuleSearch::Events events() {
        ModuleSearch::Events e;
        e.progress = [this](int speed, int address) {
            record([&] { progress.emplace_back(speed, address); });
        };
        e.message = [this](std::string text) { record([&] { messages.push_back(std::move(text)); }); };
        e.done = [this](const SearchOutcome& o) {
            // The outcome and the flag are set in one step, so whoever waits for done finds the
            // outcome already filled in.
            record([&] {
                outcome = o;
                done = true;
            });
        };
        return e;
    }
};

// An open line with the record and operator it was opened with. Call open() before Scan(), which
// takes the protocol from the record and not from an argument.
struct Link {
    ModuleLine line;
    ModuleParamRecord record;
    RecordingOperator op;
    // Protocol and checksum are given as the texts of the settings and converted here. The other
    // settings, speed included, keep their defaults: the scan sets the speeds itself.
    bool open(const std::string& path, const char* protocol = "Modbus RTU",
              const char* checksum = "Отключен") {
        LinkSettings s;
        s.device = path;
        s.protocol = ProtocolOfText(protocol);
        s.dconChecksum = IsOnText(checksum);
        return OpenPortFromSettings(line, s, record, op);
    }
};

// Runs a scan on the calling thread and returns when it has ended. Nothing clears keepRunning
// here, so the scan ends by a find, a failure or the end of its range. Messages go to the link's
// operator, progress to the caller's list if one is given.
SearchOutcome Scan(Link& link, std::vector<std::pair<int, int>>* progress = nullptr) {
    std::atomic<bool> keepRunning{true};
    SearchCallbacks cb;
    cb.progress = [&](int speed, int address) {
        if (progress) progress->emplace_back(speed, address);
    };
    cb.message = [&](std::string_view text) { link.op.message(text); };
    const auto protocol = SearchProtocolOf(link.record);
    EXPECT_TRUE(protocol.has_value());
    // The expectation above records a failure but does not leave the function, and an ASSERT
    // cannot be used in a function that returns a value. The fallback keeps an empty optional from
    // being read.
    return RunSearch(link.line, protocol.value_or(SearchProtocol::Modbus), keepRunning, cb);
}

TEST(SearchTexts, ProgressTextHasFourBlanksBeforeTheAddress) {
    EXPECT_EQ(SearchProgressText(230400, 1), "Скорость-230400 б/сек    Адрес-1");
    // The numbers are not padded, so the length of the text changes with them; only the gap of
    // four blanks is fixed.
    EXPECT_EQ(SearchProgressText(1200, 255), "Скорость-1200 б/сек    Адрес-255");
}

TEST(SearchRecord, FoundSettingsLandInTheRecordOnlyWhenFound) {
    ModuleParamRecord record;
    // A copy, taken before the store, so that there is something to compare with.
    const ParamValue speedBefore = record.at(field::speed);
    // Both stores carry the same speed and address, so only the end of the search decides whether
    // they are written.
    StoreFoundSettings(record, {SearchEnd::NotFound, 9600, 200});
    EXPECT_EQ(record.at(field::speed), speedBefore);
    StoreFoundSettings(record, {SearchEnd::Found, 9600, 200});
    EXPECT_EQ(record.text(field::speed), "9600");
    EXPECT_EQ(record.integer(field::address), 200);
}

TEST(SearchScan, FindsAModbusModuleAtTheFirstSpeed) {
    SimProcess sim({"--address", "3", "--speed", "230400"});
    ASSERT_TRUE(sim.started());
    Link link;
    ASSERT_TRUE(link.open(sim.path()));
    std::vector<std::pair<int, int>> progress;
    const SearchOutcome o = Scan(link, &progress);
    EXPECT_EQ(o.end, SearchEnd::Found);
    EXPECT_EQ(o.speed, 230400);
    EXPECT_EQ(o.address, 3);
    // The scan begins at 230400 with address 1 and reports each address it probes, the one that
    // answers included. It stops there: nothing follows address 3.
    const std::vector<std::pair<int, int>> expected{{230400, 1}, {230400, 2}, {230400, 3}};
    EXPECT_EQ(progress, expected);
    EXPECT_TRUE(link.op.messages.empty());
    // The probe is a read of holding register 20, one register.
    EXPECT_EQ(sim.requestsStartingWith("03 03 00 14 00 01"), 1);
}

TEST(SearchScan, GoesDownToTheNextSpeedAfterAFullPass) {
    SimProcess sim({"--address", "2", "--speed", "115200"});
    ASSERT_TRUE(sim.started());
    Link link;
    ASSERT_TRUE(link.open(sim.path()));
    std::vector<std::pair<int, int>> progress;
    const SearchOutcome o = Scan(link, &progress);
    EXPECT_EQ(o.end, SearchEnd::Found);
    EXPECT_EQ(o.speed, 115200);
    EXPECT_EQ(o.address, 2);
    // A full pass over addresses 1 to 255 at 230400, then addresses 1 and 2 at 115200: 257
    // reports. Index 254 is therefore the last of the first speed and index 255 the first of the
    // next.
    ASSERT_EQ(progress.size(), 255u + 2u);
    EXPECT_EQ(progress[254], std::make_pair(230400, 255));
    EXPECT_EQ(progress[255], std::make_pair(115200, 1));
    // The line and the master are left at the speed found.
    EXPECT_EQ(link.line.modbusExchange->speed, 115200u);
}

TEST(SearchScan, FindsADconModuleWithAndWithoutChecksum) {
    for (const bool checksum : {false, true}) {
        SCOPED_TRACE(checksum ? "checksum on" : "checksum off");
        SimProcess sim({"--protocol", "dcon", "--dcon-checksum", checksum ? "on" : "off", "--address", "2",
                        "--speed", "230400"});
        ASSERT_TRUE(sim.started());
        Link link;
        ASSERT_TRUE(link.open(sim.path(), "DCON", checksum ? "Включен" : "Отключен"));
        const SearchOutcome o = Scan(link);
        EXPECT_EQ(o.end, SearchEnd::Found);
        EXPECT_EQ(o.speed, 230400);
        EXPECT_EQ(o.address, 2);
        // The reply length behind the interval time-out: 24 bytes with the checksum, 16 without.
        CSerialCom::Timeouts want;
        // The expected values come from the same calculation that the port code offers, so this
        // checks which reply length the scan chose, not the formula. With the checksum on, the
        // length is 8 bytes more.
        ASSERT_TRUE(CSerialCom::ComputeReplyTimeouts(230400, 8, 1.0f, kSilentIntervalByIndex[8],
                                                     checksum ? 24 : 16, 0, want));
        EXPECT_EQ(link.line.port.CurrentTimeouts().readInterval, want.readInterval);
        EXPECT_EQ(link.line.port.CurrentTimeouts().readTotalConstant, want.readTotalConstant);
    }
}

// Addresses 1 and 2 stay silent and are probed once each. Address 3 is answered twice from address
// 9 and then rightly, so it appears three times: a wrong sender shows that something is there, and
// the scan tries again instead of moving on.
TEST(SearchScan, AReplyFromAnotherAddressMakesTheSameAddressBeProbedAgain) {
    struct Case {
        const char* protocol;
        const char* simProtocol;
    };
    // Both protocols must give the same sequence. Each gets its own simulator, because the two
    // faulty replies are used up by one scan.
    for (const Case c : {Case{"Modbus RTU", "modbus"}, Case{"DCON", "dcon"}}) {
        SCOPED_TRACE(c.protocol);
        // The first two replies come from address 9.
        SimProcess sim({"--protocol", c.simProtocol, "--address", "3", "--speed", "230400", "--wrong-address",
                        "9", "--fault-count", "2"});
        ASSERT_TRUE(sim.started());
        Link link;
        ASSERT_TRUE(link.open(sim.path(), c.protocol));
        std::vector<std::pair<int, int>> progress;
        const SearchOutcome o = Scan(link, &progress);
        EXPECT_EQ(o.end, SearchEnd::Found);
        EXPECT_EQ(o.address, 3);
        const std::vector<std::pair<int, int>> expected{
            {230400, 1}, {230400, 2}, {230400, 3}, {230400, 3}, {230400, 3}};
        EXPECT_EQ(progress, expected);
    }
}

// The counterpart of the test above: the repeats are limited, so a module that never answers under
// its own address cannot hold the scan at one place for ever.
TEST(SearchScan, AModuleThatAlwaysAnswersFromAnotherAddressIsLeftBehind) {
    struct Case {
        const char* protocol;
        const char* simProtocol;
    };
    for (const Case c : {Case{"Modbus RTU", "modbus"}, Case{"DCON", "dcon"}}) {
        SCOPED_TRACE(c.protocol);
        // Every reply comes from address 9.
        SimProcess sim(
            {"--protocol", c.simProtocol, "--address", "3", "--speed", "230400", "--wrong-address", "9"});
        ASSERT_TRUE(sim.started());
        Link link;
        ASSERT_TRUE(link.open(sim.path(), c.protocol));
        std::vector<std::pair<int, int>> progress;
        // Scan() has no way to be stopped, so this test calls RunSearch with a flag of its own and
        // clears it from the progress callback.
        std::atomic<bool> keepRunning{true};
        SearchCallbacks cb;
        cb.progress = [&](int speed, int address) {
            progress.emplace_back(speed, address);
            // The scan has gone on past the module: enough seen.
            if (address == 5) keepRunning = false;
        };
        const SearchOutcome o = RunSearch(link.line, *SearchProtocolOf(link.record), keepRunning, cb);
        // A scan that was stopped ends as NotFound, the same as one that ran through without a
        // find.
        EXPECT_EQ(o.end, SearchEnd::NotFound);
        std::vector<std::pair<int, int>> expected{{230400, 1}, {230400, 2}};
        // The first probe and then kSearchReprobesPerAddress repeats, hence <= and not <.
        for (int i = 0; i <= kSearchReprobesPerAddress; ++i) expected.emplace_back(230400, 3);
        expected.emplace_back(230400, 4);
        expected.emplace_back(230400, 5);
        EXPECT_EQ(progress, expected);
    }
}

TEST(SearchWorker, StopEndsTheScanAfterTheProbeUnderWayAsNotFound) {
    // The module sits at a much lower speed than the first one, so the scan cannot find it before
    // the stop at address 5.
    SimProcess sim({"--address", "200", "--speed", "1200"});
    ASSERT_TRUE(sim.started());
    Link link;
    ASSERT_TRUE(link.open(sim.path()));
    ModuleSearch search(link.line);
    Recorder r;
    ModuleSearch::Events events = r.events();
    // The recorder's own callback is kept under another name, because events.progress is replaced
    // by a function that still has to call it.
    auto record = events.progress;
    events.progress = [&](int speed, int address) {
        // Recorded before the stop, so that address 5 is in the list and can be checked as its
        // last entry.
        record(speed, address);
        // This runs on the worker itself, so stop() may only ask for the end. If it waited for the
        // worker, the thread would wait for itself.
        if (address == 5) search.stop();  // as if Отмена came while address 5 was probed
    };
    ASSERT_TRUE(search.start(SearchProtocol::Modbus, events));
    ASSERT_TRUE(r.waitFor([&] { return r.done; }));
    EXPECT_EQ(r.outcome.end, SearchEnd::NotFound);
    // Checked without a wait(): once done has been reported, running() must already be false, so
    // that whoever reacts to done can start anew.
    EXPECT_FALSE(search.running());
    std::lock_guard lock(r.mutex);
    ASSERT_FALSE(r.progress.empty());
    EXPECT_EQ(r.progress.back(), std::make_pair(230400, 5));
}

TEST(SearchWorker, RefusesASecondScanWhileOneRuns) {
    // Every reply is dropped, so the first scan finds nothing and is still under way when the
    // second is tried.
    SimProcess sim({"--drop-every", "1"});
    ASSERT_TRUE(sim.started());
    Link link;
    ASSERT_TRUE(link.open(sim.path()));
    ModuleSearch search(link.line);
    Recorder first;
    Recorder second;
    ASSERT_TRUE(search.start(SearchProtocol::Modbus, first.events()));
    EXPECT_TRUE(search.running());
    // Refused for another protocol too, since both scans would use the same line. The refused call
    // must leave its events untouched, which the checks on the second recorder show.
    EXPECT_FALSE(search.start(SearchProtocol::Dcon, second.events()));
    search.stop();
    ASSERT_TRUE(first.waitFor([&] { return first.done; }));
    search.wait();
    EXPECT_FALSE(search.running());
    std::lock_guard lock(second.mutex);
    EXPECT_TRUE(second.progress.empty());
    EXPECT_FALSE(second.done);
}

TEST(SearchWorker, DestroyingTheSearchStopsAndJoinsTheWorker) {
    SimProcess sim({"--drop-every", "1"});
    ASSERT_TRUE(sim.started());
    Link link;
    ASSERT_TRUE(link.open(sim.path()));
    // Declared outside the block, so that it outlives the search and can take the calls the worker
    // makes while it is being stopped.
    Recorder r;
    {
        ModuleSearch search(link.line);
        ASSERT_TRUE(search.start(SearchProtocol::Modbus, r.events()));
        // Three reports show that the worker is in the middle of its scan when the block ends and
        // the destructor runs.
        ASSERT_TRUE(r.waitFor([&] { return r.progress.size() >= 3; }));
    }
    // The worker has ended: its last call has been made, and the line is free again.
    std::lock_guard lock(r.mutex);
    // Destroying the search does not swallow the last event: done still arrives, with the outcome
    // of a stopped scan.
    EXPECT_TRUE(r.done);
    EXPECT_EQ(r.outcome.end, SearchEnd::NotFound);
    // 255 addresses at nine speeds would be 2295 reports. Fewer show that the destructor cut the
    // scan short and did not sit it out.
    EXPECT_LT(r.progress.size(), 255u * 9u);
}

// A port whose other end has gone: the worker cannot use it and asks for a message box.
struct DeadLink {
    Link link;
    // The port is opened while the pty still exists; the pty is destroyed only after the return
    // value has been worked out. The caller thus gets a line that opened properly and has since
    // lost its other end.
    bool open() {
        const Pty pty;  // both ends close when it goes
        return pty.IsOpen() && link.open(pty.Path());
    }
};

TEST(SearchWorker, WaitsForTheMessageToBeSeenBeforeItEnds) {
    DeadLink dead;
    ASSERT_TRUE(dead.open());
    ModuleSearch search(dead.link.line);
    Recorder r;
    ASSERT_TRUE(search.start(SearchProtocol::Modbus, r.events()));
    ASSERT_TRUE(r.waitFor([&] { return !r.messages.empty(); }));
    {
        std::lock_guard lock(r.mutex);
        // messageSeen() has not been called yet, so the worker must still be held at its message.
        EXPECT_FALSE(r.done) << "the worker went on without waiting for the message box";
        const std::string& text = r.messages.front();
        // Which step finds the port gone depends on the moment: each says so in its own words.
        EXPECT_TRUE(text == Text(OpsMsg::SendFailed) || text == Text(OpsMsg::SearchSpeedFailed) ||
                    text == Text(OpsMsg::SearchTimeoutsFailed) ||
                    text == PortLostText(dead.link.line.port.Device()))
            << text;
    }
    EXPECT_TRUE(search.running());
    // Releases the worker, as closing the message box would. Only after this may done arrive.
    search.messageSeen();
    ASSERT_TRUE(r.waitFor([&] { return r.done; }));
    EXPECT_FALSE(r.outcome.found());
    EXPECT_NE(r.outcome.end, SearchEnd::NotFound);  // a port failure, not a scan that found nothing
    // One message for the whole scan: the failure ends it and is not repeated for each address.
    EXPECT_EQ(r.messages.size(), 1u);
}

TEST(SearchWorker, DestroyingTheSearchReleasesAWorkerWaitingForItsMessage) {
    DeadLink dead;
    ASSERT_TRUE(dead.open());
    Recorder r;
    {
        // Nobody calls messageSeen() here. The destructor has to release the waiting worker
        // itself; otherwise joining it would never return and the test would hang.
        ModuleSearch search(dead.link.line);
        ASSERT_TRUE(search.start(SearchProtocol::Modbus, r.events()));
        ASSERT_TRUE(r.waitFor([&] { return !r.messages.empty(); }));
    }
    std::lock_guard lock(r.mutex);
    // Even a worker released in this way reports its end.
    EXPECT_TRUE(r.done);
}

TEST(SearchCli, PrintsTheFoundSettingsAsJson) {
    SimProcess sim({"--address", "4", "--speed", "230400"});
    ASSERT_TRUE(sim.started());
    const ProgramRun run = RunCli({"search", "--port", sim.path(), "--json"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Standard output holds the JSON line and nothing else, so another program can read it.
    // Progress and the remaining time go to standard error, as the next checks show.
    EXPECT_EQ(run.out, "{\"speed\": 230400, \"address\": 4}\n");
    EXPECT_NE(run.err.find("Скорость-230400 б/сек    Адрес-1"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("осталось"), std::string::npos) << run.err;
}

TEST(SearchCli, FindsADconModule) {
    SimProcess sim({"--protocol", "dcon", "--dcon-checksum", "on", "--address", "5", "--speed", "230400"});
    ASSERT_TRUE(sim.started());
    // The checksum setting is given to the simulator and to the program alike, since both ends
    // have to agree on it.
    const ProgramRun run =
        RunCli({"search", "--port", sim.path(), "--protocol", "dcon", "--dcon-checksum", "on", "--json"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "{\"speed\": 230400, \"address\": 5}\n");
}

TEST(SearchCli, CtrlCOrAHangUpEndsTheScanAsNotFound) {
    for (const int signal : {SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        // A silent module keeps the scan running, so that it is the signal that ends it.
        SimProcess sim({"--drop-every", "1"});
        ASSERT_TRUE(sim.started());
        // "Адрес-1" stands in the first progress line, so once it is seen the scan has begun and
        // the signal meets it at work.
        const ProgramRun run =
            RunProgram(CliBinary(), {"search", "--port", sim.path(), "--json"}, "Адрес-1", signal);
        EXPECT_EQ(run.status, 3) << run.err;  // the exit status of "no reply"
        // No JSON object is printed when nothing was found; the text for the person goes to
        // standard error.
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(Text(OpsMsg::NotFoundMessage)), std::string::npos) << run.err;
    }
}

TEST(SearchCli, RefusesAnUnknownArgument) {
    const ProgramRun run = RunCli({"search", "--port", "/dev/null", "--bogus"});
    // Status 2 is for a command line that is refused, distinct from the 3 of a scan without a
    // find.
    EXPECT_EQ(run.status, 2);
}

}  // namespace
