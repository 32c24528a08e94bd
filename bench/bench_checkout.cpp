// The I/O checkout's recording over 8 hours of one-second cycles for 16 inputs and 2 outputs,
// simulated (no module): its memory (the recording's own count of its bytes, and the resident
// set before and after), the time to record, to write its CSV and read it back, and to draw the
// whole recording: the report's SVG (core) and, with the GUI, the timeline at full zoom-out
// with QPainter into an image of a window's size.
//
//   bench_checkout [hours]          (QT_QPA_PLATFORM=offscreen for the painting)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "ops/Checkout.h"
#include "ops/CheckoutReport.h"
#ifdef QRT_BENCH_GUI
#include <QApplication>
#include <QImage>
#include <QPainter>

#include "CheckoutView.h"
#endif

namespace {

long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

double MsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

int main(int argc, char** argv) {
#ifdef QRT_BENCH_GUI
    QApplication app(argc, argv);
#endif
    const double hours = argc > 1 ? std::atof(argv[1]) : 8.0;
    const auto cycles = static_cast<std::uint32_t>(hours * 3600);
    const long rssBefore = ResidentKb();

    // A busy checkout: one input bit walking (two inputs change a second, one counter rises),
    // input 5 chattering (three pulses every 10 s, seen once), an output switched every minute.
    CheckoutRecording r;
    r.start(16, 2);
    std::uint16_t counters[16] = {};
    auto t = std::chrono::steady_clock::now();
    for (std::uint32_t c = 0; c < cycles; ++c) {
        TestSample s;
        s.ok = s.inputsRead = s.countersRead = s.outputsRead = true;
        s.inputStates = static_cast<std::uint16_t>(1u << (c % 16));
        counters[c % 16]++;
        if (c % 10 == 0) counters[5] += 3;
        for (int i = 0; i < 16; ++i) s.counters[static_cast<std::size_t>(i)] = counters[i];
        s.outputStates = static_cast<std::uint16_t>((c / 60) & 3);
        if (c % 60 == 59) r.switchOutput(0, ((c / 60 + 1) & 1) != 0);
        r.addCycle(s, c * 1000);
    }
    const double recordMs = MsSince(t);
    const long rssAfter = ResidentKb();
    std::printf("cycles %u (%.1f h), channels %d, events %zu, full %s\n", r.cycles(), hours, r.channelCount(),
                r.eventCount(), r.full() ? "yes" : "no");
    std::printf("recording: %zu bytes (%.2f MB), resident set %ld -> %ld kB (+%ld kB), recorded in %.1f ms\n",
                r.memoryBytes(), r.memoryBytes() / 1048576.0, rssBefore, rssAfter, rssAfter - rssBefore,
                recordMs);

    t = std::chrono::steady_clock::now();
    CheckoutHeader h;
    h.type = 0;
    const std::string csv = CheckoutCsv(h, r);
    const double csvMs = MsSince(t);
    t = std::chrono::steady_clock::now();
    CheckoutHeader h2;
    CheckoutRecording r2;
    std::string error;
    const bool ok = ReadCheckoutCsv(csv, h2, r2, error);
    std::printf("CSV: %zu bytes written in %.1f ms, read back in %.1f ms (%s)\n", csv.size(), csvMs,
                MsSince(t), ok ? "same checklist" : error.c_str());

    t = std::chrono::steady_clock::now();
    const std::string svg = CheckoutTimelineSvg(r);
    std::printf("report SVG at full zoom-out: %zu bytes in %.1f ms\n", svg.size(), MsSince(t));

#ifdef QRT_BENCH_GUI
    CTimelineView view(r);
    view.resize(1200, 480);
    view.showAll();
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    constexpr int kRuns = 20;
    t = std::chrono::steady_clock::now();
    for (int i = 0; i < kRuns; ++i) {
        QPainter p(&image);
        view.render(p, image.size());
    }
    std::printf("QPainter timeline at full zoom-out, %dx%d: %.2f ms a frame (%d frames)\n", image.width(),
                image.height(), MsSince(t) / kRuns, kRuns);
#endif
    return ok ? 0 : 1;
}
