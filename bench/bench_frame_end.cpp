// Replies that end at their frame, against kvr-sim with real line timing:
//  1. per process: `qrt-cli read` beside a libmodbus master doing the same read of the same
//     simulator, in pairs, at 9600 and 115200 bit/s, and through kvr-sim's Modbus TCP gateway
//     (medians of the pairs);
//  2. in process: test cycles with an output write at 1200 bit/s, against their 1 s tick,
//     and the processor time spent meanwhile.
//   bench_frame_end [pairs] [cycles]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "ops/Connect.h"
#include "ops/TestPoll.h"

extern char** environ;

namespace {



pid_t Spawn(std::vector<std::string> args, int outFd) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, outFd, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}


// Wall time of one run of a program to its end, in ms; negative when it failed.
double RunMs(const std::vector<std::string>& args) {
    const int null = open("/dev/null", O_WRONLY);
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = Spawn(args, null);
    int status = -1;
    if (pid > 0) waitpid(pid, &status, 0);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    close(null);
    return (WIFEXITED(status) && WEXITSTATUS(status) == 0) ? ms : -ms;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}



}  // namespace

int main(int argc, char** argv) {
    const int pairs = argc > 1 ? std::atoi(argv[1]) : 15;
    const int cycles = argc > 2 ? std::atoi(argv[2]) : 8;
    std::printf("load average at start: %s (%ld CPUs)\n", LoadAverage().c_str(),
                sysconf(_SC_NPROCESSORS_ONLN));

    std::printf("\nper process, parameter block read, median of %d pairs\n", pairs);
    std::printf("%-12s %12s %14s %8s %8s\n", "line", "qrt-cli ms", "libmodbus ms", "ratio", "failed");
    // The same read by both programs, in pairs; who goes first alternates, so that neither
    // always meets a warmer machine.
    const auto pairUp = [&](const char* label, const std::vector<std::string>& cli,
                            const std::vector<std::string>& lib) {
        std::vector<double> ours, theirs, ratios;
        int failed = 0;
        for (int i = 0; i < pairs; ++i) {
            double a = 0, b = 0;
            if (i % 2) {
                b = RunMs(lib);
                a = RunMs(cli);
            } else {
                a = RunMs(cli);
                b = RunMs(lib);
            }
            if (a < 0 || b < 0) {
                ++failed;
                continue;
            }
            ours.push_back(a);
            theirs.push_back(b);
            ratios.push_back(a / b);
        }
        std::printf("%-12s %12.2f %14.2f %8.3f %8d\n", label, Median(ours), Median(theirs), Median(ratios),
                    failed);
    };
    const std::string cliPath = BenchDir() + "/../src/cli/qrt-cli";
    const std::string libPath = BenchDir() + "/libmodbus_read";
    for (const int speed : {9600, 115200}) {
        Sim sim(DefaultSimPath(), {"--realtime", "--speed", std::to_string(speed)});
        if (sim.port.empty()) return 1;
        pairUp(std::to_string(speed).c_str(),
               {cliPath, "read", "--port", sim.port, "--speed", std::to_string(speed), "--json"},
               {libPath, sim.port, std::to_string(speed)});
    }
    {
        // The gateway in front of the simulated line at 115200 bit/s, in real time.
        const int port = FreePort();
        Sim sim(DefaultSimPath(), {"--realtime", "--listen", "modbus-tcp:" + std::to_string(port)});
        if (sim.port.empty()) return 1;
        pairUp("modbus-tcp", {cliPath, "read", "--port", "modbus-tcp://127.0.0.1:" + std::to_string(port), "--json"},
               {libPath, "tcp", "127.0.0.1", std::to_string(port)});
    }

    std::printf("\nin process, test cycle of a type 0 module with an output write, 1200 bit/s\n");
    {
        Sim sim(DefaultSimPath(), {"--realtime", "--speed", "1200", "--type", "0"});
        if (sim.port.empty()) return 1;
        ModuleLine line;
        ModuleParamRecord record;
        QuietOperator op;
        LinkSettings s;
        s.device = sim.port;
        s.speed = 1200;
        if (!ConnectModule(line, s, record, op).ok()) return 1;
        TestPoll poll(line, 0);
        if (!poll.runCycle().ok) return 1;  // takes the outputs over
        std::vector<double> times;
        double waitCpu = 0, waitWall = 0;
        int failed = 0;
        for (int i = 0; i < cycles; ++i) {
            poll.toggleOutput(i % 2);  // every cycle writes the output word
            const double cpu0 = CpuSeconds() * 1e3;
            const auto t0 = std::chrono::steady_clock::now();
            const TestSample sample = poll.runCycle();
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            waitCpu += CpuSeconds() * 1e3 - cpu0;
            waitWall += ms;
            if (!sample.ok) ++failed;
            times.push_back(ms);
        }
        // Line bound: 4 exchanges of 91 characters and 4 turnarounds of 3.5, 10 bits a character.
        const double bound = (91 + 4 * 3.5) * 10.0 * 1000.0 / 1200;
        std::printf("cycles %d  median %.1f ms  max %.1f ms  line bound %.1f ms  failed %d\n", cycles,
                    Median(times), *std::max_element(times.begin(), times.end()), bound, failed);
        std::printf("processor time while cycling: %.2f %% of the wall time\n", 100.0 * waitCpu / waitWall);
    }
    std::printf("\nload average at end: %s\n", LoadAverage().c_str());
    return 0;
}
