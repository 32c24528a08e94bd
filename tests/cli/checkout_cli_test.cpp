// qrt-cli test --record and qrt-cli checkout-report against kvr-sim, whose inputs follow a
// schedule with a chattering input.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "CliRun.h"
#include "ScratchDir.h"
#include "cli/ExitCodes.h"
#include "ops/Checkout.h"
#include "ops/CsvWriter.h"

namespace {

// Binary mode keeps the CR LF line ends that the tests check. A file that cannot be opened gives
// an empty string, which then fails the checks on its contents.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Picks the rows whose first cell is the kind. The columns follow the recording's heading: 1 is
// the cycle, 3 the channel, 4 the state, 5 the counter. Rows are split at each line feed, so no
// cell may contain one.
std::vector<std::vector<std::string>> RowsOfKind(const std::string& csv, const std::string& kind) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(csv);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        auto cells = CsvSplit(line, ',');
        if (cells[0] == kind) rows.push_back(cells);
    }
    return rows;
}

// Input 0 ON from 2.5 s to 4.5 s, input 1 ten pulses within 20 ms at 3 s, the others OFF.
struct Scheduled {
    // The members are initialised before this body runs, so the script's path is ready. The stream
    // closes when the constructor ends, which puts the whole schedule on disk before a simulator
    // reads it.
    Scheduled() {
        std::ofstream s(script);
        // Each line is a time in milliseconds and the mask of inputs that are ON from then: bit 0
        // is input 0, bit 1 is input 1.
        s << "0 0\n2500 0x0001\n";
        // Even steps switch input 1 ON and odd ones OFF: ON at 3000, OFF at 3001, up to ON at 3018
        // and OFF at 3019, ten pulses in all. Bit 0 stays set throughout, so input 0 does not
        // flicker.
        for (int i = 0; i < 20; ++i) s << 3000 + i << (i % 2 ? " 0x0001\n" : " 0x0003\n");
        s << "4500 0x0000\n";
    }
    // Must stay the first member: the paths below are built from it, and members are initialised
    // in the order of their declaration.
    ScratchDir dir;
    std::string script = dir.path() + "/inputs.txt";
    std::string csv = dir.path() + "/run.csv";
    std::string html = dir.path() + "/report.html";
};

// Takes one recording through the whole chain: test writes it, the rows are checked against the
// schedule, and checkout-report turns it into a page in Russian and then in English.
TEST(CliCheckout, TheRecordHoldsTheScheduleAndTheReportIsBuiltFromIt) {
    Scheduled f;
    SimProcess sim({"--type", "0", "--script", f.script});
    ASSERT_TRUE(sim.started());
    const ProgramRun t = RunCli(
        {"test", "--port", sim.path(), "--cycles", "7", "--set-output", "1=on", "--record", f.csv, "--json"});
    ASSERT_EQ(t.status, kExitOk) << t.err;
    const std::string csv = ReadFile(f.csv);
    ASSERT_TRUE(csv.starts_with("kind,cycle,time_ms,channel,state,counter,text\r\n")) << csv;
    EXPECT_NE(csv.find("\r\nname,,,,,,H16AIN42UNIV\r\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find("\r\ntype,,,,,,0\r\n"), std::string::npos);
    EXPECT_NE(csv.find("\r\ninputs,,,,,,16\r\noutputs,,,,,,2\r\n"), std::string::npos);
    EXPECT_EQ(RowsOfKind(csv, "cycle").size(), 7u);
    EXPECT_EQ(RowsOfKind(csv, "nodata").size(), 0u);
    EXPECT_FALSE(RowsOfKind(csv, "param").empty());
    EXPECT_TRUE(csv.ends_with("\r\n"));

    // The schedule's rows: input 0 ON, then OFF two cycles later; input 1's counter at 10; the
    // output switched in cycle 2 and read ON in cycle 3.
    std::vector<std::vector<std::string>> in0;
    std::vector<std::vector<std::string>> in1;
    std::vector<std::vector<std::string>> out1;
    // A channel gets a state row at its first read and afterwards only on a change, so input 2,
    // which stays OFF, has its row in cycle 1 and no other.
    for (const auto& r : RowsOfKind(csv, "state")) {
        if (r[3] == "in0") in0.push_back(r);
        if (r[3] == "in1") in1.push_back(r);
        if (r[3] == "out1") out1.push_back(r);
        if (r[3] == "in2") {
            EXPECT_EQ(r[1], "1");  // never changes after the first read
        }
    }
    ASSERT_EQ(in0.size(), 3u);
    EXPECT_EQ(in0[0][4], "0");
    EXPECT_EQ(in0[1][4], "1");
    EXPECT_EQ(in0[2][4], "0");
    // Only the distance between the cycles is fixed. Their numbers depend on how long the command
    // took to start after the simulator began its schedule.
    EXPECT_EQ(std::stoi(in0[2][1]) - std::stoi(in0[1][1]), 2);
    ASSERT_FALSE(in1.empty());
    // The number of rows for input 1 is left open, since a read may or may not fall on one of its
    // pulses. The last row must show all ten counted and the input OFF.
    EXPECT_EQ(in1.back()[5], "10");
    EXPECT_EQ(in1.back()[4], "0");
    const auto switches = RowsOfKind(csv, "switch");
    ASSERT_EQ(switches.size(), 1u);
    EXPECT_EQ(switches[0][1], "2");
    EXPECT_EQ(switches[0][3], "out1");
    EXPECT_EQ(switches[0][4], "1");
    ASSERT_EQ(out1.size(), 2u);
    EXPECT_EQ(out1[1][1], "3");
    EXPECT_EQ(out1[1][4], "1");
    // at() throws when there is no end row, so a recording that was cut short fails the test
    // cleanly.
    EXPECT_EQ(RowsOfKind(csv, "end").at(0)[1], "7");

    const ProgramRun rep = RunCli({"checkout-report", "--record", f.csv, "--out", f.html, "--engineer",
                                   "Petrov <P.P.>", "--date", "2026-12-18"});
    ASSERT_EQ(rep.status, kExitOk) << rep.err;
    // Input 0 is proven; input 1 too when a cycle happened to read it ON amid its pulses.
    CheckoutHeader header;
    CheckoutRecording recording;
    std::string error;
    // The recording is read back with the library's own reader, so the count expected in the
    // report's message comes from the same data.
    ASSERT_TRUE(ReadCheckoutCsv(csv, header, recording, error)) << error;
    EXPECT_TRUE(recording.channel(true, 0)->proven());
    EXPECT_TRUE(recording.channel(true, 1)->chattering());
    // One or two channels, depending on whether input 1 was caught ON. Output 1 does not count: it
    // was switched, but nobody confirmed it. The 18 channels are the 16 inputs and 2 outputs.
    EXPECT_EQ(recording.provenCount(), recording.channel(true, 1)->proven() ? 2 : 1);
    EXPECT_EQ(rep.out, "Протокол записан: " + f.html + " (" + std::to_string(recording.provenCount()) +
                           " из 18 каналов проверено)\n");
    const std::string html = ReadFile(f.html);
    EXPECT_TRUE(html.starts_with("<!DOCTYPE html>"));
    EXPECT_NE(html.find("H16AIN42UNIV"), std::string::npos);
    // The angle brackets in the engineer's name must arrive escaped, or the browser would take
    // them for a tag.
    EXPECT_NE(html.find("Petrov &lt;P.P.&gt;"), std::string::npos);
    EXPECT_NE(html.find("KVR-H16I2O-485"), std::string::npos);
    EXPECT_NE(html.find("<svg"), std::string::npos);
    EXPECT_NE(html.find("Вход 1 \xE2\x9A\xA0 10"), std::string::npos);  // chattering, with its count
    EXPECT_NE(html.find("дребезг: 10 имп."), std::string::npos);
    EXPECT_NE(html.find("переключен, не подтвержден"), std::string::npos);

    // Writes over the same file, so the text found below can only come from the second, English
    // report.
    const ProgramRun en = RunCli({"--lang", "en", "checkout-report", "--record", f.csv, "--out", f.html});
    ASSERT_EQ(en.status, kExitOk) << en.err;
    EXPECT_NE(ReadFile(f.html).find("I/O checkout report"), std::string::npos);
    EXPECT_NE(en.out.find(std::to_string(recording.provenCount()) + " of 18 channels proven"),
              std::string::npos);
}

TEST(CliCheckout, BadArgumentsAndBadRecordingsAreUsageErrors) {
    ScratchDir dir;
    const std::string bad = dir.path() + "/bad.csv";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // command reads it. Its heading is not that of a recording.
    std::ofstream(bad) << "time,name\r\n";
    struct Case {
        std::vector<std::string> args;
        std::string said;
    };
    // Each case pairs the arguments with what the error must mention: the missing, repeated or
    // unknown option, or what is wrong with the recording.
    const std::vector<Case> cases = {
        {{"checkout-report", "--out", dir.path() + "/r.html"}, "--record"},
        {{"checkout-report", "--record", bad}, "--out"},
        {{"checkout-report", "--record", bad, "--out", dir.path() + "/r.html"}, "не запись проверки"},
        {{"checkout-report", "--record", dir.path() + "/none.csv", "--out", dir.path() + "/r.html"},
         "не удалось прочитать запись"},
        {{"checkout-report", "--record", bad, "--record", bad, "--out", "x"}, "--record"},
        {{"checkout-report", "--bogus"}, "--bogus"},
    };
    for (const Case& c : cases) {
        const ProgramRun r = RunCli(c.args);
        EXPECT_EQ(r.status, kExitBadInput) << c.args.back();
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    }
    const ProgramRun help = RunCli({"checkout-report", "--help"});
    EXPECT_EQ(help.status, kExitOk);
    EXPECT_NE(help.out.find("qrt-cli checkout-report --record FILE.csv --out REPORT.html"),
              std::string::npos);

    // The module is there and would answer, so the only thing left to fail is the recording's
    // path, whose directories do not exist.
    SimProcess sim({"--type", "0"});
    ASSERT_TRUE(sim.started());
    const ProgramRun t =
        RunCli({"test", "--port", sim.path(), "--cycles", "1", "--record", dir.path() + "/no/such/dir.csv"});
    EXPECT_EQ(t.status, kExitBadInput);
    EXPECT_NE(t.err.find("не удалось открыть файл записи"), std::string::npos) << t.err;
}

}  // namespace
