/*
 * Shows a saved parameter file or creates a new one, without opening a port. CmdFile takes the
 * first word as the subcommand and passes the remaining words to FileShow or FileNew. Both work on
 * a ModuleParamRecord: one is filled by LoadParamFile, the other is built from a module type plus
 * edits and then handed to SaveParamFile. ShownFields picks the fields for the module type, and
 * RecordJson or RecordText prints them.
 */
#include <cstdio>

#include "cli/CliNumbers.h"
#include "cli/CliOutput.h"
#include "cli/CliSession.h"
#include "cli/RecordEdit.h"
#include "cli/RecordOutput.h"
#include "file/ParamFile.h"
#include "model/ModuleCatalogue.h"
#include "text/CliMsg.h"

namespace {

int FileShow(const CliArgs& args) {
    bool json = false;
    std::string path;
    for (const auto& a : args) {
        // Words may come in either order, but a second path is refused, because the path branch
        // applies just while path is empty.
        if (a == "--json")
            json = true;
        else if (path.empty() && !a.starts_with("--"))
            path = a;
        else
            return UsageError("file show", Text(CliMsg::UnknownArgument, a));
    }
    if (path.empty()) return UsageError("file show", Text(CliMsg::NoParamFile));
    ModuleParamRecord record;
    const FileResult loaded = LoadParamFile(path, record);
    if (!loaded.ok) return UsageError("file show", loaded.error);
    // Notices do not stop the command. They go to stderr, so a script reading the JSON does not
    // find them mixed in.
    for (const std::string& notice : loaded.notices) std::fprintf(stderr, "qrt-cli: %s\n", notice.c_str());
    const auto fields = ShownFields(record.moduleTypeCode());
    if (json) {
        std::fprintf(CliOut(), "%s\n", RecordJson(record, fields).str().c_str());
        return kExitOk;
    }
    std::fprintf(
        CliOut(), "%s",
        RecordText(record, fields,
                   {{Text(CliMsg::RowFile), path},
                    {Text(CliMsg::RowModuleType), std::to_string(record.moduleTypeCode()) + " " +
                                                      std::string(ModuleTypeText(record.moduleTypeCode()))}})
            .c_str());
    return kExitOk;
}

int FileNew(const CliArgs& args) {
    std::vector<std::string> sets;
    CliArgs rest;
    std::string error;
    // The edits are taken out first; the loop below parses what is left in rest, while sets waits
    // until the record has its type.
    if (!TakeSets(args, sets, rest, error)) return UsageError("file new", error);
    std::string typeText;
    std::string path;
    bool json = false;
    OptionsSeen seen;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        // An option that is the last word has no value and falls through to UnknownArgument.
        const bool hasValue = i + 1 < rest.size();
        if ((rest[i] == "--type" || rest[i] == "-o") && hasValue && seen.again(rest[i]))
            return UsageError("file new", Text(CliMsg::OptionTwice, rest[i]));
        if (rest[i] == "--type" && hasValue)
            typeText = rest[++i];
        else if (rest[i] == "-o" && hasValue)
            path = rest[++i];
        else if (rest[i] == "--json")
            json = true;
        else
            return UsageError("file new", Text(CliMsg::UnknownArgument, rest[i]));
    }
    int type = -1;
    // A failed parse puts -1 back, whatever the parser left in type, so the check below never sees
    // a half-read number.
    if (!ParseSignedInt(typeText, type)) type = -1;
    if (!IsKnownModuleType(type)) return UsageError("file new", Text(CliMsg::TypeCodes));
    if (path.empty()) return UsageError("file new", Text(CliMsg::NoOutputFile));

    ModuleParamRecord record;
    record.at(field::moduleType) = std::int32_t{type};
    if (!ApplySets(record, sets, error)) return UsageError("file new", error);
    // Saving comes before printing: a failed save reports an error and prints no record.
    if (const FileResult r = SaveParamFile(path, record); !r.ok) return UsageError("file new", r.error);
    const auto fields = ShownFields(type);
    if (json) {
        std::fprintf(CliOut(), "%s\n", RecordJson(record, fields).add("file", path).str().c_str());
        return kExitOk;
    }
    std::fprintf(CliOut(), "%s", RecordText(record, fields, {{Text(CliMsg::RowFileSaved), path}}).c_str());
    return kExitOk;
}

}  // namespace

int CmdFile(const CliArgs& args) {
    if (args.empty()) return UsageError("file", Text(CliMsg::ShowOrNew));
    // The empty check above must come first, since args.begin() + 1 and args[0] both need at least
    // one word.
    const CliArgs rest(args.begin() + 1, args.end());
    if (args[0] == "show") return FileShow(rest);
    if (args[0] == "new") return FileNew(rest);
    return UsageError("file", Text(CliMsg::UnknownFileCommand, args[0]));
}
