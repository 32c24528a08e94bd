// What a module reports reaches files and terminals as data: a hostile or broken name never
// becomes a spreadsheet formula, a split row or a terminal command, and a Cyrillic name reads the
// same in every output. Output that cannot be written is an error, and a cut report row is cut
// back whole.
#include <gtest/gtest.h>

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

namespace {

struct Hostile {
    const char* what;
    std::string name;      // the bytes the module reports (Windows-1251)
    std::string csvCell;   // the name's cell in the report
    std::string terminal;  // the name as the human output shows it
    std::string utf8;      // the name as JSON carries it
};

const Hostile kNames[] = {
    {"formula", "=1+2", "'=1+2", "=1+2", "=1+2"},
    {"plus", "+1-1", "'+1-1", "+1-1", "+1-1"},
    {"at, with the separator", "@SUM(1,2)", "\"'@SUM(1,2)\"", "@SUM(1,2)", "@SUM(1,2)"},
    {"terminal title", "\x1b]0;owned\x07", "\xE2\x90\x9B]0;owned\xE2\x90\x87", "\\x1b]0;owned\\x07",
     "\x1b]0;owned\x07"},
    {"clear screen, CR, TAB", "\x1b[2J\r\tX", "\xE2\x90\x9B[2J\xE2\x90\x8D\xE2\x90\x89X",
     "\\x1b[2J\\x0d\\x09X", "\x1b[2J\r\tX"},
    {"Cyrillic in Windows-1251", "\xcc\xee\xe4\xf3\xeb\xfc-2", "Модуль-2", "Модуль-2", "Модуль-2"},
};

TEST(HostileModuleTexts, ReportAndHumanOutputKeepThemData) {
    ScratchDir dir;
    const std::string set = MakeSet(dir);
    for (const Hostile& h : kNames) {
        SCOPED_TRACE(h.what);
        {
            SimProcess sim({"--name", h.name});
            ASSERT_TRUE(sim.started());
            for (const char* command : {"info", "read"}) {
                const ProgramRun r = RunCli({command, "--port", sim.path()});
                ASSERT_EQ(r.status, kExitOk) << r.err;
                EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << command;
                EXPECT_NE(r.out.find("  " + h.terminal + "\n"), std::string::npos) << command << ":\n"
                                                                                   << r.out;
            }
            const ProgramRun j = RunCli({"info", "--port", sim.path(), "--json"});
            EXPECT_EQ(JsonValue(j.out, "name"), h.utf8);
        }
        SimProcess sim({"--stream", "1", "--name", h.name, "--type", "0"});
        ASSERT_TRUE(sim.started());
        const std::string report = dir.File("report.csv");
        std::remove(report.c_str());
        // Its name makes it a module of no known type: refused, with its row, and then the run
        // waits for it to be taken away; the person stops it there.
        const ProgramRun r = RunProgram(CliBinary(),
                                        {"commission", "--port", sim.path(), "--file", set, "--first-address",
                                         "5", "--count", "1", "--report", report},
                                        "Отключите модуль");
        ASSERT_EQ(r.status, kExitNoReply) << r.err;
        EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
        EXPECT_NE(r.out.find(" " + h.terminal + ", адрес 1"), std::string::npos) << r.out;
        const std::string text = WholeFile(report);
        EXPECT_NE(text.find("," + h.csvCell + ",100,"), std::string::npos) << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << "header and one row";
    }
}

TEST(OutputThatCannotBeWritten, ATraceOnAFullDiskIsAnErrorAndTheResultStillComes) {
    SimProcess sim({});
    ASSERT_TRUE(sim.started());
    const ProgramRun r = RunCli({"info", "--port", sim.path(), "--json", "--trace-file", "/dev/full"});
    EXPECT_EQ(r.status, kExitOutput) << r.err;
    EXPECT_EQ(Count(r.err, "не удалось записать журнал обмена /dev/full: нет места на диске"), 1u) << r.err;
    EXPECT_EQ(JsonValue(r.out, "moduleType"), "0") << r.out;
}

// A disk that fills up in the middle of a row (a file size limit stands in for it): the row is
// cut back whole, the run ends after the module with exit 6, and the next run's rows start on a
// line of their own.
TEST(OutputThatCannotBeWritten, AReportRowIsWrittenWholeOrNotAtAll) {
    ScratchDir dir;
    const std::string set = MakeSet(dir);
    const std::string report = dir.File("report.csv");
    // Earlier rows make the file larger than anything the run prints: the limit stands for every
    // file of the process, standard output and error among them.
    std::string header = "time,name,type,firmware,from_address,from_speed,to_address,to_speed,result\r\n";
    for (int i = 0; i < 60; ++i) header += "2026-01-01 00:00:00,H16AIN42UNIV,0,01.02,1,115200,1,9600,ok\r\n";
    std::ofstream(report, std::ios::binary) << header;
    {
        SimProcess sim({"--stream", "1"});
        ASSERT_TRUE(sim.started());
        // SIGXFSZ ignored, as a full disk sends no signal: the write comes back short.
        const std::string limit = "--fsize=" + std::to_string(header.size() + 30);
        const ProgramRun r =
            RunProgram("/bin/sh", {"-c", "trap '' XFSZ; exec prlimit " + limit + " \"$0\" \"$@\"",
                                   CliBinary(), "commission", "--port", sim.path(), "--file", set,
                                   "--first-address", "5", "--count", "2", "--report", report});
        EXPECT_EQ(r.status, kExitOutput) << r.err;
        EXPECT_NE(r.err.find("не удалось записать отчет"), std::string::npos) << r.err;
        EXPECT_EQ(Count(r.out, ": ok\n"), 1u) << "the module in hand was finished: " << r.out;
        EXPECT_EQ(WholeFile(report), header);
    }
    SimProcess sim({"--stream", "1"});
    ASSERT_TRUE(sim.started());
    const ProgramRun r = RunCli({"commission", "--port", sim.path(), "--file", set, "--first-address", "6",
                                 "--count", "1", "--report", report});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    const std::string text = WholeFile(report);
    ASSERT_TRUE(text.starts_with(header)) << text;
    EXPECT_TRUE(text.ends_with(",6,9600,ok\r\n")) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 62);
}

}  // namespace
