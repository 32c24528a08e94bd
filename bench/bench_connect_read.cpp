// Connect and Read against kvr-sim with real line timing: the time per operation (median of
// the rounds) beside the line's own bound, which is the transmission of request and reply plus
// the module's turnaround (3.5 characters): a reply read ends at its complete frame.
//   bench_connect_read [path/to/kvr-sim] [rounds]
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "ops/Connect.h"
#include "ops/ReadParams.h"

extern char** environ;

namespace {



double Ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// 8N1: ten bits a character on the line; 8 request and 57 reply characters.
double LineBoundMs(int speed) {
    const double charMs = 10.0 * 1000.0 / speed;
    return (8 + 57 + 3.5) * charMs;
}

// One operation's times: the median beside the bound is the ratio; the mean and the
// slowest round show what a busy machine added.
void Report(int speed, const char* op, std::vector<double> ms, double bound) {
    std::sort(ms.begin(), ms.end());
    const std::size_t n = ms.size();
    const double median = n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
    double mean = 0;
    for (const double m : ms) mean += m / static_cast<double>(n);
    std::printf("%-8d %-8s %6zu %9.2f %9.2f %9.2f %9.2f %8.3f %8.3f\n", speed, op, n, median, mean, ms.back(),
                bound, median / bound, mean / bound);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string exe = argc > 1 && argv[1][0] ? argv[1] : DefaultSimPath();
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 20;
    std::printf("load average: %s\n", LoadAverage().c_str());

    std::printf("%-8s %-8s %6s %9s %9s %9s %9s %8s %8s\n", "speed", "op", "rounds", "median ms", "mean ms",
                "max ms", "bound ms", "ratio", "mean/bd");
    for (const int speed : {1200, 9600, 115200, 230400}) {
        // A round at 1200 bit/s takes over half a second.
        const int n = speed == 1200 ? std::max(1, rounds / 4) : rounds;
        Sim sim(exe, {"--realtime", "--speed", std::to_string(speed)});
        if (sim.port.empty()) return 1;
        ModuleLine line;
        ModuleParamRecord record;
        QuietOperator op;
        LinkSettings s;
        s.device = sim.port;
        s.speed = speed;
        const double bound = LineBoundMs(speed);

        // One round first, uncounted: the simulator has just started, and its first reply can
        // come late by milliseconds that are not ours.
        if (!ConnectModule(line, s, record, op).ok()) return 1;
        std::vector<double> connectMs, readMs;
        for (int i = 0; i < n; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            if (!ConnectModule(line, s, record, op).ok()) return 1;
            connectMs.push_back(Ms(std::chrono::steady_clock::now() - t0));
        }
        for (int i = 0; i < n; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            if (!ReadParams(line, record, op).ok()) return 1;
            readMs.push_back(Ms(std::chrono::steady_clock::now() - t0));
        }
        Report(speed, "connect", connectMs, bound);
        Report(speed, "read", readMs, bound);
    }
    return 0;
}
