// The application's memory with the traffic pane fed 100 000 entries: the real main window
// (offscreen), its pane shown, entries as a Connect's (a parameter block request and its
// 57-byte reply, decoded with register names) handed over from a worker thread in the
// pane's own batches. The resident set before, after, and after a second 100 000.
//
//   QT_QPA_PLATFORM=offscreen bench_trace_memory_ui [entries]
#include <QApplication>
#include <QTest>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "MainFrame.h"
#include "TracePane.h"
#include "protocol/CModbusCom.h"
#include "protocol/Checksums.h"

namespace {

long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

ExchangeEntry Request() {
    ExchangeEntry e;
    e.context.function = 3;
    e.context.count = 26;
    ModbusRequest rq;
    rq.address = 1;
    rq.function = 3;
    rq.count = 26;
    std::uint8_t frame[256];
    const std::size_t n = CModbusCom::BuildReadRequest(rq, frame);
    e.bytes.assign(frame, frame + n);
    return e;
}

ExchangeEntry Reply() {
    ExchangeEntry e;
    e.direction = TraceDirection::Received;
    e.context.function = 3;
    e.context.count = 26;
    e.latencyUs = 7300;
    e.bytes = {0x01, 0x03, 52};
    for (int r = 0; r < 26; ++r) {
        e.bytes.push_back(0);
        e.bytes.push_back(static_cast<std::uint8_t>(r == 21 ? 7 : r));
    }
    const std::uint16_t crc = Crc16(e.bytes.data(), e.bytes.size());
    e.bytes.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    e.bytes.push_back(static_cast<std::uint8_t>(crc >> 8));
    return e;
}

void Feed(TracePane& pane, long entries) {
    const ExchangeEntry rq = Request();
    const ExchangeEntry rp = Reply();
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (long i = 0; i < entries; ++i) {
            ExchangeEntry e = i % 2 == 0 ? rq : rp;
            e.timeUs = i * 1000;
            pane.observer()->OnExchange(e);
            // A busy line: an exchange every few hundred microseconds.
            if (i % 64 == 0) std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        done = true;
    });
    // The pane drains on its timer meanwhile, as in the application.
    while (!done) QTest::qWait(50);
    worker.join();
    pane.flush();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const long entries = argc > 1 ? std::atol(argv[1]) : 100000;
    CMainFrame frame;
    frame.show();
    frame.tracePane()->show();
    QTest::qWait(100);
    const long before = ResidentKb();
    Feed(*frame.tracePane(), entries);
    QTest::qWait(100);
    const long after = ResidentKb();
    Feed(*frame.tracePane(), entries);
    QTest::qWait(100);
    const long again = ResidentKb();
    std::printf("traffic pane, %ld entries (a 26-register block request and reply, alternating)\n", entries);
    std::printf("  rows kept          %d (bound %zu)\n", frame.tracePane()->model()->rowCount(),
                kTraceHistory);
    std::printf("  resident before    %8ld KiB\n", before);
    std::printf("  after %ld       %8ld KiB  (+%ld KiB)\n", entries, after, after - before);
    std::printf("  after %ld more  %8ld KiB  (+%ld KiB since the first %ld)\n", entries, again, again - after,
                entries);
    return 0;
}
