// How long one reply read takes after the last reply byte arrived, beside the interval
// time-out that ends it, and the processor time the reading thread spends meanwhile.
// The module is a responder on a pseudo-terminal that answers each request at once.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "link/serialcom.h"

namespace {

// The monotonic clock is shared by all threads, so a stamp taken in the responder's thread can be
// subtracted from one taken in the reading thread.
std::int64_t NowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Sums user and system time of the calling thread only. Call it from the thread that reads, so the
// responder's work stays out of the figure.
std::int64_t ThreadCpuNs() {
    rusage ru{};
    getrusage(RUSAGE_THREAD, &ru);
    auto ns = [](const timeval& tv) {
        return static_cast<std::int64_t>(tv.tv_sec) * 1000000000 + tv.tv_usec * 1000;
    };
    return ns(ru.ru_utime) + ns(ru.ru_stime);
}

constexpr std::size_t kRequestBytes = 8;

// Answers every whole request with one write of replyBytes and notes when it was sent.
class Responder {
  public:
    // The descriptor is borrowed and must stay open until the destructor has joined the worker.
    Responder(int master, std::size_t replyBytes) : master(master), reply(replyBytes, '\x5A') {
        worker = std::thread([this] { Run(); });
    }
    ~Responder() {
        stop = true;
        worker.join();
    }
    // The stamp is taken once write() has returned, so it can fall slightly after the bytes became
    // readable.
    std::int64_t LastSentNs() const { return lastSent.load(); }

  private:
    void Run() {
        // Carries a partial request over to the next read: 5 bytes and then 11 make 16, which
        // gives two replies.
        std::size_t pending = 0;
        while (!stop) {
            pollfd pfd{master, POLLIN, 0};
            // The 20 ms limit lets the loop notice stop on a silent line; without it the
            // destructor's join could wait forever.
            if (poll(&pfd, 1, 20) <= 0) continue;
            char buf[256];
            const ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) continue;
            pending += static_cast<std::size_t>(n);
            while (pending >= kRequestBytes) {
                pending -= kRequestBytes;
                if (write(master, reply.data(), reply.size()) == static_cast<ssize_t>(reply.size())) {
                    lastSent = NowNs();
                }
            }
        }
    }

    int master;
    std::string reply;
    std::atomic<bool> stop{false};
    std::atomic<std::int64_t> lastSent{0};
    std::thread worker;
};

struct Case {
    const char* name;
    int speed;
    float silentMs;
    int expectedBytes;
    int totalMs;
    // Five bytes plus two per register: 26 registers give 57, one gives 7. More than the 256 bytes
    // of RunCase's buffer could never match.
    std::size_t replyBytes;
    int rounds;
};

// The port's "Open ComPort" line would break up the table.
bool OpenQuietly(CSerialCom& port, const char* device, int speed) {
    port.SetDiagnosticSink([](std::string_view) {});
    return port.Open(device, speed, Parity::None, 8, StopBits::One);
}

// Picks the nearest rank without interpolating: for 12 values and p = 0.9, 0.9 * 11 = 9.9 rounds
// to index 10, the second largest. The vector must not be empty, because size() - 1 would wrap.
double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(std::lround(p * static_cast<double>(v.size() - 1)))];
}

// Succeeds when at least one round read a complete reply; the n column shows how many did.
bool RunCase(const Case& c) {
    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return false;
    bool ok = false;
    {
        // This inner scope ends the responder first and then the port, both before the descriptors
        // are closed below.
        CSerialCom port;
        if (OpenQuietly(port, name, c.speed) &&
            port.SetReplyTimeouts(c.silentMs, c.expectedBytes, c.totalMs)) {
            Responder responder(master, c.replyBytes);
            const double intervalMs = port.CurrentTimeouts().readInterval;
            std::vector<double> afterLast;
            std::vector<double> cpuUs;
            // Only the length matters here, since the responder counts bytes and never looks at
            // them.
            const std::uint8_t request[kRequestBytes] = {1, 3, 0, 0, 0, 26, 0, 0};
            for (int i = 0; i < c.rounds; ++i) {
                if (!port.Write(request, kRequestBytes)) break;
                std::uint8_t buf[256];
                const std::int64_t cpu0 = ThreadCpuNs();
                const int n = port.Read(buf, 256);
                // Taken before the second processor-time call, so that call's cost does not count
                // as read time.
                const std::int64_t end = NowNs();
                const std::int64_t cpu1 = ThreadCpuNs();
                // A reply of another length would distort the percentiles, so the round is
                // reported and left out.
                if (n != static_cast<int>(c.replyBytes)) {
                    std::printf("round %d: %d of %zu bytes\n", i, n, c.replyBytes);
                    continue;
                }
                afterLast.push_back(static_cast<double>(end - responder.LastSentNs()) / 1e6);
                cpuUs.push_back(static_cast<double>(cpu1 - cpu0) / 1e3);
            }
            if (!afterLast.empty()) {
                ok = true;
                std::printf(
                    "%-8s %7d %6.0f %6u %5zu %4zu | %8.3f %8.3f %8.3f %8.3f | %7.3f %7.3f | %7.1f %7.1f\n",
                    c.name, c.speed, intervalMs, port.CurrentTimeouts().readTotalConstant, c.replyBytes,
                    afterLast.size(), Percentile(afterLast, 0.0), Percentile(afterLast, 0.5),
                    Percentile(afterLast, 0.9), Percentile(afterLast, 1.0),
                    Percentile(afterLast, 0.5) - intervalMs, Percentile(afterLast, 0.9) - intervalMs,
                    Percentile(cpuUs, 0.5), Percentile(cpuUs, 1.0));
            }
        }
    }
    close(slave);
    close(master);
    return ok;
}

}  // namespace

int main() {
    // Connect: 256 expected bytes, 2000 ms total, a reply of 26 registers.
    // Search: 20 expected bytes, total computed, a reply of one register.
    const Case cases[] = {
        {"connect", 9600, 3.46f, 256, 2000, 57, 12},
        {"connect", 115200, 1.75f, 256, 2000, 57, 60},
        {"search", 9600, 3.46f, 20, 0, 7, 100},
        {"search", 115200, 1.75f, 20, 0, 7, 200},
    };
    std::printf(
        "read time after the last reply byte was sent, ms; processor time of the reading thread per read, "
        "us\n");
    std::printf("%-8s %7s %6s %6s %5s %4s | %8s %8s %8s %8s | %7s %7s | %7s %7s\n", "case", "bit/s", "intvl",
                "total", "reply", "n", "min", "median", "p90", "max", "med-int", "p90-int", "cpu med",
                "cpu max");
    bool all = true;
    // RunCase stands before && so that the remaining cases still run after one has failed.
    for (const Case& c : cases) all = RunCase(c) && all;
    return all ? 0 : 1;
}
