#include <cstdio>

#include "cli/CliOutput.h"
#include "cli/CliSession.h"
#include "cli/RecordOutput.h"
#include "text/CliMsg.h"

int CmdRead(const CliArgs& args) {
    CliSession s;
    // Connect has read the parameter block already; reading it again would only repeat it.
    if (const int rc = ConnectSession("read", args, s); rc != kExitOk) return rc;
    if (!s.rest.empty()) return UsageError("read", Text(CliMsg::UnknownArgument, s.rest.front()));
    // The watchdog reset is a command to the module, not a setting it reports back.
    const auto fields = ShownFields(s.record.moduleTypeCode(), {field::watchdogReset});
    if (s.link.json) {
        std::fprintf(CliOut(), "%s\n", RecordJson(s.record, fields).str().c_str());
        return kExitOk;
    }
    std::fprintf(CliOut(), "%s",
                 RecordText(s.record, fields,
                            {{Text(CliMsg::RowModuleName), s.connected.name},
                             {Text(CliMsg::RowModuleType), std::string(s.connected.description)},
                             {Text(CliMsg::RowFirmware), s.connected.firmware}})
                     .c_str());
    return kExitOk;
}
