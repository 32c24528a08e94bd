/*
 * Connects to one module and prints its name, type, description and firmware from the connect
 * result, as JSON or as a table.
 */
#include <cstdio>

#include "cli/CliOutput.h"
#include "cli/CliSession.h"
#include "cli/DataTexts.h"
#include "cli/Json.h"
#include "cli/TextTable.h"
#include "text/CliMsg.h"

int CmdInfo(const CliArgs& args) {
    CliSession s;
    if (const int rc = ConnectSession("info", args, s); rc != kExitOk) return rc;
    // Leftover words are known only after ConnectSession has sorted out its own options, so a
    // stray word is reported after connecting.
    if (!s.rest.empty()) return UsageError("info", Text(CliMsg::UnknownArgument, s.rest.front()));
    const ConnectResult& c = s.connected;
    const std::string name = c.name;
    const std::string firmware = c.firmware;
    if (s.link.json) {
        JsonObject json;
        // JSON takes its description from TypeDescriptionData by type code, while the table prints
        // the text held in the connect result.
        json.add("name", name)
            .add("moduleType", c.moduleType)
            .add("description", TypeDescriptionData(c.moduleType));
        json.add("firmware", firmware);
        std::fprintf(CliOut(), "%s\n", json.str().c_str());
        return kExitOk;
    }
    TextTable t;
    t.row(Text(CliMsg::RowModuleName), name);
    t.row(Text(CliMsg::RowModuleType), std::to_string(c.moduleType));
    t.row(Text(CliMsg::RowDescription), std::string(c.description));
    t.row(Text(CliMsg::RowFirmware), firmware);
    std::fprintf(CliOut(), "%s", t.str().c_str());
    return kExitOk;
}
