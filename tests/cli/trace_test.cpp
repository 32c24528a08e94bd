// qrt-cli --trace and --trace-file: one line per exchange entry, the bytes exactly those the
// simulator logged, stdout left to the result.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "CliRun.h"
#include "cli/ExitCodes.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// A trace line as the simulator's log would show the same traffic: "rx" for our requests,
// "tx" for the module's replies, then the hex bytes.
std::string AsSimSees(const std::string& traceLine) {
    const bool sent = traceLine.find(" → ") != std::string::npos;
    const auto protocolAt = traceLine.find("Modbus  ");
    const auto hexAt = protocolAt + 8;
    const auto hexEnd = traceLine.find("  | ", hexAt);
    if (protocolAt == std::string::npos || hexEnd == std::string::npos)
        return "<not a trace line: " + traceLine + ">";
    return (sent ? "rx " : "tx ") + traceLine.substr(hexAt, hexEnd - hexAt);
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(CliTrace, TraceFileCarriesTheBytesTheSimulatorLogged) {
    SimProcess sim({"--type", "0"});
    ASSERT_TRUE(sim.started());
    const std::string file = sim.folder() + "/trace.log";
    const ProgramRun w =
        RunCli({"write", "--port", sim.path(), "--set", "filterOne=44", "--trace-file", file});
    ASSERT_EQ(w.status, kExitOk) << w.err;
    const ProgramRun r = RunCli({"read", "--port", sim.path(), "--json", "--trace-file", file});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    // The result alone on stdout, nothing of the trace on stderr without --trace.
    EXPECT_EQ(r.out.find("→"), std::string::npos);
    EXPECT_EQ(r.err.find("→"), std::string::npos);

    const auto lines = Lines(ReadAll(file));
    std::vector<std::string> seen;
    for (const auto& line : lines) seen.push_back(AsSimSees(line));
    const auto logged = sim.traffic();
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(seen, logged);
    // Appended: the write's exchanges (connect, block A, block B, read back) come first.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_NE(lines.front().find("функция 3 чтение регистров хранения"), std::string::npos) << lines.front();
    EXPECT_NE(ReadAll(file).find("2 Фильтр логической единицы, мсек = 44"), std::string::npos);
    // Each line starts with the wall clock.
    EXPECT_EQ(lines.front().substr(4, 1), "-");
    EXPECT_EQ(lines.front().substr(13, 1), ":");
}

TEST(CliTrace, TraceGoesToStderrAndStdoutKeepsOnlyTheResult) {
    SimProcess sim({"--type", "10"});
    ASSERT_TRUE(sim.started());
    const ProgramRun plain = RunCli({"info", "--port", sim.path(), "--json"});
    const ProgramRun traced = RunCli({"info", "--port", sim.path(), "--json", "--trace"});
    ASSERT_EQ(traced.status, kExitOk) << traced.err;
    EXPECT_EQ(traced.out, plain.out);
    // Beside the port's diagnostics and the status line, the two entries of the Connect.
    std::vector<std::string> lines;
    for (const auto& line : Lines(traced.err))
        if (line.find(" Modbus  ") != std::string::npos) lines.push_back(line);
    ASSERT_EQ(lines.size(), 2u) << traced.err;
    EXPECT_EQ(AsSimSees(lines[0]), "rx 01 03 00 00 00 1A C4 01");
    EXPECT_NE(lines[1].find(" ← Modbus  01 03 34 "), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("| ok, "), std::string::npos) << lines[1];
}

TEST(CliTrace, SilentModuleShowsTheTimeoutAndAnUnwritableFileIsRefused) {
    SimProcess sim({"--address", "7"});
    ASSERT_TRUE(sim.started());
    const ProgramRun r = RunCli({"read", "--port", sim.path(), "--trace"});
    EXPECT_EQ(r.status, kExitNoReply);
    EXPECT_NE(r.err.find("| нет ответа | тайм-аут через "), std::string::npos) << r.err;

    const ProgramRun bad =
        RunCli({"read", "--port", sim.path(), "--trace-file", sim.folder() + "/no/such/dir/t.log"});
    EXPECT_EQ(bad.status, kExitBadInput);
    EXPECT_NE(bad.err.find("не удалось открыть файл журнала обмена"), std::string::npos) << bad.err;
}

TEST(CliTrace, SearchTracesItsProbes) {
    SimProcess sim({"--address", "2", "--speed", "230400"});
    ASSERT_TRUE(sim.started());
    const ProgramRun r = RunCli({"search", "--port", sim.path(), "--trace"});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_NE(r.err.find("адрес 1, функция 3 чтение регистров хранения: регистр 20"), std::string::npos);
    EXPECT_NE(r.err.find("адрес 2, функция 3, 1 рег.: 20 Адрес = 2, CRC верна | ok"), std::string::npos)
        << r.err;
}

}  // namespace
