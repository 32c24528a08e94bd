#include <cstdio>
#include <string>
#include <vector>

#include "cli/CliOutput.h"
#include "cli/CliSession.h"
#include "cli/Json.h"
#include "link/serialcom.h"

int CmdPorts(const CliArgs& args) {
    bool json = false;
    for (const auto& a : args) {
        if (a == "--json")
            json = true;
        else
            return UsageError("ports", "неизвестный аргумент '" + a + "'");
    }
    CSerialCom::PortList names;
    const int n = CSerialCom::EnumeratePorts(names);
    std::vector<std::string> ports;
    for (int i = 0; i < n; ++i)
        if (!names[i].empty()) ports.push_back(names[i]);

    if (json) {
        std::fprintf(CliOut(), "%s\n", JsonObject().addJson("ports", Json(ports)).str().c_str());
    } else if (ports.empty()) {
        std::fprintf(CliOut(), "Нет портов\n");
    } else {
        for (const auto& p : ports) std::fprintf(CliOut(), "%s\n", p.c_str());
    }
    return kExitOk;
}
