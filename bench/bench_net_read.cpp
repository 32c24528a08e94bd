// A Read of the module's parameters through each kind of network line on loopback beside the
// same Read on the local pseudo-terminal: the median per Read and what the network line adds.
// The servers are kvr-sim's own listeners and, where it is installed, ser2net in front of the
// pseudo-terminal. No --realtime: the line's own time is the same for all and left out.
//   bench_net_read [path/to/kvr-sim] [rounds]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "BenchSupport.h"
#include "ops/Connect.h"
#include "ops/ReadParams.h"

namespace {

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The median of `rounds` Reads over the line named `device`; negative when it would not connect.
double MedianReadMs(const std::string& device, int rounds) {
    ModuleLine line;
    ModuleParamRecord record;
    QuietOperator op;
    LinkSettings s;
    s.device = device;
    for (int attempt = 0; attempt < 20 && !ConnectModule(line, s, record, op).ok(); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!line.port.IsOpen()) return -1;
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!ReadParams(line, record, op).ok()) return -1;
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    return Median(ms);
}

// ser2net with one accepter in front of `device`; its pid, or -1.
pid_t StartSer2net(const std::string& device, bool rfc2217, int port, const std::string& config) {
    {
        std::ofstream out(config);
        out << "connection: &c\n  accepter: " << (rfc2217 ? "telnet(rfc2217)," : "") << "tcp,127.0.0.1,"
            << port << "\n  connector: serialdev," << device << ",115200n81,local\n";
    }
    std::vector<std::string> args = {"/usr/sbin/ser2net", "-n", "-u", "-c", config, "-P", config + ".pid"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return pid;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string exe = argc > 1 && argv[1][0] ? argv[1] : DefaultSimPath();
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 200;
    std::printf("load average: %s\n", LoadAverage().c_str());
    std::printf("%-34s %10s %12s\n", "line", "median ms", "overhead ms");

    double local = 0;
    {
        Sim sim(exe, {});
        if (sim.port.empty()) return 1;
        local = MedianReadMs(sim.port, rounds);
        std::printf("%-34s %10.3f %12s\n", "local pseudo-terminal", local, "-");
    }
    for (const char* kind : {"tcp", "rfc2217", "modbus-tcp"}) {
        const int port = FreePort();
        Sim sim(exe, {"--listen", std::string(kind) + ":" + std::to_string(port)});
        if (sim.port.empty()) return 1;
        const std::string url = std::string(kind) + "://127.0.0.1:" + std::to_string(port);
        const double ms = MedianReadMs(url, rounds);
        std::printf("%-34s %10.3f %12.3f\n", ("kvr-sim --listen " + std::string(kind)).c_str(), ms,
                    ms - local);
    }
    if (access("/usr/sbin/ser2net", X_OK) == 0) {
        for (const bool rfc2217 : {false, true}) {
            Sim sim(exe, {});
            if (sim.port.empty()) return 1;
            const int port = FreePort();
            const std::string config = "/tmp/bench_net_read_" + std::to_string(getpid()) + ".yaml";
            const pid_t server = StartSer2net(sim.port, rfc2217, port, config);
            const std::string url =
                std::string(rfc2217 ? "rfc2217" : "tcp") + "://127.0.0.1:" + std::to_string(port);
            const double ms = server > 0 ? MedianReadMs(url, rounds) : -1;
            std::printf("%-34s %10.3f %12.3f\n",
                        (std::string("ser2net ") + (rfc2217 ? "rfc2217" : "raw tcp")).c_str(), ms,
                        ms - local);
            if (server > 0) {
                kill(server, SIGTERM);
                waitpid(server, nullptr, 0);
            }
            unlink(config.c_str());
            unlink((config + ".pid").c_str());
        }
    }
    return 0;
}
