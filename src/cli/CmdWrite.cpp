/*
 * Writes a parameter set to a module, either a whole file or single changes on top of what the
 * module holds. Arguments and file are checked first, then the module is connected, its type
 * compared with the file's, and the record written. Unless the module now speaks DCON or the
 * server still has to follow, the registers are read back and compared. The order matters: each
 * refusal for bad input comes before WriteParams, so it leaves the module's parameters as they
 * were.
 */
#include <cstdio>

#include "cli/CliExit.h"
#include "cli/CliOutput.h"
#include "cli/CliSession.h"
#include "cli/RecordEdit.h"
#include "cli/RecordOutput.h"
#include "file/ParamFile.h"
#include "model/RegisterMap.h"
#include "ops/ReadParams.h"
#include "ops/WriteParams.h"
#include "text/CliMsg.h"

namespace {

std::string TypeText(int code) {
    return std::to_string(code) + " (" + std::string(ModuleTypeText(code)) + ")";
}

// The registers the module reports back equal what was written: block A but the output
// states (0) and the watchdog reset (4), which are commands rather than settings, and block B.
bool Confirmed(const ParameterBlock& block, const ModuleParamRecord& record, std::string& error) {
    // The encoded arrays start at the first register of their block, while `block.registers` is
    // indexed by the register number itself, hence the subtraction in the loops below.
    const auto a = EncodeBlockA(record);
    const auto b = EncodeBlockB(record).registers;
    // Stops at the first mismatch, so `error` names one register with the value read and the value
    // expected, even if several differ.
    auto check = [&](int reg, std::uint16_t expected) {
        if (block.registers[reg] == expected) return true;
        error = Text(CliMsg::RegisterMismatch, reg, block.registers[reg], expected);
        return false;
    };
    for (int reg : {1, 2, 3, 5, 6})
        if (!check(reg, a[reg - kBlockAStart])) return false;
    for (int reg = kBlockBStart; reg < kBlockBStart + kBlockBCount; ++reg)
        if (!check(reg, b[reg - kBlockBStart])) return false;
    return true;
}

}  // namespace

int CmdWrite(const CliArgs& args) {
    std::vector<std::string> sets;
    CliArgs others;
    std::string error;
    // The changes are taken out first, so the session parser sees only link options and the file
    // name.
    if (!TakeSets(args, sets, others, error)) return UsageError("write", error);
    CliSession s;
    if (const int rc = ParseSession("write", others, s); rc != kExitOk) return rc;
    if (s.rest.size() > 1) return UsageError("write", Text(CliMsg::ExtraArgument, s.rest[1]));
    if (s.rest.size() == 1 && s.rest[0].starts_with("--"))
        return UsageError("write", Text(CliMsg::UnknownArgument, s.rest[0]));
    // Equal means both a file and changes were given, or neither; exactly one of the two is
    // needed.
    if (s.rest.empty() == sets.empty()) return UsageError("write", Text(CliMsg::FileOrSet));

    // A bad file is refused before anything goes on the line.
    ModuleParamRecord fromFile;
    if (!s.rest.empty()) {
        const FileResult loaded = LoadParamFile(s.rest[0], fromFile);
        if (!loaded.ok) return UsageError("write", loaded.error);
        for (const std::string& notice : loaded.notices)
            std::fprintf(stderr, "qrt-cli: %s\n", notice.c_str());
        if (!CheckRecord(fromFile, error)) return UsageError("write", s.rest[0] + ": " + error);
    }

    if (const int rc = ConnectSession(s); rc != kExitOk) return rc;
    // Starts from the parameters just read, so items not named in a change are written back with
    // their present values.
    ModuleParamRecord record = s.record;
    if (!s.rest.empty()) {
        // Possible only now, since the module's type is known only after connecting, and still
        // ahead of the write.
        if (fromFile.moduleTypeCode() != record.moduleTypeCode())
            return UsageError("write",
                              Text(CliMsg::FileOfOtherType, s.rest[0], TypeText(fromFile.moduleTypeCode()),
                                   TypeText(record.moduleTypeCode())));
        // The file replaces the whole record; nothing read from the module is mixed into it.
        record = fromFile;
    } else if (!ApplySets(record, sets, error)) {
        return UsageError("write", Text(CliMsg::NotWritten, error));
    }

    const WriteResult written = WriteParams(*s.line, record, s.link.settings.dataBits, s.op);
    if (!written.ok()) return ExitCodeOf(written.failure);
    if (written.replyLostConfirmed)
        std::fprintf(stderr, "qrt-cli write: %s\n", Text(CliMsg::ReplyLostConfirmed).c_str());

    // A module that now speaks DCON has just answered the checksum command at its new settings;
    // over Modbus the parameter block is read back at the new settings.
    const bool viaDcon = written.enableChecksumItem;
    const bool unconfirmed = written.serverMustFollow;  // the server is still at the old settings
    if (!viaDcon && !unconfirmed) {
        // From here on the module has already taken the new values: a failed or differing
        // read-back ends with an error status but undoes nothing.
        const ReadResult back = ReadParams(*s.line, record, s.op);
        if (!back.ok()) return ExitCodeOf(back.failure);
        if (!Confirmed(back.block, record, error)) {
            std::fprintf(stderr, "qrt-cli write: %s\n", error.c_str());
            return kExitBadReply;
        }
    }

    const auto fields = ShownFields(record.moduleTypeCode());
    if (s.link.json) {
        auto json = RecordJson(record, fields);
        // An unconfirmed write still ends with success, so a script has to look at `confirmed`.
        // `confirmedBy` is present only when it is true.
        if (unconfirmed)
            json.add("confirmed", false);
        else
            json.add("confirmed", true).add("confirmedBy", viaDcon ? "dcon" : "modbus");
        json.add("replyLost", written.replyLostConfirmed);
        std::fprintf(CliOut(), "%s\n", json.str().c_str());
        return kExitOk;
    }
    std::fprintf(CliOut(), "%s",
                 RecordText(record, fields,
                            {{Text(CliMsg::RowWrittenTo), std::string(s.connected.description)},
                             {Text(CliMsg::RowConfirmed), unconfirmed ? Text(CliMsg::ConfirmedNotServer)
                                                          : viaDcon   ? Text(CliMsg::ConfirmedByDcon)
                                                                      : Text(CliMsg::ConfirmedByReading)}})
                     .c_str());
    return kExitOk;
}
