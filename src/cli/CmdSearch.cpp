// qrt-cli search: the module search from a shell. Progress goes to stderr, the settings
// found to stdout; Ctrl+C ends the scan after the probe under way.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>

#include "cli/CliOperator.h"
#include "cli/CliOutput.h"
#include "cli/CliPlatform.h"
#include "cli/CliSession.h"
#include "cli/CliTrace.h"
#include "cli/Json.h"
#include "cli/LinkOptions.h"
#include "model/ModuleParamRecord.h"
#include "ops/ModuleSearch.h"
#include "ops/OpenPort.h"
#include "text/CliMsg.h"

namespace {

// Handed by reference to BeginLineCommand and RunSearch, so one flag stops both the start-up and
// the scan. It is atomic because a Ctrl+C can arrive outside the scan's own flow.
std::atomic<bool> gKeepRunning{true};

// Adding 0.5 before the cast rounds to the nearest second: 59.6 becomes 60 and prints as 1:00.
// There is no hour field, so 3725 seconds prints as 62:05.
std::string Clock(double seconds) {
    const long s = static_cast<long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

// The progress line: the panel's text, the time spent and the most the rest can take
// (every remaining probe waiting out its time-out).
class ProgressLine {
  public:
    ProgressLine(SearchProtocol protocol, const LinkSettings& s, bool checksum)
        : start_(std::chrono::steady_clock::now()) {
        const int dataBits = s.dataBits;
        // Any parity other than None costs one more bit per character, which lengthens the probe's
        // bound.
        const int parityBits = s.parity == Parity::None ? 0 : 1;
        const float stop = StopBitsFactor(s.stopBits);
        for (int i = 0; i < kSpeedCount; ++i)
            boundMs_[i] = SearchProbeBoundMs(protocol, checksum, i, dataBits, parityBits, stop);
    }
    void show(int speed, int address) {
        const int index = SpeedIndexOf(speed);
        // The probe at `address` is still to be waited for, hence the + 1: at the last address one
        // probe is left at this speed.
        double leftMs = boundMs_[index] * (kSearchLastAddress - address + 1);
        // The scan goes from higher speed indexes down to 0. At index 2 the full address ranges of
        // indexes 1 and 0 are still to come, each with its own bound per probe.
        for (int i = index - 1; i >= 0; --i) leftMs += boundMs_[i] * kSearchLastAddress;
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        const std::string text = SearchProgressText(speed, address) +
                                 Text(CliMsg::SearchTimes, Clock(elapsed), Clock(leftMs / 1000.0));
        line_.show(text, speed, address);
    }
    void end() { line_.end(); }

  private:
    StderrProgress line_;
    std::chrono::steady_clock::time_point start_;
    double boundMs_[kSpeedCount] = {};
};

}  // namespace

int CmdSearch(const CliArgs& args) {
    // A Ctrl+C before the first probe ends the search at its first probe.
    CliSession s;
    // A value here means the command is already over, and it is the exit status; an empty result
    // lets the search go on.
    if (const auto rc = BeginLineCommand("search", Text(CliMsg::SearchUsage), args, gKeepRunning, s))
        return *rc;
    // The search has no arguments of its own, so whatever the session parser left over is refused
    // before the port is opened.
    if (!s.rest.empty()) return UsageError("search", Text(CliMsg::UnknownArgument, s.rest.front()));

    if (const int rc = OpenSessionPort("search", s); rc != kExitOk) return rc;
    const LinkOptions& link = s.link;
    ModuleLine& line = *s.line;
    ModuleParamRecord& record = s.record;
    CliOperator& op = s.op;
    const auto protocol = SearchProtocolOf(record);
    if (!protocol) return UsageError("search", Text(CliMsg::UnknownProtocol));
    op.message(*protocol == SearchProtocol::Modbus ? Text(OpsMsg::SearchingModbus)
                                                   : Text(OpsMsg::SearchingDcon));

    // The checksum setting is read once here, and the bounds worked out from it stay fixed for the
    // whole scan.
    ProgressLine progress(*protocol, link.settings, line.dconExchange->checksumOn);
    SearchCallbacks callbacks;
    callbacks.progress = [&](int speed, int address) { progress.show(speed, address); };
    // The progress line is ended before the message goes out, so that the two do not share a line.
    // A later progress call starts showing it again.
    callbacks.message = [&](std::string_view text) {
        progress.end();
        op.message(text);
    };
    const SearchOutcome outcome = RunSearch(line, *protocol, gKeepRunning, callbacks);
    progress.end();

    switch (outcome.end) {
        case SearchEnd::Found:
            StoreFoundSettings(record, outcome);
            op.status(Text(OpsMsg::FoundStatus));
            if (link.json) {
                JsonObject json;
                json.add("speed", outcome.speed).add("address", outcome.address);
                std::fprintf(CliOut(), "%s\n", json.str().c_str());
            } else {
                std::fputs(Text(CliMsg::SearchFound, outcome.speed, outcome.address).c_str(), CliOut());
            }
            return kExitOk;
        case SearchEnd::NotFound:
            op.message(Text(OpsMsg::NotFoundMessage));
            return kExitNoReply;
        // These endings print nothing here and share the port error status below. With no default
        // case, an ending that has no case of its own would leave with that status too.
        case SearchEnd::PortFailed:
        case SearchEnd::SendFailed:
        case SearchEnd::PortLost:
            break;
    }
    return kExitPortError;
}
