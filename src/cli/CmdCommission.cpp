// qrt-cli commission: a batch of new modules, one after another, each given the file's parameter
// set and the next address, with a CSV report. Progress goes to stderr, one line per module to
// stdout (one JSON object at the end with --json); Ctrl+C ends the run once the module being
// configured is done.
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>

#include "cli/CliOperator.h"
#include "cli/CliOutput.h"
#include "cli/CliPlatform.h"
#include "cli/CliSession.h"
#include "cli/CliTrace.h"
#include "cli/Json.h"
#include "cli/LinkOptions.h"
#include "cli/RecordEdit.h"
#include "file/ParamFile.h"
#include "model/ModuleParamRecord.h"
#include "ops/Commissioning.h"
#include "ops/OpenPort.h"

namespace {

std::atomic<bool> gKeepRunning{true};

const char* const kCommissionUsage =
    "Использование: qrt-cli commission LINK --file SET.qrt --first-address N [--count K]\n"
    "                                  [--report FILE.csv] [--json]\n"
    "Пакетная настройка новых модулей. Ждет модуль, отвечающий с настройками LINK (по умолчанию\n"
    "заводскими: 115200 бит/с, адрес 1, Modbus RTU), проверяет, что его тип совпадает с типом\n"
    "набора параметров из файла, записывает набор с очередным адресом (N, N+1, ...; сетевые\n"
    "параметры последними, как write), проверяет ответ модуля с новыми настройками и ждет\n"
    "следующий модуль. Останавливается после K настроенных модулей или по Ctrl+C (модуль,\n"
    "настройка которого уже началась, настраивается до конца). Без --count - до Ctrl+C или до\n"
    "адреса 255.\n"
    "Модуль, который не удалось настроить (в том числе модуль другого типа), попадает в отчет с\n"
    "результатом failed или wrong type, а его адрес не расходуется: его получит следующий модуль.\n"
    "После такого модуля команда ждет, пока он не будет отключен от линии.\n"
    "--report: отчет CSV (UTF-8, строки CRLF), строка заголовка\n"
    "  time,name,type,firmware,from_address,from_speed,to_address,to_speed,result\n"
    "  результат: ok, \"wrong type: ...\", \"failed: ...\" или \"unknown: ...\" (модуль не отвечает\n"
    "  ни с новыми, ни с прежними настройками: возможно, он их принял; его адрес не выдается\n"
    "  повторно). Строки дописываются в конец существующего файла (заголовок - только в новый\n"
    "  или пустой файл) сразу по готовности, каждая целиком или никак.\n"
    "Коды завершения: 0 настроено K модулей (без --count: остановлено Ctrl+C или адреса\n"
    "закончились), 3 остановлено (Ctrl+C, SIGTERM, SIGHUP) раньше, чем настроено K модулей,\n"
    "2 неверные аргументы или файл, 5 ошибка COM порта, 6 отчет, журнал обмена или результат не\n"
    "удалось записать (настройка останавливается после модуля, с которым идет работа).\n";

bool ParseNumber(const std::string& text, int& out) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    out = std::stoi(text);
    return true;
}

std::filesystem::path Utf8Path(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// The report file: rows appended as they are made, so that a run stopped any way keeps them.
// Unbuffered, so that a row the disk cannot take is cut back whole and nothing of it lingers
// to be written later: the file always ends at a line end.
class ReportFile {
  public:
    ~ReportFile() {
        if (file_) std::fclose(file_);
    }
    bool open(const std::string& path) {
        path_ = path;
        file_ = std::fopen(path.c_str(), "ab");
        if (!file_) return false;
        std::setvbuf(file_, nullptr, _IONBF, 0);
        std::error_code ec;
        const auto size = std::filesystem::file_size(Utf8Path(path), ec);
        size_ = ec ? 0 : size;
        if (size_ == 0) return put(CommissionCsvHeader());
        // A file left with half a row by some other writer: the first row starts on a line of its own.
        if (!EndsWithLineEnd()) return put("\r\n");
        return true;
    }
    bool put(const std::string& text) {
        if (!file_) return true;
        if (std::fwrite(text.data(), 1, text.size(), file_) == text.size()) {
            size_ += text.size();
            return true;
        }
        std::error_code ec;
        std::filesystem::resize_file(Utf8Path(path_), size_, ec);
        std::clearerr(file_);
        return false;
    }
    const std::string& path() const { return path_; }

  private:
    bool EndsWithLineEnd() const {
        std::FILE* f = std::fopen(path_.c_str(), "rb");
        if (!f) return true;
        int last = '\n';
        if (std::fseek(f, -1, SEEK_END) == 0) last = std::fgetc(f);
        std::fclose(f);
        return last == '\n';
    }

    std::FILE* file_ = nullptr;
    std::string path_;
    std::uintmax_t size_ = 0;
};

}  // namespace

int CmdCommission(const CliArgs& args) {
    CliSession s;
    if (const auto rc = BeginLineCommand("commission", kCommissionUsage, args, gKeepRunning, s)) return *rc;
    const LinkOptions& link = s.link;
    const CliArgs& rest = s.rest;
    std::string error;
    std::string filePath;
    std::string reportPath;
    int firstAddress = -1;
    int count = 0;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        std::string a = rest[i];
        std::string value;
        if (const auto eq = a.find('='); a.starts_with("--") && eq != std::string::npos) {
            value = a.substr(eq + 1);
            a.resize(eq);
        } else if (a == "--file" || a == "--first-address" || a == "--count" || a == "--report") {
            if (i + 1 >= rest.size()) return UsageError("commission", a + " требует значения");
            value = rest[++i];
        }
        if (a == "--file") {
            filePath = value;
        } else if (a == "--report") {
            reportPath = value;
        } else if (a == "--first-address") {
            if (!ParseNumber(value, firstAddress) || firstAddress < kMinAddress || firstAddress > kMaxAddress)
                return UsageError("commission", "--first-address: адрес от 1 до 255");
        } else if (a == "--count") {
            if (!ParseNumber(value, count) || count < 1 || count > kMaxAddress)
                return UsageError("commission", "--count: число модулей от 1 до 255");
        } else {
            return UsageError("commission", "неизвестный аргумент '" + rest[i] + "'");
        }
    }
    if (filePath.empty()) return UsageError("commission", "укажите файл параметров: --file SET.qrt");
    if (firstAddress < 0) return UsageError("commission", "укажите первый адрес: --first-address N");

    // A bad file or settings are refused before anything goes on the line.
    CommissionOptions options;
    const FileResult loaded = LoadParamFile(filePath, options.set);
    if (!loaded.ok) return UsageError("commission", loaded.error);
    for (const std::string& notice : loaded.notices) std::fprintf(stderr, "qrt-cli: %s\n", notice.c_str());
    if (!CheckRecord(options.set, error)) return UsageError("commission", filePath + ": " + error);
    options.firstAddress = firstAddress;
    options.count = count;
    if (const std::string refusal = CommissionRefusal(options, link.settings); !refusal.empty())
        return UsageError("commission", refusal);

    ReportFile report;
    if (!reportPath.empty() && !report.open(reportPath)) {
        std::fprintf(stderr, "qrt-cli commission: не удалось открыть отчет %s\n", reportPath.c_str());
        return kExitOutput;
    }

    if (const int rc = OpenSessionPort("commission", s); rc != kExitOk) return rc;
    ModuleLine& line = *s.line;

    bool reportFailed = false;
    bool outputFailed = false;
    Json rows = Json::array();
    CommissionCallbacks callbacks;
    callbacks.progress = [&](const CommissionProgress& p) {
        std::fprintf(stderr, "%s\n", CommissionProgressText(p).c_str());
        std::fflush(stderr);
    };
    callbacks.row = [&](const CommissionRow& row) {
        if (!report.put(CommissionCsvRow(row)) && !reportFailed) {
            // A batch without its record is no batch: stop after this module.
            std::fprintf(stderr, "qrt-cli commission: не удалось записать отчет %s\n", report.path().c_str());
            reportFailed = true;
            gKeepRunning = false;
        }
        if (link.json) {
            JsonObject o;
            o.add("time", FormatReportTime(row.time))
                .add("name", row.name)
                .add("moduleType", row.moduleType)
                .add("firmware", row.firmware)
                .add("fromAddress", row.fromAddress)
                .add("fromSpeed", row.fromSpeed)
                .add("toAddress", row.toAddress)
                .add("toSpeed", row.toSpeed)
                .add("result", CommissionResultText(row));
            rows.push_back(o.value());
        } else {
            std::fprintf(CliOut(), "%s %s, адрес %d (%d бит/с) -> %d (%d бит/с): %s\n",
                         FormatReportTime(row.time).c_str(),
                         row.name.empty() ? "?" : TerminalText(row.name).c_str(), row.fromAddress,
                         row.fromSpeed, row.toAddress, row.toSpeed,
                         TerminalText(CommissionResultText(row)).c_str());
            std::fflush(CliOut());
            std::string why;
            if (CliOutputFailed(&why) && !outputFailed) {
                // Nobody reads the rows any more (a closed pipe, a full disk): the report file may
                // still be whole, but a run nobody watches stops after this module.
                std::fprintf(stderr, "qrt-cli commission: не удалось вывести результат: %s\n", why.c_str());
                outputFailed = true;
                gKeepRunning = false;
            }
        }
    };
    const CommissionOutcome outcome = RunCommissioning(line, options, gKeepRunning, callbacks);

    if (!outcome.text.empty()) s.op.message(outcome.text);
    std::fprintf(
        stderr, "Настроено модулей: %d, следующий адрес: %d%s\n", outcome.done, outcome.nextAddress,
        outcome.end == CommissionEnd::Cancelled && !reportFailed && !outputFailed ? " (остановлено)" : "");
    if (link.json) {
        JsonObject out;
        out.add("done", outcome.done)
            .add("nextAddress", outcome.nextAddress)
            .addJson("modules", std::move(rows));
        std::fprintf(CliOut(), "%s\n", out.str().c_str());
    }
    if (reportFailed || outputFailed || CliTraceFailed()) return kExitOutput;
    switch (outcome.end) {
        case CommissionEnd::Completed:
            return kExitOk;
        case CommissionEnd::Cancelled:
            return options.count > 0 && outcome.done < options.count ? kExitNoReply : kExitOk;
        case CommissionEnd::Refused:
            return kExitBadInput;
        case CommissionEnd::NoModule:
            return kExitNoReply;
        case CommissionEnd::PortFailed:
        case CommissionEnd::PortLost:
            break;
    }
    return kExitPortError;
}
