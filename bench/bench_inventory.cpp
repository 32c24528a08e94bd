// Bus inventory against kvr-sim with real line timing.
//
//   bench_inventory [--sim PATH] [--speed N] [--runs N]   one speed, thorough and fast: wall
//       time beside the bound the time-outs give (InventoryBoundMs, which the time left uses);
//       empty: nobody answers at the speed (the simulated module sits at another one);
//       three: three modules answer at it, each identified with one more read.
//   bench_inventory --nine [--sim PATH]   all nine speeds, fast and thorough, with modules at
//       several speeds: wall time against the line's floor (one probe's transmission per address
//       and speed) and against the time-out bound.
//   bench_inventory --nine-count [--sim PATH]   all nine speeds, fast, with 0, 6, 16 and 32
//       modules spread over the speeds and addresses: wall time against the empty line's floor
//       (each probe, the turnaround a module may take and one reply character) plus each
//       module's own time on the line (its probe's reply and its identity read).
//   bench_inventory --kinds [--sim PATH] [--gateway-silence MS]   one fast scan at 115200 per kind
//       of line (the pseudo-terminal, kvr-sim's raw TCP, RFC 2217 and Modbus TCP listeners) and
//       1, 6, 16 or 32 modules: wall time, modules found of those present, and the bound the
//       scan itself reckons for that line (its first estimate of the time left).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "model/ModuleParamRecord.h"
#include "ops/BusInventory.h"
#include "ops/OpenPort.h"
#include "protocol/CModbusCom.h"

namespace {

int Run(const char* title, const std::string& simExe, const std::vector<std::string>& simArgs, int speed,
        std::size_t expectModules, int runs, bool thorough) {
    Sim sim(simExe, simArgs);
    ModuleLine line;
    if (!OpenOnSim(sim, line)) return 1;
    QuietOperator op;

    InventoryOptions options;
    options.speeds = {speed};
    options.thorough = thorough;
    // The progress line's bound counts each probe's transmission as on a real line; a
    // pseudo-terminal passes the bytes at once, so here the wall is held against the time-outs
    // alone: 255 reply time-outs and the read that clears the line when the speed is entered.
    const double boundMs =
        InventoryBoundMs(SearchProtocol::Modbus, false, options.speeds, line.settings, thorough);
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
    std::printf("%s, %s, %d bit/s, %d runs\n", title, thorough ? "thorough" : "fast", speed, runs);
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

// The line's floor: each probe's bytes on the line once, 8N1.
double FloorMs(const std::vector<int>& speeds) {
    double ms = 0.0;
    for (int speed : speeds) ms += 255 * 8 * 10 * 1000.0 / speed;
    return ms;
}

// The floor of a line a master listens on: each probe's bytes, then the turnaround a module that
// keeps to the rules may take before its first byte (3.5 characters, or the table's silent
// interval where that is longer) and that first character, per address and speed, 8N1. No wait
// shorter than that tells a silent address from a module that answers on time.
double ListeningFloorMs(const std::vector<int>& speeds) {
    double ms = 0.0;
    for (int speed : speeds) {
        const double charMs = 10 * 1000.0 / speed;
        const double turnaround =
            std::max(3.5 * charMs, static_cast<double>(kSilentIntervalByIndex[FindSpeedIndex(speed)]));
        ms += 255 * (8 * charMs + turnaround + charMs);
    }
    return ms;
}

int Nine(const std::string& simExe) {
    const std::vector<std::string> args = {"--realtime",  "--speed",  "9600",         "--address",
                                           "5",           "--module", "17:10:115200", "--module",
                                           "200:20:1200", "--module", "100:0:230400", "--module",
                                           "255:1:2400",  "--module", "30:11:19200"};
    Sim sim(simExe, args);
    ModuleLine line;
    if (!OpenOnSim(sim, line)) return 1;
    const std::vector<int> speeds = AllInventorySpeeds();
    const double floorMs = FloorMs(speeds);
    int rc = 0;
    std::printf("nine speeds, six modules (1200, 2400, 9600, 19200, 115200, 230400)\n");
    std::printf("  floor (one probe on the line per address and speed)   %9.1f ms\n", floorMs);
    for (const bool thorough : {false, true}) {
        InventoryOptions options;
        options.thorough = thorough;
        std::atomic<bool> keepRunning{true};
        const auto t0 = std::chrono::steady_clock::now();
        const InventoryOutcome o = RunInventory(line, options, keepRunning, {});
        const double wall =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        const double bound = InventoryBoundMs(SearchProtocol::Modbus, false, speeds, line.settings, thorough);
        if (o.end != InventoryEnd::Completed || o.modules.size() != 6) rc = 1;
        std::printf("  %-9s wall %9.1f ms  found %zu  bound %9.1f ms  wall/floor %.3f  wall/bound %.3f\n",
                    thorough ? "thorough" : "fast", wall, o.modules.size(), bound, wall / floorMs,
                    wall / bound);
        std::fflush(stdout);
    }
    return rc;
}

// The line's time for one module found: the probe's reply and the identity read (its request
// and its reply), 8N1, with the module's 3.5-character pause before each reply.
double ModuleFloorMs(int speed) {
    const double charMs = 10 * 1000.0 / speed;
    constexpr int kProbeReply = 7;
    constexpr int kIdentityRequest = 8;
    const int identityReply = 5 + 2 * 8;  // the name and firmware registers
    return (kProbeReply + kIdentityRequest + identityReply + 2 * 3.5) * charMs;
}

int NineCount(const std::string& simExe) {
    const std::vector<int> speeds = AllInventorySpeeds();
    int rc = 0;
    std::printf("nine speeds, fast, modules spread over speeds and addresses\n");
    std::printf("  %7s %11s %11s %11s %9s\n", "modules", "found", "wall ms", "floor ms", "wall/floor");
    for (const int count : {0, 6, 16, 32}) {
        std::vector<std::string> args = {"--realtime", "--speed", "4800", "--address", "254"};
        double floorMs = ListeningFloorMs(speeds);
        int present = 0;
        // With no module, the main module sits at 4800 but at an address beyond every module's.
        for (int k = 0; k < count; ++k) {
            const int speed = speeds[static_cast<std::size_t>(k) % speeds.size()];
            const int address = 1 + (k * 37) % 250;
            if (k == 0) {
                args = {"--realtime", "--speed", std::to_string(speed), "--address", std::to_string(address)};
            } else {
                args.push_back("--module");
                args.push_back(std::to_string(address) + ":" + std::to_string(k % 2 ? 10 : 0) + ":" +
                               std::to_string(speed));
            }
            floorMs += ModuleFloorMs(speed);
            ++present;
        }
        if (count == 0) args = {"--realtime", "--speed", "4800", "--protocol", "dcon"};  // no Modbus answer
        Sim sim(simExe, args);
        ModuleLine line;
        if (!OpenOnSim(sim, line)) return 1;
        InventoryOptions options;
        std::atomic<bool> keepRunning{true};
        const auto t0 = std::chrono::steady_clock::now();
        const InventoryOutcome o = RunInventory(line, options, keepRunning, {});
        const double wall =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        if (o.end != InventoryEnd::Completed || o.modules.size() != static_cast<std::size_t>(present)) rc = 1;
        std::printf("  %7d %11zu %11.1f %11.1f %9.3f\n", present, o.modules.size(), wall, floorMs, wall / floorMs);
        std::fflush(stdout);
    }
    std::printf("  load %s\n", LoadAverage().c_str());
    return rc;
}

// One fast scan at 115200 over each kind of line, with `count` modules spread over the addresses.
int Kinds(const std::string& simExe, int gatewaySilenceMs) {
    constexpr int kSpeed = 115200;
    int rc = 0;
    std::printf("fast scan at %d bit/s per kind of line (gateway: %d ms before it gives up on a "
                "silent unit)\n",
                kSpeed, gatewaySilenceMs);
    std::printf("  %-12s %7s %11s %11s %11s\n", "line", "modules", "found", "wall ms", "bound ms");
    for (const char* kind : {"local", "tcp", "rfc2217", "modbus-tcp"}) {
        for (const int count : {1, 6, 16, 32}) {
            const int step = 254 / count;
            std::vector<std::string> args = {"--realtime", "--speed", std::to_string(kSpeed), "--address", "1"};
            for (int k = 1; k < count; ++k) {
                args.push_back("--module");
                args.push_back(std::to_string(1 + k * step) + ":" + std::to_string(k % 6 == 0 ? 0 : 10) + ":" +
                               std::to_string(kSpeed));
            }
            std::string device;
            const bool local = std::string(kind) == "local";
            const int port = local ? 0 : FreePort();
            if (!local) {
                args.push_back("--listen");
                args.push_back(std::string(kind) + ":" + std::to_string(port));
                if (std::string(kind) == "modbus-tcp") {
                    args.push_back("--gateway-silence");
                    args.push_back(std::to_string(gatewaySilenceMs));
                }
            }
            Sim sim(simExe, args);
            if (sim.port.empty()) return 1;
            device = local ? sim.port : std::string(kind) + "://127.0.0.1:" + std::to_string(port);
            ModuleLine line;
            ModuleParamRecord record;
            QuietOperator op(false);
            LinkSettings settings;
            settings.device = device;
            settings.speed = kSpeed;
            bool open = false;
            for (int attempt = 0; attempt < 50 && !open; ++attempt) {
                open = OpenPortFromSettings(line, settings, record, op);
                if (!open) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            if (!open) return 1;
            InventoryOptions options;
            options.speeds = {kSpeed};
            std::atomic<bool> keepRunning{true};
            double boundMs = -1.0;
            InventoryCallbacks callbacks;
            callbacks.progress = [&](const InventoryProgress& p) {
                if (boundMs < 0.0) boundMs = p.remainingMs;
            };
            const auto t0 = std::chrono::steady_clock::now();
            const InventoryOutcome o = RunInventory(line, options, keepRunning, callbacks);
            const double wall =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            if (o.end != InventoryEnd::Completed || o.modules.size() != static_cast<std::size_t>(count)) rc = 1;
            std::printf("  %-12s %7d %11zu %11.1f %11.1f\n", kind, count, o.modules.size(), wall, boundMs);
            std::fflush(stdout);
        }
    }
    std::printf("  load %s\n", LoadAverage().c_str());
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    std::string sim = DefaultSimPath();
    int speed = 9600;
    int runs = 3;
    bool nine = false;
    bool kinds = false;
    int gatewaySilenceMs = 60;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--nine") == 0) nine = true;
        if (std::strcmp(argv[i], "--kinds") == 0) kinds = true;
        if (std::strcmp(argv[i], "--nine-count") == 0) return NineCount(DefaultSimPath());
    }
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--sim") == 0) sim = argv[i + 1];
        if (std::strcmp(argv[i], "--speed") == 0) speed = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--gateway-silence") == 0) gatewaySilenceMs = std::atoi(argv[i + 1]);
    }
    if (nine) return Nine(sim);
    if (kinds) return Kinds(sim, gatewaySilenceMs);
    const std::string other = speed == 1200 ? "2400" : "1200";
    const std::string s = std::to_string(speed);
    int rc = 0;
    for (const bool thorough : {true, false}) {
        rc |= Run("empty line", sim, {"--realtime", "--speed", other}, speed, 0, runs, thorough);
        rc |= Run("three modules", sim,
                  {"--realtime", "--speed", s, "--address", "1", "--module", "100:10:" + s, "--module",
                   "255:20:" + s},
                  speed, 3, runs, thorough);
    }
    return rc;
}
