#include "Simulator.h"

#include <poll.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "DconResponder.h"
#include "ModbusResponder.h"
#include "StateReport.h"
#include "model/ModuleCatalogue.h"
#include "protocol/Checksums.h"

namespace {

constexpr std::size_t kMaxRequest = 512;
constexpr int kDconLineGapMs = 1000;  // an unfinished DCON line older than this is dropped

long MsBetween(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count());
}

}  // namespace

Simulator::Simulator(const SimOptions& options, SimPort& port, const ModuleModel& model,
                     const InputSource& inputs)
    : options(options),
      port(port),
      inputs(inputs),
      faults(options.faults),
      lastByte(Clock::now()),
      start(Clock::now()) {
    if (options.stream > 0 &&
        std::find(options.streamWrong.begin(), options.streamWrong.end(), 1) != options.streamWrong.end()) {
        // The stream's first module is of the other type too.
        const std::string name(ReportedNameOf(options.streamWrongType));
        stations.emplace_back(ModuleModel(options.streamWrongType, name, options.firmware, options.line),
                              options.line, name, options.firmware);
    } else {
        stations.emplace_back(model, options.line, options.name, options.firmware);
    }
    for (const ExtraModule& m : options.modules) {
        const std::string name(ReportedNameOf(m.type));
        stations.emplace_back(ModuleModel(m.type, name, options.firmware, m.line), m.line, name,
                              options.firmware);
    }
    for (Station& st : stations) st.lastByte = lastByte;
}

void Simulator::Log(const std::string& text) const {
    if (!options.log) return;
    const double t = std::chrono::duration<double>(Clock::now() - start).count();
    std::fprintf(stderr, "[%9.3f] %s\n", t, text.c_str());
}

std::string Simulator::Show(const Station& st, const std::vector<std::uint8_t>& bytes) const {
    const std::string text = st.active.protocol == Protocol::Modbus ? HexText(bytes) : EscapedText(bytes);
    if (stations.size() == 1) return text;
    return "[" + std::to_string(st.active.address) + "@" + std::to_string(SpeedOf(st.active)) + "] " + text;
}

void Simulator::Changed() {
    if (options.stateFile.empty()) return;
    const Station& main = stations.front();
    if (!WriteStateFile(options.stateFile, StateJson(main.model, main.active, main.name, main.firmware))) {
        std::fprintf(stderr, "kvr-sim: %s\n", Text(SimMsg::StateFileFailed, options.stateFile).c_str());
    }
}

// The silent interval that ends a Modbus frame: 3.5 characters, but never below what the
// scheduler can tell apart from a write split by the kernel.
int GapMsFor(const LineSettings& line) {
    const double ms = 3.5 * CharTimeUs(line) / 1000.0;
    return std::max(5, static_cast<int>(std::ceil(ms)));
}

int Simulator::GapMs(const Station& st) const {
    return GapMsFor(st.active);
}

void Simulator::Pause(double ms) {
    if (ms <= 0) return;
    PauseUntil(Clock::now() + std::chrono::microseconds(static_cast<long>(ms * 1000)));
}

void Simulator::PauseUntil(Clock::time_point until) {
    while (!flags->stop) {
        const auto left = until - Clock::now();
        if (left <= Clock::duration::zero()) break;
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        ppoll(nullptr, 0, &ts, waitMask);
    }
}

int Simulator::Run(SignalFlags& signalFlags, const sigset_t& mask) {
    flags = &signalFlags;
    waitMask = &mask;
    const auto sinceStart = [&](Clock::time_point t) {
        return std::chrono::duration_cast<InputSource::Ms>(t - start);
    };
    ModuleModel* mainModel = &stations.front().model;
    mainModel->SetInputs(inputs.At(InputSource::Ms(0)));
    InputSource::Ms inputsSeen{0};
    Changed();
    if (options.closeAfter == 0) closing = Clock::now();

    while (!flags->stop && !portFailed) {
        auto now = Clock::now();
        long timeout = 200;  // the watchdog's resolution
        if (const auto next = inputs.NextChange(sinceStart(now))) {
            timeout = std::min<long>(timeout, std::max<long>(0, (*next - sinceStart(now)).count() + 1));
        }
        for (const Station& st : stations) {
            if (st.pending.empty()) continue;
            const int gap = st.active.protocol == Protocol::Modbus ? GapMs(st) : kDconLineGapMs;
            timeout = std::min<long>(timeout, std::max<long>(0, gap - MsBetween(st.lastByte, now)));
        }
        if (const auto event = NextStreamEvent())
            timeout = std::min<long>(timeout, std::max<long>(0, MsBetween(now, *event) + 1));
        if (closing) {
            if (CloseWhenRead(now)) break;
            timeout = std::min<long>(timeout, 5);
        }
        pollfd p{port.Fd(), POLLIN, 0};
        timespec ts{timeout / 1000, (timeout % 1000) * 1000000};
        const int ready = ppoll(&p, 1, &ts, waitMask);
        now = Clock::now();

        if (flags->dump) {
            flags->dump = 0;
            const Station& main = stations.front();
            std::fputs(StateJson(main.model, main.active, main.name, main.firmware).c_str(), stderr);
            std::fflush(stderr);
        }
        if (flags->stop) break;
        if (ready > 0 && (p.revents & (POLLIN | POLLERR | POLLHUP))) {
            // A hung-up device keeps reporting itself readable with nothing to read.
            if (TakeBytes(now) == 0 && (p.revents & (POLLERR | POLLHUP)) && !(p.revents & POLLIN)) {
                std::fprintf(stderr, "kvr-sim: %s\n", Text(SimMsg::PortHungUp).c_str());
                portFailed = true;
            }
        }

        for (Station& st : stations) {
            if (!st.present) continue;
            if (st.active.protocol == Protocol::Modbus) {
                FrameModbus(st, now,
                            !st.pending.empty() && MsBetween(st.lastByte, Clock::now()) >= GapMs(st));
            } else {
                FrameDcon(st, now,
                          !st.pending.empty() && MsBetween(st.lastByte, Clock::now()) >= kDconLineGapMs);
            }
        }
        StreamStep(Clock::now());

        if (port.ClearStaleExclusive()) Log(Text(SimMsg::LogClearedExclusive));
        now = Clock::now();
        mainModel = &stations.front().model;
        // Every input change that fell due, in order: a loop that comes round late (a busy
        // machine) must not skip a pulse the counters are there to count.
        const InputSource::Ms t = sinceStart(now);
        bool changed = false;
        for (auto next = inputs.NextChange(inputsSeen); next && *next <= t; next = inputs.NextChange(*next))
            changed = mainModel->SetInputs(inputs.At(*next)) || changed;
        inputsSeen = t;
        for (Station& st : stations) changed = st.model.Tick(now) || changed;
        if (changed) Changed();
    }
    return portFailed ? 1 : 0;
}

bool Simulator::CloseWhenRead(Clock::time_point now) {
    // The last reply first has to reach the master's end and be read there: the kernel moves
    // bytes between the two ends of a pseudo-terminal a little later than they were written.
    constexpr auto kSettle = std::chrono::milliseconds(50);
    if (now - *closing < kSettle || port.MasterHasUnread()) return false;
    port.CloseLine();
    std::fprintf(stderr, "kvr-sim: %s\n", Text(SimMsg::LineClosed, replies).c_str());
    return true;
}

std::size_t Simulator::TakeBytes(Clock::time_point now) {
    std::uint8_t buf[256];
    std::size_t taken = 0;
    for (;;) {
        const long n = port.ReadSome(buf, sizeof buf);
        if (n < 0) {
            std::fprintf(stderr, "kvr-sim: %s\n", Text(SimMsg::PortFailed).c_str());
            portFailed = true;
            return taken;
        }
        if (n == 0) return taken;
        if (closing) continue;  // the line is as good as gone: nothing more is heard on it
        // The master's own bytes come back to it as they go out on the wire.
        if (options.echo && !port.WriteAll(buf, static_cast<std::size_t>(n)))
            Log(Text(SimMsg::LogEchoFailed));
        taken += static_cast<std::size_t>(n);
        lastByte = now;
        for (Station& st : stations) {
            if (!st.present) continue;
            std::vector<std::uint8_t>& pending = st.pending;
            pending.insert(pending.end(), buf, buf + n);
            st.lastByte = now;
            if (pending.size() > kMaxRequest) {
                // Longer than any request: a stream of noise. Keep the tail only.
                if (stations.size() == 1) Log(Text(SimMsg::LogNoiseDropped, pending.size() - kMaxRequest));
                pending.erase(pending.begin(), pending.end() - static_cast<long>(kMaxRequest));
            }
        }
    }
}

void Simulator::FrameModbus(Station& st, Clock::time_point now, bool gapEnded) {
    std::vector<std::uint8_t>& pending = st.pending;
    const LineSettings& active = st.active;
    // A complete, intact frame of a known function is taken at once; anything else waits for
    // the silent interval that ends a frame on the line.
    while (!pending.empty() && active.protocol == Protocol::Modbus) {
        const std::size_t length = ModbusFrameLength(pending.data(), pending.size());
        if (length >= 4 && pending.size() >= length) {
            const std::uint16_t crc = Crc16(pending.data(), length - 2);
            if (pending[length - 2] == (crc & 0xFF) && pending[length - 1] == (crc >> 8)) {
                std::vector<std::uint8_t> frame(pending.begin(), pending.begin() + static_cast<long>(length));
                pending.erase(pending.begin(), pending.begin() + static_cast<long>(length));
                Handle(st, frame, now);
                continue;
            }
        }
        if (!gapEnded) return;
        std::vector<std::uint8_t> frame;
        frame.swap(pending);
        Handle(st, frame, now);
    }
}

void Simulator::FrameDcon(Station& st, Clock::time_point now, bool gapEnded) {
    std::vector<std::uint8_t>& pending = st.pending;
    const LineSettings& active = st.active;
    while (active.protocol == Protocol::Dcon) {
        const auto cr = std::find(pending.begin(), pending.end(), '\r');
        if (cr == pending.end()) break;
        // A command starts at its prefix; whatever came before it on the line is noise.
        auto from = pending.begin();
        for (auto it = pending.begin(); it != cr; ++it) {
            if (*it == '$' || *it == '#' || *it == '%' || *it == '@' || *it == '~') from = it;
        }
        if (from != pending.begin()) {
            if (stations.size() == 1)
                Log(Text(SimMsg::LogBeforeCommandDropped, EscapedText({pending.begin(), from})));
        }
        std::vector<std::uint8_t> line(from, cr + 1);
        pending.erase(pending.begin(), cr + 1);
        Handle(st, line, now);
    }
    if (gapEnded && active.protocol == Protocol::Dcon && !pending.empty()) {
        if (stations.size() == 1) Log("rx  " + EscapedText(pending) + Text(SimMsg::LogNoCr));
        pending.clear();
    }
}

void Simulator::Handle(Station& st, const std::vector<std::uint8_t>& request, Clock::time_point now) {
    LineSettings& active = st.active;
    const std::string why = port.Mismatch(active);
    // On a shared line every module sees every request; only those it can hear are worth a line.
    if (stations.size() == 1 || why.empty()) Log("rx  " + Show(st, request));
    if (!why.empty()) {
        if (stations.size() == 1) Log(Text(SimMsg::LogNotUnderstood, why));
        return;
    }
    if (active.protocol == Protocol::Modbus && faults.IgnoresNetworkWrite() && WritesNetworkBlock(request)) {
        Log(Text(SimMsg::LogWriteNotHeard));
        return;
    }
    Response response;
    if (active.protocol == Protocol::Modbus) {
        response = RespondModbus(st.model, active.address, request.data(), request.size(),
                                 faults.ForcedException(request.data(), request.size()), now);
    } else {
        // The CR ends the line; the command is what comes before it.
        response = RespondDcon(st.model, active.address, request.data(), request.size() - 1, now);
    }
    if (!response.reply) {
        if (stations.size() == 1 || response.why != SimMsg::SilentOtherAddress)
            Log(Text(SimMsg::LogNoReply, Text(response.why)));
        return;
    }
    const LineSettings before = active;
    bool sent = false;
    if (response.networkWrite && faults.DropsNetworkReply())
        Log(Text(SimMsg::LogNetworkReplyDropped, Show(st, response.bytes)));
    else
        sent = Send(st, request, response.bytes);
    Changed();
    if (options.stream > 0 && &st == &stations.front()) {
        if (!st.firstReply) st.firstReply = now;
        // A request answered at the module's new address or speed is the master's check that the
        // settings took: the module is done, and the next one is plugged in.
        if (sent && st.configured && !response.networkWrite) {
            Unplug(now, SimMsg::LeavesConfigured);
            return;
        }
    }
    if (response.switchesLine) {
        active = st.model.RegisterLine();
        if (!(active == before)) {
            Log(Text(SimMsg::LogNow, ShownProtocol(active.protocol), active.address, SpeedOf(active),
                     ShownParity(active.parity), StopBitsName(active.stopBits),
                     ShownOnOff(active.dconChecksum)));
            std::string error;
            if (!port.Follow(active, error)) std::fprintf(stderr, "kvr-sim: %s\n", error.c_str());
            if (active.protocol != before.protocol) st.pending.clear();
            if (active.address != options.line.address || active.speedIndex != options.line.speedIndex)
                st.configured = true;
            Changed();
        }
    }
}

void Simulator::Unplug(Clock::time_point now, SimMsg why) {
    Station& socket = stations.front();
    socket.present = false;
    socket.pending.clear();
    Log(Text(SimMsg::LogLeaves, streamPresented, options.stream, Text(why)));
    if (streamPresented < options.stream) nextPlug = now + std::chrono::milliseconds(options.streamGapMs);
}

std::optional<Simulator::Clock::time_point> Simulator::NextStreamEvent() const {
    if (options.stream == 0) return std::nullopt;
    const Station& socket = stations.front();
    if (!socket.present) return nextPlug;
    if (!socket.configured && socket.firstReply)
        return *socket.firstReply + std::chrono::milliseconds(options.streamHoldMs);
    return std::nullopt;
}

void Simulator::StreamStep(Clock::time_point now) {
    if (options.stream == 0) return;
    Station& socket = stations.front();
    if (socket.present) {
        if (!socket.configured && socket.firstReply &&
            now - *socket.firstReply >= std::chrono::milliseconds(options.streamHoldMs))
            Unplug(now, SimMsg::LeavesNeverSet);
        return;
    }
    if (!nextPlug || now < *nextPlug) return;
    nextPlug.reset();
    ++streamPresented;
    const bool wrong = std::find(options.streamWrong.begin(), options.streamWrong.end(), streamPresented) !=
                       options.streamWrong.end();
    const int type = wrong ? options.streamWrongType : options.type;
    const std::string name = wrong || !options.nameGiven ? std::string(ReportedNameOf(type)) : options.name;
    socket = Station(ModuleModel(type, name, options.firmware, options.line), options.line, name,
                     options.firmware);
    socket.lastByte = now;
    std::string error;
    if (!port.Follow(socket.active, error)) std::fprintf(stderr, "kvr-sim: %s\n", error.c_str());
    Log(Text(SimMsg::LogPlugged, streamPresented, options.stream, type, options.line.address,
             SpeedOf(options.line)));
    Changed();
}

bool Simulator::Send(Station& st, const std::vector<std::uint8_t>& request, std::vector<std::uint8_t> reply) {
    if (closing) return false;
    const LineSettings& active = st.active;
    const bool repeat = options.countRequests && !lastAnswered.empty() && request == lastAnswered;
    if (!repeat) {
        lastAnswered = request;
        lastAnsweredWritten = false;
    }
    ReplyPlan plan = faults.Plan(std::move(reply), active.protocol, st.model.DconChecksumOn(), repeat);
    if (plan.drop) {
        Log(Text(SimMsg::LogReplyDropped, Show(st, plan.bytes)));
        return false;
    }
    const double charMs = CharTimeUs(active) / 1000.0;
    const auto chars = [&](double n) {
        return std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double, std::milli>(n * charMs));
    };
    // On a real line the request took its own time to come in, and the module keeps the silent
    // interval before it answers; all of it counted from the request's last byte, so that our
    // own wake-ups add nothing to the line's time.
    Clock::time_point at = lastByte + std::chrono::milliseconds(plan.lateMs);
    if (options.realtime)
        at += chars(static_cast<double>(request.size()) + (active.protocol == Protocol::Modbus ? 3.5 : 0.0));
    if (plan.lateMs > 0 || options.realtime) PauseUntil(at);
    Log("tx  " + Show(st, plan.bytes));
    // Each piece is written when its last character would have arrived at the master.
    const auto put = [&](std::size_t from, std::size_t to, Clock::time_point begin) {
        if (!options.realtime) return port.WriteAll(plan.bytes.data() + from, to - from);
        constexpr std::size_t kChunk = 4;
        for (std::size_t i = from; i < to; i += kChunk) {
            const std::size_t n = std::min(kChunk, to - i);
            PauseUntil(begin + chars(static_cast<double>(i + n - from)));
            if (!port.WriteAll(plan.bytes.data() + i, n)) return false;
        }
        return true;
    };
    const std::size_t split = plan.splitAt ? plan.splitAt : plan.bytes.size();
    bool ok = put(0, split, at);
    if (ok && split < plan.bytes.size()) {
        Pause(plan.splitGapMs);
        ok = put(split, plan.bytes.size(), Clock::now());
    }
    if (!ok) {
        Log(Text(SimMsg::LogReplyNotWritten));
        return false;
    }
    // Counted by request, a request counts once, at the first reply to it that went out.
    if (!options.countRequests || !lastAnsweredWritten) ++replies;
    lastAnsweredWritten = true;
    if (options.closeAfter >= 0 && replies >= options.closeAfter) closing = Clock::now();
    return true;
}
