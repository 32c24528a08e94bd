// qrt-cli checkout-report: the I/O checkout report as one HTML file, from a recording that
// qrt-cli test --record (or the application) wrote. Needs no module and no port.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/CliOutput.h"
#include "cli/CliSession.h"
#include "file/FolderFile.h"
#include "ops/Checkout.h"
#include "ops/CheckoutReport.h"
#include "text/CliMsg.h"

namespace {

// 512 * 1048576 = 536870912 bytes. The reason text in ReadWhole names the same limit and has to
// change with it.
constexpr std::size_t kMaxRecordBytes = 512u << 20;

// On false `reason` is set and `data` is not to be used: it may hold only part of the file.
bool ReadWhole(const std::string& path, std::string& data, std::string& reason) {
    std::FILE* in = OpenUtf8File(path, "rb");
    if (!in) {
        reason = std::strerror(errno);
        return false;
    }
    data.clear();
    char buffer[65536];
    // fread gives 0 both at the end of the file and on an error, hence the ferror test after the
    // loop.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) {
        data.append(buffer, n);
        // Tested after each piece, so `data` passes the limit by one buffer at most; a file of
        // exactly the limit is accepted.
        if (data.size() > kMaxRecordBytes) break;
    }
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed) {
        reason = std::strerror(errno);
        return false;
    }
    if (data.size() > kMaxRecordBytes) {
        reason = "> 512 MB";
        return false;
    }
    return true;
}

}  // namespace

int CmdCheckoutReport(const CliArgs& args) {
    std::string record;
    std::string out;
    std::string engineer;
    std::string date;
    bool engineerGiven = false;
    OptionsSeen seen;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        // Seen only where an option may stand: in `--record --help` it is taken as the file name.
        if (name == "--help" || name == "-h") {
            PrintCommandHelp(Text(CliMsg::CheckoutReportUsage));
            return kExitOk;
        }
        std::string value;
        bool hasValue = false;
        if (const auto eq = name.find('='); name.starts_with("--") && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
            hasValue = true;
        }
        // Tested before a value is fetched, so that an unknown last argument is called unknown,
        // not short of a value, and args[i] is still the option itself.
        if (name != "--record" && name != "--out" && name != "--engineer" && name != "--date")
            return UsageError("checkout-report", Text(CliMsg::UnknownArgument, args[i]));
        if (!hasValue) {
            if (i + 1 >= args.size()) return UsageError("checkout-report", Text(CliMsg::NoValue, name));
            value = args[++i];
        }
        if (seen.again(name)) return UsageError("checkout-report", Text(CliMsg::OptionTwice, name));
        if (name == "--record") record = value;
        if (name == "--out") out = value;
        if (name == "--date") date = value;
        if (name == "--engineer") {
            engineer = value;
            engineerGiven = true;
        }
    }
    if (record.empty()) return UsageError("checkout-report", Text(CliMsg::NoValue, "--record"));
    if (out.empty()) return UsageError("checkout-report", Text(CliMsg::NoValue, "--out"));

    std::string text;
    std::string reason;
    if (!ReadWhole(record, text, reason))
        return UsageError("checkout-report", Text(CliMsg::RecordReadFailed, record, reason));
    CheckoutHeader header;
    CheckoutRecording recording;
    if (!ReadCheckoutCsv(text, header, recording, reason))
        return UsageError("checkout-report", Text(CliMsg::RecordReadFailed, record, reason));
    // `--engineer=` with nothing after it clears the recorded name, which is why a flag and not an
    // empty text marks the option as given. An empty --date does mean the current time.
    if (engineerGiven) header.engineer = engineer;
    if (date.empty()) date = CheckoutNow();

    const std::string html = CheckoutHtml(header, recording, date);
    // Opened only once the page is complete in memory, since "wb" empties an existing file: a bad
    // recording leaves the old report as it was.
    std::FILE* f = OpenUtf8File(out, "wb");
    if (!f) {
        std::fprintf(stderr, "qrt-cli checkout-report: %s\n", Text(CliMsg::ReportOpenFailed, out).c_str());
        return kExitOutput;
    }
    const bool written = std::fwrite(html.data(), 1, html.size(), f) == html.size();
    // Buffered bytes may fail only when fclose writes them out, so its result counts too. It
    // stands first in the test because `!written` ahead of it would skip the close.
    if (std::fclose(f) != 0 || !written) {
        std::fprintf(stderr, "qrt-cli checkout-report: %s\n", Text(CliMsg::ReportWriteFailed, out).c_str());
        return kExitOutput;
    }
    std::fprintf(CliOut(), "%s\n",
                 Text(CliMsg::CheckoutReportWritten, out, CheckoutProgressText(recording)).c_str());
    // Pushes the line out now, so that a full disk or closed pipe shows in the CliOutputFailed
    // call that follows.
    std::fflush(CliOut());
    return CliOutputFailed() ? kExitOutput : kExitOk;
}
