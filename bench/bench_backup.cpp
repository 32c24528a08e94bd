// The backup of a line against kvr-sim with real line timing.
//
//   bench_backup [--sim PATH] [--speed N] [--modules N] [--runs N]
//
// One line of N modules at one speed: the backup's wall time against its bound, the inventory
// of the same line plus N reads of the parameter block (each timed on its own, at the module's
// address, as the backup reads it). Then two such lines at once, each on its own worker, against
// the slower of the two backed up alone.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "ops/Connect.h"
#include "ops/LineBackup.h"
#include "ops/LineWorker.h"
#include "ops/OpenPort.h"
#include "ops/ReadParams.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The vector is taken by value, so sorting leaves the caller's run order alone. It must not be
// empty, and an even count gives the upper of the two middle values: four runs yield index 2, the
// third smallest.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The first module is given by --speed and --address, the others by --module as
// address:type:speed. Addresses go up in steps of 7: six modules from 1 sit at 1, 8, 15, 22, 29
// and 36.
std::vector<std::string> LineArgs(int speed, int modules, int firstAddress) {
    const std::string s = std::to_string(speed);
    std::vector<std::string> args = {"--realtime", "--speed", s, "--address", std::to_string(firstAddress)};
    const int types[] = {0, 1, 10, 11, 20, 21};
    // With main's limit of 30 modules the highest address is 2 + 7 * 29 = 205, which still fits
    // the one-byte request address.
    for (int i = 1; i < modules; ++i) {
        args.push_back("--module");
        args.push_back(std::to_string(firstAddress + 7 * i) + ":" + std::to_string(types[i % 6]) + ":" + s);
    }
    return args;
}

// A temporary directory that lives as long as the object; `path` is empty when it could not be
// made.
struct Folder {
    Folder() {
        // A writable array, because mkdtemp replaces the X characters in place.
        char name[] = "/tmp/bench_backup_XXXXXX";
        path = mkdtemp(name) ? name : "";
    }
    ~Folder() {
        // The error_code overload reports a failure instead of throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    // Empties the folder but keeps it. Callers do this before taking the start time, so the
    // deletion is not counted in a backup's wall time.
    void clear() const {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(path, ec))
            std::filesystem::remove(e.path(), ec);
    }
    std::string path;
};

// One backup at a single speed. The flag stays true throughout, so nothing here stops the run
// early; the prefix tells two lines apart when they share the folder.
BackupOutcome Backup(ModuleLine& line, const std::string& folder, int speed, const std::string& prefix = {}) {
    BackupOptions options;
    options.folder = folder;
    options.inventory.speeds = {speed};
    options.filePrefix = prefix;
    std::atomic<bool> keepRunning{true};
    return RunLineBackup(line, options, keepRunning, {});
}

// The bound's parts on this line: the inventory alone, and one read of each module found.
struct Bound {
    double inventoryMs = 0.0;
    // The median over the runs of each run's summed reads, not of single reads.
    double readsMs = 0.0;
    double total() const { return inventoryMs + readsMs; }
};

// Each run takes an inventory, then reads the modules that inventory found. `rc` is only ever set
// to 1, so one bad run marks the whole benchmark while its times still count.
Bound Measure(ModuleLine& line, int speed, std::size_t modules, int runs, int& rc) {
    std::vector<double> inventories;
    std::vector<double> reads;
    for (int r = 0; r < runs; ++r) {
        InventoryOptions options;
        options.speeds = {speed};
        std::atomic<bool> keepRunning{true};
        const auto t0 = Clock::now();
        const InventoryOutcome o = RunInventory(line, options, keepRunning, {});
        inventories.push_back(MsSince(t0));
        if (o.modules.size() != modules) rc = 1;
        double sum = 0.0;
        for (const InventoryModule& m : o.modules) {
            // ReadParameterBlock is given no address, so the line's request must carry this
            // module's before the call. This and the time-outs are set before t1, outside the
            // timed span.
            line.modbusExchange->request.address = static_cast<std::uint8_t>(m.address);
            line.port.SetReplyTimeouts(line.modbusExchange->silentIntervalMs, kConnectExpectedBytes,
                                       kConnectTotalTimeoutMs);
            QuietOperator op;
            ParameterBlock block;
            const auto t1 = Clock::now();
            if (ReadParameterBlock(line, op, block) != OpFailure::None) rc = 1;
            sum += MsSince(t1);
        }
        reads.push_back(sum);
    }
    return {Median(inventories), Median(reads)};
}

}  // namespace

int main(int argc, char** argv) {
    std::string simExe = DefaultSimPath();
    int speed = 9600;
    int modules = 6;
    int runs = 3;
    // Options come in pairs: an unknown one is skipped with its value, and a last one without a
    // value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--sim") == 0) simExe = argv[i + 1];
        if (std::strcmp(argv[i], "--speed") == 0) speed = std::atoi(argv[i + 1]);
        // Text that is no number becomes 0 and so 1 module; 50 becomes 30.
        if (std::strcmp(argv[i], "--modules") == 0) modules = std::clamp(std::atoi(argv[i + 1]), 1, 30);
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    }
    int rc = 0;
    const auto n = static_cast<std::size_t>(modules);
    Sim simA(simExe, LineArgs(speed, modules, 1));
    Sim simB(simExe, LineArgs(speed, modules, 2));
    // Declared after the simulators, so the lines are destroyed while both simulators still run.
    ModuleLine lineA;
    ModuleLine lineB;
    if (!OpenOnSim(simA, lineA) || !OpenOnSim(simB, lineB)) return 1;
    Folder folder;

    // One line.
    const Bound bound = Measure(lineA, speed, n, runs, rc);
    std::vector<double> walls;
    for (int r = 0; r < runs; ++r) {
        folder.clear();
        const auto t0 = Clock::now();
        const BackupOutcome o = Backup(lineA, folder.path, speed);
        walls.push_back(MsSince(t0));
        if (o.saved() != modules) rc = 1;
    }
    const double wall = Median(walls);
    std::printf("one line, %d modules at %d bit/s, %d runs (medians)\n", modules, speed, runs);
    std::printf("  inventory alone            %9.1f ms\n", bound.inventoryMs);
    std::printf("  %d parameter-block reads    %9.1f ms\n", modules, bound.readsMs);
    std::printf("  bound (inventory + reads)  %9.1f ms\n", bound.total());
    std::printf("  backup wall                %9.1f ms  min %.1f max %.1f\n", wall,
                *std::min_element(walls.begin(), walls.end()), *std::max_element(walls.begin(), walls.end()));
    // A wall of 1050 ms against a bound of 1000 ms prints 1.0500 (+5.00 %).
    std::printf("  wall / bound               %.4f  (%+.2f %%)\n", wall / bound.total(),
                100.0 * (wall / bound.total() - 1.0));

    // Two lines: each alone, then both at once on their own workers.
    std::vector<double> aloneA;
    std::vector<double> aloneB;
    std::vector<double> both;
    // Each round times A alone, B alone and both together, so a slow change in the machine's load
    // touches all three figures.
    for (int r = 0; r < runs; ++r) {
        folder.clear();
        auto t0 = Clock::now();
        Backup(lineA, folder.path, speed, "a_");
        aloneA.push_back(MsSince(t0));
        folder.clear();
        t0 = Clock::now();
        Backup(lineB, folder.path, speed, "b_");
        aloneB.push_back(MsSince(t0));

        folder.clear();
        LineWorker workerA;
        LineWorker workerB;
        // Atomic because both workers add to it.
        std::atomic<int> saved{0};
        // Makes one worker's job. `prefix` is copied since it is this lambda's own parameter, gone
        // by the time the job runs; the rest is held by reference and must outlive the job, which
        // the waits below ensure.
        const auto job = [&](ModuleLine& line, const char* prefix) {
            return [&, prefix](const std::atomic<bool>&, const LineWorker::Message&) {
                saved += Backup(line, folder.path, speed, prefix).saved();
                return std::function<void()>();
            };
        };
        t0 = Clock::now();
        workerA.start(nullptr, job(lineA, "a_"));
        workerB.start(nullptr, job(lineB, "b_"));
        // The order of the waits does not matter: the time taken after both is that of the later
        // finish, and `saved` is complete by then.
        workerA.wait();
        workerB.wait();
        both.push_back(MsSince(t0));
        if (saved != 2 * modules) rc = 1;
    }
    // Two lines of 1000 ms each that end together after 1010 ms give 1.0100 against the slower and
    // 0.5050 against the sum; run one after the other they would come near 2 and 1.
    const double slower = std::max(Median(aloneA), Median(aloneB));
    const double together = Median(both);
    std::printf("two lines, %d modules each at %d bit/s, %d runs (medians)\n", modules, speed, runs);
    std::printf("  line A alone               %9.1f ms\n", Median(aloneA));
    std::printf("  line B alone               %9.1f ms\n", Median(aloneB));
    std::printf("  both at once               %9.1f ms\n", together);
    std::printf("  both / slower alone        %.4f  (%+.2f %%)\n", together / slower,
                100.0 * (together / slower - 1.0));
    std::printf("  both / sum of the two      %.4f\n", together / (Median(aloneA) + Median(aloneB)));
    return rc;
}
