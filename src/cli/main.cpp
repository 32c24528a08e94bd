// qrt-cli: the module operations from a shell.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "QrtVersion.h"
#include "cli/CliOutput.h"
#include "cli/CliPlatform.h"
#include "cli/CliTrace.h"
#include "cli/Commands.h"
#include "cli/ExitCodes.h"
#include "cli/LinkOptions.h"
#include "text/CliMsg.h"
#include "text/Lang.h"

namespace {

struct Command {
    const char* name;
    int (*run)(const CliArgs&);
};

// Run compares the typed name with these entries exactly and calls the matching function; a new
// command needs a row here.
constexpr Command kCommands[] = {
    {"ports", &CmdPorts},
    {"info", &CmdInfo},
    {"read", &CmdRead},
    {"write", &CmdWrite},
    {"file", &CmdFile},
    {"search", &CmdSearch},
    {"test", &CmdTest},
    {"scan", &CmdScan},
    {"commission", &CmdCommission},
    {"backup", &CmdBackup},
    {"verify", &CmdVerify},
    {"restore", &CmdRestore},
    {"checkout-report", &CmdCheckoutReport},
};

void Usage(std::FILE* to) {
    std::fputs(Text(CliMsg::Usage, LinkUsage()).c_str(), to);
}

// Takes every --lang out of the arguments, before or after the command name alike, and sets the
// language it names. False, with the usage error written, for a missing or unknown value.
bool TakeLangOption(std::vector<std::string>& args) {
    std::vector<std::string> kept;
    bool given = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string value;
        // Index 0 is the program's own name and is kept whatever it says.
        if (i > 0 && args[i] == "--lang") {
            if (i + 1 >= args.size()) {
                std::fprintf(stderr, "qrt-cli: %s\n", Text(CliMsg::NoValue, "--lang").c_str());
                return false;
            }
            value = args[++i];
        } else if (i > 0 && args[i].starts_with("--lang=")) {
            value = args[i].substr(7);
        } else {
            kept.push_back(args[i]);
            continue;
        }
        // A second --lang is refused even when it names the same language.
        if (given) {
            std::fprintf(stderr, "qrt-cli: %s\n", Text(CliMsg::OptionTwice, "--lang").c_str());
            return false;
        }
        given = true;
        const std::optional<Lang> lang = ParseLang(value);
        if (!lang) {
            std::fprintf(stderr, "qrt-cli: %s\n",
                         Text(CliMsg::InvalidValue, "--lang", value, "ru, en").c_str());
            return false;
        }
        // Takes effect at once, before the remaining arguments are looked at.
        SetLang(*lang);
    }
    // Replaced only on success; after a failure the caller's arguments are as they were.
    args = std::move(kept);
    return true;
}

// Declared ahead because main calls it and its body comes after main.
int Run(const std::vector<std::string>& argList);

}  // namespace

int main(int argc, char** argv) {
    // Console, output and the system's language are set up before the arguments are examined,
    // since TakeLangOption may already have to print an error. A valid --lang then overrides the
    // system's language.
    PrepareConsole();
    PrepareCliOutput();
    SetLang(SystemLang());
    std::vector<std::string> args = Utf8Arguments(argc, argv);
    // A refused --lang means no command runs, yet the output is still finished below.
    int rc = TakeLangOption(args) ? Run(args) : kExitBadInput;
    // The message came at the first failure; the result still went out.
    if (CliTraceFailed() && rc == kExitOk) rc = kExitOutput;
    // A result nobody received is no success, whatever the command did.
    std::string why;
    // Runs on every path, after the command has written its result. Here as with the trace, only
    // kExitOk is replaced, so a command's own failure code survives.
    if (!FinishCliOutput(why)) {
        std::fprintf(stderr, "qrt-cli: %s\n", Text(CliMsg::OutputFailed, why).c_str());
        if (rc == kExitOk) rc = kExitOutput;
    }
    return rc;
}

namespace {

int Run(const std::vector<std::string>& argList) {
    // The first element is the program name, so fewer than two means no command was given.
    if (argList.size() < 2) {
        Usage(stderr);
        return kExitBadInput;
    }
    // --lang is already gone, so "--lang en info" also has "info" at index 1.
    const std::string name = argList[1];
    if (name == "help" || name == "--help" || name == "-h") {
        // Help that was asked for is a result: it goes to the normal output and succeeds, whereas
        // the usage after a mistake goes to stderr.
        Usage(CliOut());
        return kExitOk;
    }
    if (name == "--version") {
        std::fprintf(CliOut(), "qrt-cli %s\n", kQrtVersion);
        return kExitOk;
    }
    // Commands receive only what follows their name.
    const CliArgs args(argList.begin() + 2, argList.end());
    for (const auto& c : kCommands)
        if (name == c.name) return c.run(args);
    std::fprintf(stderr, "qrt-cli: %s\n", Text(CliMsg::UnknownCommand, name).c_str());
    Usage(stderr);
    return kExitBadInput;
}

}  // namespace
