// qrt-cli test: a live monitor of a module's inputs, pulse counters and outputs, one poll
// cycle a second, with counter resets and output settings from the command line.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "cli/CliNumbers.h"
#include "cli/CliOutput.h"
#include "cli/CliPlatform.h"
#include "cli/CliSession.h"
#include "cli/CliTrace.h"
#include "cli/Json.h"
#include "file/FolderFile.h"
#include "ops/Checkout.h"
#include "ops/PortLost.h"
#include "ops/TestPoll.h"
#include "text/CliMsg.h"

namespace {

// Read by both the poll loop and the sleep between cycles, so a stop request takes effect in
// either place. A cycle that is already running is finished and printed first.
std::atomic<bool> gKeepRunning{true};

// Measured from the start of one cycle to the start of the next, not as a pause between them.
constexpr long kPeriodMs = 1000;

struct OutputSetting {
    int output;
    bool on;
};

// The values as typed, in command-line order. Input and output numbers are not yet checked against
// the module, whose type is known only after connecting.
struct TestOptions {
    long cycles = 0;  // 0: until stopped
    std::vector<OutputSetting> outputs;
    std::vector<int> resets;
    std::string record;  // --record FILE.csv
};

// Accepts both `--name value` and `--name=value`. --cycles and --record may be given once, while
// --set-output and --reset-counter may be repeated and add up. On false, `error` holds the text
// for the user and `o` may be partly filled.
bool ParseTestOptions(const CliArgs& rest, TestOptions& o, std::string& error) {
    OptionsSeen seen;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        std::string name = rest[i];
        std::string value;
        bool hasValue = false;
        // Splits at the first equals sign only, so `--set-output=3=on` gives the name
        // `--set-output` and the value `3=on`, which is split again further down.
        if (const auto eq = name.find('='); name.starts_with("--") && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
            hasValue = true;
        }
        if (name != "--cycles" && name != "--set-output" && name != "--reset-counter" && name != "--record") {
            error = Text(CliMsg::UnknownArgument, rest[i]);
            return false;
        }
        if (!hasValue) {
            if (i + 1 >= rest.size()) {
                error = Text(CliMsg::NoValue, name);
                return false;
            }
            // The next argument is taken as the value whatever it looks like, and the index moves
            // past it so that it is not read as an option.
            value = rest[++i];
        }
        int n = 0;
        if ((name == "--cycles" || name == "--record") && seen.again(name)) {
            error = Text(CliMsg::OptionTwice, name);
            return false;
        }
        if (name == "--record") {
            if (value.empty()) {
                error = Text(CliMsg::NoValue, name);
                return false;
            }
            o.record = value;
        } else if (name == "--cycles") {
            // Zero is refused because in TestOptions it stands for a run without end; leaving the
            // option out is the way to ask for that.
            if (!ParseDigits(value, n) || n < 1) {
                error = Text(CliMsg::InvalidValue, name, value, Text(CliMsg::AllowedCycles));
                return false;
            }
            o.cycles = n;
        } else if (name == "--reset-counter") {
            if (!ParseDigits(value, n)) {
                error = Text(CliMsg::InvalidValue, name, value, Text(CliMsg::AllowedInput));
                return false;
            }
            o.resets.push_back(n);
        } else {
            // For `3=on` this gives output 3 and the state `on`. Without an equals sign the state
            // stays empty and the value is refused, as is any spelling other than lower-case on or
            // off.
            const auto eq = value.find('=');
            const std::string state = eq == std::string::npos ? "" : value.substr(eq + 1);
            if (eq == std::string::npos || !ParseDigits(value.substr(0, eq), n) ||
                (state != "on" && state != "off")) {
                error = Text(CliMsg::InvalidValue, name, value, Text(CliMsg::AllowedOutputState));
                return false;
            }
            o.outputs.push_back({n, state == "on"});
        }
    }
    return true;
}

// null where the cycle could not read the value: nothing is shown that this cycle did not read.
Json BitsJson(std::uint16_t word, int count, bool read = true) {
    if (!read) return nullptr;
    Json out = Json::array();
    // Bit 0 comes first, so the array index is the input or output number: word 5 with a count of
    // 4 gives 1, 0, 1, 0.
    for (int i = 0; i < count; ++i) out.push_back((word >> i) & 1);
    return out;
}

// The leftmost character is bit 0, the reverse of how a binary number is written: word 5 with a
// count of 4 gives 1010.
std::string BitsText(std::uint16_t word, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += (word >> i) & 1 ? '1' : '0';
    return out;
}

// Writes one line per cycle in either form. A failed cycle still gets its line: in JSON with `ok`
// false and null for what was not read, in text as the no-data message.
void Print(const TestSample& s, const TestLayout& layout, long cycle, bool json) {
    if (json) {
        // Stays null unless the counters were read, so a script can tell unread counters from
        // counters at zero.
        Json counters = nullptr;
        if (s.countersRead) {
            counters = Json::array();
            for (const auto c : s.counters) counters.push_back(c);
        }
        JsonObject o;
        o.add("cycle", static_cast<std::int64_t>(cycle)).add("ok", s.ok);
        o.addJson("inputs", BitsJson(s.inputStates, layout.inputs, s.inputsRead));
        o.addJson("counters", std::move(counters));
        o.addJson("outputs", BitsJson(s.outputStates, layout.outputs, s.outputsRead));
        std::fprintf(CliOut(), "%s\n", o.str().c_str());
    } else if (!s.ok) {
        std::fprintf(CliOut(), "%s\n", Text(CliMsg::TestNoData, cycle).c_str());
    } else {
        std::string line = std::to_string(cycle) + ":";
        if (layout.inputs > 0) {
            std::string counters;
            for (int i = 0; i < layout.inputs; ++i)
                counters += (i ? " " : "") + std::to_string(s.counters[i]);
            line += " " + Text(CliMsg::TestInputs, BitsText(s.inputStates, layout.inputs), counters);
        }
        if (layout.outputs > 0)
            line += " " + Text(CliMsg::TestOutputs, BitsText(s.outputStates, layout.outputs));
        std::fprintf(CliOut(), "%s\n", line.c_str());
    }
    // A pipe or file would otherwise hold the lines back in its buffer. Flushing here also brings
    // a write error to light in time for the output check that Poll makes after each cycle.
    std::fflush(CliOut());
}

// Sleeps until `deadline` with an eye on the port; a stop request cuts it short within a
// slice. False as soon as the port's device goes away.
bool SleepUntil(std::chrono::steady_clock::time_point deadline, BusLine& port) {
    // The longest single wait, and so roughly the longest a stop request goes unnoticed.
    constexpr auto kSlice = std::chrono::milliseconds(20);
    for (auto now = std::chrono::steady_clock::now(); gKeepRunning && now < deadline;
         now = std::chrono::steady_clock::now()) {
        const auto slice = std::min<std::chrono::steady_clock::duration>(deadline - now, kSlice);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(slice).count();
        // The cast rounds down, so a remainder of 0.4 ms becomes 0; waiting at least 1 ms keeps
        // the loop from spinning until the deadline.
        if (!port.WaitPresent(static_cast<int>(ms > 0 ? ms : 1))) return false;
    }
    // Also reached after a stop request, so true means only that the port is still there. The
    // caller's loop tests the flag itself.
    return true;
}

// Runs the cycles and returns the exit status of the command. Each pass polls, records, prints,
// checks output and port, applies the wanted outputs and then sleeps. `recording` is null when no
// file was asked for.
int Poll(CliSession& s, TestPoll& poll, const TestOptions& options, CheckoutRecording* recording) {
    const TestLayout& layout = poll.layout();
    const auto start = std::chrono::steady_clock::now();
    bool lastOk = true;
    bool sharedTold = false;
    auto next = std::chrono::steady_clock::now();
    for (long cycle = 1; gKeepRunning && (options.cycles == 0 || cycle <= options.cycles); ++cycle) {
        // Taken before the cycle so that it can be compared with the state after it: false before
        // and true after means this very cycle learnt the module's output states.
        const bool takenOver = poll.outputCommandSet();
        const TestSample sample = poll.runCycle();
        if (recording) {
            // Stamped when the cycle has finished, in milliseconds since polling began, so the
            // first stamp is the length of the first cycle.
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - start);
            // Recorded before the checks that can leave the loop, so the cycle in which the port
            // is lost is in the recording too.
            recording->addCycle(sample, static_cast<std::uint32_t>(ms.count()));
        }
        // Only the latest cycle counts for the exit status: a run of three that fails twice and
        // then succeeds returns success.
        lastOk = sample.ok;
        Print(sample, layout, cycle, s.link.json);
        // A second program on the port is the likely thief of a lost reply: said once, at the first.
        if (!sample.ok && !sample.portLost && !sharedTold) {
            if (const std::string note = s.line->SharedNote(); !note.empty()) s.op.status(note);
            sharedTold = true;
        }
        // Nobody receives the monitor's lines any more: polling on would only run the module.
        if (CliOutputFailed()) return kExitOutput;
        if (sample.portLost) {
            s.op.message(PortLostText(s.line->port));
            return kExitPortError;
        }
        // The wanted states become toggles once the module's own states are known, and again
        // whenever a silence made the poll take them over afresh.
        if (!options.outputs.empty() && !takenOver && poll.outputCommandSet()) {
            const std::uint16_t command = poll.outputCommand();
            std::map<int, bool> wanted;  // the last setting of an output counts
            for (const auto& o : options.outputs) wanted[o.output] = o.on;
            for (const auto& [output, on] : wanted) {
                // Only outputs that differ are toggled, since toggling one already in the wanted
                // state would reverse it. With command 5, outputs 0 and 2 are on; wanting 0 on, 1
                // on and 2 off toggles 1 and 2.
                if ((((command >> output) & 1) != 0) != on) {
                    poll.toggleOutput(output);
                    if (recording) recording->switchOutput(output, on);
                }
            }
        }
        // Leaves before the sleep, so a limited run does not wait out a period after its last
        // cycle.
        if (options.cycles != 0 && cycle == options.cycles) break;
        // Counted from the previous deadline, not from now, so the time a cycle takes does not add
        // up. If the first cycle lasts 1300 ms, the second starts at once and the third is due at
        // 2000 ms again.
        next += std::chrono::milliseconds(kPeriodMs);
        if (!SleepUntil(next, s.line->port)) {
            s.op.message(PortLostText(s.line->port));
            return kExitPortError;
        }
    }
    // Stopping by hand is the normal end of a monitor, so it succeeds even if the last cycle got
    // no data.
    if (!gKeepRunning) return kExitOk;
    return lastOk ? kExitOk : kExitNoReply;
}

}  // namespace

int CmdTest(const CliArgs& args) {
    // A Ctrl+C while connecting ends the monitor cleanly too.
    CliSession s;
    if (const auto rc = BeginLineCommand("test", Text(CliMsg::TestUsage), args, gKeepRunning, s)) return *rc;
    TestOptions options;
    std::string error;
    if (!ParseTestOptions(s.rest, options, error)) return UsageError("test", error);
    // Started before connecting, so that the trace is already in place when the first exchange
    // with the module takes place.
    if (!StartCliTrace(*s.line, s.link, error)) return UsageError("test", error);
    if (const int rc = ConnectSession(s); rc != kExitOk) return rc;

    // The layout follows from the module type read while connecting, which is why the input and
    // output numbers can be checked only from here on.
    TestPoll poll(*s.line, s.record.moduleTypeCode());
    const TestLayout& layout = poll.layout();
    for (int i : options.resets) {
        // Numbers count from 0: with 8 inputs, 7 is the last one accepted.
        if (i >= layout.inputs) return UsageError("test", Text(CliMsg::NoSuchInput, i));
        poll.requestCounterReset(i);
    }
    // Only checks the numbers. The settings themselves are applied in Poll, which first has to
    // learn the module's present output states.
    for (const auto& o : options.outputs) {
        if (o.output >= layout.outputs) return UsageError("test", Text(CliMsg::NoSuchOutput, o.output));
    }

    // The recording, when asked for: the file is opened now, so that a path it cannot take is
    // told before the module is polled, and written whole when the polling ends.
    CheckoutRecording recording;
    recording.start(layout.inputs, layout.outputs);
    CheckoutHeader header;
    std::FILE* recordFile = nullptr;
    if (!options.record.empty()) {
        // Binary mode keeps the line ends of the CSV text exactly as they were built, on Windows
        // too.
        recordFile = OpenUtf8File(options.record, "wb");
        if (!recordFile)
            return UsageError("test", Text(CliMsg::RecordOpenFailed, options.record, std::strerror(errno)));
        header.name = s.connected.name;
        header.type = s.record.moduleTypeCode();
        header.firmware = s.connected.firmware;
        header.address = s.link.settings.address;
        header.speed = s.link.settings.speed;
        header.protocol = "Modbus RTU";
        header.started = CheckoutNow();
        header.computer = CheckoutComputerName();
        header.periodMs = static_cast<int>(kPeriodMs);
        header.params = CheckoutParams(s.record);
    }
    const int rc = Poll(s, poll, options, recordFile ? &recording : nullptr);
    if (recordFile) {
        // Written whatever status Poll returned, so a run cut short by a lost port still leaves
        // the cycles it had recorded.
        const std::string csv = CheckoutCsv(header, recording);
        const bool written = std::fwrite(csv.data(), 1, csv.size(), recordFile) == csv.size();
        // fclose comes first in the condition so that the file is closed even after a short write.
        // Its result matters as well: buffered data may reach the disk only now. A failure here
        // replaces the status of the polling.
        if (std::fclose(recordFile) != 0 || !written) {
            std::fprintf(stderr, "qrt-cli test: %s\n",
                         Text(CliMsg::RecordWriteFailed, options.record).c_str());
            return kExitOutput;
        }
    }
    return rc;
}
