// qrt-cli scan: every module on the line. Progress goes to stderr, the list to stdout; Ctrl+C ends
// the scan after the exchange under way and the modules found so far are printed.
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/CliOperator.h"
#include "cli/CliOutput.h"
#include "cli/CliPlatform.h"
#include "cli/CliSession.h"
#include "cli/CliTrace.h"
#include "cli/Json.h"
#include "cli/LinkOptions.h"
#include "model/ModuleParamRecord.h"
#include "ops/BusInventory.h"
#include "ops/OpenPort.h"

namespace {

std::atomic<bool> gKeepRunning{true};

const char* const kScanUsage =
    "Использование: qrt-cli scan LINK [--speeds all|N[,N...]] [--protocol modbus|dcon] [--thorough]\n"
    "                             [--json]\n"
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
    "Коды завершения: 0 найден хотя бы один модуль, 3 модули не найдены, 2 неверные аргументы,\n"
    "5 ошибка COM порта (найденные до неё модули выводятся).\n";

bool ParseSpeeds(const std::string& text, std::vector<int>& speeds) {
    speeds.clear();
    if (text == "all") return true;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = text.find(',', from);
        const std::string part =
            text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos || part.size() > 7)
            return false;
        speeds.push_back(std::stoi(part));
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return NormaliseInventorySpeeds(speeds);
}

const char* ProtocolName(SearchProtocol protocol) {
    return protocol == SearchProtocol::Modbus ? "modbus" : "dcon";
}

void PrintModules(const std::vector<InventoryModule>& modules, bool json) {
    if (json) {
        Json list = Json::array();
        for (const InventoryModule& m : modules) {
            JsonObject o;
            o.add("address", m.address)
                .add("speed", m.speed)
                .add("protocol", ProtocolName(m.protocol))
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
    for (const InventoryModule& m : modules) {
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
        if (!ParseSpeeds(value, speeds))
            return UsageError("scan", "неверные скорости '" + value +
                                          "': all или скорости через запятую из 1200, 2400, 4800, 9600, "
                                          "19200, 38400, 57600, 115200, 230400");
    }

    if (const int rc = OpenSessionPort("scan", s); rc != kExitOk) return rc;
    ModuleLine& line = *s.line;
    CliOperator& op = s.op;
    InventoryOptions options;
    options.protocol =
        link.settings.protocol == Protocol::Dcon ? SearchProtocol::Dcon : SearchProtocol::Modbus;
    options.speeds = speeds;
    options.thorough = thorough;
    op.message(options.protocol == SearchProtocol::Modbus ? kInventoryModbusText : kInventoryDconText);
    if (!thorough) {
        if (const std::string note = InventoryLatencyNote(line.port.Device()); !note.empty())
            op.message(note);
    }

    StderrProgress progress;
    InventoryCallbacks callbacks;
    callbacks.progress = [&](const InventoryProgress& p) {
        progress.show(InventoryProgressText(p), p.speed, p.address);
    };
    callbacks.found = [&](const InventoryModule& m) {
        progress.end();
        std::fprintf(stderr, "Найден модуль: адрес %d, %d бит/с, %s\n", m.address, m.speed,
                     TerminalText(m.description).c_str());
    };
    callbacks.message = [&](std::string_view text) {
        progress.end();
        op.message(text);
    };
    const InventoryOutcome outcome = RunInventory(line, options, gKeepRunning, callbacks);
    progress.end();

    if (outcome.end == InventoryEnd::Cancelled) std::fprintf(stderr, "Опрос остановлен\n");
    op.status(InventoryFoundText(static_cast<int>(outcome.modules.size())) + ", время опроса " +
              FormatDuration(outcome.elapsedMs));
    PrintModules(outcome.modules, link.json);
    switch (outcome.end) {
        case InventoryEnd::Completed:
        case InventoryEnd::Cancelled:
            if (outcome.modules.empty()) {
                op.message(kInventoryNoneFoundText);
                return kExitNoReply;
            }
            return kExitOk;
        case InventoryEnd::PortFailed:
        case InventoryEnd::SendFailed:
        case InventoryEnd::PortLost:
            break;
    }
    return kExitPortError;
}
