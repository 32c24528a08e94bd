#include <cstdio>

#include "cli/CliOutput.h"
#include "cli/CliSession.h"
#include "cli/Json.h"
#include "cli/TextTable.h"

int CmdInfo(const CliArgs& args) {
    CliSession s;
    if (const int rc = ConnectSession("info", args, s); rc != kExitOk) return rc;
    if (!s.rest.empty()) return UsageError("info", "неизвестный аргумент '" + s.rest.front() + "'");
    const ConnectResult& c = s.connected;
    const std::string name = c.name;
    const std::string firmware = c.firmware;
    if (s.link.json) {
        JsonObject json;
        json.add("name", name).add("moduleType", c.moduleType).add("description", c.description);
        json.add("firmware", firmware);
        std::fprintf(CliOut(), "%s\n", json.str().c_str());
        return kExitOk;
    }
    TextTable t;
    t.row("Наименование модуля", name);
    t.row("Тип модуля", std::to_string(c.moduleType));
    t.row("Описание", std::string(c.description));
    t.row("Версия ПО", firmware);
    std::fprintf(CliOut(), "%s", t.str().c_str());
    return kExitOk;
}
