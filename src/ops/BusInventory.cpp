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
#include "protocol/Checksums.h"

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

// Addresses a gateway has answered before the time left is reckoned from its own pace.
constexpr int kGatewayEstimateAfter = 4;

// How much later than the search's bound an answer may still be taken for one of the addresses
// asked: the scheduling of a busy machine at either end (the simulator's, or ours between the
// read and the look at the clock) delays bytes well past a line's own timing. Costs time only
// when a sign cannot be read for the address it names.
constexpr double kLateAllowanceMs = 30.0;

// The probe's frames: the request (and its echo), the answer, an exception.
constexpr std::size_t kProbeRequestBytes = 8;
constexpr std::size_t kProbeReplyBytes = 7;
constexpr std::size_t kProbeExceptionBytes = 5;

double CharMs(const LinkSettings& line, int speed) {
    return (1.0 + line.dataBits + (line.parity == Parity::None ? 0 : 1) + StopBitsFactor(line.stopBits)) *
           1000.0 / speed;
}

// The fast wait as the port's total read time-out (whole milliseconds, rounded up).
int FastReadMs(const LinkSettings& line, SearchProtocol protocol, bool dconChecksum, int speed,
               int latencyMs) {
    const int index = FindSpeedIndex(speed);
    const double charMs = CharMs(line, speed);
    // A module waits 3.5 characters before it answers, or the table's silent interval where that
    // is longer (the slow speeds): a module that keeps to the character count is no late one.
    const double turnaround = std::max(3.5 * charMs, static_cast<double>(kSilentIntervalByIndex[index]));
    const double ms = SearchProbeBytes(protocol, dconChecksum) * charMs + turnaround + charMs +
                      std::max(latencyMs, 0) + kFastMarginMs;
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
    // A gateway answers every request itself: each probe waits for that answer (up to the gateway
    // time-out), and nothing needs following up.
    const bool gateway = line.port.AnswersEveryRequest();
    const bool waitEach = thorough || gateway;
    const int gatewayMs = std::max(1, options.gatewayTimeoutMs);
    const double extraMs = line.port.ExtraReplyMs();
    const int latencyMs = waitEach ? 0 : std::max(0, UsbLatencyTimerMs(line.port.Device()));
    const int perSpeed = kSearchLastAddress - kSearchFirstAddress + 1;
    const auto probeMs = [&](int speed) {
        if (gateway) return gatewayMs + extraMs;
        return InventoryProbeMs(protocol, dconChecksum, speed, frame, thorough, latencyMs) + extraMs;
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

    bool speedRefusalSaid = false;
    InventoryProgress progress;
    progress.probesTotal = perSpeed * static_cast<int>(speeds.size());
    for (std::size_t s = 0; s < speeds.size(); ++s) {
        const int speed = speeds[s];
        const SpeedStep step = EnterSearchSpeed(line, protocol, FindSpeedIndex(speed), expectedBytes);
        if (step == SpeedStep::PortLost) return portLost();
        if (step == SpeedStep::SpeedFailed && line.port.IsOpen()) {
            // A serial server that keeps its own speed: scanning this one would find its modules
            // again under a speed they do not have. Said once; the other speeds go on.
            if (!speedRefusalSaid && callbacks.message) callbacks.message(line.port.FailureText());
            speedRefusalSaid = true;
            progress.probesDone += perSpeed;
            continue;
        }
        if (step == SpeedStep::SpeedFailed)
            return fail(InventoryEnd::PortFailed, Text(OpsMsg::SearchSpeedFailed));
        if (step == SpeedStep::TimeoutsFailed)
            return fail(InventoryEnd::PortFailed, Text(OpsMsg::SearchTimeoutsFailed));
        const double bound = probeMs(speed);
        const double fullBound = InventoryProbeMs(protocol, dconChecksum, speed, frame, true) + extraMs;
        double laterSpeeds = 0.0;
        for (std::size_t k = s + 1; k < speeds.size(); ++k) laterSpeeds += perSpeed * probeMs(speeds[k]);
        const std::size_t firstOfSpeed = outcome.modules.size();

        // The search's own time-outs (EnterSearchSpeed left them) or the fast wait.
        const float silentMs = line.modbusExchange->silentIntervalMs;
        const int fastMs = FastReadMs(frame, protocol, dconChecksum, speed, latencyMs);
        const double fastCharMs = CharMs(frame, speed);
        const auto useFull = [&] {
            return line.port.SetReplyTimeouts(silentMs, expectedBytes, gateway ? gatewayMs : 0);
        };
        const auto useProbeTimeouts = [&] {
            return waitEach ? useFull() : line.port.SetReplyTimeouts(silentMs, expectedBytes, fastMs);
        };
        const auto timeoutsFailed = [&] {
            return line.port.Lost() ? portLost()
                                    : fail(InventoryEnd::PortFailed, Text(OpsMsg::SearchTimeoutsFailed));
        };
        if (!useProbeTimeouts()) return timeoutsFailed();

        // An address that answered: identified and listed.
        // `exception`: the Modbus exception the probe was answered with; such a device is listed
        // as it answered, with nothing more read from it.
        const auto list = [&](int address, int exception = 0) -> std::optional<InventoryOutcome> {
            InventoryModule module;
            module.address = address;
            module.speed = speed;
            module.protocol = protocol;
            module.exception = exception;
            if (exception > 0) {
                char code[8];
                std::snprintf(code, sizeof code, "%02X", static_cast<unsigned>(exception & 0xFF));
                module.description = Text(OpsMsg::InventoryDeviceException, code);
                outcome.modules.push_back(module);
                if (callbacks.found) callbacks.found(outcome.modules.back());
                return std::nullopt;
            }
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
        // The fast scan's probes at this speed: the addresses a late answer may belong to.
        struct Asked {
            int address;
            Clock::time_point at;
        };
        std::deque<Asked> recent;
        int highestAsked = 0;
        // What a sign's bytes name. Only whole probe answers, exceptions and echoes of our own
        // probes make a clean reading: then exactly the addresses they name are asked again.
        // Anything else (garbled, collided, cut, noise) tells nobody: the window below is asked.
        const auto named = [&](const std::vector<std::uint8_t>& bytes) -> std::optional<std::vector<int>> {
            if (protocol != SearchProtocol::Modbus) return std::nullopt;
            std::vector<int> names;
            const auto crcOk = [&](std::size_t at, std::size_t length) {
                if (at + length > bytes.size()) return false;
                const std::uint16_t crc = Crc16(bytes.data() + at, length - 2);
                return bytes[at + length - 2] == (crc & 0xFF) && bytes[at + length - 1] == (crc >> 8);
            };
            for (std::size_t at = 0; at < bytes.size();) {
                const std::uint8_t function = at + 1 < bytes.size() ? bytes[at + 1] : 0;
                if (function == kReadHoldingRegisters && at + 2 < bytes.size() && bytes[at + 2] == 2 &&
                    crcOk(at, kProbeReplyBytes)) {
                    names.push_back(bytes[at]);
                    at += kProbeReplyBytes;
                } else if (function == (kReadHoldingRegisters | 0x80) && crcOk(at, kProbeExceptionBytes)) {
                    names.push_back(bytes[at]);
                    at += kProbeExceptionBytes;
                } else if (function == kReadHoldingRegisters && crcOk(at, kProbeRequestBytes)) {
                    at += kProbeRequestBytes;  // our own probe, echoed by the line
                } else {
                    return std::nullopt;
                }
            }
            return names;
        };
        // Bytes on the line now, once it has gone quiet: the rest of whatever gave the sign. The
        // answer that gave it may still be coming: asked over it, a module would not hear the
        // request, or its reply would run into this one's.
        const auto takeRest = [&](std::vector<std::uint8_t>& bytes) {
            const auto quiet = std::chrono::microseconds(
                static_cast<long>(1000.0 * (silentMs + 2.0 * fastCharMs + line.port.ExtraReplyMs()) +
                                  1000.0 * std::max(latencyMs, 0)));
            for (int waiting = -1;;) {
                const int now = line.port.BytesWaiting();
                if (now == waiting) break;
                waiting = now;
                std::this_thread::sleep_for(quiet);
            }
            std::uint8_t buffer[256];
            for (int n = line.port.BytesWaiting(); n > 0 && !line.port.Lost(); n = line.port.BytesWaiting()) {
                const int got =
                    line.port.Read(buffer, static_cast<std::uint16_t>(std::min<int>(n, sizeof buffer)));
                if (got <= 0) break;
                bytes.insert(bytes.end(), buffer, buffer + got);
            }
            line.port.DiscardInput();
        };
        // Something answered and not as a module at the address asked. `bytes` are what came;
        // `whole` is false when some were dropped unseen. `since`: the earliest they can have come.
        const auto followUp = [&](std::vector<std::uint8_t> bytes, bool whole,
                                  Clock::time_point since) -> std::optional<InventoryOutcome> {
            takeRest(bytes);
            if (line.port.Lost()) return portLost();
            std::vector<int> again;
            const auto add = [&](int address) {
                if (address >= kSearchFirstAddress && address <= highestAsked && !listed(address) &&
                    std::find(again.begin(), again.end(), address) == again.end())
                    again.push_back(address);
            };
            if (const auto names = whole && !bytes.empty() ? named(bytes) : std::nullopt) {
                for (const int address : *names) add(address);
            } else {
                // Any address whose answer, within the search's bound and the scheduling of a busy
                // machine at either end, can have arrived after `since`.
                const auto window = std::chrono::duration<double, std::milli>(fullBound + kLateAllowanceMs);
                for (const Asked& a : recent)
                    if (since - a.at <= window) add(a.address);
            }
            recent.clear();
            if (!useFull()) return timeoutsFailed();
            // By index: an answer from another address asked meanwhile (a line slower than its
            // first sign showed) puts that address on the list too.
            for (std::size_t k = 0; k < again.size(); ++k) {
                const int address = again[k];
                for (int tries = 0; tries <= kSearchReprobesPerAddress; ++tries) {
                    ProbeSigns reply;
                    const ProbeResult probe =
                        SearchProbe(line, protocol, static_cast<std::uint8_t>(address), &reply);
                    if (probe == ProbeResult::PortLost) return portLost();
                    if (probe == ProbeResult::SendFailed)
                        return fail(InventoryEnd::SendFailed, Text(OpsMsg::SendFailed));
                    if (reply.exception > 0) {
                        if (auto ended = list(address, reply.exception)) return ended;
                        break;
                    }
                    if (probe == ProbeResult::Found) {
                        if (auto ended = list(address)) return ended;
                        break;
                    }
                    if (probe == ProbeResult::NoAnswer || probe == ProbeResult::Busy) break;
                    if (probe == ProbeResult::OtherAddress && protocol == SearchProtocol::Modbus)
                        add(line.modbusExchange->reply.address);
                    else if (probe == ProbeResult::OtherAddress)
                        add(line.dconExchange->reply.address);
                }
            }
            // Whatever the last of these left on the line is no sign of the next address.
            line.port.DiscardInput();
            if (!useProbeTimeouts()) return timeoutsFailed();
            return std::nullopt;
        };
        // The start of the last probe's read: bytes found waiting after it came no earlier.
        Clock::time_point lastSent = Clock::now();
        const Clock::time_point speedStart = lastSent;

        int address = kSearchFirstAddress;
        int reprobes = 0;
        while (address <= kSearchLastAddress) {
            if (callbacks.progress) {
                progress.speed = speed;
                progress.address = address;
                progress.found = static_cast<int>(outcome.modules.size());
                progress.elapsedMs = MsSince(start);
                // A gateway's time-out bounds each address; what its answers have taken so far
                // tells the time left better once a few have come.
                const int done = address - kSearchFirstAddress;
                const double each =
                    gateway && done >= kGatewayEstimateAfter ? std::min(bound, MsSince(speedStart) / done) : bound;
                progress.remainingMs = (kSearchLastAddress - address + 1) * each + laterSpeeds;
                callbacks.progress(progress);
            }
            const auto a = static_cast<std::uint8_t>(address);
            // Bytes that came after the last probe's read had ended: a late answer.
            if (!waitEach && line.port.BytesWaiting() > 0) {
                if (auto ended = followUp({}, true, lastSent)) return *ended;
            }
            ProbeSigns signs;
            const Clock::time_point sent = Clock::now();
            ProbeResult probe = SearchProbe(line, protocol, a, &signs);
            if (probe == ProbeResult::PortLost) return portLost();
            if (probe == ProbeResult::SendFailed)
                return fail(InventoryEnd::SendFailed, Text(OpsMsg::SendFailed));
            highestAsked = std::max(highestAsked, address);
            std::vector<std::uint8_t> heardBytes;
            if (!waitEach && protocol == SearchProtocol::Modbus &&
                (signs.heard || probe == ProbeResult::OtherAddress)) {
                const auto rx = line.modbus.LastReceived();
                heardBytes.assign(rx.begin(), rx.end());
                const std::size_t own = static_cast<std::size_t>(line.modbus.AnswerBytes());
                const std::size_t echo = heardBytes.size() - own;
                // The start of this address's own answer, cut by the short wait: the rest is
                // waited for at the search's time-outs rather than asked for again.
                if (probe == ProbeResult::NoAnswer && own >= 1 && own < kProbeReplyBytes &&
                    heardBytes[echo] == a && (own < 2 || heardBytes[echo + 1] == kReadHoldingRegisters)) {
                    if (!useFull()) return timeoutsFailed();
                    ModbusExchange& ex = *line.modbusExchange;
                    const int received = line.modbus.ReceiveRestOfReadReply(ex);
                    if (line.port.Lost()) return portLost();
                    if (CModbusCom::CheckReply(ex, received) == kModbusOk && ex.reply.address == a)
                        probe = ProbeResult::Found;
                    const int exception = ModbusExceptionOf(CModbusCom::CheckAnswer(ex, received));
                    if (exception > 0 && ex.reply.address == a) signs.exception = exception;
                    const auto all = line.modbus.LastReceived();
                    heardBytes.assign(all.begin(), all.end());
                    if (!useProbeTimeouts()) return timeoutsFailed();
                }
            }
            const Clock::time_point previousSent = lastSent;
            lastSent = sent;
            bool next = probe == ProbeResult::NoAnswer || reprobes == kSearchReprobesPerAddress;
            if (probe == ProbeResult::Busy) {
                outcome.busy.push_back({address, speed});
                next = true;
            } else if (probe == ProbeResult::Found || signs.exception > 0) {
                if (auto ended = list(address, signs.exception)) return *ended;
                if (!useProbeTimeouts()) return timeoutsFailed();
                // A late answer dropped before this probe went out is still owed a follow-up.
                if (!waitEach && signs.stale) {
                    if (auto ended = followUp({}, false, previousSent)) return *ended;
                }
                next = true;
            } else if (!waitEach) {
                recent.push_back({address, sent});
                while (recent.size() > static_cast<std::size_t>(perSpeed)) recent.pop_front();
                if (signs.stale) {
                    // Bytes came just before this probe went out and were dropped unseen.
                    if (auto ended = followUp({}, false, previousSent)) return *ended;
                } else if (signs.heard || probe == ProbeResult::OtherAddress) {
                    if (auto ended = followUp(std::move(heardBytes), true, sent)) return *ended;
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
        if (!waitEach) {
            const auto quiet = std::chrono::duration<double, std::milli>(fullBound + kLateAllowanceMs);
            while (!recent.empty() && Clock::now() - recent.back().at < quiet) {
                if (line.port.BytesWaiting() > 0) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (line.port.BytesWaiting() > 0) {
                if (auto ended = followUp({}, true, lastSent)) return *ended;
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
