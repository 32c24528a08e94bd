// Module search against kvr-sim with real line timing: wall time beside the bound the
// scan's time-outs give, and the CPU time the scan used.
//
//   bench_search [--sim PATH] [--only full|found]
//
// full:  a Modbus scan of 255 addresses x 9 speeds with no module answering;
// found: a module at address 200 set to 9600 bit/s.
// Takes several minutes; not part of the test command.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "model/ModuleParamRecord.h"
#include "ops/ModuleSearch.h"
#include "ops/OpenPort.h"

namespace {





// The bound of a scan that probes `probes[i]` addresses at speed index i: every probe's
// total time-out, with and without the probe's transmission time, plus the discard read
// that starts each speed.
struct Bound {
    double timeoutsMs = 0;
    double transmissionMs = 0;
    double discardMs = 0;
};

Bound BoundOf(const int (&probes)[kSpeedCount]) {
    Bound b;
    for (int i = 0; i < kSpeedCount; ++i) {
        if (probes[i] == 0) continue;  // a speed the scan never reached
        CSerialCom::Timeouts t;
        CSerialCom::ComputeReplyTimeouts(SpeedOfIndex(i), 8, 1.0f, kSilentIntervalByIndex[i], 20, 0, t);
        const double withSend = SearchProbeBoundMs(SearchProtocol::Modbus, false, i, 8, 0, 1.0f);
        b.timeoutsMs += probes[i] * static_cast<double>(t.readTotalConstant);
        b.transmissionMs += probes[i] * (withSend - t.readTotalConstant);
        b.discardMs += t.readTotalConstant;
    }
    return b;
}

int Run(const char* title, const std::string& simExe, const std::vector<std::string>& simArgs,
        const int (&probes)[kSpeedCount], bool expectFound) {
    Sim sim(simExe, simArgs);
    if (sim.port.empty()) return 1;
    ModuleLine line;
    ModuleParamRecord record;
    QuietOperator op;
    LinkSettings settings;
    settings.device = sim.port;
    if (!OpenPortFromSettings(line, settings, record, op)) return 1;

    std::atomic<bool> keepRunning{true};
    long count = 0;
    // When the scan reached each speed, to show where the time went.
    std::vector<std::pair<int, std::chrono::steady_clock::time_point>> speedStarts;
    SearchCallbacks callbacks;
    callbacks.progress = [&](int speed, int) {
        ++count;
        if (speedStarts.empty() || speedStarts.back().first != speed)
            speedStarts.emplace_back(speed, std::chrono::steady_clock::now());
    };
    callbacks.message = [&](std::string_view text) { op.message(text); };

    const double cpu0 = CpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    const SearchOutcome o = RunSearch(line, SearchProtocol::Modbus, keepRunning, callbacks);
    const double wallMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    const double cpuMs = (CpuSeconds() - cpu0) * 1000.0;

    const Bound b = BoundOf(probes);
    const double boundMs = b.timeoutsMs + b.discardMs;
    const double boundTxMs = boundMs + b.transmissionMs;
    std::printf("%s\n", title);
    std::printf("  result            %s (speed %d, address %d), %ld probes\n",
                o.found() ? "found" : "not found", o.speed, o.address, count);
    std::printf("  wall              %10.1f ms\n", wallMs);
    std::printf("  bound, time-outs  %10.1f ms  (probes %.1f + discard reads %.1f)   wall/bound %.4f\n",
                boundMs, b.timeoutsMs, b.discardMs, wallMs / boundMs);
    std::printf("  bound + sending   %10.1f ms  (transmission %.1f)   wall/bound %.4f\n", boundTxMs,
                b.transmissionMs, wallMs / boundTxMs);
    std::printf("  CPU               %10.1f ms  = %.3f %% of wall\n", cpuMs, 100.0 * cpuMs / wallMs);
    const auto end = t0 + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double, std::milli>(wallMs));
    for (std::size_t k = 0; k < speedStarts.size(); ++k) {
        const int index = SpeedIndexOf(speedStarts[k].first);
        const auto until = k + 1 < speedStarts.size() ? speedStarts[k + 1].second : end;
        const double ms = std::chrono::duration<double, std::milli>(until - speedStarts[k].second).count();
        CSerialCom::Timeouts t;
        CSerialCom::ComputeReplyTimeouts(speedStarts[k].first, 8, 1.0f, kSilentIntervalByIndex[index], 20, 0,
                                         t);
        std::printf("    %6d bit/s   %4d probes   %9.1f ms   %7.2f ms a probe (time-out %u ms)\n",
                    speedStarts[k].first, probes[index], ms, ms / probes[index], t.readTotalConstant);
    }
    std::fflush(stdout);
    return o.found() == expectFound ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string sim = DefaultSimPath();
    std::string only;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--sim") == 0) sim = argv[i + 1];
        if (std::strcmp(argv[i], "--only") == 0) only = argv[i + 1];
    }
    int rc = 0;
    if (only.empty() || only == "found") {
        // Full scans at 230400 .. 19200, then 200 probes at 9600.
        const int probes[kSpeedCount] = {0, 0, 0, 200, 255, 255, 255, 255, 255};
        rc |= Run("scan finding address 200 at 9600 bit/s", sim,
                  {"--realtime", "--address", "200", "--speed", "9600"}, probes, true);
    }
    if (only.empty() || only == "full") {
        const int probes[kSpeedCount] = {255, 255, 255, 255, 255, 255, 255, 255, 255};
        rc |= Run("full Modbus scan, no module answering", sim, {"--realtime", "--drop-every", "1"}, probes,
                  false);
    }
    return rc;
}
