// qrt-cli commission: a batch of new modules, one after another, each given the file's parameter
// set and the next address, with a CSV report. Progress goes to stderr, one line per module to
// stdout (one JSON object at the end with --json); Ctrl+C ends the run once the module being
// configured is done.
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>

#include "cli/CliNumbers.h"
#include "cli/CliOperator.h"
#include "cli/CliOutput.h"
#include "cli/CliPlatform.h"
#include "cli/CliSession.h"
#include "cli/CliTrace.h"
#include "cli/Json.h"
#include "cli/LinkOptions.h"
#include "cli/RecordEdit.h"
#include "file/FolderFile.h"
#include "file/ParamFile.h"
#include "model/ModuleParamRecord.h"
#include "ops/Commissioning.h"
#include "ops/OpenPort.h"
#include "text/CliMsg.h"

namespace {

std::atomic<bool> gKeepRunning{true};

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
        file_ = OpenUtf8File(path, "ab");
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
        std::FILE* f = OpenUtf8File(path_, "rb");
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
    if (const auto rc = BeginLineCommand("commission", Text(CliMsg::CommissionUsage), args, gKeepRunning, s))
        return *rc;
    const LinkOptions& link = s.link;
    const CliArgs& rest = s.rest;
    std::string error;
    std::string filePath;
    std::string reportPath;
    int firstAddress = -1;
    int count = 0;
    OptionsSeen seen;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        std::string a = rest[i];
        std::string value;
        if (const auto eq = a.find('='); a.starts_with("--") && eq != std::string::npos) {
            value = a.substr(eq + 1);
            a.resize(eq);
        } else if (a == "--file" || a == "--first-address" || a == "--count" || a == "--report") {
            if (i + 1 >= rest.size()) return UsageError("commission", Text(CliMsg::NeedsValue, a));
            value = rest[++i];
        }
        if ((a == "--file" || a == "--first-address" || a == "--count" || a == "--report") && seen.again(a))
            return UsageError("commission", Text(CliMsg::OptionTwice, a));
        if (a == "--file") {
            filePath = value;
        } else if (a == "--report") {
            reportPath = value;
        } else if (a == "--first-address") {
            if (!ParseDigits(value, firstAddress) || firstAddress < kMinAddress || firstAddress > kMaxAddress)
                return UsageError("commission", Text(CliMsg::FirstAddressRange));
        } else if (a == "--count") {
            if (!ParseDigits(value, count) || count < 1 || count > kMaxAddress)
                return UsageError("commission", Text(CliMsg::CountRange));
        } else {
            return UsageError("commission", Text(CliMsg::UnknownArgument, rest[i]));
        }
    }
    if (filePath.empty()) return UsageError("commission", Text(CliMsg::NoSetFile));
    if (firstAddress < 0) return UsageError("commission", Text(CliMsg::NoFirstAddress));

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
        std::fprintf(stderr, "qrt-cli commission: %s\n", Text(CliMsg::ReportOpenFailed, reportPath).c_str());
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
            std::fprintf(stderr, "qrt-cli commission: %s\n",
                         Text(CliMsg::ReportWriteFailed, report.path()).c_str());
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
            std::fprintf(CliOut(), "%s\n",
                         Text(CliMsg::CommissionLine, FormatReportTime(row.time),
                              row.name.empty() ? "?" : TerminalText(row.name), row.fromAddress, row.fromSpeed,
                              row.toAddress, row.toSpeed, TerminalText(CommissionResultText(row)))
                             .c_str());
            std::fflush(CliOut());
            std::string why;
            if (CliOutputFailed(&why) && !outputFailed) {
                // Nobody reads the rows any more (a closed pipe, a full disk): the report file may
                // still be whole, but a run nobody watches stops after this module.
                std::fprintf(stderr, "qrt-cli commission: %s\n", Text(CliMsg::OutputFailed, why).c_str());
                outputFailed = true;
                gKeepRunning = false;
            }
        }
    };
    const CommissionOutcome outcome = RunCommissioning(line, options, gKeepRunning, callbacks);

    if (!outcome.text.empty()) s.op.message(outcome.text);
    const bool stopped = outcome.end == CommissionEnd::Cancelled && !reportFailed && !outputFailed;
    std::fprintf(stderr, "%s\n",
                 Text(CliMsg::CommissionSummary, outcome.done, outcome.nextAddress,
                      stopped ? Text(CliMsg::CommissionStopped) : std::string())
                     .c_str());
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
