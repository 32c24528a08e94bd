// qrt-cli scan: every module on the line. Progress goes to stderr, the list to stdout; Ctrl+C ends
// the scan after the exchange under way and the modules found so far are printed.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/CliLines.h"
#include "cli/CliOperator.h"
#include "cli/CliOutput.h"
#include "cli/CliPlatform.h"
#include "cli/CliSession.h"
#include "cli/CliTrace.h"
#include "cli/DataTexts.h"
#include "cli/Json.h"
#include "cli/LinkOptions.h"
#include "cli/SpeedsOption.h"
#include "model/ModuleParamRecord.h"
#include "ops/BusInventory.h"
#include "ops/LineBackup.h"
#include "ops/OpenPort.h"
#include "text/CliMsg.h"

namespace {

// Given to BeginLineCommand and RunOnLines; the workers receive a keepRunning flag through
// RunOnLines rather than reading this one directly.
std::atomic<bool> gKeepRunning{true};

// A module with the line it was found on.
struct LineModule {
    // Filled even when there is one line; whether it is printed is decided by "several".
    // PrintModules unpacks the members by position, so their order matters.
    std::string line;
    InventoryModule module;
};

// An address a gateway kept answering "busy" for, with its line.
struct LineBusy {
    std::string line;
    InventoryBusy busy;
};

// With several lines each module names its line ("line" first in JSON, "[device] " before the text).
void PrintModules(const std::vector<LineModule>& modules, const std::vector<LineBusy>& busy, bool json,
                  bool several) {
    // The JSON form collects everything into one object and prints it once, so a script reads a
    // single document.
    if (json) {
        Json list = Json::array();
        for (const auto& [line, m] : modules) {
            JsonObject o;
            if (several) o.add("line", line);
            // For the description an exception comes first, then the type of an identified module,
            // then the unidentified text. A module with exception 2 gets the exception text even
            // if identified is set.
            o.add("address", m.address)
                .add("speed", m.speed)
                .add("protocol", SearchProtocolName(m.protocol))
                .add("name", m.name)
                .add("moduleType", m.moduleType)
                .add("description", m.exception > 0  ? DeviceExceptionDescriptionData(m.exception)
                                    : m.identified    ? std::string(TypeDescriptionData(m.moduleType))
                                                      : std::string(UnidentifiedDescriptionData()))
                .add("firmware", m.firmware);
            // The key is present only for a positive code, so scripts should test for it rather
            // than expect a zero.
            if (m.exception > 0) o.add("exception", m.exception);
            list.push_back(o.value());
        }
        JsonObject out;
        out.addJson("modules", std::move(list));
        // Likewise "busy" is left out when no address was busy, while "modules" is present even if
        // empty.
        if (!busy.empty()) {
            Json busyList = Json::array();
            for (const auto& [line, b] : busy) {
                JsonObject o;
                if (several) o.add("line", line);
                o.add("address", b.address).add("speed", b.speed);
                busyList.push_back(o.value());
            }
            out.addJson("busy", std::move(busyList));
        }
        std::fprintf(CliOut(), "%s\n", out.str().c_str());
        return;
    }
    for (const auto& [line, m] : modules) {
        if (several) std::fprintf(CliOut(), "[%s] ", TerminalText(line).c_str());
        // Text read from a module goes through TerminalText before it reaches the terminal. The
        // firmware suffix is added only for an identified module.
        std::string known = TerminalText(m.description);
        if (m.identified) known += Text(CliMsg::FirmwareSuffix, TerminalText(m.firmware));
        std::fprintf(CliOut(), "%s\n",
                     Text(CliMsg::AddressLine, m.address, m.speed,
                          m.protocol == SearchProtocol::Modbus ? "Modbus RTU" : "DCON", known)
                         .c_str());
    }
    for (const auto& [line, b] : busy) {
        if (several) std::fprintf(CliOut(), "[%s] ", TerminalText(line).c_str());
        std::fprintf(CliOut(), "%s\n", Text(CliMsg::AddressBusy, b.address, b.speed).c_str());
    }
}

}  // namespace

// Parses the options, opens the lines, runs one inventory per line, then merges the outcomes into
// one list, one summary and one exit code.
int CmdScan(const CliArgs& args) {
    // A Ctrl+C before the first probe ends the scan at its first probe.
    CliSession s;
    // Must be set before BeginLineCommand, which receives the session and parses the link options.
    s.link.severalPorts = true;
    if (const auto rc = BeginLineCommand("scan", Text(CliMsg::ScanUsage), args, gKeepRunning, s)) return *rc;
    const LinkOptions& link = s.link;
    const CliArgs& rest = s.rest;
    std::vector<int> speeds;
    bool thorough = false;
    int gatewayTimeoutMs = kDefaultGatewayTimeoutMs;
    OptionsSeen seen;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const std::string& a = rest[i];
        std::string value;
        if (a == "--thorough") {
            thorough = true;
            // Skips the speeds parsing at the end of the loop body, which only --speeds should
            // reach; there value would still be empty.
            continue;
        }
        if (a == "--gateway-timeout" || a.starts_with("--gateway-timeout=")) {
            if (a == "--gateway-timeout" && i + 1 >= rest.size())
                return UsageError("scan", Text(CliMsg::NeedsValue, a));
            if (seen.again("--gateway-timeout"))
                return UsageError("scan", Text(CliMsg::OptionTwice, "--gateway-timeout"));
            // "--gateway-timeout=" is 18 characters long, so "--gateway-timeout=500" leaves "500".
            // The separate form steps i past its value, which the check above has shown to exist.
            const std::string v = a == "--gateway-timeout" ? rest[++i] : a.substr(18);
            if (!ParseGatewayTimeout(v, gatewayTimeoutMs))
                return UsageError("scan", Text(CliMsg::BadGatewayTimeout, v));
            continue;
        }
        if ((a == "--speeds" || a.starts_with("--speeds=")) && seen.again("--speeds"))
            return UsageError("scan", Text(CliMsg::OptionTwice, "--speeds"));
        if (a == "--speeds" && i + 1 < rest.size()) {
            value = rest[++i];
        } else if (a.starts_with("--speeds=")) {
            // "--speeds=" is 9 characters long. An empty value after it is still passed to
            // ParseSpeedsOption to judge.
            value = a.substr(9);
        } else if (a == "--speeds") {
            return UsageError("scan", Text(CliMsg::NeedsValue, a));
        } else {
            return UsageError("scan", Text(CliMsg::UnknownArgument, a));
        }
        if (!ParseSpeedsOption(value, speeds)) return UsageError("scan", BadSpeedsText(value));
    }

    std::vector<CliLine> lines;
    // The lines are opened after the words have been checked, so a mistyped option does not touch
    // a port.
    if (const int rc = OpenCliLines("scan", link, s.op, lines); rc != kExitOk) return rc;
    CliOperator& op = s.op;
    // Counts the lines actually held in the vector, and decides whether progress and results name
    // their line.
    const bool several = lines.size() > 1;
    InventoryOptions options;
    // Any protocol setting other than Dcon is searched as Modbus.
    options.protocol =
        link.settings.protocol == Protocol::Dcon ? SearchProtocol::Dcon : SearchProtocol::Modbus;
    options.speeds = speeds;
    options.thorough = thorough;
    options.gatewayTimeoutMs = gatewayTimeoutMs;
    op.message(options.protocol == SearchProtocol::Modbus ? Text(OpsMsg::InventoryModbus)
                                                          : Text(OpsMsg::InventoryDcon));
    LinesProgress progress(several);
    // The latency note is given only for a scan that is not thorough, and before probing starts,
    // so it stands ahead of the progress.
    if (!thorough) {
        for (const CliLine& l : lines) {
            if (const std::string note = InventoryLatencyNote(l.line->port.Device()); !note.empty())
                progress.say(l.device, note);
        }
    }

    // One slot per line, sized before the work starts. Each line writes its own slot and the
    // vector does not grow meanwhile, so lines running side by side do not disturb each other's
    // outcomes.
    std::vector<InventoryOutcome> outcomes(lines.size());
    // The callbacks capture by reference. That holds because they are used during RunInventory,
    // while l, progress and the callbacks object are alive.
    RunOnLines(lines, gKeepRunning, [&](CliLine& l, const std::atomic<bool>& keepRunning) {
        InventoryCallbacks callbacks;
        callbacks.progress = [&](const InventoryProgress& p) {
            progress.show(l.device, InventoryProgressText(p), p.speed, p.address);
        };
        callbacks.found = [&](const InventoryModule& m) {
            progress.say(l.device,
                         Text(CliMsg::ModuleFound, m.address, m.speed, TerminalText(m.description)));
        };
        callbacks.message = [&](std::string_view text) { progress.say(l.device, std::string(text)); };
        // The index is the distance of l from the start of the vector: the third line gives 2.
        // This needs RunOnLines to pass the elements themselves, not copies, and lines to stay
        // unresized.
        outcomes[static_cast<std::size_t>(&l - lines.data())] =
            RunInventory(*l.line, options, keepRunning, callbacks);
    });
    // Closes the progress display before the summary and the list are written.
    progress.end();

    std::vector<LineModule> found;
    std::vector<LineBusy> busy;
    bool cancelled = false;
    bool portFailed = false;
    double elapsedMs = 0.0;
    // Merging follows the order of lines, so the list does not depend on which line finished
    // first.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const InventoryOutcome& o = outcomes[i];
        for (const InventoryModule& m : o.modules) found.push_back({lines[i].device, m});
        for (const InventoryBusy& b : o.busy) busy.push_back({lines[i].device, b});
        // One cancelled line is enough to report the scan as stopped, and one failed port is
        // enough to set portFailed.
        cancelled = cancelled || o.end == InventoryEnd::Cancelled;
        portFailed = portFailed || o.end == InventoryEnd::PortFailed || o.end == InventoryEnd::SendFailed ||
                     o.end == InventoryEnd::PortLost;
        // Takes the longest time, not the sum: lines of 4000 and 9000 ms are reported as 9000 ms.
        elapsedMs = std::max(elapsedMs, o.elapsedMs);
    }
    if (cancelled) std::fprintf(stderr, "%s\n", Text(CliMsg::ScanStopped).c_str());
    op.status(Text(CliMsg::ScanSummary, InventoryFoundText(static_cast<int>(found.size())),
                   FormatDuration(elapsedMs)));
    // Printed before the exit code is chosen, so modules found before a stop or a port failure are
    // still listed.
    PrintModules(found, busy, link.json, several);
    // A port failure outranks modules found: with three modules on one line and a lost port on
    // another, the list is printed but the code is kExitPortError.
    if (portFailed) return kExitPortError;
    // Busy answers without a module show that something replied, so the code differs from that of
    // a silent line below.
    if (found.empty() && !busy.empty()) return kExitBadReply;
    if (found.empty()) {
        op.message(Text(OpsMsg::InventoryNoneFound));
        return kExitNoReply;
    }
    return kExitOk;
}
