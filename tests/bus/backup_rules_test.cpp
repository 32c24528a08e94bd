// The rules a backup folder keeps, against kvr-sim lines and real files, links, pipes and limits:
// a re-run loses nothing, a stopped run leaves the index whole, nothing is written or read outside
// the folder, and two lines never share a file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
#include "ops/LineBackup.h"

namespace fs = std::filesystem;

namespace {

using nlohmann::ordered_json;

// The first row of index.csv, without its CRLF. The prune test compares a whole index with it, so
// a column added to or moved in the index breaks that test as well as the rows spelled out by hand
// below.
const char* kIndexHeader = "line,address,speed,protocol,name,type,firmware,file,result";

// Scans at 115200 alone, so a module at another speed is not found through this helper. The exit
// status is left to the caller, since some tests want a refusal; extra arguments go last.
ProgramRun BackupAt(const std::string& port, const std::string& folder, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"backup", "--port", port, "--speeds", "115200", "--dir", folder};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunCli(args);
}

// Sorted, because directory_iterator promises no order. Hidden names are listed too, so a
// temporary file left behind shows up. A folder that cannot be opened gives an empty list, just as
// an empty folder does.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// One folder goes through a full backup, two runs without module 17, verify, restore and a pruned
// run. Each step reads the index the step before it left, so the order cannot be changed.
TEST(BackupRerun, AModuleGoneStaysWithItsFileUnlessPruned) {
    ScratchDir work;
    const std::string port = work.File("kvr");
    const std::string plant = work.File("plant");  // not there yet: the backup makes it
    // Declared outside the block, since the bytes must outlast the first simulator to be compared
    // after each later run.
    std::string file17;
    {
        // The block ends the first simulator's life before the second takes the same link path.
        // Index rows carry the port as it was given, so the second run has to come under the same
        // name to meet its earlier rows.
        SimProcess before({"--address", "5", "--module", "17:10:115200", "--link", port});
        ASSERT_TRUE(before.started());
        const ProgramRun first = BackupAt(port, plant);
        ASSERT_EQ(first.status, kExitOk) << first.err;
        file17 = WholeFile(plant + "/017_115200_H16IN.qrt");
        // WholeFile gives an empty string for a file that cannot be opened. Without this check two
        // missing files would compare equal further down.
        ASSERT_FALSE(file17.empty());
    }
    // Module 17 has died; the same line is backed up again.
    SimProcess after({"--address", "5", "--link", port});
    ASSERT_TRUE(after.started());
    // The earlier row with its result alone replaced: name, type, firmware and file stay, so the
    // row can still be restored from. The port begins it, which ties the row to this line.
    const std::string kept17 =
        port + ",17,115200,modbus,H16IN,10,01.02,017_115200_H16IN.qrt,not found on " + BackupDate() + "\r\n";

    // --force is needed because the folder already holds a backup. A module gone missing does not
    // make the run fail: the exit status is still kExitOk and the person is told on stderr.
    const ProgramRun rerun = BackupAt(port, plant, {"--force"});
    EXPECT_EQ(rerun.status, kExitOk) << rerun.err;
    EXPECT_NE(rerun.err.find("Адрес 17, 115200 бит/с: не найден, оставлен прежний файл 017_115200_H16IN.qrt"),
              std::string::npos)
        << rerun.err;
    EXPECT_NE(rerun.out.find("не найден " + BackupDate()), std::string::npos) << rerun.out;
    const std::string csv = WholeFile(plant + "/index.csv");
    EXPECT_NE(csv.find(port + ",5,115200,modbus,H16AIN42UNIV,0,01.02,005_115200_H16AIN42UNIV.qrt,ok\r\n"),
              std::string::npos)
        << csv;
    EXPECT_NE(csv.find(kept17), std::string::npos) << csv;
    // The kept file must be the same byte for byte, not merely present.
    EXPECT_EQ(WholeFile(plant + "/017_115200_H16IN.qrt"), file17);
    const ordered_json json = ordered_json::parse(WholeFile(plant + "/index.json"));
    ASSERT_EQ(json.at("modules").size(), 2u);
    EXPECT_EQ(json.at("modules")[1].at("result"), "not found on " + BackupDate());

    // A later run keeps it as it is, and restore and verify find it.
    ASSERT_EQ(BackupAt(port, plant, {"--force"}).status, kExitOk);
    // The same text with the same date must come through a second run that misses the module: the
    // row is carried over, neither dropped nor added anew.
    EXPECT_NE(WholeFile(plant + "/index.csv").find(kept17), std::string::npos);
    const ProgramRun verify = RunCli({"verify", "--port", port, "--dir", plant, "--json"});
    // Module 5 agrees with its file, yet the silent module 17 decides the exit status. The JSON
    // still has a row for both, in index order.
    EXPECT_EQ(verify.status, kExitNoReply) << verify.err;
    const ordered_json checked = ordered_json::parse(verify.out);
    ASSERT_EQ(checked.at("modules").size(), 2u);
    EXPECT_EQ(checked.at("modules")[0].at("result"), "same");
    EXPECT_EQ(checked.at("modules")[1].at("file"), "017_115200_H16IN.qrt");
    // A module of the type the file was saved from, started without an address. The --address 17
    // below picks the row of the index, and the module takes that address from the restored set.
    SimProcess replacement({"--type", "10"});
    ASSERT_TRUE(replacement.started());
    const ProgramRun restored =
        RunCli({"restore", "--port", replacement.path(), "--dir", plant, "--address", "17", "--json"});
    EXPECT_EQ(restored.status, kExitOk) << restored.err;
    EXPECT_EQ(JsonValue(restored.out, "toAddress"), "17");

    // --prune: the index names only what this run found; the file stays on disk.
    const ProgramRun pruned = BackupAt(port, plant, {"--force", "--prune"});
    EXPECT_EQ(pruned.status, kExitOk) << pruned.err;
    // The whole file is compared, not searched, so a leftover row for module 17 in any form would
    // fail here.
    EXPECT_EQ(WholeFile(plant + "/index.csv"),
              std::string(kIndexHeader) + "\r\n" + port +
                  ",5,115200,modbus,H16AIN42UNIV,0,01.02,005_115200_H16AIN42UNIV.qrt,ok\r\n");
    EXPECT_EQ(WholeFile(plant + "/017_115200_H16IN.qrt"), file17);
    // Restore goes by the index and not by the files it could find in the folder:
    // 017_115200_H16IN.qrt is still there, but with its row pruned address 17 is unknown.
    const ProgramRun gone =
        RunCli({"restore", "--port", replacement.path(), "--dir", plant, "--address", "17"});
    EXPECT_EQ(gone.status, kExitBadInput);
    EXPECT_NE(gone.err.find("нет модуля с адресом 17"), std::string::npos) << gone.err;
}

// Calls the merge directly, with no simulator, so that the earlier rows, the lines scanned and the
// date can be set at will.
TEST(BackupRerun, EachEarlierRowKeepsItsLastGoodFileAndTheDayItWasFirstMissed) {
    const auto entry = [](std::string line, int address, std::string file, std::string result) {
        BackupEntry e;
        e.line = std::move(line);
        e.address = address;
        e.speed = 9600;
        e.file = std::move(file);
        e.result = std::move(result);
        return e;
    };
    // One row for each situation: found again but unread, newly missing, on a line not scanned,
    // missing since an earlier day, and missing without ever having had a file.
    const std::vector<BackupEntry> previous = {
        entry("/dev/a", 5, "005.qrt", "ok"),
        entry("/dev/a", 17, "017.qrt", "ok"),
        entry("/dev/b", 9, "009.qrt", "ok"),
        entry("/dev/a", 30, "030.qrt", "not found on 2026-01-05"),
        entry("/dev/a", 40, "", "failed: no reply"),
    };
    // The one module this run found. It has a detail and no file, which BackupResultText turns
    // into "failed: no reply".
    BackupRow unread;
    unread.line = "/dev/a";
    unread.address = 5;
    unread.detail = "no reply";
    // The third argument names the lines scanned, and a row may be called missing just for those:
    // /dev/b is not among them, so address 9 stays "ok". The date is passed in, which keeps the
    // test free of today's date.
    const std::vector<BackupRow> rows = MergeBackupRows(previous, {unread}, {"/dev/a"}, "2026-03-01");
    struct Expected {
        std::string line;
        int address;
        std::string file;
        std::string result;
    };
    // Order counts: the merged rows are compared by position. Address 30 keeps 2026-01-05 although
    // this run is dated 2026-03-01, while address 40, which had failed before, gets the new date
    // and still no file.
    const std::vector<Expected> expected = {
        {"/dev/a", 5, "005.qrt", "failed: no reply"},  // found, not read: the earlier file stays its file
        {"/dev/a", 17, "017.qrt", "not found on 2026-03-01"},
        {"/dev/b", 9, "009.qrt", "ok"},  // a line this run did not scan
        {"/dev/a", 30, "030.qrt", "not found on 2026-01-05"},
        {"/dev/a", 40, "", "not found on 2026-03-01"},
    };
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].line, expected[i].line);
        EXPECT_EQ(rows[i].address, expected[i].address);
        EXPECT_EQ(rows[i].file, expected[i].file);
        EXPECT_EQ(BackupResultText(rows[i]), expected[i].result);
        // Holds for the carried "ok" row as well: saved speaks of this run, which wrote no file,
        // and not of the earlier one.
        EXPECT_FALSE(rows[i].saved);
    }
}

// An index written from a run cut short would drop the modules not yet reached. The test stops a
// re-run midway and wants both index files unchanged.
TEST(BackupRerun, AStoppedReRunLeavesTheEarlierIndexAsItWas) {
    SimProcess sim({"--address", "5", "--module", "17:10:115200", "--module", "200:20:9600"});
    ASSERT_TRUE(sim.started());
    ScratchDir dir;
    const ProgramRun first =
        RunCli({"backup", "--port", sim.path(), "--speeds", "115200,9600", "--dir", dir.path()});
    ASSERT_EQ(first.status, kExitOk) << first.err;
    const std::string csv = WholeFile(dir.File("index.csv"));
    const std::string json = WholeFile(dir.File("index.json"));
    // Makes sure the index really names the 9600 module. Otherwise the comparison after the
    // stopped run could not show that such a row survives.
    ASSERT_NE(csv.find(",200,9600,"), std::string::npos);

    // Stopped while the first speed is scanned: module 200 is never reached.
    const ProgramRun stopped = RunCliInterrupted(
        {"backup", "--port", sim.path(), "--speeds", "115200,9600", "--dir", dir.path(), "--force"},
        "адрес 17, 115200");
    EXPECT_EQ(stopped.status, kExitBadReply) << stopped.err;  // the modules found so far are "stopped"
    EXPECT_NE(stopped.err.find("Указатель резервной копии оставлен прежним"), std::string::npos)
        << stopped.err;
    // Both forms are compared byte for byte, so a fresh index with the same modules but a changed
    // result would fail too.
    EXPECT_EQ(WholeFile(dir.File("index.csv")), csv);
    EXPECT_EQ(WholeFile(dir.File("index.json")), json);
    // A write given up halfway must not leave a hidden temporary file in the folder.
    for (const std::string& name : Entries(dir.path())) EXPECT_FALSE(name.starts_with(".")) << name;
}

// Each case puts something other than a regular file under a name in an otherwise empty folder,
// then wants a refusal that names it, an untouched folder and no request to the module.
TEST(BackupFolderSafety, LinksAndDevicesWhereTheBackupWritesAreRefusedBeforeTheLine) {
    SimProcess sim({"--address", "5"});
    ASSERT_TRUE(sim.started());
    // The target lies in a separate folder, so a backup that wrote through a link would change it
    // there, where its text is checked after each case.
    ScratchDir outside;
    const std::string target = outside.File("target");
    std::ofstream(target) << "keep me\n";

    enum class Plant { LinkOut, Fifo, Folder, LinkToZero };
    struct Case {
        std::string name;
        Plant plant;
        bool force;
    };
    // The .qrt name in the third place is the one module 5 would get. other.qrt is a name this
    // backup would not write, yet a link under it is refused as well. The second case shows that
    // the refusal does not depend on --force.
    const std::vector<Case> cases = {
        {"index.csv", Plant::LinkOut, true},    {"index.csv", Plant::LinkOut, false},
        {"index.json", Plant::LinkOut, true},   {"005_115200_H16AIN42UNIV.qrt", Plant::LinkOut, true},
        {"other.qrt", Plant::LinkToZero, true}, {"index.csv", Plant::Fifo, true},
        {"index.json", Plant::Folder, true},
    };
    // Counted after the simulator has started and compared after the loop, so a request made in
    // any of the cases shows.
    const int before = static_cast<int>(sim.requests().size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " " + std::to_string(static_cast<int>(c.plant)));
        ScratchDir dir;
        const std::string planted = dir.File(c.name);
        switch (c.plant) {
            case Plant::LinkOut:
                fs::create_symlink(target, planted);
                break;
            case Plant::LinkToZero:
                fs::create_symlink("/dev/zero", planted);
                break;
            case Plant::Fifo:
                // Opening a FIFO to read waits for a writer, and there is none here. A check that
                // opened the path before looking at its kind would hang instead of failing.
                ASSERT_EQ(::mkfifo(planted.c_str(), 0600), 0);
                break;
            case Plant::Folder:
                fs::create_directory(planted);
                break;
        }
        const ProgramRun r =
            BackupAt(sim.path(), dir.path(),
                     c.force ? std::vector<std::string>{"--force"} : std::vector<std::string>{});
        EXPECT_EQ(r.status, kExitBadInput) << r.err;
        EXPECT_NE(r.err.find("«" + planted + "» - не обычный файл"), std::string::npos) << r.err;
        // Just the planted entry may be there: a probe, a temporary file or a module file would
        // mean that writing had begun before the check.
        EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{c.name});
        EXPECT_EQ(WholeFile(target), "keep me\n");
    }
    EXPECT_EQ(static_cast<int>(sim.requests().size()), before);

    // The fixed names earlier backups wrote through are nothing to this one.
    ScratchDir dir;
    // Links under these names neither stop the backup nor get written through, so its own
    // temporary files must go by other names.
    for (const char* name : {".index.csv.tmp", ".index.json.tmp", ".qrt-backup-probe.tmp"})
        fs::create_symlink(target, dir.File(name));
    const ProgramRun r = BackupAt(sim.path(), dir.path());
    EXPECT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(WholeFile(target), "keep me\n");
    // symlink_status looks at the entry itself. is_regular_file on the plain path would follow a
    // link and accept one that leads to a regular file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.File("index.csv"))));
    // The three planted links stay where they were, and the run adds its module file and the two
    // indexes and nothing else. The dot sorts before digits and letters, which gives this order.
    EXPECT_EQ(Entries(dir.path()),
              (std::vector<std::string>{".index.csv.tmp", ".index.json.tmp", ".qrt-backup-probe.tmp",
                                        "005_115200_H16AIN42UNIV.qrt", "index.csv", "index.json"}));
}

// Takes a good backup, rebuilds it in a new folder with one thing spoiled, and wants both reading
// commands to refuse it with the message for that thing.
TEST(BackupFolderSafety, WhatVerifyAndRestoreReadIsARegularFileOfTheFolderOfBoundedSize) {
    SimProcess sim({"--address", "5"});
    ASSERT_TRUE(sim.started());
    ScratchDir good;
    ASSERT_EQ(BackupAt(sim.path(), good.path()).status, kExitOk);
    const std::string index = WholeFile(good.File("index.csv"));
    const std::string module = "005_115200_H16AIN42UNIV.qrt";
    const std::string moduleBytes = WholeFile(good.File(module));

    enum class Plant { IndexLinkOut, IndexFifo, IndexZero, IndexHuge, FileLinkOut, FileFifo };
    struct Case {
        Plant plant;
        std::string message;
    };
    const std::vector<Case> cases = {
        {Plant::IndexLinkOut, "index.csv» - не обычный файл"},
        {Plant::IndexFifo, "index.csv» - не обычный файл"},
        {Plant::IndexZero, "index.csv» - не обычный файл"},
        {Plant::IndexHuge, "больше 512 КБ"},
        {Plant::FileLinkOut, module + "» - не обычный файл"},
        {Plant::FileFifo, module + "» - не обычный файл"},
    };
    const int before = static_cast<int>(sim.requests().size());
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.plant));
        ScratchDir dir;
        const std::string indexPath = dir.File("index.csv");
        const std::string filePath = dir.File(module);
        // In the index cases the module file is sound, so the refusal can come from the index
        // alone. In the other two the switch puts something else under that name.
        if (c.plant != Plant::FileLinkOut && c.plant != Plant::FileFifo)
            std::ofstream(filePath) << moduleBytes;
        switch (c.plant) {
            case Plant::IndexLinkOut:
                // The link leads to a perfectly good index, so it is refused for being a link and
                // not for what it holds.
                fs::create_symlink(good.File("index.csv"), indexPath);
                break;
            case Plant::IndexFifo:
                ASSERT_EQ(::mkfifo(indexPath.c_str(), 0600), 0);
                break;
            case Plant::IndexZero:
                fs::create_symlink("/dev/zero", indexPath);
                break;
            case Plant::IndexHuge:
                std::ofstream(indexPath) << index;
                // Grows the file to 2^30 bytes, 1 GB against the limit of 512 KB. It still begins
                // with valid rows and the rest reads as zeros, so its size is what must stop the
                // reader.
                fs::resize_file(indexPath, std::uintmax_t{1} << 30);
                break;
            case Plant::FileLinkOut:
                std::ofstream(indexPath) << index;
                fs::create_symlink(good.File(module), filePath);
                break;
            case Plant::FileFifo:
                std::ofstream(indexPath) << index;
                ASSERT_EQ(::mkfifo(filePath.c_str(), 0600), 0);
                break;
        }
        // Both commands take the same path into the folder but are run apart, since either could
        // skip a check the other makes. args[0] tells which one failed.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"verify", "--port", sim.path(), "--dir", dir.path()},
              std::vector<std::string>{"restore", "--port", sim.path(), "--dir", dir.path(), "--address",
                                       "5"}}) {
            const ProgramRun r = RunCli(args);
            EXPECT_EQ(r.status, kExitBadInput) << args[0] << ": " << r.err;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << args[0] << ": " << r.err;
        }
    }
    // Twelve runs and no request more: the folder is checked before the module is asked anything.
    EXPECT_EQ(static_cast<int>(sim.requests().size()), before);
    // The good index was the target of a link, so it must come out unchanged.
    EXPECT_EQ(WholeFile(good.File("index.csv")), index);
}

TEST(BackupFolderSafety, AnIndexSavedByASpreadsheetReads) {
    SimProcess sim({"--address", "5", "--module", "17:10:115200"});
    ASSERT_TRUE(sim.started());
    ScratchDir dir;
    ASSERT_EQ(BackupAt(sim.path(), dir.path()).status, kExitOk);
    std::string lf = WholeFile(dir.File("index.csv"));
    // Turns CRLF into LF in place. Erasing one character at the match removes the CR, and the next
    // search starts from the LF now standing there: "ok\\r\\n" becomes "ok\\n".
    for (auto at = lf.find("\r\n"); at != std::string::npos; at = lf.find("\r\n", at)) lf.erase(at, 1);
    const std::string crlf = WholeFile(dir.File("index.csv"));
    // CRLF and LF behind a UTF-8 byte order mark, then LF without one. A mark not skipped would
    // stick to the first column name, "line".
    for (const std::string& text : {"\xEF\xBB\xBF" + crlf, "\xEF\xBB\xBF" + lf, lf}) {
        std::ofstream(dir.File("index.csv"), std::ios::binary | std::ios::trunc) << text;
        std::vector<BackupEntry> entries;
        std::string error;
        ASSERT_TRUE(ReadBackupIndex(dir.path(), entries, error)) << error;
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].line, sim.path());
        EXPECT_EQ(entries[1].file, "017_115200_H16IN.qrt");
        EXPECT_EQ(entries[1].result, "ok");
    }
    // The folder now holds the last form, LF without a mark. This takes it through the whole
    // command and not just the reader.
    SimProcess fresh({"--type", "10"});
    ASSERT_TRUE(fresh.started());
    const ProgramRun r = RunCli({"restore", "--port", fresh.path(), "--dir", dir.path(), "--address", "17"});
    EXPECT_EQ(r.status, kExitOk) << r.err;
}

// An index written on another system may name a file in bytes that make no UTF-8: the person is
// told its name with those bytes shown as \xNN, never sent raw to the terminal.
TEST(BackupFolderSafety, AFileNameInBrokenUtf8IsShownEscaped) {
    SimProcess sim({"--address", "5"});
    ASSERT_TRUE(sim.started());
    ScratchDir dir;
    ASSERT_EQ(BackupAt(sim.path(), dir.path()).status, kExitOk);
    std::string index = WholeFile(dir.File("index.csv"));
    const std::string good = "005_115200_H16AIN42UNIV.qrt";
    const auto at = index.find(good);
    ASSERT_NE(at, std::string::npos);
    // 0xFF occurs nowhere in UTF-8. 0xC3 opens a two-byte character, but "(" cannot continue one.
    // Both bytes are therefore broken, while "(" and what follows are plain text and must be shown
    // as they are.
    index.replace(at, good.size(), "\xFF\xC3(_5.qrt");
    std::ofstream(dir.File("index.csv"), std::ios::binary | std::ios::trunc) << index;
    for (const char* command : {"verify", "restore"}) {
        std::vector<std::string> args = {command, "--port", sim.path(), "--dir", dir.path()};
        // Verify takes the whole folder, while restore needs to be told which module to take from
        // it.
        if (std::string(command) == "restore") args.insert(args.end(), {"--address", "5"});
        const ProgramRun r = RunCli(args);
        EXPECT_EQ(r.status, kExitBadInput) << command << ": " << r.err;
        // The doubled backslashes make this search for the visible characters \\xff\\xc3, in lower
        // case, and not for the bytes themselves.
        EXPECT_NE(r.err.find("\\xff\\xc3(_5.qrt"), std::string::npos) << command << ": " << r.err;
        EXPECT_EQ(r.err.find('\xFF'), std::string::npos) << command;
    }
}

// Both devices end in "kvr" and both modules sit at address 5 and 115200. The different types then
// show whose settings each file holds.
TEST(BackupLines, LinesWhoseDevicesEndAlikeKeepTheirOwnFiles) {
    ScratchDir work;
    fs::create_directory(work.File("a"));
    fs::create_directory(work.File("b"));
    const std::string a = work.File("a/kvr");
    const std::string b = work.File("b/kvr");
    SimProcess simA({"--address", "5", "--link", a});
    SimProcess simB({"--address", "5", "--type", "10", "--link", b});
    ASSERT_TRUE(simA.started());
    ASSERT_TRUE(simB.started());
    ScratchDir dir;
    const ProgramRun r =
        RunCli({"backup", "--port", a, "--port", b, "--speeds", "115200", "--dir", dir.path(), "--json"});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    const ordered_json out = ordered_json::parse(r.out);
    ASSERT_EQ(out.at("modules").size(), 2u);
    // "kvr" alone would not tell the lines apart, so the folder above it joins the prefix.
    EXPECT_EQ(out.at("modules")[0].at("file"), "a_kvr_005_115200_H16AIN42UNIV.qrt");
    EXPECT_EQ(out.at("modules")[1].at("file"), "b_kvr_005_115200_H16IN.qrt");
    // The type inside the file is checked as well as its name, so modules swapped between the two
    // lines would be caught.
    EXPECT_EQ(JsonValue(RunCli({"file", "show", dir.File("a_kvr_005_115200_H16AIN42UNIV.qrt"), "--json"}).out,
                        "moduleType"),
              "0");
    EXPECT_EQ(JsonValue(RunCli({"file", "show", dir.File("b_kvr_005_115200_H16IN.qrt"), "--json"}).out,
                        "moduleType"),
              "10");

    // A prefix takes as many trailing parts of the path as it needs to differ: one for ttyUSB0 and
    // ttyUSB1, two for /a/kvr and /b/kvr, three for /x/a/kvr and /y/a/kvr.
    const std::vector<std::string> prefixesOf[] = {
        {"/a/kvr", "/b/kvr"}, {"/dev/ttyUSB0", "/dev/ttyUSB1"}, {"/x/a/kvr", "/y/a/kvr"}};
    const std::vector<std::string> expected[] = {
        {"a_kvr_", "b_kvr_"}, {"ttyUSB0_", "ttyUSB1_"}, {"x_a_kvr_", "y_a_kvr_"}};
    for (std::size_t i = 0; i < std::size(prefixesOf); ++i) {
        std::vector<std::string> prefixes;
        std::string clash;
        ASSERT_TRUE(BackupLinePrefixes(prefixesOf[i], prefixes, clash)) << clash;
        EXPECT_EQ(prefixes, expected[i]);
    }
    // Names that stay alike however much of them is taken.
    std::vector<std::string> prefixes;
    std::string clash;
    // The dot becomes an underscore in a file name, so both paths would come to a_b_kvr_ even when
    // taken whole. The call fails and names the clash instead of letting the lines share files.
    EXPECT_FALSE(BackupLinePrefixes({"/a.b/kvr", "/a_b/kvr"}, prefixes, clash));
    EXPECT_NE(clash.find("одинаковые имена"), std::string::npos) << clash;
}

TEST(BackupLines, OneLineUnderTwoNamesIsAUsageError) {
    ScratchDir work;
    const std::string link = work.File("kvr");
    SimProcess sim({"--address", "5", "--link", link});
    ASSERT_TRUE(sim.started());
    ScratchDir dir;
    // The same device by its own path and by a link to it, by two spellings of one path, and by a
    // numeric host and its name.
    const std::vector<std::pair<std::string, std::string>> names = {
        {sim.path(), link},
        {link, work.path() + "/./kvr"},
        // Told apart before any connection is tried: nobody need listen there.
        {"tcp://127.0.0.1:4001", "tcp://localhost:4001"},
    };
    for (const auto& [first, second] : names) {
        for (const char* command : {"backup", "scan"}) {
            SCOPED_TRACE(std::string(command) + " " + second);
            std::vector<std::string> args{command, "--port", first, "--port", second, "--speeds", "115200"};
            if (std::string(command) == "backup") args.insert(args.end(), {"--dir", dir.path()});
            const ProgramRun r = RunCli(args);
            EXPECT_EQ(r.status, kExitBadInput) << r.err;
            // The message gives both names as they were typed, so the person can find them in the
            // command.
            EXPECT_NE(r.err.find(first + " и " + second + " - одна и та же линия"), std::string::npos)
                << r.err;
        }
    }
    // Neither command got as far as the line, and backup left nothing in its folder.
    EXPECT_TRUE(sim.requests().empty());
    EXPECT_TRUE(Entries(dir.path()).empty());
}

TEST(BackupLimits, AFileSizeLimitIsAWriteErrorWithItsReasonAndNoTemporaryFile) {
    SimProcess sim({"--address", "5"});
    ASSERT_TRUE(sim.started());
    ScratchDir dir;
    // The limit holds for qrt-cli alone; its output goes through a pipe to a writer without one.
    const ProgramRun r = RunProgram(
        "/bin/sh", {"-c", "{ prlimit --fsize=100 -- \"$@\" 2>&1; echo \"exit=$?\"; } | cat", "sh",
                    CliBinary(), "backup", "--port", sim.path(), "--speeds", "115200", "--dir", dir.path()});
    // This is the status of cat, the last command of the pipe, so it says just that the shell ran.
    // The status of qrt-cli is in the "exit=" line of the output.
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // By default SIGXFSZ kills a process that writes past its file size limit, and the shell would
    // then report a status above 128. A 6 shows that qrt-cli lived on and reported the failed
    // write itself.
    EXPECT_NE(r.out.find("exit=6\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Не удалось сохранить файл «" + dir.File("005_115200_H16AIN42UNIV.qrt") +
                         "»: файл слишком велик"),
              std::string::npos)
        << r.out;
    // The index is still tried after the module's file has failed, and its failure is reported on
    // its own. Both messages give the final name and not a temporary one.
    EXPECT_NE(r.out.find("Не удалось записать файл «" + dir.File("index.csv") + "»: файл слишком велик"),
              std::string::npos)
        << r.out;
    // What was written up to the limit must be removed again, under whatever name it was begun.
    EXPECT_TRUE(Entries(dir.path()).empty());
}

}  // namespace
