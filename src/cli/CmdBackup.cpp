// qrt-cli backup: every module of one or more lines read and saved into a folder, one parameter
// file each, with the folder's index. Progress goes to stderr, one line per module to stdout (one
// JSON object at the end with --json).
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/BackupJson.h"
#include "cli/CliLines.h"
#include "cli/CliOutput.h"
#include "cli/CliSession.h"
#include "cli/CliTrace.h"
#include "cli/Json.h"
#include "cli/LinkOptions.h"
#include "cli/SpeedsOption.h"
#include "file/FolderFile.h"
#include "ops/LineBackup.h"
#include "text/CliMsg.h"

namespace {

// Cleared by the stop handlers that BeginLineCommand installs. They keep a pointer to it, so it
// has to outlive CmdBackup.
std::atomic<bool> gKeepRunning{true};

// A folder that is not there yet is made when its parent is; anything else is left to
// BackupFolderRefusal to name. Empty, or why it could not be made.
std::string MakeMissingFolder(const std::string& folder) {
    if (InspectFolderEntry(folder) != FolderEntry::Missing) return {};
    // Built through u8string because a plain string would be read in the ANSI code page on
    // Windows.
    std::filesystem::path parent =
        std::filesystem::path(std::u8string(folder.begin(), folder.end())).parent_path();
    // A bare name such as `backup` has no parent part and is made in the current folder.
    if (parent.empty()) parent = ".";
    std::error_code ec;
    if (!std::filesystem::is_directory(parent, ec)) return {};
    std::string reason;
    if (!MakeFolder(folder, reason)) return Text(OpsMsg::BackupFolderNotMade, folder, reason);
    return {};
}

}  // namespace

// Arguments, devices, prefixes, folder and old index are settled before a port is opened, so that
// a refusal costs no traffic. The lines then run, each filling its own outcome, and only after all
// have ended are the rows joined, the index written and the result printed.
int CmdBackup(const CliArgs& args) {
    CliSession s;
    // Has to stand before BeginLineCommand, which hands these options to the parser.
    s.link.severalPorts = true;
    if (const auto rc = BeginLineCommand("backup", Text(CliMsg::BackupUsage), args, gKeepRunning, s))
        return *rc;
    const LinkOptions& link = s.link;
    const CliArgs& rest = s.rest;
    std::vector<int> speeds;
    std::string folder;
    bool force = false;
    bool prune = false;
    int gatewayTimeoutMs = kDefaultGatewayTimeoutMs;
    OptionsSeen seen;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        std::string a = rest[i];
        std::string value;
        if (a == "--force" || a == "--prune") {
            (a == "--force" ? force : prune) = true;
            continue;
        }
        // `--dir=out` is cut at the first `=` into `--dir` and `out`; `--dir out` takes the next
        // argument instead. `--force=1` is cut too, matches no option below and is refused as
        // unknown, quoted whole from rest[i].
        if (const auto eq = a.find('='); a.starts_with("--") && eq != std::string::npos) {
            value = a.substr(eq + 1);
            a.resize(eq);
        } else if (a == "--dir" || a == "--speeds" || a == "--gateway-timeout") {
            if (i + 1 >= rest.size()) return UsageError("backup", Text(CliMsg::NeedsValue, a));
            value = rest[++i];
        }
        // Only options with a value are refused when repeated; a second --force or --prune changes
        // nothing.
        if ((a == "--dir" || a == "--speeds" || a == "--gateway-timeout") && seen.again(a))
            return UsageError("backup", Text(CliMsg::OptionTwice, a));
        if (a == "--dir") {
            folder = value;
        } else if (a == "--gateway-timeout") {
            if (!ParseGatewayTimeout(value, gatewayTimeoutMs))
                return UsageError("backup", Text(CliMsg::BadGatewayTimeout, value));
        } else if (a == "--speeds") {
            if (!ParseSpeedsOption(value, speeds)) return UsageError("backup", BadSpeedsText(value));
        } else {
            return UsageError("backup", Text(CliMsg::UnknownArgument, rest[i]));
        }
    }
    if (folder.empty()) return UsageError("backup", Text(CliMsg::NoBackupFolder));
    std::vector<std::string> devices;
    if (const int rc = CliLineDevices("backup", link, devices); rc != kExitOk) return rc;
    const bool several = devices.size() > 1;
    // With a single device these stay empty and the file names get no prefix.
    std::vector<std::string> prefixes(devices.size());
    std::string clash;
    if (several && !BackupLinePrefixes(devices, prefixes, clash)) return UsageError("backup", clash);
    // The folder has to be made before BackupFolderRefusal judges it.
    if (const std::string failed = MakeMissingFolder(folder); !failed.empty())
        return UsageError("backup", failed);
    if (const std::string refusal = BackupFolderRefusal(folder, force); !refusal.empty())
        return UsageError("backup", refusal);
    // What the folder knows already is read before the line is touched: a run keeps it.
    std::vector<BackupEntry> previous;
    // Looked up even with --prune, because it also decides whether a stopped run has an index to
    // leave alone. It must be asked before this run writes one.
    const bool hadIndex = InspectFolderEntry(BackupPath(folder, kBackupIndexCsv)) == FolderEntry::Regular;
    // With --prune `previous` stays empty, so the old entries are absent from the merge below.
    if (hadIndex && !prune) {
        std::string error;
        if (!ReadBackupIndex(folder, previous, error)) return UsageError("backup", error);
    }

    std::vector<CliLine> lines;
    if (const int rc = OpenCliLines("backup", link, s.op, lines); rc != kExitOk) return rc;

    BackupOptions options;
    options.folder = folder;
    options.inventory.protocol =
        link.settings.protocol == Protocol::Dcon ? SearchProtocol::Dcon : SearchProtocol::Modbus;
    options.inventory.speeds = speeds;
    options.inventory.gatewayTimeoutMs = gatewayTimeoutMs;
    s.op.message(options.inventory.protocol == SearchProtocol::Modbus ? Text(OpsMsg::InventoryModbus)
                                                                      : Text(OpsMsg::InventoryDcon));

    LinesProgress progress(several);
    // Sized before the lines start and not resized while they run: each writes its own element
    // only, so no lock is needed.
    std::vector<BackupOutcome> outcomes(lines.size());
    RunOnLines(lines, gKeepRunning, [&](CliLine& l, const std::atomic<bool>& keepRunning) {
        BackupOptions mine = options;
        // The line's place is its distance from the start of the vector: the third CliLine gives
        // 2. This needs `l` to be a reference into `lines`, not a copy, and `lines` to keep the
        // order of `devices`, from which the prefixes were made.
        const auto index = static_cast<std::size_t>(&l - lines.data());
        if (several) mine.filePrefix = prefixes[index];
        BackupCallbacks callbacks;
        callbacks.inventory.progress = [&](const InventoryProgress& p) {
            progress.show(l.device, InventoryProgressText(p), p.speed, p.address);
        };
        callbacks.inventory.found = [&](const InventoryModule& m) {
            progress.say(l.device,
                         Text(CliMsg::ModuleFound, m.address, m.speed, TerminalText(m.description)));
        };
        callbacks.inventory.message = [&](std::string_view text) {
            progress.say(l.device, std::string(text));
        };
        callbacks.row = [&](const BackupRow& row) {
            progress.say(l.device, Text(CliMsg::BackupRowLine, row.address, row.speed,
                                        TerminalText(row.saved ? row.file : BackupResultText(row))));
        };
        outcomes[index] = RunLineBackup(*l.line, mine, keepRunning, callbacks);
    });
    progress.end();

    std::vector<BackupRow> rows;
    std::vector<std::string> finished;
    bool portFailed = false;
    bool cancelled = false;
    // Joined in the order of `lines`, so that `rows` does not depend on which line ended first.
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        const BackupOutcome& o = outcomes[i];
        rows.insert(rows.end(), o.rows.begin(), o.rows.end());
        portFailed = portFailed || o.end == BackupEnd::PortFailed;
        cancelled = cancelled || o.end == BackupEnd::Cancelled;
        // Only a line that ran to its end is passed on as finished; one that was stopped or lost
        // its port proves nothing about modules it did not reach.
        if (o.end == BackupEnd::Completed) finished.push_back(lines[i].device);
    }
    int saved = 0;
    bool writeFailed = false;
    for (const BackupRow& r : rows) {
        saved += r.saved ? 1 : 0;
        // Kept apart from a row that is merely unsaved: this one ends in kExitOutput, the other in
        // kExitBadReply.
        writeFailed = writeFailed || r.writeFailed;
    }

    // A stopped run leaves the index it found whole; its files saved so far are good ones.
    std::vector<BackupRow> shown = rows;
    bool indexFailed = false;
    // A stopped run that found no earlier index goes on to the next branch and writes one for the
    // rows it has. With no rows and nothing in `previous` neither branch writes, so an index
    // already there stays, even with --prune.
    if (cancelled && hadIndex) {
        std::fprintf(stderr, "%s\n", Text(CliMsg::BackupIndexKept).c_str());
    } else if (!rows.empty() || !previous.empty()) {
        // From here `shown` is the merged list that goes to the index and stdout, while `rows`
        // stays this run's own. The summary and the exit status count `rows`: 2 saved of 3 found
        // reads as 2 and 3, however many older entries are listed.
        shown = MergeBackupRows(previous, rows, finished, BackupDate());
        for (const BackupRow& r : shown) {
            // An entry not found this time whose file from an earlier run is still listed.
            if (!r.notFoundOn.empty() && !r.file.empty())
                progress.say(r.line, Text(CliMsg::BackupKeptLine, r.address, r.speed, TerminalText(r.file)));
        }
        std::string error;
        if (!WriteBackupIndex(folder, shown, BackupIndexJson(shown), error)) {
            std::fprintf(stderr, "qrt-cli backup: %s\n", error.c_str());
            // Only noted here, so that the summary and the result are still printed before the
            // exit status tells of it.
            indexFailed = true;
        }
    }
    if (cancelled) std::fprintf(stderr, "%s\n", Text(CliMsg::BackupStopped).c_str());
    std::fprintf(stderr, "%s\n", Text(CliMsg::BackupSummary, saved, rows.size(), folder).c_str());

    if (link.json) {
        Json list = Json::array();
        for (const BackupRow& r : shown) list.push_back(BackupRowJson(r));
        JsonObject out;
        out.add("folder", folder).add("saved", saved).addJson("modules", std::move(list));
        std::fprintf(CliOut(), "%s\n", out.str().c_str());
    } else {
        for (const BackupRow& r : shown) {
            if (several) std::fprintf(CliOut(), "[%s] ", TerminalText(r.line).c_str());
            std::fprintf(
                CliOut(), "%s\n",
                Text(CliMsg::AddressLine, r.address, r.speed, r.name.empty() ? "?" : TerminalText(r.name),
                     TerminalText(r.saved ? r.file : BackupResultShown(r)))
                    .c_str());
        }
    }
    // The order of these tests is the precedence of the exit statuses: with one port failed and
    // three modules saved on another the run ends in kExitPortError, and if the index could not be
    // written either, in kExitOutput.
    if (indexFailed || writeFailed || CliTraceFailed()) return kExitOutput;
    if (portFailed) return kExitPortError;
    // Asked after the port test, so that a dead port is not reported as a line without modules.
    if (rows.empty()) {
        s.op.message(Text(OpsMsg::InventoryNoneFound));
        return kExitNoReply;
    }
    // 4 saved of 5 rows gives kExitBadReply. A stop has no status of its own: if every module
    // reached was saved, it is kExitOk.
    return saved == static_cast<int>(rows.size()) ? kExitOk : kExitBadReply;
}
