// qrt-cli restore: a factory-new module that replaces a dead one gets the dead module's set from a
// backup, network settings included, written and confirmed as commissioning does.
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/CliNumbers.h"
#include "cli/CliOutput.h"
#include "cli/CliSession.h"
#include "cli/CliTrace.h"
#include "cli/Json.h"
#include "cli/RecordEdit.h"
#include "file/ParamFile.h"
#include "ops/Commissioning.h"
#include "ops/LineBackup.h"
#include "ops/OpenPort.h"
#include "text/CliMsg.h"

namespace {

// Handed to both BeginLineCommand and RunCommissioning, so a stop request made outside the run
// reaches it while it works. It is atomic because it may change during that work.
std::atomic<bool> gKeepRunning{true};

}  // namespace

// Works in stages: sort the two address options, let BeginLineCommand parse the link options,
// parse --dir, load and check the backup, then open the port and commission one module. The exit
// code comes first from how the run ended and then from the result in its row.
int CmdRestore(const CliArgs& given) {
    // --address names the module in the backup, not the LINK's address: the new module is asked
    // at its factory address, or at the one --new-address names.
    CliArgs args;
    std::string addressText;
    // Tells an address that was given but is bad (AddressRange) from one that was not given
    // (NoBackupAddress).
    bool addressGiven = false;
    OptionsSeen seen;
    for (std::size_t i = 0; i < given.size(); ++i) {
        const std::string& a = given[i];
        for (const char* own : {"--address", "--new-address"}) {
            const std::string name(own);
            // Both spellings count under one name, so "--address 5 --address=7" is refused as a
            // repeat.
            if ((a == name || a.starts_with(name + "=")) && seen.again(name))
                return UsageError("restore", Text(CliMsg::OptionTwice, name));
        }
        if (a == "--address" || a == "--new-address") {
            if (i + 1 >= given.size()) return UsageError("restore", Text(CliMsg::NeedsValue, a));
            if (a == "--address") {
                addressText = given[++i];
                addressGiven = true;
            } else {
                // Passed on under the name --address, which is how the link options get the
                // address to ask the new module at.
                args.push_back("--address");
                args.push_back(given[++i]);
            }
        } else if (a.starts_with("--address=")) {
            // "--address=" is 10 characters long, so "--address=12" leaves "12"; "--new-address="
            // below is 14.
            addressText = a.substr(10);
            addressGiven = true;
        } else if (a.starts_with("--new-address=")) {
            args.push_back("--address=" + a.substr(14));
        } else {
            args.push_back(a);
        }
    }
    CliSession s;
    // A returned value is the final exit code. Otherwise s.link holds the link settings and s.rest
    // the words still to be parsed here.
    if (const auto rc = BeginLineCommand("restore", Text(CliMsg::RestoreUsage), args, gKeepRunning, s))
        return *rc;
    const LinkOptions& link = s.link;
    std::string folder;
    int address = -1;
    // The order matters: address is compared with the limits only once ParseDigits has succeeded.
    if (addressGiven &&
        (!ParseDigits(addressText, address) || address < kMinAddress || address > kMaxAddress))
        return UsageError("restore", Text(CliMsg::AddressRange));
    const CliArgs& rest = s.rest;
    OptionsSeen dirSeen;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        // A copy, because the name is cut at "=" below while the error message still quotes the
        // whole word from rest[i].
        std::string a = rest[i];
        std::string value;
        // The split is at the first "=", so "--dir=/a=b" gives the folder "/a=b".
        if (const auto eq = a.find('='); a.starts_with("--") && eq != std::string::npos) {
            value = a.substr(eq + 1);
            a.resize(eq);
        } else if (a == "--dir") {
            if (i + 1 >= rest.size()) return UsageError("restore", Text(CliMsg::NeedsValue, a));
            value = rest[++i];
        }
        if (a == "--dir" && dirSeen.again(a)) return UsageError("restore", Text(CliMsg::OptionTwice, a));
        if (a == "--dir") {
            folder = value;
        } else {
            return UsageError("restore", Text(CliMsg::UnknownArgument, rest[i]));
        }
    }
    // An empty value, as in "--dir=", ends here as well.
    if (folder.empty()) return UsageError("restore", Text(CliMsg::NoBackupFolder));
    if (address < 0) return UsageError("restore", Text(CliMsg::NoBackupAddress));

    // The backup, the module's row and its file are checked before the line is touched.
    std::string error;
    std::string file;
    CommissionOptions options;
    if (!LoadBackedUpSet(folder, address, options.set, file, error)) return UsageError("restore", error);
    if (!CheckRecord(options.set, error))
        return UsageError("restore", BackupPath(folder, file) + ": " + error);
    // The target address is the one stored in the loaded set. With a count of 1 the run concerns a
    // single module, which is why just the front row is read afterwards.
    options.firstAddress = options.set.integer(field::address);
    options.count = 1;
    options.once = true;
    // An empty text means the run is accepted. A refusal ends the command while the port is still
    // closed.
    if (const std::string refusal = CommissionRefusal(options, link.settings); !refusal.empty())
        return UsageError("restore", refusal);

    if (const int rc = OpenSessionPort("restore", s); rc != kExitOk) return rc;
    CommissionCallbacks callbacks;
    callbacks.progress = [](const CommissionProgress& p) {
        // The other stages are dropped, which keeps stderr to the lines about configuring.
        if (p.stage == CommissionStage::Configuring) {
            std::fprintf(stderr, "%s\n", CommissionProgressText(p).c_str());
            std::fflush(stderr);
        }
    };
    // s.line may be dereferenced here because OpenSessionPort has succeeded.
    const CommissionOutcome outcome = RunCommissioning(*s.line, options, gKeepRunning, callbacks);
    if (!outcome.text.empty()) s.op.message(outcome.text);
    // A run can end before it has a row, so front() needs this guard.
    if (!outcome.rows.empty()) {
        const CommissionRow& row = outcome.rows.front();
        if (link.json) {
            JsonObject o;
            // JSON gets the name and file as they are; the text form passes them through
            // TerminalText first and shows "?" for an empty name.
            o.add("name", row.name)
                .add("moduleType", row.moduleType)
                .add("firmware", row.firmware)
                .add("fromAddress", row.fromAddress)
                .add("fromSpeed", row.fromSpeed)
                .add("toAddress", row.toAddress)
                .add("toSpeed", row.toSpeed)
                .add("file", file)
                .add("result", CommissionResultText(row));
            std::fprintf(CliOut(), "%s\n", o.str().c_str());
        } else {
            std::fprintf(CliOut(), "%s\n",
                         Text(CliMsg::RestoreLine, row.name.empty() ? "?" : TerminalText(row.name),
                              row.fromAddress, row.fromSpeed, row.toAddress, row.toSpeed, TerminalText(file),
                              TerminalText(CommissionResultText(row)))
                             .c_str());
        }
    }
    // A failed trace outranks the outcome: even a successful restore then returns kExitOutput,
    // though its row has been printed.
    if (CliTraceFailed()) return kExitOutput;
    switch (outcome.end) {
        case CommissionEnd::Completed:
            // Only a completed run goes on to the result in the row; the other ends return from
            // this switch.
            break;
        case CommissionEnd::Cancelled:
        case CommissionEnd::NoModule:
            return kExitNoReply;
        case CommissionEnd::Refused:
            return kExitBadInput;
        case CommissionEnd::PortFailed:
        case CommissionEnd::PortLost:
            return kExitPortError;
    }
    // A run that completed without a row counts as no reply.
    if (outcome.rows.empty()) return kExitNoReply;
    switch (outcome.rows.front().result) {
        case CommissionResult::Ok:
            return kExitOk;
        case CommissionResult::WrongType:
            return kExitBadInput;
        case CommissionResult::ReadFailed:
            return kExitNoReply;
        // Results not named above, including ones added to the enum later, return kExitBadReply.
        default:
            return kExitBadReply;
    }
}
