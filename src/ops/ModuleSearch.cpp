/*
 * Scans for a module by stepping through speeds and, at each speed, through addresses, until a
 * probe is answered by the address it asked. RunSearch does the work on the calling thread and
 * reports through callbacks; ModuleSearch::start wraps it in a LineWorker job and delivers the
 * outcome as that job's final report. A failure is told to the person before the scan returns, and
 * on the worker that message blocks until it is acknowledged. The size and time functions serve
 * both the scan's time-outs and estimates of its length.
 */
#include "ops/ModuleSearch.h"

#include "model/RegisterMap.h"
#include "ops/LineLimits.h"
#include "ops/OpFailure.h"
#include "ops/OpenPort.h"
#include "ops/PortLost.h"
#include "ops/SearchProbe.h"

namespace {

constexpr int kModbusExpectedBytes = 20;
constexpr int kDconExpectedBytesChecksum = 24;
constexpr int kDconExpectedBytesPlain = 16;
// The probe on the wire: a read of one register (8 bytes), or "$AAC" with its CR and,
// with the checksum on, two checksum digits.
constexpr int kModbusProbeBytes = 8;
constexpr int kDconProbeBytesPlain = 5;
constexpr int kDconProbeBytesChecksum = 7;

}  // namespace

std::string SearchProgressText(int speed, int address) {
    return Text(OpsMsg::SearchProgress, speed, address);
}

std::optional<SearchProtocol> SearchProtocolOf(const ModuleParamRecord& record) {
    const std::string protocol = record.text(field::protocol);
    if (protocol == opt::kModbus) return SearchProtocol::Modbus;
    if (protocol == opt::kDcon) return SearchProtocol::Dcon;
    return std::nullopt;
}

// The speed is stored as text and the address as a 32-bit integer, the forms these two record
// fields are given here. An outcome without a find leaves the record as it was.
void StoreFoundSettings(ModuleParamRecord& record, const SearchOutcome& outcome) {
    if (!outcome.found()) return;
    record.at(field::speed) = std::to_string(outcome.speed);
    record.at(field::address) = static_cast<std::int32_t>(outcome.address);
}

int SearchExpectedBytes(SearchProtocol protocol, bool dconChecksum) {
    if (protocol == SearchProtocol::Modbus) return kModbusExpectedBytes;
    return dconChecksum ? kDconExpectedBytesChecksum : kDconExpectedBytesPlain;
}

int SearchProbeBytes(SearchProtocol protocol, bool dconChecksum) {
    if (protocol == SearchProtocol::Modbus) return kModbusProbeBytes;
    return dconChecksum ? kDconProbeBytesChecksum : kDconProbeBytesPlain;
}

// The index is used directly on kSilentIntervalByIndex, so it must be a valid speed index. A
// result of 0 means the time-outs could not be computed, not that a probe takes no time.
double SearchProbeBoundMs(SearchProtocol protocol, bool dconChecksum, int speedIndex, int dataBits,
                          int parityBits, float stopFactor) {
    const int speed = SpeedOfIndex(speedIndex);
    CSerialCom::Timeouts t;
    if (!CSerialCom::ComputeReplyTimeouts(speed, dataBits, stopFactor, kSilentIntervalByIndex[speedIndex],
                                          SearchExpectedBytes(protocol, dconChecksum), 0, t)) {
        return 0.0;
    }
    const int probeBytes = SearchProbeBytes(protocol, dconChecksum);
    // The leading 1.0 is the start bit. With 8 data bits, no parity and 1 stop bit at 9600 bit/s a
    // character is 10 bits, about 1.04 ms, so an 8-byte Modbus probe takes about 8.3 ms to send
    // before the read time-out is added.
    const double charMs = (1.0 + dataBits + parityBits + stopFactor) * 1000.0 / speed;
    return probeBytes * charMs + t.readTotalConstant;
}

SearchOutcome RunSearch(ModuleLine& line, SearchProtocol protocol, const std::atomic<bool>& keepRunning,
                        const SearchCallbacks& callbacks) {
    SearchOutcome outcome;
    if (!line.hasExchanges()) return outcome;
    // Taken once for the whole scan, so the DCON checksum flag must be set before the scan starts.
    const int expectedBytes = SearchExpectedBytes(protocol, line.dconExchange->checksumOn);
    const auto tell = [&](std::string_view text) {
        if (callbacks.message) callbacks.message(text);
    };
    const auto portLost = [&] {
        tell(PortLostText(line.port));
        outcome.end = SearchEnd::PortLost;
        return outcome;
    };

    // Checked before the first speed change, so a refused scan leaves the port's speed alone.
    if (protocol == SearchProtocol::Dcon && !line.port.CarriesDcon()) {
        tell(Text(OpsMsg::DconNotCarried));
        outcome.end = SearchEnd::PortFailed;
        return outcome;
    }
    // Speed indexes rise with the speed, so counting down from the last one tries the fastest
    // first.
    int first = kSpeedCount - 1;
    int last = 0;
    if (!line.port.CanSetSpeed()) {
        // The far end's speed: one pass over the addresses at it, said plainly.
        first = last = SpeedIndexOf(line.settings.speed);
        tell(FixedSpeedScanText(line.port.Device(), SpeedOfIndex(first)));
    }
    for (int index = first; index >= last; --index) {
        const SpeedStep step = EnterSearchSpeed(line, protocol, index, expectedBytes);
        if (step == SpeedStep::PortLost) return portLost();
        if (step != SpeedStep::Ok) {
            tell(Text(step == SpeedStep::SpeedFailed ? OpsMsg::SearchSpeedFailed
                                                     : OpsMsg::SearchTimeoutsFailed));
            outcome.end = SearchEnd::PortFailed;
            return outcome;
        }
        // Read after the speed step, because line.settings follows the port and so gives the speed
        // now in use.
        const int speed = line.settings.speed;

        int address = kSearchFirstAddress;
        int reprobes = 0;
        while (address <= kSearchLastAddress) {
            if (callbacks.progress) callbacks.progress(speed, address);
            const auto a = static_cast<std::uint8_t>(address);
            const ProbeResult probe = SearchProbe(line, protocol, a);
            if (probe == ProbeResult::PortLost) return portLost();
            if (probe == ProbeResult::SendFailed) {
                tell(Text(OpsMsg::SendFailed));
                outcome.end = SearchEnd::SendFailed;
                return outcome;
            }
            if (probe == ProbeResult::Found) {
                outcome.end = SearchEnd::Found;
                outcome.speed = speed;
                outcome.address = address;
                return outcome;
            }
            // A valid answer from another module: the same address is asked again, a few times.
            if (probe == ProbeResult::NoAnswer || probe == ProbeResult::Busy ||
                reprobes == kSearchReprobesPerAddress) {
                ++address;
                reprobes = 0;
            } else {
                ++reprobes;
            }
            // Tested after the probe, so a stop never discards a module that has just been found,
            // and a scan stopped at once still sends one probe. The outcome returned still holds
            // its initial NotFound.
            if (!keepRunning) return outcome;
        }
    }
    return outcome;
}

bool ModuleSearch::start(SearchProtocol protocol, Events events) {
    if (worker_.running() || !line_.hasExchanges()) return false;
    return worker_.start(events.message, [this, protocol, events](const std::atomic<bool>& keepRunning,
                                                                  const LineWorker::Message& message) {
        SearchCallbacks callbacks;
        callbacks.progress = events.progress;
        callbacks.message = message;
        const SearchOutcome outcome = RunSearch(line_, protocol, keepRunning, callbacks);
        // Holds copies of the callback and the outcome, since this function runs after the job and
        // its locals are gone.
        return std::function<void()>([done = events.done, outcome] {
            if (done) done(outcome);
        });
    });
}
