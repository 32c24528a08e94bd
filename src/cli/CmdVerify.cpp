// qrt-cli verify: a module's parameters against a parameter file, or every module of a backup
// against its file, item by item as the module grid shows them.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/CliExit.h"
#include "cli/CliOutput.h"
#include "cli/CliSession.h"
#include "cli/DataTexts.h"
#include "cli/Json.h"
#include "cli/TextTable.h"
#include "file/ParamFile.h"
#include "model/LinkTexts.h"
#include "ops/LineBackup.h"
#include "ops/ParamCompare.h"
#include "text/CliMsg.h"

namespace {

// Takes the group and item names from GridNamesData by position instead of the names held in the
// difference, and passes the values on unchanged, so that scripts see the same texts in every run
// language.
Json DifferencesJson(const std::vector<ParamDifference>& differences, int moduleType) {
    Json list = Json::array();
    for (const ParamDifference& d : differences) {
        const auto [group, item] = GridNamesData(moduleType, d.pos);
        JsonObject o;
        o.add("group", group).add("item", item).add("file", d.fileValue).add("module", d.moduleValue);
        list.push_back(o.value());
    }
    return list;
}

// Differences of one group must follow each other in the list: a heading is written whenever the
// group changes, so a group that came back later would get a second heading.
std::string DifferencesText(const std::vector<ParamDifference>& differences) {
    if (differences.empty()) return Text(OpsMsg::NoDifferences) + "\n";
    TextTable table;
    std::string group;
    for (const ParamDifference& d : differences) {
        if (d.group != group) table.heading(d.group);
        group = d.group;
        // The values are the record's; the person reads option values in the language of the run.
        table.row(d.item, Text(CliMsg::DifferenceValues, ShownValue(d.fileValue), ShownValue(d.moduleValue)));
    }
    return table.str();
}

// Connects at `settings` and compares; the exit status of this one module.
struct ModuleCheck {
    int status = kExitOk;
    // The callers compare this word to choose their output, and the folder run also puts it into
    // the JSON, so a change of wording has to be made in all these places.
    std::string result;  // same, differs, wrong type: ..., failed: ...
    std::vector<ParamDifference> differences;
};

// The exit status of a run over several modules: a port error outweighs everything, then a
// difference, then a module of another type, then a bad reply, then no reply.
int Worse(int a, int b) {
    // The numbers of the exit codes do not follow their weight: a difference is 7 and a port error
    // 5, yet the port error must win. Hence the separate ranking.
    const auto rank = [](int status) {
        switch (status) {
            case kExitPortError:
                return 5;
            case kExitDiffers:
                return 4;
            case kExitBadInput:
                return 3;
            case kExitBadReply:
                return 2;
            case kExitNoReply:
                return 1;
            // Success lands here with rank 0, so any ranked status replaces it.
            default:
                return 0;
        }
    };
    // On equal rank the earlier status is kept.
    return rank(b) > rank(a) ? b : a;
}

// Keeps the latest message instead of printing it, so that VerifyFolder can put the cause of a
// failed connection into that module's own result.
class TextOperator : public Operator {
  public:
    // Copied into a string because a view does not own its text, and `last` is read after the call
    // that delivered it.
    void message(std::string_view text) override { last = std::string(text); }
    void status(std::string_view) override {}
    std::string last;
};

// Connects, checks the type and only then compares, stopping at the first step that fails. Nothing
// is printed here: causes of a failed connection go through `op`, the rest is in the returned
// check.
ModuleCheck CheckModule(ModuleLine& line, const LinkSettings& settings, const ModuleParamRecord& file,
                        Operator& op) {
    ModuleCheck check;
    ModuleParamRecord module;
    const ConnectResult connected = ConnectModule(line, settings, module, op);
    if (!connected.ok()) {
        check.status = ExitCodeOf(connected.failure);
        check.result = "failed";
        return check;
    }
    connected.read.applyTo(module);
    // Tested before the comparison, because the item positions and names belong to a module type.
    // The list of differences stays empty in this case.
    if (connected.moduleType != file.moduleTypeCode()) {
        check.status = kExitBadInput;
        check.result = "wrong type: " + TypeMismatchText(connected.moduleType, file.moduleTypeCode());
        return check;
    }
    check.differences = CompareParams(file, module);
    check.status = check.differences.empty() ? kExitOk : kExitDiffers;
    check.result = check.differences.empty() ? "same" : "differs";
    return check;
}

int VerifyFile(CliSession& s, const std::string& path) {
    ModuleParamRecord file;
    const FileResult loaded = LoadParamFile(path, file);
    if (!loaded.ok) return UsageError("verify", loaded.error);
    // Notices go to stderr, so stdout carries only the comparison, which matters when it is parsed
    // as JSON.
    for (const std::string& notice : loaded.notices) std::fprintf(stderr, "qrt-cli: %s\n", notice.c_str());
    const ModuleCheck check = CheckModule(*s.line, s.link.settings, file, s.op);
    // Tested by the word and ahead of the status, so that the branch below sees only the
    // wrong-type result and never cuts a prefix off a plain failure.
    if (check.result == "failed") return check.status;
    if (check.status == kExitBadInput) {
        // Drops the 12 characters of `wrong type: `, leaving the mismatch text. The number has to
        // change with the prefix set in CheckModule.
        std::fprintf(stderr, "qrt-cli verify: %s\n", check.result.substr(12).c_str());
        return kExitBadInput;
    }
    if (s.link.json) {
        JsonObject out;
        out.addJson("differences", DifferencesJson(check.differences, file.moduleTypeCode()));
        std::fprintf(CliOut(), "%s\n", out.str().c_str());
    } else {
        std::fprintf(CliOut(), "%s", DifferencesText(check.differences).c_str());
    }
    return check.status;
}

int VerifyFolder(CliSession& s, const std::string& folder) {
    std::vector<BackupEntry> entries;
    std::string error;
    if (!ReadBackupIndex(folder, entries, error)) return UsageError("verify", error);
    // The modules of this line: the index may hold several lines.
    std::vector<BackupEntry> mine;
    bool severalLines = false;
    for (const BackupEntry& e : entries) {
        // Judged over the whole index, including entries without a saved file, by comparing each
        // one with the first.
        if (e.line != entries.front().line) severalLines = true;
    }
    for (const BackupEntry& e : entries) {
        // Entries without a file have nothing to compare with. If the index holds a single line,
        // its name is not compared with the device, so a backup taken on COM3 can be verified
        // through COM5; with several lines the name must match.
        if (!e.file.empty() && (!severalLines || e.line == s.link.settings.device)) mine.push_back(e);
    }
    if (mine.empty())
        return UsageError("verify", severalLines ? Text(CliMsg::NoSavedModulesOfLine, s.link.settings.device)
                                                 : Text(CliMsg::NoSavedModules));
    // Every file is read before the line is touched.
    std::vector<ModuleParamRecord> files(mine.size());
    for (std::size_t i = 0; i < mine.size(); ++i) {
        // One unreadable file ends the command before any module is asked. The record at index i
        // belongs to the entry at the same index in `mine`.
        if (!LoadBackupFile(folder, mine[i].file, files[i], error)) return UsageError("verify", error);
    }

    int status = kExitOk;
    Json list = Json::array();
    for (std::size_t i = 0; i < mine.size(); ++i) {
        const BackupEntry& e = mine[i];
        // Speed and address come from the index entry; settings not replaced here, such as parity
        // and stop bits, stay as given on the command line.
        LinkSettings settings = s.link.settings;
        settings.speed = e.speed;
        settings.address = e.address;
        settings.protocol = Protocol::ModbusRtu;
        // A new one for each module, so a message left by an earlier module cannot be reported as
        // the cause for this one.
        TextOperator op;
        ModuleCheck check = CheckModule(*s.line, settings, files[i], op);
        if (check.result == "failed") check.result = "failed: " + op.last;
        // A failed module does not end the run; the rest are still checked and the gravest status
        // is returned at the end. A difference followed by a module without a reply still returns
        // 7.
        status = Worse(status, check.status);
        if (s.link.json) {
            JsonObject o;
            o.add("address", e.address).add("speed", e.speed).add("file", e.file).add("result", check.result);
            // Also empty for a failed module or one of another type, so `result` has to be read to
            // tell these from a match.
            o.addJson("differences", DifferencesJson(check.differences, files[i].moduleTypeCode()));
            list.push_back(o.value());
        } else {
            std::fprintf(CliOut(), "%s\n",
                         Text(CliMsg::AddressLine, e.address, e.speed, TerminalText(e.file),
                              check.result == "same"      ? Text(OpsMsg::NoDifferences)
                              : check.result == "differs" ? DifferencesSummary(check.differences)
                                                          : TerminalText(check.result))
                             .c_str());
            if (!check.differences.empty())
                std::fprintf(CliOut(), "%s", DifferencesText(check.differences).c_str());
        }
    }
    // The JSON is a single object and can be printed only after the last module, whereas the text
    // form prints each module as soon as it is checked.
    if (s.link.json) {
        JsonObject out;
        out.addJson("modules", std::move(list));
        std::fprintf(CliOut(), "%s\n", out.str().c_str());
    }
    return status;
}

}  // namespace

int CmdVerify(const CliArgs& args) {
    CliSession s;
    // Looked for before the session is parsed, so that help is given even when the link arguments
    // are missing or wrong.
    for (const auto& a : args) {
        if (a == "--help" || a == "-h") {
            PrintCommandHelp(Text(CliMsg::VerifyUsage));
            return kExitOk;
        }
    }
    if (const int rc = ParseSession("verify", args, s); rc != kExitOk) return rc;
    std::string file;
    std::string folder;
    const CliArgs& rest = s.rest;
    OptionsSeen seen;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        std::string a = rest[i];
        std::string value;
        // Splits `--file=NAME` at the first equals sign, so a path may itself contain one. Other
        // options are split too, but are refused below and quoted as they were typed.
        if (const auto eq = a.find('='); a.starts_with("--") && eq != std::string::npos) {
            value = a.substr(eq + 1);
            a.resize(eq);
        } else if (a == "--file" || a == "--dir") {
            if (i + 1 >= rest.size()) return UsageError("verify", Text(CliMsg::NeedsValue, a));
            value = rest[++i];
        }
        if ((a == "--file" || a == "--dir") && seen.again(a))
            return UsageError("verify", Text(CliMsg::OptionTwice, a));
        if (a == "--file")
            file = value;
        else if (a == "--dir")
            folder = value;
        else
            return UsageError("verify", Text(CliMsg::UnknownArgument, rest[i]));
    }
    // Equal means both were given or neither was; exactly one is needed. An empty value, as in
    // `--file=`, counts as not given.
    if (file.empty() == folder.empty()) return UsageError("verify", Text(CliMsg::FileOrDir));
    return file.empty() ? VerifyFolder(s, folder) : VerifyFile(s, file);
}
