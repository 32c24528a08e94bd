// Bus inventory of one speed against kvr-sim with real line timing: wall time beside the bound
// the search's time-outs give (InventoryBoundMs, which the progress line's time left uses).
//
//   bench_inventory [--sim PATH] [--speed N] [--runs N]
//
// empty: nobody answers at the speed (the simulated module sits at another one);
// three:  three modules answer at it, each identified with one more read.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "model/ModuleParamRecord.h"
#include "ops/BusInventory.h"
#include "ops/OpenPort.h"

namespace {




int Run(const char* title, const std::string& simExe, const std::vector<std::string>& simArgs, int speed,
        std::size_t expectModules, int runs) {
    Sim sim(simExe, simArgs);
    if (sim.port.empty()) return 1;
    ModuleLine line;
    ModuleParamRecord record;
    QuietOperator op;
    LinkSettings settings;
    settings.device = sim.port;
    if (!OpenPortFromSettings(line, settings, record, op)) return 1;

    InventoryOptions options;
    options.speeds = {speed};
    // The progress line's bound counts each probe's transmission as on a real line; a
    // pseudo-terminal passes the bytes at once, so here the wall is held against the time-outs
    // alone: 255 reply time-outs and the read that clears the line when the speed is entered.
    const double boundMs = InventoryBoundMs(SearchProtocol::Modbus, false, options.speeds, line.settings);
    CSerialCom::Timeouts t;
    const int index = SpeedIndexOf(speed);
    CSerialCom::ComputeReplyTimeouts(speed, 8, 1.0f, kSilentIntervalByIndex[index], 20, 0, t);
    const double timeoutsMs = 256.0 * t.readTotalConstant;
    std::vector<double> walls;
    int rc = 0;
    for (int i = 0; i < runs; ++i) {
        std::atomic<bool> keepRunning{true};
        InventoryCallbacks callbacks;
        callbacks.message = [&](std::string_view text) { op.message(text); };
        const auto t0 = std::chrono::steady_clock::now();
        const InventoryOutcome o = RunInventory(line, options, keepRunning, callbacks);
        walls.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        if (o.end != InventoryEnd::Completed || o.modules.size() != expectModules) rc = 1;
    }
    std::sort(walls.begin(), walls.end());
    const double median = walls[walls.size() / 2];
    std::printf("%s, %d bit/s, %d runs\n", title, speed, runs);
    std::printf("  bound, time-outs (255 probes + 1 clearing read)  %9.1f ms  (%u ms each)\n", timeoutsMs,
                t.readTotalConstant);
    std::printf("  bound + sending (InventoryBoundMs)               %9.1f ms\n", boundMs);
    std::printf("  wall  min %9.1f  median %9.1f  max %9.1f ms\n", walls.front(), median, walls.back());
    std::printf("  median / time-out bound  %.4f  (%+.2f %%)\n", median / timeoutsMs,
                100.0 * (median / timeoutsMs - 1.0));
    std::printf("  median / bound + sending %.4f  (%+.2f %%)\n", median / boundMs,
                100.0 * (median / boundMs - 1.0));
    std::fflush(stdout);
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    std::string sim = DefaultSimPath();
    int speed = 9600;
    int runs = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--sim") == 0) sim = argv[i + 1];
        if (std::strcmp(argv[i], "--speed") == 0) speed = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    }
    const std::string other = speed == 1200 ? "2400" : "1200";
    const std::string s = std::to_string(speed);
    int rc = Run("empty line", sim, {"--realtime", "--speed", other}, speed, 0, runs);
    rc |= Run(
        "three modules", sim,
        {"--realtime", "--speed", s, "--address", "1", "--module", "100:10:" + s, "--module", "255:20:" + s},
        speed, 3, runs);
    return rc;
}
