#include <cstdint>
#include <cstdio>

#include "link/serialcom.h"

namespace {

// Truncates toward zero and adds `extra`, as the time-out fields take it; false when the
// value is not a time-out at all (negative, NaN, or past what the 32-bit field holds).
bool ToTimeoutField(float ms, std::uint32_t extra, std::uint32_t& field) {
    constexpr float kLimit = 4.0e9f;
    if (!(ms >= 0.0f) || ms >= kLimit) return false;
    field = static_cast<std::uint32_t>(ms) + extra;
    return true;
}

}  // namespace

bool CSerialCom::ComputeReplyTimeouts(int speed, int dataBits, float stopFactor, float silentIntervalMs,
                                      int expectedBytes, int totalTimeoutMs, Timeouts& out) {
    if (speed <= 0 || totalTimeoutMs < 0) return false;
    // Every step stays in single precision: the module family's figures are the
    // single-precision ones, and the truncation must land where theirs does.
    const float bitMs = (1.0f / static_cast<float>(speed)) * 1000.0f;
    const float charMs = static_cast<float>(dataBits) * bitMs + bitMs + bitMs * stopFactor;
    const float intervalMs = static_cast<float>(expectedBytes) * charMs;

    std::uint32_t interval = 0;
    std::uint32_t total = static_cast<std::uint32_t>(totalTimeoutMs);
    if (!ToTimeoutField(intervalMs, 1, interval)) return false;
    if (totalTimeoutMs == 0) {
        const float totalMs = static_cast<float>(std::int64_t{expectedBytes} + 3) * charMs + silentIntervalMs;
        if (!ToTimeoutField(totalMs, 20, total)) return false;
    }
    out.readInterval = interval;
    out.readTotalConstant = total;
    return true;
}

void CSerialCom::SetDiagnosticSink(DiagnosticSink next) {
    sink = std::move(next);
}

void CSerialCom::WriteToStdout(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void CSerialCom::Diagnostic(std::string_view text) const {
    if (sink)
        sink(text);
    else
        WriteToStdout(text);
}

void CSerialCom::InvalidStopBits() const {
    Diagnostic("Error opening port: Using five data bits with 2 stop bits - invalid combination,\r\n");
    Diagnostic("as well as 6, 7 or 8 data bits with 1.5 stop bits.\r\n");
}

bool CSerialCom::StopBitsFit(StopBits stopBits, int dataBits) {
    return stopBits == StopBits::One || (stopBits == StopBits::OneAndHalf && dataBits == 5) ||
           (stopBits == StopBits::Two && dataBits >= 6 && dataBits <= 8);
}
