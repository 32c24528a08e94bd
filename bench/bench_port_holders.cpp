// What the look-up of other programs on the port adds to an open: one /proc scan against the
// open and close of the same pseudo-terminal, with the number of processes and open files
// scanned (the cost grows with them).
//   bench_port_holders [runs]
#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "link/serialcom.h"
#include "link/serialports.h"

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Processes whose open files this process can see, and those files.
void CountVisible(int& processes, int& files) {
    processes = files = 0;
    DIR* procs = opendir("/proc");
    if (!procs) return;
    while (const dirent* p = readdir(procs)) {
        if (p->d_name[0] < '0' || p->d_name[0] > '9') continue;
        DIR* fds = opendir(("/proc/" + std::string(p->d_name) + "/fd").c_str());
        if (!fds) continue;
        ++processes;
        while (const dirent* f = readdir(fds)) files += f->d_name[0] != '.';
        closedir(fds);
    }
    closedir(procs);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    Sim sim(DefaultSimPath(), {});
    if (sim.port.empty()) {
        std::fprintf(stderr, "kvr-sim did not start\n");
        return 1;
    }
    int processes = 0;
    int files = 0;
    CountVisible(processes, files);

    std::vector<double> scan;
    std::vector<double> open;
    CSerialCom port;
    port.SetDiagnosticSink([](std::string_view) {});
    for (int i = 0; i < runs; ++i) {
        auto t0 = Clock::now();
        const auto holders = OtherPortHolders(sim.port);
        auto t1 = Clock::now();
        scan.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        if (!holders.empty()) std::fprintf(stderr, "unexpected holder: pid %ld\n", holders.front().pid);

        t0 = Clock::now();
        const bool opened = port.Open(sim.port, 115200, Parity::None, 8, StopBits::One);
        port.Close();
        t1 = Clock::now();
        if (opened) open.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    std::printf("visible processes %d, their open files %d, runs %d\n", processes, files, runs);
    std::printf("/proc scan: median %.0f us, max %.0f us\n", Median(scan),
                *std::max_element(scan.begin(), scan.end()));
    if (!open.empty())
        std::printf("port open + close: median %.0f us, max %.0f us\n", Median(open),
                    *std::max_element(open.begin(), open.end()));
    return 0;
}
