// qrt-cli: the module operations from a shell.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "QrtVersion.h"
#include "cli/CliOutput.h"
#include "cli/CliPlatform.h"
#include "cli/CliTrace.h"
#include "cli/Commands.h"
#include "cli/ExitCodes.h"
#include "cli/LinkOptions.h"

namespace {

struct Command {
    const char* name;
    int (*run)(const CliArgs&);
};

constexpr Command kCommands[] = {
    {"ports", &CmdPorts},   {"info", &CmdInfo},     {"read", &CmdRead},
    {"write", &CmdWrite},   {"file", &CmdFile},     {"search", &CmdSearch},
    {"test", &CmdTest},     {"scan", &CmdScan},     {"commission", &CmdCommission},
    {"backup", &CmdBackup}, {"verify", &CmdVerify}, {"restore", &CmdRestore},
};

void Usage(std::FILE* to) {
    std::fprintf(
        to,
        "Использование:\n"
        "  qrt-cli ports [--json]\n"
        "  qrt-cli info   LINK [--json]\n"
        "  qrt-cli read   LINK [--json]\n"
        "  qrt-cli write  LINK (FILE.qrt | --set FIELD=VALUE ...) [--json]\n"
        "  qrt-cli file show FILE.qrt [--json]\n"
        "  qrt-cli file new --type CODE -o FILE.qrt [--set FIELD=VALUE ...]\n"
        "  qrt-cli --version\n"
        "  qrt-cli search ...   (qrt-cli search --help)\n"
        "  qrt-cli test ...     (qrt-cli test --help)\n"
        "  qrt-cli scan LINK [--port PATH ...] [--speeds all|N[,N...]] [--json]   (qrt-cli scan --help)\n"
        "  qrt-cli commission LINK --file SET.qrt --first-address N [--count K]\n"
        "                     [--report FILE.csv] [--json]     (qrt-cli commission --help)\n"
        "  qrt-cli backup LINK [--port PATH ...] [--speeds ...] --dir DIR [--force] [--json]\n"
        "                                                         (qrt-cli backup --help)\n"
        "  qrt-cli verify LINK (--file SET.qrt | --dir DIR) [--json]   (qrt-cli verify --help)\n"
        "  qrt-cli restore LINK --dir DIR --address N [--json]    (qrt-cli restore --help)\n"
        "LINK = %s\n"
        "Коды завершения: 0 успех, 2 неверные входные данные, 3 модуль не отвечает,\n"
        "                 4 неверный ответ (backup: часть модулей не сохранена), 5 ошибка COM\n"
        "                 порта, 6 результат не выведен, 7 verify: параметры отличаются от файла\n",
        kLinkUsage);
}

int Run(const std::vector<std::string>& argList);

}  // namespace

int main(int argc, char** argv) {
    PrepareConsole();
    PrepareCliOutput();
    int rc = Run(Utf8Arguments(argc, argv));
    // The message came at the first failure; the result still went out.
    if (CliTraceFailed() && rc == kExitOk) rc = kExitOutput;
    // A result nobody received is no success, whatever the command did.
    std::string why;
    if (!FinishCliOutput(why)) {
        std::fprintf(stderr, "qrt-cli: не удалось вывести результат: %s\n", why.c_str());
        if (rc == kExitOk) rc = kExitOutput;
    }
    return rc;
}

namespace {

int Run(const std::vector<std::string>& argList) {
    if (argList.size() < 2) {
        Usage(stderr);
        return kExitBadInput;
    }
    const std::string name = argList[1];
    if (name == "help" || name == "--help" || name == "-h") {
        Usage(CliOut());
        return kExitOk;
    }
    if (name == "--version") {
        std::fprintf(CliOut(), "qrt-cli %s\n", kQrtVersion);
        return kExitOk;
    }
    const CliArgs args(argList.begin() + 2, argList.end());
    for (const auto& c : kCommands)
        if (name == c.name) return c.run(args);
    std::fprintf(stderr, "qrt-cli: неизвестная команда '%s'\n", name.c_str());
    Usage(stderr);
    return kExitBadInput;
}

}  // namespace
