// The traffic monitor's cost, against kvr-sim on a pseudo-terminal:
//   exchange  the parameter block read with the monitor off and on, interleaved rounds;
//   scan      a full Modbus scan (255 addresses x 9 speeds, no module answering) with the
//             monitor on: every entry queued and turned into the pane's texts by a second
//             thread every 200 ms, as the application does; the process's CPU beside the wall.
//
//   bench_trace [--sim PATH] [--only exchange|scan|scan-off] [--rounds N]
// The scan takes minutes; not part of the test command.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "model/ModuleParamRecord.h"
#include "ops/Connect.h"
#include "ops/ModuleSearch.h"
#include "ops/OpenPort.h"
#include "ops/ReadParams.h"
#include "ops/TraceFormat.h"

extern char** environ;

namespace {





// The application's path for an entry: a short lock to queue it on the exchange's thread, and
// a drain every 200 ms on another thread that makes the row texts.
class PaneLikeMonitor : public ExchangeObserver {
  public:
    PaneLikeMonitor() : drainer([this] { drain(); }) {}
    ~PaneLikeMonitor() override { finish(); }
    // Drains what is left and ends the drain thread.
    void finish() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        cv.notify_one();
        if (drainer.joinable()) drainer.join();
    }
    void OnExchange(const ExchangeEntry& e) override {
        std::lock_guard<std::mutex> lock(mutex);
        queue.push_back(e);
    }
    long rows = 0;
    std::size_t textBytes = 0;

  private:
    void drain() {
        std::unique_lock<std::mutex> lock(mutex);
        while (true) {
            cv.wait_for(lock, std::chrono::milliseconds(200), [this] { return stopping; });
            std::deque<ExchangeEntry> batch;
            batch.swap(queue);
            lock.unlock();
            for (const auto& e : batch) {
                textBytes += TraceTimeText(e).size() + TraceBytesText(e).size() + TraceMeaningText(e).size() +
                             TraceOutcomeText(e).size() + TraceLatencyText(e).size();
                ++rows;
            }
            lock.lock();
            if (stopping && queue.empty()) return;
        }
    }
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<ExchangeEntry> queue;
    bool stopping = false;
    std::thread drainer;
};

int BenchExchange(const std::string& simExe, int rounds) {
    Sim sim(simExe, {"--realtime"});
    if (sim.port.empty()) return 1;
    ModuleLine line;
    ModuleParamRecord record;
    QuietOperator op(false);
    LinkSettings settings;
    settings.device = sim.port;
    if (!ConnectModule(line, settings, record, op).ok()) return 1;
    PaneLikeMonitor monitor;
    std::vector<double> off, on;
    int failed = 0;
    // Interleaved blocks, so that drift in the machine's load falls on both alike.
    for (int r = 0; r < rounds; ++r) {
        for (const bool monitored : {false, true}) {
            line.SetObserver(monitored ? &monitor : nullptr);
            for (int i = 0; i < 10; ++i) {
                const auto t0 = std::chrono::steady_clock::now();
                ParameterBlock block;
                // A busy machine now and then splits a reply; such reads are counted, not timed.
                if (ReadParameterBlock(line, op, block) != OpFailure::None) {
                    ++failed;
                    continue;
                }
                const double ms =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
                (monitored ? on : off).push_back(ms);
            }
        }
    }
    line.SetObserver(nullptr);
    auto stats = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        double sum = 0;
        for (double x : v) sum += x;
        std::printf("median %7.3f ms   mean %7.3f ms   p10 %7.3f   p90 %7.3f   (n=%zu)\n", v[v.size() / 2],
                    sum / static_cast<double>(v.size()), v[v.size() / 10], v[v.size() * 9 / 10], v.size());
    };
    std::printf("parameter block read at 115200 bit/s (kvr-sim --realtime)\n");
    std::printf("  monitor off  ");
    stats(off);
    std::printf("  monitor on   ");
    stats(on);
    std::printf("  failed reads (not timed): %d\n", failed);
    return 0;
}

int BenchScan(const std::string& simExe, bool monitored) {
    Sim sim(simExe, {"--realtime", "--drop-every", "1"});
    if (sim.port.empty()) return 1;
    ModuleLine line;
    ModuleParamRecord record;
    QuietOperator op(false);
    LinkSettings settings;
    settings.device = sim.port;
    if (!OpenPortFromSettings(line, settings, record, op)) return 1;
    long probes = 0;
    PaneLikeMonitor monitor;
    line.SetObserver(monitored ? &monitor : nullptr);
    std::atomic<bool> keepRunning{true};
    SearchCallbacks callbacks;
    callbacks.progress = [&](int, int) { ++probes; };
    callbacks.message = [&](std::string_view text) { op.message(text); };
    const double cpu0 = CpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    RunSearch(line, SearchProtocol::Modbus, keepRunning, callbacks);
    line.SetObserver(nullptr);
    const double wallMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    // The monitor's last drain belongs to the figure: it ends before the CPU is read.
    monitor.finish();
    const double cpuMs = (CpuSeconds() - cpu0) * 1000.0;
    std::printf("full Modbus scan, no module answering, monitor %s\n", monitored ? "on" : "off");
    std::printf("  probes %ld, rows made %ld (%zu bytes of text)\n", probes, monitor.rows, monitor.textBytes);
    std::printf("  wall %10.1f ms   CPU %8.1f ms = %.3f %% of wall\n", wallMs, cpuMs, 100.0 * cpuMs / wallMs);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string sim = DefaultSimPath();
    std::string only;
    int rounds = 30;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--sim") == 0) sim = argv[i + 1];
        if (std::strcmp(argv[i], "--only") == 0) only = argv[i + 1];
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);
    }
    int rc = 0;
    if (only.empty() || only == "exchange") rc |= BenchExchange(sim, rounds);
    if (only.empty() || only == "scan") rc |= BenchScan(sim, true);
    // The same scan without a listener, for the CPU it takes anyway.
    if (only == "scan-off") rc |= BenchScan(sim, false);
    return rc;
}
