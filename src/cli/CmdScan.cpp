// qrt-cli scan: every module on the line. Progress goes to stderr, the list to stdout; Ctrl+C ends
// the scan after the exchange under way and the modules found so far are printed.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/CliLines.h"
#include "cli/CliOperator.h"
#include "cli/CliOutput.h"
#include "cli/CliPlatform.h"
#include "cli/CliSession.h"
#include "cli/CliTrace.h"
#include "cli/Json.h"
#include "cli/LinkOptions.h"
#include "cli/SpeedsOption.h"
#include "model/ModuleParamRecord.h"
#include "ops/BusInventory.h"
#include "ops/LineBackup.h"
#include "ops/OpenPort.h"

namespace {

std::atomic<bool> gKeepRunning{true};

const char* const kScanUsage =
    "Использование: qrt-cli scan LINK [--port PATH ...] [--speeds all|N[,N...]] [--protocol modbus|dcon]\n"
    "                             [--thorough] [--json]\n"
    "Опрашивает адреса 1-255 на каждой выбранной скорости (по умолчанию на всех девяти, начиная с\n"
    "самой быстрой) и выводит все ответившие модули: адрес, скорость, протокол, наименование, тип,\n"
    "описание и версию ПО. Модуль с протоколом DCON выводится без наименования и версии: чтобы\n"
    "прочитать их, его пришлось бы перевести на Modbus, а опрос модули не меняет.\n"
    "Адрес без ответа ждет только первый байт ответа (запрос на линии, пауза модуля перед\n"
    "ответом, один символ): все девять скоростей - около минуты. Любой признак ответа (опоздавший\n"
    "или искаженный ответ, ответ с другим адресом) проверяется повторными запросами с тайм-аутами\n"
    "поиска модуля, так что модуль, отвечающий в их пределах, не теряется. --thorough: каждый\n"
    "адрес с тайм-аутами поиска модуля, как раньше (около 160 с на девяти скоростях).\n"
    "Ход опроса с прошедшим и оставшимся временем выводится в stderr. Ctrl+C завершает опрос после\n"
    "текущего запроса и выводит модули, найденные до этого.\n"
    "--json: {\"modules\": [{\"address\", \"speed\", \"protocol\", \"name\", \"moduleType\",\n"
    "\"description\", \"firmware\"}, ...]}.\n"
    "--port, указанный несколько раз: линии опрашиваются одновременно, каждая своим потоком (время -\n"
    "как у самой долгой линии); ход опроса и найденные модули выводятся с именем линии (\"[порт]\",\n"
    "в JSON поле \"line\" первым).\n"
    "Коды завершения: 0 найден хотя бы один модуль, 3 модули не найдены, 2 неверные аргументы,\n"
    "5 ошибка COM порта (найденные до неё модули выводятся).\n";

// A module with the line it was found on.
struct LineModule {
    std::string line;
    InventoryModule module;
};

// With several lines each module names its line ("line" first in JSON, "[device] " before the text).
void PrintModules(const std::vector<LineModule>& modules, bool json, bool several) {
    if (json) {
        Json list = Json::array();
        for (const auto& [line, m] : modules) {
            JsonObject o;
            if (several) o.add("line", line);
            o.add("address", m.address)
                .add("speed", m.speed)
                .add("protocol", SearchProtocolName(m.protocol))
                .add("name", m.name)
                .add("moduleType", m.moduleType)
                .add("description", m.description)
                .add("firmware", m.firmware);
            list.push_back(o.value());
        }
        JsonObject out;
        out.addJson("modules", std::move(list));
        std::fprintf(CliOut(), "%s\n", out.str().c_str());
        return;
    }
    for (const auto& [line, m] : modules) {
        if (several) std::fprintf(CliOut(), "[%s] ", TerminalText(line).c_str());
        std::fprintf(CliOut(), "Адрес %d, %d бит/с, %s: %s%s%s\n", m.address, m.speed,
                     m.protocol == SearchProtocol::Modbus ? "Modbus RTU" : "DCON",
                     TerminalText(m.description).c_str(), m.identified ? ", версия ПО " : "",
                     m.identified ? TerminalText(m.firmware).c_str() : "");
    }
}

}  // namespace

int CmdScan(const CliArgs& args) {
    // A Ctrl+C before the first probe ends the scan at its first probe.
    CliSession s;
    if (const auto rc = BeginLineCommand("scan", kScanUsage, args, gKeepRunning, s)) return *rc;
    const LinkOptions& link = s.link;
    const CliArgs& rest = s.rest;
    std::vector<int> speeds;
    bool thorough = false;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const std::string& a = rest[i];
        std::string value;
        if (a == "--thorough") {
            thorough = true;
            continue;
        }
        if (a == "--speeds" && i + 1 < rest.size()) {
            value = rest[++i];
        } else if (a.starts_with("--speeds=")) {
            value = a.substr(9);
        } else if (a == "--speeds") {
            return UsageError("scan", "--speeds требует значения");
        } else {
            return UsageError("scan", "неизвестный аргумент '" + a + "'");
        }
        if (!ParseSpeedsOption(value, speeds)) return UsageError("scan", BadSpeedsText(value));
    }

    std::vector<CliLine> lines;
    if (const int rc = OpenCliLines("scan", link, s.op, lines); rc != kExitOk) return rc;
    CliOperator& op = s.op;
    const bool several = lines.size() > 1;
    InventoryOptions options;
    options.protocol =
        link.settings.protocol == Protocol::Dcon ? SearchProtocol::Dcon : SearchProtocol::Modbus;
    options.speeds = speeds;
    options.thorough = thorough;
    op.message(options.protocol == SearchProtocol::Modbus ? Text(OpsMsg::InventoryModbus)
                                                          : Text(OpsMsg::InventoryDcon));
    LinesProgress progress(several);
    if (!thorough) {
        for (const CliLine& l : lines) {
            if (const std::string note = InventoryLatencyNote(l.line->port.Device()); !note.empty())
                progress.say(l.device, note);
        }
    }

    std::vector<InventoryOutcome> outcomes(lines.size());
    RunOnLines(lines, gKeepRunning, [&](CliLine& l, const std::atomic<bool>& keepRunning) {
        InventoryCallbacks callbacks;
        callbacks.progress = [&](const InventoryProgress& p) {
            progress.show(l.device, InventoryProgressText(p), p.speed, p.address);
        };
        callbacks.found = [&](const InventoryModule& m) {
            progress.say(l.device, "Найден модуль: адрес " + std::to_string(m.address) + ", " +
                                       std::to_string(m.speed) + " бит/с, " + TerminalText(m.description));
        };
        callbacks.message = [&](std::string_view text) { progress.say(l.device, std::string(text)); };
        outcomes[static_cast<std::size_t>(&l - lines.data())] =
            RunInventory(*l.line, options, keepRunning, callbacks);
    });
    progress.end();

    std::vector<LineModule> found;
    bool cancelled = false;
    bool portFailed = false;
    double elapsedMs = 0.0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const InventoryOutcome& o = outcomes[i];
        for (const InventoryModule& m : o.modules) found.push_back({lines[i].device, m});
        cancelled = cancelled || o.end == InventoryEnd::Cancelled;
        portFailed = portFailed || o.end == InventoryEnd::PortFailed || o.end == InventoryEnd::SendFailed ||
                     o.end == InventoryEnd::PortLost;
        elapsedMs = std::max(elapsedMs, o.elapsedMs);
    }
    if (cancelled) std::fprintf(stderr, "Опрос остановлен\n");
    op.status(InventoryFoundText(static_cast<int>(found.size())) + ", время опроса " +
              FormatDuration(elapsedMs));
    PrintModules(found, link.json, several);
    if (portFailed) return kExitPortError;
    if (found.empty()) {
        op.message(Text(OpsMsg::InventoryNoneFound));
        return kExitNoReply;
    }
    return kExitOk;
}
