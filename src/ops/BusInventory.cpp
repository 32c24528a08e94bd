#include "ops/BusInventory.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <optional>
#include <thread>

#include "link/serialports.h"
#include "ops/Elapsed.h"
#include "ops/LineLimits.h"
#include "ops/OpFailure.h"
#include "ops/OpenPort.h"
#include "ops/PortLost.h"
#include "ops/SearchProbe.h"

namespace {

using Clock = std::chrono::steady_clock;

// The identity: the name (registers 10 - 15) and the firmware (16, 17) in one read.
constexpr std::uint16_t kIdentityFirstRegister = 10;
constexpr std::uint16_t kIdentityCount = 8;
constexpr int kIdentityReplyBytes = 5 + 2 * kIdentityCount;
constexpr int kIdentityRequestBytes = 8;
// A module found is asked for its identity this many times before it is listed as not identified:
// one reply lost to noise or a late turnaround does not leave it unnamed.
constexpr int kIdentityTries = 2;

// Beyond the first byte's arrival nothing is added: the rounding up to whole milliseconds is the
// margin for the scheduling of both ends, and an answer that misses it is followed up.
constexpr double kFastMarginMs = 0.0;

double CharMs(const LinkSettings& line, int speed) {
    return (1.0 + line.dataBits + (line.parity == Parity::None ? 0 : 1) + StopBitsFactor(line.stopBits)) *
           1000.0 / speed;
}

// The fast wait as the port's total read time-out (whole milliseconds, rounded up).
int FastReadMs(const LinkSettings& line, SearchProtocol protocol, bool dconChecksum, int speed,
               int latencyMs) {
    const int index = FindSpeedIndex(speed);
    const double charMs = CharMs(line, speed);
    const double ms = SearchProbeBytes(protocol, dconChecksum) * charMs + kSilentIntervalByIndex[index] +
                      charMs + std::max(latencyMs, 0) + kFastMarginMs;
    return static_cast<int>(std::ceil(ms));
}

enum class Identity { Read, NotRead, TimeoutsFailed, PortLost };

// Reads the name and firmware of the module just found over Modbus. The search's time-outs are
// too short for this reply at the slow speeds, so the read has its own and puts the search's back.
// The time-out runs from the write's return, which comes as soon as the port has taken the
// request (a USB adapter, a pseudo-terminal), so it covers the request's own time on the line
// too: at 1200 and 2400 bit/s the reply alone would otherwise be cut short.
Identity ReadIdentity(ModuleLine& line, std::uint8_t address, int searchExpectedBytes,
                      InventoryModule& module) {
    ModbusExchange& ex = *line.modbusExchange;
    if (!line.port.SetReplyTimeouts(ex.silentIntervalMs, kIdentityReplyBytes + kIdentityRequestBytes, 0))
        return line.port.Lost() ? Identity::PortLost : Identity::TimeoutsFailed;
    ex.request.address = address;
    bool read = false;
    for (int tries = 0; !read && tries < kIdentityTries; ++tries) {
        if (tries > 0) {
            // A late answer to the last try ends before the next request goes out, so that it
            // cannot pass for the answer to that one; the request clears what is left.
            const double charMs = CharMs(line.settings, line.settings.speed);
            std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(
                (kIdentityReplyBytes + kIdentityRequestBytes + 3) * charMs + ex.silentIntervalMs + 20.0));
        }
        read =
            line.modbus.ReadRegisters(ex, kReadHoldingRegisters, kIdentityFirstRegister, kIdentityCount).ok();
        if (line.port.Lost()) return Identity::PortLost;
    }
    if (read) {
        module.identified = true;
        module.name = DecodeModuleName(&ex.reply.registers[0]);
        module.firmware = DecodeFirmwareVersion(&ex.reply.registers[6]);
        module.moduleType = ModuleTypeFromName(module.name);
    }
    if (!line.port.SetReplyTimeouts(ex.silentIntervalMs, searchExpectedBytes, 0))
        return line.port.Lost() ? Identity::PortLost : Identity::TimeoutsFailed;
    return read ? Identity::Read : Identity::NotRead;
}

}  // namespace

std::vector<int> AllInventorySpeeds() {
    std::vector<int> speeds;
    for (int i = kSpeedCount - 1; i >= 0; --i) speeds.push_back(kSpeedByIndex[i]);
    return speeds;
}

bool NormaliseInventorySpeeds(std::vector<int>& speeds) {
    if (speeds.empty()) {
        speeds = AllInventorySpeeds();
        return true;
    }
    std::vector<int> sorted = speeds;
    for (int speed : sorted) {
        if (FindSpeedIndex(speed) < 0) return false;
    }
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    speeds = std::move(sorted);
    return true;
}

double InventoryProbeMs(SearchProtocol protocol, bool dconChecksum, int speed, const LinkSettings& line,
                        bool thorough, int adapterLatencyMs) {
    const int index = FindSpeedIndex(speed);
    if (index < 0) return 0.0;
    if (!thorough) return FastReadMs(line, protocol, dconChecksum, speed, adapterLatencyMs);
    return SearchProbeBoundMs(protocol, dconChecksum, index, line.dataBits,
                              line.parity == Parity::None ? 0 : 1, StopBitsFactor(line.stopBits));
}

double InventoryBoundMs(SearchProtocol protocol, bool dconChecksum, const std::vector<int>& speeds,
                        const LinkSettings& line, bool thorough, int adapterLatencyMs) {
    const int addresses = kSearchLastAddress - kSearchFirstAddress + 1;
    double total = 0.0;
    for (int speed : speeds)
        total +=
            addresses * InventoryProbeMs(protocol, dconChecksum, speed, line, thorough, adapterLatencyMs);
    return total;
}

std::string InventoryLatencyNote(const std::string& device) {
    const int ms = UsbLatencyTimerMs(device);
    if (ms <= 1) return {};
    const std::string name = std::filesystem::path(ResolvePortName(device)).filename().string();
    return Text(OpsMsg::InventoryLatencyNote, device, ms, name);
}

std::string FormatDuration(double ms) {
    const long seconds = ms <= 0 ? 0 : static_cast<long>(ms / 1000.0 + 0.5);
    char text[32];
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", seconds / 60, seconds % 60);
    return text;
}

std::string InventoryFoundText(int count) {
    return Text(OpsMsg::InventoryFound, count);
}

std::string InventoryProgressText(const InventoryProgress& p) {
    return Text(OpsMsg::InventoryProgress, p.speed, p.address, FormatDuration(p.elapsedMs),
                FormatDuration(p.remainingMs), p.found);
}

InventoryOutcome RunInventory(ModuleLine& line, const InventoryOptions& options,
                              const std::atomic<bool>& keepRunning, const InventoryCallbacks& callbacks) {
    InventoryOutcome outcome;
    const Clock::time_point start = Clock::now();
    std::vector<int> speeds = options.speeds;
    if (!line.hasExchanges() || !NormaliseInventorySpeeds(speeds)) {
        outcome.end = InventoryEnd::PortFailed;
        return outcome;
    }
    const SearchProtocol protocol = options.protocol;
    const bool thorough = options.thorough;
    const bool dconChecksum = line.dconExchange->checksumOn;
    const int expectedBytes = SearchExpectedBytes(protocol, dconChecksum);
    const LinkSettings frame = line.settings;  // the character frame the bounds are computed for
    const int latencyMs = thorough ? 0 : std::max(0, UsbLatencyTimerMs(line.port.Device()));
    const int perSpeed = kSearchLastAddress - kSearchFirstAddress + 1;
    const auto probeMs = [&](int speed) {
        return InventoryProbeMs(protocol, dconChecksum, speed, frame, thorough, latencyMs);
    };

    const auto finish = [&](InventoryEnd end) {
        outcome.end = end;
        outcome.elapsedMs = MsSince(start);
        return outcome;
    };
    const auto fail = [&](InventoryEnd end, std::string_view text) {
        if (callbacks.message) callbacks.message(text);
        return finish(end);
    };
    const auto portLost = [&] { return fail(InventoryEnd::PortLost, PortLostText(line.port)); };

    if (protocol == SearchProtocol::Dcon && !line.port.CarriesDcon())
        return fail(InventoryEnd::PortFailed, Text(OpsMsg::DconNotCarried));
    if (!line.port.CanSetSpeed()) {
        // The far end's speed: one pass over the addresses at it, said plainly.
        speeds = {SpeedOfIndex(SpeedIndexOf(line.settings.speed))};
        if (callbacks.message) callbacks.message(FixedSpeedScanText(line.port.Device(), speeds.front()));
    }

    InventoryProgress progress;
    progress.probesTotal = perSpeed * static_cast<int>(speeds.size());
    for (std::size_t s = 0; s < speeds.size(); ++s) {
        const int speed = speeds[s];
        const SpeedStep step = EnterSearchSpeed(line, protocol, FindSpeedIndex(speed), expectedBytes);
        if (step == SpeedStep::PortLost) return portLost();
        if (step == SpeedStep::SpeedFailed)
            return fail(InventoryEnd::PortFailed, Text(OpsMsg::SearchSpeedFailed));
        if (step == SpeedStep::TimeoutsFailed)
            return fail(InventoryEnd::PortFailed, Text(OpsMsg::SearchTimeoutsFailed));
        const double bound = probeMs(speed);
        const double fullBound = InventoryProbeMs(protocol, dconChecksum, speed, frame, true);
        double laterSpeeds = 0.0;
        for (std::size_t k = s + 1; k < speeds.size(); ++k) laterSpeeds += perSpeed * probeMs(speeds[k]);
        const std::size_t firstOfSpeed = outcome.modules.size();

        // The search's own time-outs (EnterSearchSpeed left them) or the fast wait.
        const float silentMs = line.modbusExchange->silentIntervalMs;
        const int fastMs = FastReadMs(frame, protocol, dconChecksum, speed, latencyMs);
        const double fastCharMs = CharMs(frame, speed);
        const auto useFull = [&] { return line.port.SetReplyTimeouts(silentMs, expectedBytes, 0); };
        const auto useProbeTimeouts = [&] {
            return thorough ? useFull() : line.port.SetReplyTimeouts(silentMs, expectedBytes, fastMs);
        };
        if (!useProbeTimeouts())
            return line.port.Lost() ? portLost()
                                    : fail(InventoryEnd::PortFailed, Text(OpsMsg::SearchTimeoutsFailed));

        // An address that answered: identified and listed.
        const auto list = [&](int address) -> std::optional<InventoryOutcome> {
            InventoryModule module;
            module.address = address;
            module.speed = speed;
            module.protocol = protocol;
            if (protocol == SearchProtocol::Modbus) {
                const Identity id =
                    ReadIdentity(line, static_cast<std::uint8_t>(address), expectedBytes, module);
                if (id == Identity::PortLost) return portLost();
                if (id == Identity::TimeoutsFailed)
                    return fail(InventoryEnd::PortFailed, Text(OpsMsg::SearchTimeoutsFailed));
            }
            module.description = module.identified ? std::string(ModuleTypeText(module.moduleType))
                                                   : Text(OpsMsg::InventoryUnidentified);
            outcome.modules.push_back(module);
            if (callbacks.found) callbacks.found(outcome.modules.back());
            return std::nullopt;
        };
        const auto listed = [&](int address) {
            for (std::size_t i = firstOfSpeed; i < outcome.modules.size(); ++i)
                if (outcome.modules[i].address == address) return true;
            return false;
        };
        // The fast scan's recent probes: the addresses a late answer may belong to.
        struct Asked {
            int address;
            Clock::time_point at;
        };
        std::deque<Asked> recent;
        // Something answered and not as a module at the address asked: every address asked within
        // the search's bound before now is asked again as the search asks it.
        const auto followUp = [&]() -> std::optional<InventoryOutcome> {
            const Clock::time_point now = Clock::now();
            const auto window = std::chrono::duration<double, std::milli>(fullBound + kFastMarginMs);
            std::vector<int> again;
            for (const Asked& a : recent)
                if (now - a.at <= window && !listed(a.address)) again.push_back(a.address);
            recent.clear();
            // The answer that gave the sign may still be on the line: asked over it, a module
            // would not hear the request, or its reply would run into this one's.
            const auto quiet = std::chrono::microseconds(
                static_cast<long>(1000.0 * (silentMs + 2.0 * fastCharMs) + 1000.0 * std::max(latencyMs, 0)));
            for (int waiting = -1;;) {
                const int now = line.port.BytesWaiting();
                if (now == waiting) break;
                waiting = now;
                std::this_thread::sleep_for(quiet);
            }
            line.port.DiscardInput();
            if (!useFull())
                return line.port.Lost() ? portLost()
                                        : fail(InventoryEnd::PortFailed, Text(OpsMsg::SearchTimeoutsFailed));
            for (const int address : again) {
                for (int tries = 0; tries <= kSearchReprobesPerAddress; ++tries) {
                    const ProbeResult probe = SearchProbe(line, protocol, static_cast<std::uint8_t>(address));
                    if (probe == ProbeResult::PortLost) return portLost();
                    if (probe == ProbeResult::SendFailed)
                        return fail(InventoryEnd::SendFailed, Text(OpsMsg::SendFailed));
                    if (probe == ProbeResult::Found) {
                        if (auto ended = list(address)) return ended;
                        break;
                    }
                    if (probe == ProbeResult::NoAnswer) break;
                }
            }
            // Whatever the last of these left on the line is no sign of the next address.
            line.port.DiscardInput();
            if (!useProbeTimeouts())
                return line.port.Lost() ? portLost()
                                        : fail(InventoryEnd::PortFailed, Text(OpsMsg::SearchTimeoutsFailed));
            return std::nullopt;
        };

        int address = kSearchFirstAddress;
        int reprobes = 0;
        while (address <= kSearchLastAddress) {
            if (callbacks.progress) {
                progress.speed = speed;
                progress.address = address;
                progress.found = static_cast<int>(outcome.modules.size());
                progress.elapsedMs = MsSince(start);
                progress.remainingMs = (kSearchLastAddress - address + 1) * bound + laterSpeeds;
                callbacks.progress(progress);
            }
            const auto a = static_cast<std::uint8_t>(address);
            // Bytes that came after the last probe's read had ended: a late answer.
            const bool late = !thorough && line.port.BytesWaiting() > 0;
            if (late) {
                if (auto ended = followUp()) return *ended;
            }
            bool heard = false;
            const Clock::time_point sent = Clock::now();
            const ProbeResult probe = SearchProbe(line, protocol, a, &heard);
            if (probe == ProbeResult::PortLost) return portLost();
            if (probe == ProbeResult::SendFailed)
                return fail(InventoryEnd::SendFailed, Text(OpsMsg::SendFailed));
            bool next = probe == ProbeResult::NoAnswer || reprobes == kSearchReprobesPerAddress;
            if (probe == ProbeResult::Found) {
                if (auto ended = list(address)) return *ended;
                if (!thorough && !useProbeTimeouts())
                    return line.port.Lost()
                               ? portLost()
                               : fail(InventoryEnd::PortFailed, Text(OpsMsg::SearchTimeoutsFailed));
                next = true;
            } else if (!thorough) {
                recent.push_back({address, sent});
                while (recent.size() > static_cast<std::size_t>(perSpeed)) recent.pop_front();
                if (heard || probe == ProbeResult::OtherAddress) {
                    if (auto ended = followUp()) return *ended;
                }
                next = true;
            }
            if (next) {
                ++address;
                ++progress.probesDone;
                reprobes = 0;
            } else {
                ++reprobes;
            }
            if (!keepRunning) return finish(InventoryEnd::Cancelled);
        }
        // The last addresses' late answers come after the loop: looked at before the next speed.
        if (!thorough) {
            const auto quiet = std::chrono::duration<double, std::milli>(fullBound);
            while (!recent.empty() && Clock::now() - recent.back().at < quiet) {
                if (line.port.BytesWaiting() > 0) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (line.port.BytesWaiting() > 0) {
                if (auto ended = followUp()) return *ended;
            }
        }
        // In address order within the speed, however a follow-up found them.
        std::stable_sort(
            outcome.modules.begin() + static_cast<std::ptrdiff_t>(firstOfSpeed), outcome.modules.end(),
            [](const InventoryModule& x, const InventoryModule& y) { return x.address < y.address; });
    }
    return finish(InventoryEnd::Completed);
}

bool BusInventory::start(InventoryOptions options, Events events) {
    if (worker_.running() || !line_.hasExchanges() || !NormaliseInventorySpeeds(options.speeds)) return false;
    return worker_.start(
        events.message, [this, options = std::move(options), events](const std::atomic<bool>& keepRunning,
                                                                     const LineWorker::Message& message) {
            InventoryCallbacks callbacks;
            callbacks.progress = events.progress;
            callbacks.found = events.found;
            callbacks.message = message;
            const InventoryOutcome outcome = RunInventory(line_, options, keepRunning, callbacks);
            return std::function<void()>([done = events.done, outcome] {
                if (done) done(outcome);
            });
        });
}
