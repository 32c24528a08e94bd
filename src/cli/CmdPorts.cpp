/*
 * Lists the serial ports of the machine. CmdPorts collects them from ListSerialPorts, drops those
 * with no path, and hands the rest to PortJson one by one or to PortTable as a whole. An empty
 * list still ends with kExitOk.
 */
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/CliOutput.h"
#include "cli/CliPorts.h"
#include "cli/CliSession.h"
#include "cli/Json.h"
#include "cli/TextTable.h"
#include "link/serialports.h"
#include "text/CliMsg.h"
#include "text/LinkMsg.h"

namespace {

// JSON is for scripts: the description of a built-in port is the same whatever the language of the run.
Json PortJson(const SerialPortInfo& p) {
    return JsonObject()
        .add("path", p.path)
        .add("stableName", p.stableName)
        .add("description", p.builtIn ? TextIn(Lang::Ru, LinkMsg::BuiltInPort) : p.description())
        .add("vidPid", p.vidPid)
        .add("serial", p.serial)
        .value();
}

// One line a port, its columns lined up; "-" where nothing is known.
std::string PortTable(const std::vector<SerialPortInfo>& ports) {
    // The heading is an ordinary row, so its labels count towards the column widths too.
    std::vector<std::vector<std::string>> rows = {
        {Text(CliMsg::PortsHeadPort), Text(CliMsg::PortsHeadStableName), Text(CliMsg::PortsHeadDescription),
         "VID:PID", Text(CliMsg::PortsHeadSerial)}};
    // The by-id folder is the same for every port; the name alone is what --port takes.
    for (const auto& p : ports)
        rows.push_back({p.path, std::filesystem::path(p.stableName).filename().string(), p.description(),
                        p.vidPid, p.serial});
    // Two passes are needed: padding the first row already depends on the longest cell of the last
    // one.
    std::vector<std::size_t> width(rows.front().size(), 0);
    for (auto& row : rows)
        for (std::size_t c = 0; c < row.size(); ++c) {
            // The dash goes in before measuring, so the width includes it.
            if (row[c].empty()) row[c].push_back('-');
            // Widths come from Utf8Length, not size(): a non-ASCII letter takes several bytes and
            // would push the columns out of line.
            width[c] = std::max(width[c], Utf8Length(row[c]));
        }
    std::string out;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            line += row[c];
            // A cell of length 4 in a column of width 12 gets 12 - 4 + 2 = 10 spaces, so at least
            // two separate the columns. The last column gets none, which avoids trailing blanks.
            if (c + 1 < row.size()) line += std::string(width[c] - Utf8Length(row[c]) + 2, ' ');
        }
        out += line + "\n";
    }
    return out;
}

}  // namespace

int CmdPorts(const CliArgs& args) {
    bool json = false;
    for (const auto& a : args) {
        if (a == "--json")
            json = true;
        else
            return UsageError("ports", Text(CliMsg::UnknownArgument, a));
    }
    std::vector<SerialPortInfo> ports;
    for (auto& p : ListSerialPorts(CliPortRoots()))
        if (!p.path.empty()) ports.push_back(std::move(p));

    // JSON is tested before emptiness, so a script gets an object with an empty "ports" list
    // rather than the sentence for people.
    if (json) {
        Json list = Json::array();
        for (const auto& p : ports) list.push_back(PortJson(p));
        std::fprintf(CliOut(), "%s\n", JsonObject().addJson("ports", std::move(list)).str().c_str());
    } else if (ports.empty()) {
        std::fprintf(CliOut(), "%s\n", Text(CliMsg::NoPorts).c_str());
    } else {
        std::fprintf(CliOut(), "%s", PortTable(ports).c_str());
    }
    return kExitOk;
}
