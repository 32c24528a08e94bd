#include "ops/BusInventory.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "ops/OpFailure.h"
#include "ops/PortLost.h"
#include "ops/SearchProbe.h"

namespace {

using Clock = std::chrono::steady_clock;

// The identity: the name (registers 10 - 15) and the firmware (16, 17) in one read.
constexpr std::uint16_t kIdentityFirstRegister = 10;
constexpr std::uint16_t kIdentityCount = 8;
constexpr int kIdentityReplyBytes = 5 + 2 * kIdentityCount;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int IndexOfSpeed(int speed) {
    for (int i = 0; i < kSpeedCount; ++i) {
        if (kSpeedByIndex[i] == speed) return i;
    }
    return -1;
}

double ProbeBoundAt(const LinkSettings& line, SearchProtocol protocol, bool dconChecksum, int speed) {
    return SearchProbeBoundMs(protocol, dconChecksum, IndexOfSpeed(speed), line.dataBits,
                              line.parity == Parity::None ? 0 : 1, StopBitsFactor(line.stopBits));
}

enum class Identity { Read, NotRead, TimeoutsFailed, PortLost };

// Reads the name and firmware of the module just found over Modbus. The search's time-outs are
// too short for this reply at the slow speeds, so the read has its own and puts the search's back.
Identity ReadIdentity(ModuleLine& line, std::uint8_t address, int searchExpectedBytes,
                      InventoryModule& module) {
    ModbusExchange& ex = *line.modbusExchange;
    if (!line.port.SetReplyTimeouts(ex.silentIntervalMs, kIdentityReplyBytes, 0))
        return line.port.Lost() ? Identity::PortLost : Identity::TimeoutsFailed;
    ex.request.address = address;
    ex.request.function = 3;
    ex.request.startRegister = kIdentityFirstRegister;
    ex.request.count = kIdentityCount;
    bool read = false;
    if (line.modbus.SendReadRequest(ex)) {
        const int received = line.modbus.ReceiveReadReply(ex);
        read = CModbusCom::CheckAnswer(ex, received) == kModbusOk;
    }
    if (line.port.Lost()) return Identity::PortLost;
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
        if (IndexOfSpeed(speed) < 0) return false;
    }
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    speeds = std::move(sorted);
    return true;
}

double InventoryBoundMs(SearchProtocol protocol, bool dconChecksum, const std::vector<int>& speeds,
                        const LinkSettings& line) {
    const int addresses = kSearchLastAddress - kSearchFirstAddress + 1;
    double total = 0.0;
    for (int speed : speeds) {
        if (IndexOfSpeed(speed) >= 0) total += addresses * ProbeBoundAt(line, protocol, dconChecksum, speed);
    }
    return total;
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
    return "Найдено модулей: " + std::to_string(count);
}

std::string InventoryProgressText(const InventoryProgress& p) {
    return SearchProgressText(p.speed, p.address) + "    Прошло " + FormatDuration(p.elapsedMs) +
           ", осталось " + FormatDuration(p.remainingMs) + "    " + InventoryFoundText(p.found);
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
    const bool dconChecksum = line.dconExchange->checksumOn;
    const int expectedBytes = SearchExpectedBytes(protocol, dconChecksum);
    const LinkSettings frame = line.settings;  // the character frame the bounds are computed for
    const int perSpeed = kSearchLastAddress - kSearchFirstAddress + 1;

    const auto finish = [&](InventoryEnd end) {
        outcome.end = end;
        outcome.elapsedMs = MsSince(start);
        return outcome;
    };
    const auto fail = [&](InventoryEnd end, std::string_view text) {
        if (callbacks.message) callbacks.message(text);
        return finish(end);
    };
    const auto portLost = [&] { return fail(InventoryEnd::PortLost, PortLostText(line.port.Device())); };

    InventoryProgress progress;
    progress.probesTotal = perSpeed * static_cast<int>(speeds.size());
    for (std::size_t s = 0; s < speeds.size(); ++s) {
        const int speed = speeds[s];
        const SpeedStep step = EnterSearchSpeed(line, protocol, IndexOfSpeed(speed), expectedBytes);
        if (step == SpeedStep::PortLost) return portLost();
        if (step == SpeedStep::SpeedFailed) return fail(InventoryEnd::PortFailed, kSearchSpeedFailedText);
        if (step == SpeedStep::TimeoutsFailed)
            return fail(InventoryEnd::PortFailed, kSearchTimeoutsFailedText);
        const double bound = ProbeBoundAt(frame, protocol, dconChecksum, speed);
        double laterSpeeds = 0.0;
        for (std::size_t k = s + 1; k < speeds.size(); ++k)
            laterSpeeds += perSpeed * ProbeBoundAt(frame, protocol, dconChecksum, speeds[k]);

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
            const ProbeResult probe = SearchProbe(line, protocol, a);
            if (probe == ProbeResult::PortLost) return portLost();
            if (probe == ProbeResult::SendFailed) return fail(InventoryEnd::SendFailed, kSendFailedText);
            bool next = probe == ProbeResult::NoAnswer || reprobes == kSearchReprobesPerAddress;
            if (probe == ProbeResult::Found) {
                InventoryModule module;
                module.address = address;
                module.speed = speed;
                module.protocol = protocol;
                if (protocol == SearchProtocol::Modbus) {
                    const Identity id = ReadIdentity(line, a, expectedBytes, module);
                    if (id == Identity::PortLost) return portLost();
                    if (id == Identity::TimeoutsFailed)
                        return fail(InventoryEnd::PortFailed, kSearchTimeoutsFailedText);
                }
                module.description = module.identified ? std::string(ModuleTypeText(module.moduleType))
                                                       : kInventoryUnidentifiedText;
                outcome.modules.push_back(module);
                if (callbacks.found) callbacks.found(outcome.modules.back());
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
    }
    return finish(InventoryEnd::Completed);
}

bool BusInventory::start(InventoryOptions options, Events events) {
    if (worker_.running() || !line_.hasExchanges() || !NormaliseInventorySpeeds(options.speeds)) return false;
    return worker_.start(events.message, [this, options = std::move(options), events](
                                             const std::atomic<bool>& keepRunning, const LineWorker::Message& message) {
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
