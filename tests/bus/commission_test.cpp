// Commissioning a batch of new modules end to end against kvr-sim's stream of factory-new
// modules: qrt-cli commission with its report, and the operation on its worker thread.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "CommissionFiles.h"
#include "ScratchDir.h"
#include "SimProcess.h"
#include "WorkerEvents.h"
#include "cli/CliRun.h"
#include "cli/ExitCodes.h"
#include "file/ParamFile.h"
#include "model/ModuleCatalogue.h"
#include "ops/Commissioning.h"
#include "ops/OpenPort.h"

namespace {

// The exact first line of a report. Rows follow this column order: from_address and from_speed are
// where the module was found, to_address and to_speed what it was to get, so a first good row
// reads 1,115200,10,9600,ok after its firmware.
constexpr const char* kHeader = "time,name,type,firmware,from_address,from_speed,to_address,to_speed,result";
// The write of the network block (registers 20 - 25) and of the I/O and system block (0 - 6),
// to the factory address.
constexpr const char* kNetworkWrite = "01 10 00 14 00 06";
constexpr const char* kBlockAWrite = "01 10 00 00 00 07";

// Reads the report as bytes, so that the CRLF endings are seen as written, and returns its lines
// without them. A tail that lacks its CRLF fails the test and is left out of the result. A file
// that cannot be opened reads as empty and gives no lines, which the callers' size checks then
// catch.
std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = text.find("\r\n", from);
        EXPECT_NE(end, std::string::npos) << "every line ends with CRLF";
        if (end == std::string::npos) break;
        lines.push_back(text.substr(from, end - from));
        from = end + 2;
    }
    return lines;
}

// Matches only the form of the time, since its value differs on each run. The match is 20
// characters long with its comma: 10 for the date, a space, 8 for the time, and the comma.
const std::regex kTime(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2},)");

TEST(CommissionCli, ThreeModulesGetConsecutiveAddressesAndAReport) {
    ScratchDir dir;
    const std::string set = MakeSet(dir);
    // The simulator's notes on its modules are read below in its English.
    SimProcess sim({"--stream", "3", "--firmware", "04.01", "--lang", "en"});
    ASSERT_TRUE(sim.started());
    const std::string report = dir.path() + "/report.csv";
    const ProgramRun r = RunCli({"commission", "--port", sim.path(), "--file", set, "--first-address", "10",
                                 "--count", "3", "--report", report});
    ASSERT_EQ(r.status, kExitOk) << r.err;

    const std::vector<std::string> lines = Lines(report);
    // The header and one row for each of the three modules.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], kHeader);
    const std::string name(ReportedNameOf(0));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const std::string& row = lines[1 + static_cast<std::size_t>(i)];
        EXPECT_TRUE(std::regex_search(row, kTime)) << row;
        // Cutting off the 20 characters of time and comma leaves text that can be compared whole.
        // For i = 0 the end is 0,04.01,1,115200,10,9600,ok; for i = 2 the address is 12.
        EXPECT_EQ(row.substr(20), name + ",0,04.01,1,115200," + std::to_string(10 + i) + ",9600,ok");
    }
    // Each module got its own address in the network block, written last.
    EXPECT_EQ(sim.requestsStartingWith(kNetworkWrite), 3);
    // After the register count come the byte count, 0C for 12 bytes in 6 registers, and the first
    // register, 00 0A, which is address 10. One match means that the address went out in a single
    // write; the next check does the same for 00 0C, address 12.
    EXPECT_EQ(sim.requestsStartingWith(std::string(kNetworkWrite) + " 0C 00 0A 00 03"), 1);
    EXPECT_EQ(sim.requestsStartingWith(std::string(kNetworkWrite) + " 0C 00 0C 00 03"), 1);
    // ... and was confirmed at its new settings: the read that made the simulator unplug it. The
    // simulator notes that after its reply, so the last note may come after the program ended.
    EXPECT_TRUE(Eventually(
        [&] { return Count(sim.log(), "leaves the line (configured and answered at its new settings)") >= 3u; }));
    // The wait above accepts three notes or more, so the exact number is checked separately.
    EXPECT_EQ(Count(sim.log(), "leaves the line (configured and answered at its new settings)"), 3u);
    // The person was asked for each next module.
    EXPECT_NE(r.err.find("Подключите модуль 3 из 3 (получит адрес 12)..."), std::string::npos) << r.err;
}

// The first module of the stream is of another type than the set, the second is right. With
// --count 1 the run still goes on to the second, because a refused module is not counted as done.
TEST(CommissionCli, AModuleOfAnotherTypeIsRefusedAndKeepsNoAddress) {
    ScratchDir dir;
    const std::string set = MakeSet(dir);
    SimProcess sim({"--stream", "2", "--stream-wrong", "1", "--stream-hold", "500"});
    ASSERT_TRUE(sim.started());
    const std::string report = dir.path() + "/report.csv";
    const ProgramRun r = RunCli({"commission", "--port", sim.path(), "--file", set, "--first-address", "7",
                                 "--count", "1", "--report", report, "--json"});
    ASSERT_EQ(r.status, kExitOk) << r.err;

    const std::vector<std::string> lines = Lines(report);
    // The header, the refused module's row and the good module's row.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[1].find("," + std::string(ReportedNameOf(10)) + ",10,"), std::string::npos) << lines[1];
    // The refused row names the address and speed the module would have got. The next row has the
    // same 7, so the refusal used up no address.
    EXPECT_NE(lines[1].find(",1,115200,7,9600,wrong type: "), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find(",0,01.02,1,115200,7,9600,ok"), std::string::npos) << lines[2];
    // Nothing at all was written to the refused module.
    EXPECT_EQ(sim.requestsStartingWith(kBlockAWrite), 1);
    // Two modules were met but each block was written once, and the one write belongs to the
    // module that ended ok.
    EXPECT_EQ(sim.requestsStartingWith(kNetworkWrite), 1);
    EXPECT_NE(r.err.find("Отключите модуль от линии"), std::string::npos) << r.err;

    const auto json = nlohmann::ordered_json::parse(r.out);
    EXPECT_EQ(json.at("done"), 1);
    EXPECT_EQ(json.at("nextAddress"), 8);
    // The JSON lists refused modules too, so its list can be longer than done: here 2 entries
    // against 1.
    ASSERT_EQ(json.at("modules").size(), 2u);
    EXPECT_EQ(json.at("modules")[0].at("moduleType"), 10);
    EXPECT_EQ(json.at("modules")[1].at("result"), "ok");
}

// The simulator has one module for a batch of three, so the prompt for module 2 is sure to come
// and the run is interrupted while nothing is being configured.
TEST(CommissionCli, CtrlCWhileWaitingEndsWithTheModulesDone) {
    ScratchDir dir;
    const std::string set = MakeSet(dir);
    SimProcess sim({"--stream", "1"});
    ASSERT_TRUE(sim.started());
    const std::string report = dir.path() + "/report.csv";
    const ProgramRun r =
        RunCliInterrupted({"commission", "--port", sim.path(), "--file", set, "--first-address", "20",
                           "--count", "3", "--report", report, "--json"},
                          "Подключите модуль 2 из 3");
    // An interrupted batch does not exit with kExitOk, even though its first module was finished
    // and is reported.
    EXPECT_EQ(r.status, kExitNoReply) << r.err;
    const auto json = nlohmann::ordered_json::parse(r.out);
    EXPECT_EQ(json.at("done"), 1);
    // One module took address 20, so a later run can carry on from 21.
    EXPECT_EQ(json.at("nextAddress"), 21);
    const std::vector<std::string> lines = Lines(report);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find(",20,9600,ok"), std::string::npos);
}

TEST(CommissionCli, RefusesSettingsUnderWhichADoneModuleWouldAnswerAsNew) {
    ScratchDir dir;
    const std::string set = MakeSet(dir);
    // The set keeps 9600 bit/s; new modules are looked for at address 1, 9600 bit/s.
    const ProgramRun r = RunCli({"commission", "--port", "/dev/null", "--speed", "9600", "--file", set,
                                 "--first-address", "1", "--count", "2"});
    // The port is /dev/null, with no simulator behind it: the clash is found from the options
    // alone, as address 1 at 9600 is both where new modules are looked for and what the first one
    // would be given.
    EXPECT_EQ(r.status, kExitBadInput);
    EXPECT_NE(r.err.find("отвечал бы как новый"), std::string::npos) << r.err;
}

TEST(CommissionRefusal, ChecksTheAddressRangeAndTheLink) {
    CommissionOptions options;
    options.set.at(field::moduleType) = std::int32_t{0};
    LinkSettings link;  // factory: 115200 bit/s, address 1
    struct Case {
        int first;
        int count;
        bool refused;
    };
    // The last address is first + count - 1 and may be at most 255: 250 with 6 ends at 255 and
    // passes, 250 with 7 ends at 256 and is refused. A count of 0 is allowed, but the first
    // address is still checked, so 1 with 0 is refused.
    for (const Case c : {Case{1, 1, true},  // the set keeps 115200: address 1 would answer as new
                         Case{2, 10, false}, Case{0, 1, true}, Case{256, 1, true}, Case{250, 6, false},
                         Case{250, 7, true}, Case{2, 0, false}, Case{1, 0, true}, Case{5, -1, true}}) {
        SCOPED_TRACE(std::to_string(c.first) + "+" + std::to_string(c.count));
        options.firstAddress = c.first;
        options.count = c.count;
        // CommissionRefusal returns the reason as text; an empty text means the options are
        // accepted.
        EXPECT_EQ(!CommissionRefusal(options, link).empty(), c.refused);
    }
    // A range that passes by itself, so that only the unknown module type can cause the refusal
    // below.
    options.firstAddress = 2;
    options.count = 1;
    options.set.at(field::moduleType) = std::int32_t{kUnknownModuleType};
    EXPECT_FALSE(CommissionRefusal(options, link).empty());
}

TEST(CommissionCsv, QuotesFieldsThatNeedIt) {
    CommissionRow row;
    row.name = "A,\"B\"";
    row.moduleType = 0;
    row.result = CommissionResult::WriteFailed;
    row.detail = "нет ответа";
    const std::string line = CommissionCsvRow(row);
    // A name holding a comma or quotes is put in quotes and its own quotes are doubled: A,"B"
    // becomes "A,""B""".
    EXPECT_NE(line.find(",\"A,\"\"B\"\"\",0,"), std::string::npos) << line;
    EXPECT_TRUE(line.ends_with(",failed: нет ответа\r\n")) << line;
}

// Gathers what a run reports so that the test can wait on it. Each callback changes the fields
// through record, and the test takes the mutex before it reads them directly.
struct Collected : WorkerEvents {
    std::vector<CommissionRow> rows;
    std::vector<CommissionStage> stages;
    bool done = false;
    CommissionOutcome outcome;

    Commissioning::Events events() {
        Commissioning::Events e;
        e.progress = [this](const CommissionProgress& p) { record([&] { stages.push_back(p.stage); }); };
        e.row = [this](const CommissionRow& row) { record([&] { rows.push_back(row); }); };
        e.done = [this](const CommissionOutcome& o) {
            // The outcome and the flag are set in one record call, with the outcome first, so
            // whoever sees done also finds the outcome filled in.
            record([&] {
                outcome = o;
                done = true;
            });
        };
        return e;
    }
};

struct QuietOperator : Operator {
    void message(std::string_view) override {}
    void status(std::string_view) override {}
};

TEST(Commissioning, WorkerRunsUntilStoppedAndKeepsItsRows) {
    SimProcess sim({"--stream", "2", "--type", "20"});
    ASSERT_TRUE(sim.started());
    ModuleLine line;
    LinkSettings link;
    link.device = sim.path();
    ModuleParamRecord scratch;
    QuietOperator op;
    ASSERT_TRUE(OpenPortFromSettings(line, link, scratch, op));
    CommissionOptions options;
    // The same type as the simulator's --type 20; with another type the modules would be refused.
    options.set.at(field::moduleType) = std::int32_t{20};
    options.set.at(field::speed) = std::string("57600");
    options.firstAddress = 100;
    Commissioning run(line);
    Collected got;
    ASSERT_TRUE(run.start(options, got.events()));
    // The refused start must leave the first run going: the rows awaited below come from it.
    EXPECT_FALSE(run.start(options, got.events())) << "a second run while one is under way";
    // Two modules done, the third never comes: the run waits for it until stopped.
    ASSERT_TRUE(got.waitFor([&] {
        // Two rows alone could be seen before the worker has moved on. The last stage must also be
        // WaitModule, so that stop comes while the run waits for a third module. The empty check
        // has to precede back().
        return got.rows.size() == 2 && !got.stages.empty() &&
               got.stages.back() == CommissionStage::WaitModule;
    }));
    run.stop();
    ASSERT_TRUE(got.waitFor([&] { return got.done; }));
    run.wait();
    std::lock_guard lock(got.mutex);
    // A stopped run ends as Cancelled yet keeps the two finished rows; 100 and 101 are used, so
    // the next address is 102.
    EXPECT_EQ(got.outcome.end, CommissionEnd::Cancelled);
    EXPECT_EQ(got.outcome.done, 2);
    EXPECT_EQ(got.outcome.nextAddress, 102);
    ASSERT_EQ(got.outcome.rows.size(), 2u);
    EXPECT_TRUE(got.outcome.rows[1].ok()) << got.outcome.rows[1].detail;
    EXPECT_EQ(got.outcome.rows[1].toAddress, 101);
    EXPECT_EQ(got.outcome.rows[1].toSpeed, 57600);
    EXPECT_EQ(got.outcome.rows[1].moduleType, 20);
    // The port is back at the settings new modules answer at.
    EXPECT_EQ(line.settings, link);
}

}  // namespace
