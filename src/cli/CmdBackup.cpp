// qrt-cli backup: every module of one or more lines read and saved into a folder, one parameter
// file each, with the folder's index. Progress goes to stderr, one line per module to stdout (one
// JSON object at the end with --json).
#include <atomic>
#include <cstdio>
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
#include "ops/LineBackup.h"
#include "text/CliMsg.h"

namespace {

std::atomic<bool> gKeepRunning{true};

}  // namespace

int CmdBackup(const CliArgs& args) {
    CliSession s;
    if (const auto rc = BeginLineCommand("backup", Text(CliMsg::BackupUsage), args, gKeepRunning, s))
        return *rc;
    const LinkOptions& link = s.link;
    const CliArgs& rest = s.rest;
    std::vector<int> speeds;
    std::string folder;
    bool force = false;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        std::string a = rest[i];
        std::string value;
        if (a == "--force") {
            force = true;
            continue;
        }
        if (const auto eq = a.find('='); a.starts_with("--") && eq != std::string::npos) {
            value = a.substr(eq + 1);
            a.resize(eq);
        } else if (a == "--dir" || a == "--speeds") {
            if (i + 1 >= rest.size()) return UsageError("backup", Text(CliMsg::NeedsValue, a));
            value = rest[++i];
        }
        if (a == "--dir") {
            folder = value;
        } else if (a == "--speeds") {
            if (!ParseSpeedsOption(value, speeds)) return UsageError("backup", BadSpeedsText(value));
        } else {
            return UsageError("backup", Text(CliMsg::UnknownArgument, rest[i]));
        }
    }
    if (folder.empty()) return UsageError("backup", Text(CliMsg::NoBackupFolder));
    if (const std::string refusal = BackupFolderRefusal(folder, force); !refusal.empty())
        return UsageError("backup", refusal);

    std::vector<CliLine> lines;
    if (const int rc = OpenCliLines("backup", link, s.op, lines); rc != kExitOk) return rc;
    const bool several = lines.size() > 1;

    BackupOptions options;
    options.folder = folder;
    options.inventory.protocol =
        link.settings.protocol == Protocol::Dcon ? SearchProtocol::Dcon : SearchProtocol::Modbus;
    options.inventory.speeds = speeds;
    s.op.message(options.inventory.protocol == SearchProtocol::Modbus ? Text(OpsMsg::InventoryModbus)
                                                                      : Text(OpsMsg::InventoryDcon));

    LinesProgress progress(several);
    std::vector<BackupOutcome> outcomes(lines.size());
    RunOnLines(lines, gKeepRunning, [&](CliLine& l, const std::atomic<bool>& keepRunning) {
        BackupOptions mine = options;
        if (several) mine.filePrefix = BackupLinePrefix(l.device);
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
        outcomes[static_cast<std::size_t>(&l - lines.data())] =
            RunLineBackup(*l.line, mine, keepRunning, callbacks);
    });
    progress.end();

    std::vector<BackupRow> rows;
    bool portFailed = false;
    bool cancelled = false;
    for (const BackupOutcome& o : outcomes) {
        rows.insert(rows.end(), o.rows.begin(), o.rows.end());
        portFailed = portFailed || o.end == BackupEnd::PortFailed;
        cancelled = cancelled || o.end == BackupEnd::Cancelled;
    }
    int saved = 0;
    for (const BackupRow& r : rows) saved += r.saved ? 1 : 0;

    bool indexFailed = false;
    if (!rows.empty()) {
        std::string error;
        if (!WriteBackupIndex(folder, rows, BackupIndexJson(rows), error)) {
            std::fprintf(stderr, "qrt-cli backup: %s\n", error.c_str());
            indexFailed = true;
        }
    }
    if (cancelled) std::fprintf(stderr, "%s\n", Text(CliMsg::BackupStopped).c_str());
    std::fprintf(stderr, "%s\n", Text(CliMsg::BackupSummary, saved, rows.size(), folder).c_str());

    if (link.json) {
        Json list = Json::array();
        for (const BackupRow& r : rows) list.push_back(BackupRowJson(r));
        JsonObject out;
        out.add("folder", folder).add("saved", saved).addJson("modules", std::move(list));
        std::fprintf(CliOut(), "%s\n", out.str().c_str());
    } else {
        for (const BackupRow& r : rows) {
            if (several) std::fprintf(CliOut(), "[%s] ", TerminalText(r.line).c_str());
            std::fprintf(
                CliOut(), "%s\n",
                Text(CliMsg::AddressLine, r.address, r.speed, r.name.empty() ? "?" : TerminalText(r.name),
                     TerminalText(r.saved ? r.file : BackupResultText(r)))
                    .c_str());
        }
    }
    if (indexFailed || CliTraceFailed()) return kExitOutput;
    if (portFailed) return kExitPortError;
    if (rows.empty()) {
        s.op.message(Text(OpsMsg::InventoryNoneFound));
        return kExitNoReply;
    }
    return saved == static_cast<int>(rows.size()) ? kExitOk : kExitBadReply;
}
