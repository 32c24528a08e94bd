// A whole line's modules end to end against kvr-sim lines of several modules: qrt-cli backup with
// its folder and index, verify against a file and against a backup, restore onto a factory-new
// module, several lines at once, and the inputs refused before the line is touched.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "CommissionFiles.h"
#include "ScratchDir.h"
#include "SimProcess.h"
#include "cli/CliRun.h"
#include "cli/ExitCodes.h"
#include "model/GridLayout.h"
#include "ops/LineBackup.h"
#include "ops/ParamCompare.h"

namespace {

using nlohmann::ordered_json;

// Three modules at two speeds: the main one (type 0, address 5), type 10 at 17 and type 20 at 200.
std::vector<std::string> ThreeModules() {
    // A --module value reads address:type:speed, so the module at 200 is found just by runs that
    // scan 9600 too.
    return {"--address", "5", "--module", "17:10:115200", "--module", "200:20:9600"};
}

// A parse error gives a discarded value here instead of an exception, so the failed status is
// reported first. Reading a key of such a value with at() then throws in the test that asked.
ordered_json FileShow(const std::string& path) {
    const ProgramRun r = RunCli({"file", "show", path, "--json"});
    EXPECT_EQ(r.status, kExitOk) << r.err;
    return ordered_json::parse(r.out, nullptr, false);
}

// For tests in which the backup is a preparation: it scans both speeds of ThreeModules and expects
// success. The check does not end the test, so after a failure the caller goes on with whatever
// the folder holds.
std::string Backup(const SimProcess& sim, const std::string& folder, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"backup", "--port", sim.path(), "--speeds", "115200,9600", "--dir", folder};
    args.insert(args.end(), extra.begin(), extra.end());
    const ProgramRun r = RunCli(args);
    EXPECT_EQ(r.status, kExitOk) << r.err;
    return r.out;
}

TEST(BackupCli, EveryModuleOfTheLineGetsAFileThatShowsItsRegisters) {
    SimProcess sim(ThreeModules());
    ASSERT_TRUE(sim.started());
    // Settings no factory module has, so that the files must come from the modules.
    ASSERT_EQ(RunCli({"write", "--port", sim.path(), "--address", "17", "--set", "filterOne=42", "--set",
                      "watchdogTimeout=2.5"})
                  .status,
              kExitOk);
    // The write above reached a module at 115200 without naming a speed. This module listens at
    // 9600, so its speed must be given.
    ASSERT_EQ(RunCli({"write", "--port", sim.path(), "--address", "200", "--speed", "9600", "--set",
                      "powerOn[3]=Включен", "--set", "safe[15]=Включен"})
                  .status,
              kExitOk);
    ScratchDir dir;
    const ProgramRun r =
        RunCli({"backup", "--port", sim.path(), "--speeds", "115200,9600", "--dir", dir.path(), "--json"});
    ASSERT_EQ(r.status, kExitOk) << r.err;

    const ordered_json out = ordered_json::parse(r.out);
    EXPECT_EQ(out.at("saved"), 3);
    ASSERT_EQ(out.at("modules").size(), 3u);
    // Rows come in the order of the scan: first the modules at 115200, then the one at 9600. The
    // address is padded to three digits, 5 to 005, and the speed is not.
    EXPECT_EQ(out.at("modules")[0].at("file"), "005_115200_H16AIN42UNIV.qrt");
    EXPECT_EQ(out.at("modules")[1].at("file"), "017_115200_H16IN.qrt");
    EXPECT_EQ(out.at("modules")[2].at("file"), "200_9600_H16UNIV.qrt");

    // Read back through file show, so the values are checked as a user would see them and the file
    // is proved readable by the program itself.
    const ordered_json m17 = FileShow(dir.File("017_115200_H16IN.qrt"));
    EXPECT_EQ(m17.at("moduleType"), 10);
    EXPECT_EQ(m17.at("address"), 17);
    EXPECT_EQ(m17.at("speed"), "115200");
    EXPECT_EQ(m17.at("filterOne"), 42);
    EXPECT_EQ(m17.at("watchdogTimeout"), 2.5);
    const ordered_json m200 = FileShow(dir.File("200_9600_H16UNIV.qrt"));
    EXPECT_EQ(m200.at("address"), 200);
    EXPECT_EQ(m200.at("speed"), "9600");
    EXPECT_EQ(m200.at("powerOn[3]"), "Включен");
    // The neighbour of powerOn[3] was not written. If it read as on, the outputs would be shifted
    // by one in the file.
    EXPECT_EQ(m200.at("powerOn[2]"), "Отключен");
    EXPECT_EQ(m200.at("safe[15]"), "Включен");

    const std::string csv = WholeFile(dir.File("index.csv"));
    // The index ends its lines with CRLF, so the header is what stands before the first one.
    EXPECT_EQ(csv.substr(0, csv.find("\r\n")), "line,address,speed,protocol,name,type,firmware,file,result");
    EXPECT_NE(csv.find(sim.path() + ",200,9600,modbus,H16UNIV,20,01.02,200_9600_H16UNIV.qrt,ok\r\n"),
              std::string::npos)
        << csv;
    const ordered_json index = ordered_json::parse(WholeFile(dir.File("index.json")));
    // The --json output and index.json must describe the modules alike, field for field, so a
    // script can read either.
    EXPECT_EQ(index.at("modules"), out.at("modules"));
}

// Three ways for a run to save nothing: a module found but not read, a device that refuses the
// probe, and a line where nobody answers. The first two leave an index, the last does not.
TEST(BackupCli, AModuleThatCannotBeReadGetsItsRowAndExitFour) {
    // DCON modules are found but never switched to Modbus to be read.
    SimProcess sim({"--protocol", "dcon", "--address", "3"});
    ASSERT_TRUE(sim.started());
    ScratchDir dir;
    const ProgramRun r = RunCli(
        {"backup", "--port", sim.path(), "--protocol", "dcon", "--speeds", "115200", "--dir", dir.path()});
    EXPECT_EQ(r.status, kExitBadReply) << r.err;
    const std::string csv = WholeFile(dir.File("index.csv"));
    // The row says where the module is and why it was not read. Name, firmware and file are empty,
    // so there is nothing to restore from it.
    EXPECT_NE(csv.find(",3,115200,dcon,,100,,,failed: "), std::string::npos) << csv;
    // The backup must leave the module in the protocol it found it in, even though that costs it
    // the parameters.
    EXPECT_EQ(sim.stateValue("protocol"), "dcon");

    // A device of another kind (it refuses the probe) gets its row saying so; nothing is read.
    SimProcess foreign({"--address", "6", "--speed", "115200", "--exception", "2"});
    ASSERT_TRUE(foreign.started());
    ScratchDir other;
    const ProgramRun f =
        RunCli({"backup", "--port", foreign.path(), "--speeds", "115200", "--dir", other.path()});
    EXPECT_EQ(f.status, kExitBadReply) << f.err;
    const std::string foreignCsv = WholeFile(other.File("index.csv"));
    EXPECT_NE(foreignCsv.find(",6,115200,modbus,,100,,,failed: Устройство не определено: ответ исключением 02"),
              std::string::npos)
        << foreignCsv;

    // The module is alive but at 9600, while the run scans 115200 alone, so nothing is found on
    // the line.
    SimProcess silent({"--address", "9", "--speed", "9600"});
    ASSERT_TRUE(silent.started());
    ScratchDir empty;
    EXPECT_EQ(RunCli({"backup", "--port", silent.path(), "--speeds", "115200", "--dir", empty.path()}).status,
              kExitNoReply);
    // With no module found no index is written, so the folder does not pass for a backup.
    EXPECT_FALSE(std::filesystem::exists(empty.File("index.csv")));
}

// Verifies a module against its fresh file, changes two settings in the module, and verifies again
// by file and by folder. The backup is taken first, so the files hold the values from before the
// change.
TEST(VerifyCli, NoDifferenceThenTwoChangedItems) {
    SimProcess sim(ThreeModules());
    ASSERT_TRUE(sim.started());
    ScratchDir dir;
    Backup(sim, dir.path());
    const std::string file5 = dir.File("005_115200_H16AIN42UNIV.qrt");

    // One module against one named file; the call below it compares the whole line with the
    // folder. Straight after a backup both must find nothing.
    ProgramRun r = RunCli({"verify", "--port", sim.path(), "--address", "5", "--file", file5});
    EXPECT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(r.out, "Различий нет\n");
    r = RunCli({"verify", "--port", sim.path(), "--dir", dir.path(), "--json"});
    EXPECT_EQ(r.status, kExitOk) << r.err;

    // Changes the module and not the file. In the report below "file" is therefore the old value
    // and "module" the new one: 10 against 7 for the filter.
    ASSERT_EQ(RunCli({"write", "--port", sim.path(), "--address", "5", "--set", "filterZero=7", "--set",
                      "out2Safe=Включен"})
                  .status,
              kExitOk);
    r = RunCli({"verify", "--port", sim.path(), "--address", "5", "--file", file5, "--json"});
    EXPECT_EQ(r.status, kExitDiffers) << r.err;
    const ordered_json diff = ordered_json::parse(r.out);
    const ordered_json expected = ordered_json::parse(
        R"J({"differences": [
            {"group": "Параметры дискретных входов", "item": "Значение фильтра логического нуля, мсек",
             "file": "10", "module": "7"},
            {"group": "Параметры дискретных выходов",
             "item": "Состояние выхода 2 после срабатывания сторожевого таймера (Safe Value)",
             "file": "Отключен", "module": "Включен"}]})J");
    // The whole object is compared, so a third difference, a changed wording or another order of
    // the items fails the test.
    EXPECT_EQ(diff, expected);

    r = RunCli({"verify", "--port", sim.path(), "--address", "5", "--file", file5});
    EXPECT_EQ(r.status, kExitDiffers);
    EXPECT_NE(r.out.find("файл: 10, модуль: 7"), std::string::npos) << r.out;

    // The backup as a whole: the changed module differs, the others do not.
    r = RunCli({"verify", "--port", sim.path(), "--dir", dir.path(), "--json"});
    // One differing module out of three is enough for kExitDiffers; the rows tell which one it is.
    EXPECT_EQ(r.status, kExitDiffers) << r.err;
    const ordered_json all = ordered_json::parse(r.out);
    ASSERT_EQ(all.at("modules").size(), 3u);
    EXPECT_EQ(all.at("modules")[0].at("result"), "differs");
    EXPECT_EQ(all.at("modules")[0].at("differences").size(), 2u);
    EXPECT_EQ(all.at("modules")[1].at("result"), "same");
    EXPECT_EQ(all.at("modules")[2].at("result"), "same");

    // A file of another type than the module is refused.
    r = RunCli({"verify", "--port", sim.path(), "--address", "17", "--file", file5});
    EXPECT_EQ(r.status, kExitBadInput);
    EXPECT_NE(r.err.find("не совпадает с типом набора параметров"), std::string::npos) << r.err;
}

// Changes a module of type 20, backs it up, and restores its set onto a fresh module on another
// port. The fresh module must end up at the old address, speed and parity as well as with the old
// outputs.
TEST(RestoreCli, AFactoryNewModuleGetsTheBackedUpSetNetworkSettingsIncluded) {
    SimProcess line(ThreeModules());
    ASSERT_TRUE(line.started());
    // Values a factory module does not have; otherwise the fresh one could pass without having
    // been written at all.
    ASSERT_EQ(RunCli({"write", "--port", line.path(), "--address", "200", "--speed", "9600", "--set",
                      "powerOn[0]=Включен", "--set", "safe[7]=Включен", "--set", "watchdog=Включен", "--set",
                      "parity=Четность"})
                  .status,
              kExitOk);
    ScratchDir dir;
    Backup(line, dir.path());

    SimProcess fresh({"--type", "20"});
    ASSERT_TRUE(fresh.started());
    // --address 200 picks the row of the backup. The fresh module is still at its factory settings
    // and moves to address 200 and 9600 in the course of the restore.
    const ProgramRun r =
        RunCli({"restore", "--port", fresh.path(), "--dir", dir.path(), "--address", "200", "--json"});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    const ordered_json row = ordered_json::parse(r.out);
    EXPECT_EQ(row.at("result"), "ok");
    EXPECT_EQ(row.at("toAddress"), 200);
    EXPECT_EQ(row.at("toSpeed"), 9600);

    SimState state;
    // The simulator is a process of its own and its state comes through a file, so the test waits
    // for the new address to appear there instead of reading once.
    ASSERT_TRUE(WaitForState(
        fresh.statePath(), [](const SimState& s) { return s.address == 200; }, &state));
    EXPECT_EQ(state.speed, 9600);
    EXPECT_EQ(fresh.stateValue("parity"), "even");
    // Register 6 is read next, so there must be at least seven; with fewer the test stops here and
    // does not read past the end.
    ASSERT_GE(state.holding.size(), 7u);
    // One bit for each output, counted from the lowest: output 0 is 1 << 0 = 0x0001, and output 7
    // in the next register checked is 1 << 7 = 0x0080.
    EXPECT_EQ(state.holding[6], 0x0001);  // power-on states: output 0
    EXPECT_EQ(state.holding[5], 0x0080);  // safe states: output 7
    // The flag sits in the high byte. The shift drops the low byte, so the test does not depend on
    // what that holds.
    EXPECT_EQ(state.holding[3] >> 8, 1);  // the watchdog on

    // A module of another type gets nothing.
    SimProcess other({"--type", "0"});
    ASSERT_TRUE(other.started());
    const ProgramRun wrong =
        RunCli({"restore", "--port", other.path(), "--dir", dir.path(), "--address", "200"});
    EXPECT_EQ(wrong.status, kExitBadInput) << wrong.err;
    // The reason stands in the module's row on stdout, not among the errors on stderr.
    EXPECT_NE(wrong.out.find("wrong type: "), std::string::npos) << wrong.out;
    // In Modbus 01 is the module's address and 10 (hex) the function that writes several
    // registers. No such request may have been sent: the type is compared before anything is
    // written.
    EXPECT_EQ(other.requestsStartingWith("01 10"), 0);

    // Nothing at the new module's settings: said, not waited for.
    const ProgramRun none = RunCli(
        {"restore", "--port", other.path(), "--new-address", "9", "--dir", dir.path(), "--address", "5"});
    // The simulator is at its factory address and not at 9, so nobody answers there.
    EXPECT_EQ(none.status, kExitNoReply) << none.err;
}

// Three modules on one line and two on the other give five rows, grouped by line in the order of
// the --port arguments: rows 0 to 2 are the first line's, 3 and 4 the second's.
TEST(BackupCli, TwoLinesAtOnceEachNamed) {
    SimProcess a(ThreeModules());
    SimProcess b({"--address", "3", "--type", "11", "--module", "9:21:9600"});
    ASSERT_TRUE(a.started());
    ASSERT_TRUE(b.started());
    ScratchDir dir;
    const ProgramRun r = RunCli({"backup", "--port", a.path(), "--port", b.path(), "--speeds", "115200,9600",
                                 "--dir", dir.path(), "--json"});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    const ordered_json out = ordered_json::parse(r.out);
    ASSERT_EQ(out.at("modules").size(), 5u);
    // The simulator's path can differ from run to run, so the prefix is worked out from it and not
    // written down.
    const std::string prefixB = BackupLinePrefix(b.path());
    EXPECT_EQ(out.at("modules")[3].at("line"), b.path());
    EXPECT_EQ(out.at("modules")[3].at("file"), prefixB + "003_115200_KVRV16IN.qrt");
    EXPECT_EQ(out.at("modules")[4].at("file"), prefixB + "009_9600_KVRV16OU.qrt");
    EXPECT_EQ(FileShow(dir.File(prefixB + "009_9600_KVRV16OU.qrt")).at("moduleType"), 21);
    // Progress names each line.
    EXPECT_NE(r.err.find("[" + a.path() + "] "), std::string::npos);
    // The lines are worked at the same time and share one stderr, so a progress message without
    // its line's name could not be placed.
    EXPECT_NE(r.err.find("[" + b.path() + "] "), std::string::npos);

    // verify --dir takes the modules of the line it is given.
    const ProgramRun v = RunCli({"verify", "--port", b.path(), "--dir", dir.path(), "--json"});
    EXPECT_EQ(v.status, kExitOk) << v.err;
    // The index holds five rows, but just the two of this line are compared. The other three must
    // not be reported as missing from it.
    EXPECT_EQ(ordered_json::parse(v.out).at("modules").size(), 2u);

    const ProgramRun scan =
        RunCli({"scan", "--port", a.path(), "--port", b.path(), "--speeds", "115200,9600", "--json"});
    ASSERT_EQ(scan.status, kExitOk) << scan.err;
    const ordered_json found = ordered_json::parse(scan.out);
    ASSERT_EQ(found.at("modules").size(), 5u);
    EXPECT_EQ(found.at("modules")[0].at("line"), a.path());
    // The last row belongs to the second line: scan keeps the order of the --port arguments just
    // as backup does.
    EXPECT_EQ(found.at("modules")[4].at("line"), b.path());
}

// Runs commands whose folder, file or address is wrong and wants a message for each, with no
// request sent to the modules.
TEST(BackupCli, BadInputIsRefusedBeforeTheLineIsTouched) {
    SimProcess sim(ThreeModules());
    ASSERT_TRUE(sim.started());
    ScratchDir dir;
    // A real backup, used three times below: as a folder that may not be overwritten without
    // --force, as the source of a valid index, and as an index without address 6.
    Backup(sim, dir.path());
    ScratchDir work;
    std::ofstream(work.File("plain")) << "x";
    std::filesystem::create_directory(work.File("noindex"));
    std::filesystem::create_directory(work.File("missing"));
    // A valid index without the files it names, so the missing file is the reason for the refusal
    // and not the index.
    std::filesystem::copy_file(dir.File("index.csv"), work.File("missing/index.csv"));
    // The backup above has already talked to the modules, so the count is taken after it; zero
    // would be wrong here.
    const int before = static_cast<int>(sim.requests().size());

    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::string port = sim.path();
    // The backup makes a missing folder, but not its parent, hence "nowhere/deeper". /proc stands
    // for a folder that cannot be written to because no file can be created there even by root,
    // while mode bits alone would not stop root.
    const std::vector<Case> cases = {
        {{"backup", "--port", port, "--dir", work.File("nowhere/deeper")}, "не найдена"},
        {{"backup", "--port", port, "--dir", work.File("plain")}, "это не папка"},
        {{"backup", "--port", port, "--dir", "/proc"}, "нельзя записать"},
        {{"backup", "--port", port, "--dir", dir.path()}, "--force"},
        {{"verify", "--port", port, "--dir", work.File("noindex")}, "нет указателя резервной копии"},
        {{"verify", "--port", port, "--dir", work.File("missing")}, "которого нет в папке"},
        {{"restore", "--port", port, "--dir", work.File("noindex"), "--address", "5"}, "нет указателя"},
        {{"restore", "--port", port, "--dir", work.File("missing"), "--address", "5"},
         "которого нет в папке"},
        {{"restore", "--port", port, "--dir", dir.path(), "--address", "6"}, "нет модуля с адресом 6"},
        {{"verify", "--port", port, "--file", work.File("plain")}, "plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        const ProgramRun r = RunCli(c.args);
        EXPECT_EQ(r.status, kExitBadInput) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_EQ(static_cast<int>(sim.requests().size()), before);
    // A backup already there is kept; --force overwrites it.
    EXPECT_TRUE(std::filesystem::exists(dir.File("index.json")));
    // The same folder that was refused in the loop is accepted with --force; the helper checks the
    // exit status.
    Backup(sim, dir.path(), {"--force"});
}

// Module names come from the device and may hold anything. What cannot stand in a file name turns
// into an underscore between the parts that remain and is dropped at the ends; an empty name
// becomes "unknown".
TEST(BackupFiles, NamesAreSafeAndTellModulesApart) {
    const struct {
        std::string prefix;
        int address;
        int speed;
        std::string name;
        std::string file;
    } cases[] = {
        {"", 5, 115200, "H16AIN42UNIV", "005_115200_H16AIN42UNIV.qrt"},
        {"", 200, 9600, "", "200_9600_unknown.qrt"},
        {"", 1, 1200, "../..\\x:y*?", "001_1200_x_y.qrt"},
        {"", 12, 2400, "\x1b[31mA B", "012_2400_31mA_B.qrt"},
        {"", 7, 4800, "Модуль", "007_4800_Модуль.qrt"},
        {BackupLinePrefix("/dev/ttyUSB0"), 3, 9600, "X", "ttyUSB0_003_9600_X.qrt"},
        {"", 9, 9600, "KVR.1 ", "009_9600_KVR_1.qrt"},
    };
    // For "../..\\x:y*?" the leading dots and slashes go, the colon becomes an underscore and the
    // tail goes, which leaves x_y, with no way out of the folder. Letters outside ASCII stay, as
    // "Модуль" shows.
    for (const auto& c : cases)
        EXPECT_EQ(BackupFileName(c.prefix, c.address, c.speed, c.name), c.file) << c.name;
}

// Writes two rows and reads them back: one saved, with commas and quotes in its line and name, and
// one that failed. Then it gives the reader an index whose file name leads upwards.
TEST(BackupFiles, TheIndexReadsBackWhateverTheModulesCalledThemselves) {
    ScratchDir dir;
    std::vector<BackupRow> rows(2);
    rows[0].line = "/dev/tty,\"odd\"";
    rows[0].address = 4;
    rows[0].speed = 19200;
    // The comma and the quotes need CSV quoting, and the leading "=" is what a spreadsheet takes
    // for a formula. Whatever the writer does about it, the reader must return the very same name.
    rows[0].name = "=1+2,\"x\"";
    rows[0].moduleType = 11;
    rows[0].file = "a.qrt";
    rows[0].saved = true;
    rows[1].line = "/dev/ttyS0";
    rows[1].address = 8;
    rows[1].speed = 9600;
    rows[1].protocol = SearchProtocol::Dcon;
    rows[1].detail = "нет ответа, \"совсем\"";
    std::ofstream(dir.File("a.qrt")) << "";
    std::string error;
    ASSERT_TRUE(WriteBackupIndex(dir.path(), rows, "", error)) << error;
    std::vector<BackupEntry> entries;
    ASSERT_TRUE(ReadBackupIndex(dir.path(), entries, error)) << error;
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].line, rows[0].line);
    EXPECT_EQ(entries[0].name, rows[0].name);
    EXPECT_EQ(entries[0].moduleType, 11);
    EXPECT_EQ(entries[0].file, "a.qrt");
    // This row was not saved, so it has no file, and its result is "failed: " followed by the
    // detail, quotes and comma included.
    EXPECT_EQ(entries[1].file, "");
    EXPECT_EQ(entries[1].result, "failed: нет ответа, \"совсем\"");

    // An index that leads out of the folder is no index.
    std::ofstream(dir.File("index.csv"), std::ios::trunc)
        << "line,address,speed,protocol,name,type,firmware,file,result\r\n/dev/x,1,9600,modbus,N,0,01,../"
           "a.qrt,ok\r\n";
    // One such row spoils the whole index: the read fails as for a damaged file and does not skip
    // the row and go on.
    EXPECT_FALSE(ReadBackupIndex(dir.path(), entries, error));
    EXPECT_NE(error.find("поврежден"), std::string::npos) << error;
}

// Compares two records that begin alike and are then changed item by item, so each difference
// reported can be traced to one assignment.
TEST(ParamCompareTest, ValuesCompareAsTheGridShowsThem) {
    ModuleParamRecord file;
    file.at(field::moduleType) = std::int32_t{0};
    // Copied once the type is set, so the two records agree in everything until the lines below
    // change them.
    ModuleParamRecord module = file;
    // The same shown value: a time-out kept as 2.5 and one read as 2.50001.
    file.at(field::watchdogTimeout) = 2.5f;
    module.at(field::watchdogTimeout) = 2.50001f;
    // Items the module does not report are not compared.
    module.at(field::watchdogReset) = std::string(opt::kOff);
    module.at(field::dconChecksum) = std::string(opt::kOn);
    // 2.5 and 2.50001 are different floats but are shown alike, so comparing the stored numbers
    // would report a difference nobody can see in the grid.
    EXPECT_TRUE(CompareParams(file, module).empty());

    // 2.6 is also shown differently from 2.5, so this time the time-out must be reported.
    module.at(field::watchdogTimeout) = 2.6f;
    module.at(field::address) = std::int32_t{9};
    const auto d = CompareParams(file, module);
    ASSERT_EQ(d.size(), 2u);
    // Differences come in grid order, not in the order they were made: the address at {0, 0} is
    // first although it was changed after the time-out at {1, 1}.
    EXPECT_EQ(d[0].pos, (GridPos{0, 0}));
    // The file's address was never set in this test; "1" is the value a new record shows.
    EXPECT_EQ(d[0].fileValue, "1");
    EXPECT_EQ(d[0].moduleValue, "9");
    EXPECT_EQ(d[1].pos, (GridPos{1, 1}));
    EXPECT_EQ(d[1].item, "Тайм-аут системного строжевого таймера, сек");
    EXPECT_EQ(d[1].fileValue, "2.5");
    EXPECT_EQ(d[1].moduleValue, "2.6");
}

}  // namespace
