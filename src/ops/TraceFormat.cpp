/*
 * Renders one recorded exchange entry as text, column by column. The small functions each give one
 * column, and TraceLine and TraceCsvRecord join them, so the readable line and the CSV record word
 * the direction, bytes, meaning and outcome alike. Nothing is kept between calls.
 */
#include "ops/TraceFormat.h"

#include <cstdio>
#include <ctime>

#include "model/RegisterNames.h"
#include "ops/CsvWriter.h"
#include "protocol/FrameMeaning.h"
#include "text/OpsMsg.h"

namespace {

// The format must take exactly one double. 1234567 us with "%.3f" gives "1234.567"; text beyond 47
// characters is cut off.
std::string Millis(std::int64_t us, const char* format) {
    char text[48];
    std::snprintf(text, sizeof text, format, static_cast<double>(us) / 1000.0);
    return text;
}

}  // namespace

std::string TraceTimeText(const ExchangeEntry& e) {
    return Millis(e.timeUs, "%.3f");
}

// Local time with the milliseconds added by hand, as strftime has no field for them: 1700000000007
// splits into 1700000000 seconds and ".007", where the padding keeps 7 ms from reading as ".7".
std::string TraceWallTimeText(const ExchangeEntry& e) {
    const std::time_t seconds = static_cast<std::time_t>(e.wallTimeMs / 1000);
    std::tm tm{};
#ifdef _WIN32
    // The Windows function takes its arguments in the opposite order to the POSIX one.
    localtime_s(&tm, &seconds);
#else
    localtime_r(&seconds, &tm);
#endif
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &tm);
    char text[48];
    std::snprintf(text, sizeof text, "%s.%03d", date, static_cast<int>(e.wallTimeMs % 1000));
    return text;
}

std::string TraceDirectionText(const ExchangeEntry& e) {
    return e.direction == TraceDirection::Sent ? "→" : "←";
}

std::string TraceProtocolText(const ExchangeEntry& e) {
    return e.protocol == TraceProtocol::Modbus ? "Modbus" : "DCON";
}

std::string TraceBytesText(const ExchangeEntry& e) {
    return HexBytes(e.bytes.data(), e.bytes.size());
}

std::string TraceMeaningText(const ExchangeEntry& e) {
    // Only Modbus frames carry registers, so only they get the function that words register
    // values.
    if (e.protocol == TraceProtocol::Modbus)
        return DescribeModbusFrame(e.direction, e.context, e.bytes.data(), e.bytes.size(),
                                   &RegisterValueText);
    return DescribeDconFrame(e.direction, e.context, e.bytes.data(), e.bytes.size());
}

std::string TraceOutcomeText(const ExchangeEntry& e) {
    switch (e.outcome) {
        case TraceOutcome::Ok:
            return "ok";
        case TraceOutcome::Timeout:
            // A negative latency means none was measured, and is shown as 0 here.
            return Text(OpsMsg::TraceTimeout, Millis(e.latencyUs < 0 ? 0 : e.latencyUs, "%.0f"));
        case TraceOutcome::BadCrc:
            return Text(e.protocol == TraceProtocol::Modbus ? OpsMsg::TraceBadCrc : OpsMsg::TraceBadChecksum);
        case TraceOutcome::Exception:
            return Text(OpsMsg::TraceException);
        case TraceOutcome::Refused:
            return Text(OpsMsg::TraceRefused);
        case TraceOutcome::OtherRequest:
            return Text(OpsMsg::TraceOtherRequest);
        case TraceOutcome::PortLost:
            return Text(OpsMsg::TracePortLost);
        case TraceOutcome::Stale:
            return Text(OpsMsg::TraceStale);
    }
    // Reached only by a value outside the cases above; without a default label, a compiler can
    // warn when a new outcome is not handled.
    return {};
}

std::string TraceLatencyText(const ExchangeEntry& e) {
    // Returns empty text instead of a number, so the CSV record keeps its column.
    if (e.latencyUs < 0) return {};
    return Millis(e.latencyUs, "%.1f");
}

bool IsTraceError(const ExchangeEntry& e) {
    // Stale and refused entries count as errors too.
    return e.outcome != TraceOutcome::Ok;
}

std::string TraceLine(const ExchangeEntry& e, bool wallClock) {
    std::string line;
    if (wallClock) line = TraceWallTimeText(e) + "  ";
    // The width of 11 lines up successive entries: 1234567 us becomes "1234.567" with three spaces
    // before it.
    line += Millis(e.timeUs, "%11.3f ms  ") + TraceDirectionText(e) + " " + TraceProtocolText(e) + "  " +
            TraceBytesText(e) + "  | " + TraceMeaningText(e) + " | " + TraceOutcomeText(e);
    // A timeout already has its waiting time in the outcome text, so it is not repeated.
    if (e.latencyUs >= 0 && e.outcome != TraceOutcome::Timeout)
        line += Text(OpsMsg::TraceLatency, Millis(e.latencyUs, "%.1f"));
    return line;
}

std::string TraceCsvHeader() {
    return Text(OpsMsg::TraceCsvHeader);
}

std::string TraceCsvRecord(const ExchangeEntry& e) {
    // The order must match the columns named in TraceCsvHeader. Quoting every field keeps a
    // semicolon inside a meaning from splitting it.
    return CsvRecord({TraceWallTimeText(e), TraceTimeText(e), TraceDirectionText(e), TraceProtocolText(e),
                      TraceBytesText(e), TraceMeaningText(e), TraceOutcomeText(e), TraceLatencyText(e)},
                     ';', CsvQuoting::Always);
}
