/*
 * Works one or several lines for one command: CliLineDevices refuses a line named twice,
 * OpenCliLines opens the accepted ones in turn, RunOnLines runs the job on each, and LinesProgress
 * keeps what they write to stderr from mixing. Opening must be finished before RunOnLines starts,
 * because its workers hold references into the vector of lines, which must not grow or shrink
 * until it returns.
 */
#include "cli/CliLines.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <thread>

#include "cli/CliOutput.h"
#include "cli/CliSession.h"
#include "cli/CliTrace.h"
#include "link/NetAddress.h"
#include "link/NetSocket.h"
#include "ops/LineWorker.h"
#include "ops/OpenPort.h"
#include "text/CliMsg.h"

namespace {

// What a line name stands for: a device path with its links and dots resolved, a network line
// as the addresses of its host with the port; two names of one line share one of them.
std::vector<std::string> LineIdentity(const std::string& device) {
    if (LooksLikeNetAddress(device)) {
        const std::optional<NetAddress> address = ParseNetAddress(device);
        if (!address) return {device};
        std::vector<std::string> keys;
        for (const std::string& host : ResolveHostAddresses(address->host, address->port))
            keys.push_back(host + "|" + address->port);
        // A host that resolves to nothing still gets a key, so two names that parse to the same
        // host and port match.
        if (keys.empty()) keys.push_back(address->host + "|" + address->port);
        return keys;
    }
    std::error_code ec;
    // Going through char8_t makes the path read as UTF-8 whatever the platform's narrow encoding
    // is.
    const std::filesystem::path real =
        std::filesystem::canonical(std::filesystem::path(std::u8string(device.begin(), device.end())), ec);
    // A path that cannot be resolved stands for itself and is compared as typed.
    if (ec) return {device};
    const std::u8string text = real.u8string();
    return {std::string(text.begin(), text.end())};
}

// One common key is enough: hosts resolving to {A, B} and {B, C} on one port count as the same
// line.
bool Shared(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (const std::string& x : a)
        for (const std::string& y : b)
            if (x == y) return true;
    return false;
}

}  // namespace

int CliLineDevices(const std::string& command, const LinkOptions& link, std::vector<std::string>& devices) {
    devices = link.ports;
    if (devices.empty()) devices.push_back(link.settings.device);
    std::vector<std::vector<std::string>> identities;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        // One line alone needs no name resolved.
        identities.push_back(devices.size() > 1 ? LineIdentity(devices[i])
                                                : std::vector<std::string>{devices[i]});
        // Identical spelling is tested before identity, so it gets its own message; a link and its
        // device differ as text and are caught by the second test.
        for (std::size_t j = 0; j < i; ++j) {
            if (devices[j] == devices[i]) return UsageError(command, Text(CliMsg::PortTwice, devices[i]));
            if (Shared(identities[j], identities[i]))
                return UsageError(command, Text(CliMsg::SameLineTwice, devices[j], devices[i]));
        }
    }
    return kExitOk;
}

int OpenCliLines(const std::string& command, const LinkOptions& link, CliOperator& op,
                 std::vector<CliLine>& lines) {
    std::vector<std::string> devices;
    if (const int rc = CliLineDevices(command, link, devices); rc != kExitOk) return rc;
    for (const std::string& device : devices) {
        CliLine l;
        l.device = device;
        l.line = MakeCliLine();
        std::string error;
        if (!StartCliTrace(*l.line, link, error)) return UsageError(command, error);
        LinkSettings settings = link.settings;
        settings.device = device;
        OpFailure failure = OpFailure::None;
        // On failure the lines opened earlier stay in `lines`, owned by the caller, and the
        // remaining devices are not tried.
        if (!OpenPortFromSettings(*l.line, settings, l.record, op, &failure))
            return failure == OpFailure::BadSettings ? kExitBadInput : kExitPortError;
        lines.push_back(std::move(l));
    }
    return kExitOk;
}

void RunOnLines(std::vector<CliLine>& lines, std::atomic<bool>& keepRunning,
                const std::function<void(CliLine& line, const std::atomic<bool>& keepRunning)>& job) {
    if (lines.size() == 1) {
        job(lines.front(), keepRunning);
        return;
    }
    std::vector<std::unique_ptr<LineWorker>> workers;
    for (CliLine& line : lines) {
        workers.push_back(std::make_unique<LineWorker>());
        // The job sees its worker's own flag, not the caller's `keepRunning`; capturing by
        // reference holds because every worker is waited for below.
        workers.back()->start(nullptr,
                              [&job, &line](const std::atomic<bool>& running, const LineWorker::Message&) {
                                  job(line, running);
                                  return std::function<void()>();
                              });
    }
    bool stopped = false;
    for (;;) {
        bool any = false;
        for (const auto& w : workers) any = any || w->running();
        if (!any) break;
        // Polled every 20 ms, so a stop request reaches the workers about that late. `stopped`
        // keeps it to one stop() per worker, and the loop goes on until the jobs have ended.
        if (!keepRunning && !stopped) {
            for (const auto& w : workers) w->stop();
            stopped = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (const auto& w : workers) w->wait();
}

// Called from several workers at once, so the lock covers both the record of last speeds and the
// writing.
void LinesProgress::show(const std::string& device, const std::string& text, int speed, int address) {
    std::lock_guard lock(mutex_);
    if (!several_) {
        if (!single_) single_ = std::make_unique<StderrProgress>();
        single_->show(text, speed, address);
        return;
    }
    Last* last = nullptr;
    for (Last& l : last_)
        if (l.device == device) last = &l;
    if (!last) {
        // Speed 0 differs from any real speed, so a line's first call prints. The pointer is taken
        // after push_back, which may move the entries.
        last_.push_back({device, 0});
        last = &last_.back();
    }
    // At an unchanged speed, addresses 1, 33, 65 and so on print.
    if (speed != last->speed || address % 32 == 1) {
        std::fprintf(stderr, "[%s] %s\n", TerminalText(device).c_str(), text.c_str());
        std::fflush(stderr);
    }
    last->speed = speed;
}

void LinesProgress::say(const std::string& device, const std::string& text) {
    std::lock_guard lock(mutex_);
    // Ends an open progress line first, so the message starts on a line of its own.
    if (single_) single_->end();
    if (several_)
        std::fprintf(stderr, "[%s] %s\n", TerminalText(device).c_str(), text.c_str());
    else
        std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

void LinesProgress::end() {
    std::lock_guard lock(mutex_);
    // With several lines there is nothing to end: `single_` is never created and each text already
    // ended with a newline.
    if (single_) single_->end();
}
