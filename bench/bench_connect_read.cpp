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

#include "ops/Connect.h"
#include "ops/ReadParams.h"

extern char** environ;

namespace {

struct Quiet : Operator {
    void message(std::string_view text) override {
        std::fprintf(stderr, "message: %.*s\n", static_cast<int>(text.size()), text.data());
    }
    void status(std::string_view) override {}
};

class Sim {
  public:
    Sim(const std::string& exe, int speed) {
        std::vector<std::string> args = {exe, "--realtime", "--speed", std::to_string(speed)};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&fa);
        close(out[1]);
        fd = out[0];
        char c;
        pollfd p{fd, POLLIN, 0};
        while (pid > 0 && poll(&p, 1, 30000) > 0 && read(fd, &c, 1) == 1 && c != '\n') port += c;
    }
    ~Sim() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (fd >= 0) close(fd);
    }
    std::string port;

  private:
    pid_t pid = -1;
    int fd = -1;
};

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
    std::string exe;
    if (argc > 1) {
        exe = argv[1];
    } else {
        char self[PATH_MAX] = {};
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        std::string dir = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string();
        dir = dir.substr(0, dir.rfind('/'));
        exe = dir + "/../tools/kvr-sim/kvr-sim";
    }
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 20;
    std::ifstream loadavg("/proc/loadavg");
    std::string load1;
    loadavg >> load1;
    std::printf("load average: %s\n", load1.c_str());

    std::printf("%-8s %-8s %6s %9s %9s %9s %9s %8s %8s\n", "speed", "op", "rounds", "median ms", "mean ms",
                "max ms", "bound ms", "ratio", "mean/bd");
    for (const int speed : {1200, 9600, 115200, 230400}) {
        // A round at 1200 bit/s takes over half a second.
        const int n = speed == 1200 ? std::max(1, rounds / 4) : rounds;
        Sim sim(exe, speed);
        if (sim.port.empty()) {
            std::fprintf(stderr, "kvr-sim did not start (%s)\n", exe.c_str());
            return 1;
        }
        ModuleLine line;
        ModuleParamRecord record;
        Quiet op;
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
