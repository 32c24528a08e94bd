// What the benchmarks share: kvr-sim started beside them, an operator that only reports the
// messages, the processor time spent and the machine's load.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "ops/OpenPort.h"
#include "ops/Operator.h"

extern char** environ;

// The folder of the running benchmark: the build tree's bench/.
inline std::string BenchDir() {
    char self[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    const std::string exe = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string();
    return exe.substr(0, exe.rfind('/'));
}

inline std::string DefaultSimPath() {
    return BenchDir() + "/../tools/kvr-sim/kvr-sim";
}

// kvr-sim on a pseudo-terminal, ended with the object; `port` is the path of the terminal (the
// first line the simulator prints), empty when it did not start.
class Sim {
  public:
    Sim(const std::string& exe, std::vector<std::string> args) {
        args.insert(args.begin(), exe);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        if (posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        close(out[1]);
        fd_ = out[0];
        char c;
        pollfd p{fd_, POLLIN, 0};
        while (pid_ > 0 && poll(&p, 1, 30000) > 0 && read(fd_, &c, 1) == 1 && c != '\n') port += c;
        if (port.empty()) std::fprintf(stderr, "kvr-sim did not start (%s)\n", exe.c_str());
    }
    ~Sim() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0) close(fd_);
    }
    Sim(const Sim&) = delete;
    Sim& operator=(const Sim&) = delete;

    std::string port;

  private:
    pid_t pid_ = -1;
    int fd_ = -1;
};

// Reports the operations' messages on stderr (`show`) or nowhere; no status line.
struct QuietOperator : Operator {
    explicit QuietOperator(bool show = true) : show(show) {}
    void message(std::string_view text) override {
        if (show) std::fprintf(stderr, "message: %.*s\n", static_cast<int>(text.size()), text.data());
    }
    void status(std::string_view) override {}
    bool show;
};

// Processor time of this process so far, user and system.
inline double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The 1, 5 and 15 minute load averages.
inline std::string LoadAverage() {
    std::ifstream f("/proc/loadavg");
    std::string a, b, c;
    f >> a >> b >> c;
    return a + " " + b + " " + c;
}

// A TCP port on the loopback that nobody listens on now, for a listener the benchmark starts.
inline int FreePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

// The line opened at the factory link settings on the simulator's port.
inline bool OpenOnSim(const Sim& sim, ModuleLine& line) {
    if (sim.port.empty()) return false;
    ModuleParamRecord record;
    QuietOperator op;
    LinkSettings settings;
    settings.device = sim.port;
    return OpenPortFromSettings(line, settings, record, op);
}
