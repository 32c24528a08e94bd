/*
 * Keeps a record of a module's inputs and outputs as they are polled cycle by cycle, and turns it
 * into a seven-column CSV text and back. start() sizes and empties the recording; after that
 * switchOutput() notes a switch and the next addCycle() takes it in together with the sample read.
 * Only changes and gaps are stored as events, in one list per channel and one per side, beside one
 * time for each kept cycle, while the channel checks hold running tallies. CheckoutCsv walks those
 * lists in step. ReadCheckoutCsv goes the other way by replaying the rows through the same
 * start(), switchOutput() and addCycle(), so the tallies are worked out by one piece of code in
 * both cases.
 */
#include "ops/Checkout.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "model/FieldValue.h"
#include "model/GridLayout.h"
#include "model/LinkTexts.h"
#include "model/TextCodec.h"
#include "ops/Commissioning.h"
#include "ops/CsvWriter.h"
#include "text/OpsMsg.h"

namespace {

// Written as the first line and compared whole when reading, so a change to a column name or the
// order makes earlier recordings unreadable. Row() and the cell numbers used in ReadCheckoutCsv
// follow this order.
constexpr std::string_view kHeader = "kind,cycle,time_ms,channel,state,counter,text";

bool Bit(std::uint32_t word, int i) {
    return ((word >> i) & 1u) != 0;
}

std::string Row(std::string_view kind, std::string_view cycle, std::string_view ms, std::string_view channel,
                std::string_view state, std::string_view counter, std::string_view text) {
    return CsvRecord({kind, cycle, ms, channel, state, counter, text}, ',') + "\r\n";
}

// A fact about the whole recording has its value in the last column, which is where the reader
// looks for it (cell 6).
std::string Fact(std::string_view kind, std::string_view text) {
    return Row(kind, "", "", "", "", "", text);
}

// The whole text must be a number from 0 to max: "12a" fails because the parse stops before the
// end, "-1" fails the range, and empty text is refused at once. A number above max has already
// been written to out when false is returned, so out counts only on true.
bool ParseNumber(std::string_view text, long long& out, long long max) {
    if (text.empty()) return false;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && ptr == text.data() + text.size() && out >= 0 && out <= max;
}

// "in3" / "out1" -> side and index.
bool ParseChannel(std::string_view text, bool& input, int& index) {
    std::string_view digits;
    if (text.starts_with("in")) {
        input = true;
        digits = text.substr(2);
    } else if (text.starts_with("out")) {
        input = false;
        digits = text.substr(3);
    } else {
        return false;
    }
    long long n = 0;
    // 15 is the highest index a channel name may have, so the shift by index and the 16-bit masks
    // in the reader stay in range. Whether the module has that many channels is for the caller to
    // check.
    if (!ParseNumber(digits, n, 15)) return false;
    index = static_cast<int>(n);
    return true;
}

}  // namespace

std::string ChannelCheck::id() const {
    return (input ? "in" : "out") + std::to_string(index);
}

// Must come before anything else is recorded: it drops every earlier event, tally, confirmation
// and note. The checks are laid out inputs first, then outputs, and events_ runs parallel to them.
// With 4 inputs and 2 outputs, place 3 is in3 and place 5 is out1.
void CheckoutRecording::start(int inputs, int outputs) {
    inputs_ = std::clamp(inputs, 0, kCheckoutMaxInputs);
    outputs_ = std::clamp(outputs, 0, kCheckoutMaxOutputs);
    cycles_ = recorded_ = lastMs_ = 0;
    full_ = false;
    eventCount_ = 0;
    checks_.clear();
    for (int i = 0; i < inputs_ + outputs_; ++i) {
        ChannelCheck check;
        check.input = i < inputs_;
        check.index = check.input ? i : i - inputs_;
        checks_.push_back(check);
    }
    events_.assign(checks_.size(), {});
    gaps_[0].clear();
    gaps_[1].clear();
    cycleMs_.clear();
    // A switch noted before the start must not turn up in cycle 1 of the new recording.
    pendingSwitch_ = pendingState_ = 0;
}

// Tells whether one more cycle with n events fits both limits. Once full_ is set the answer stays
// no until start(), so what is kept is an unbroken run of cycles from 1, even if a later cycle
// would be small enough to fit.
bool CheckoutRecording::room(std::size_t n) const {
    return !full_ && eventCount_ + n <= kCheckoutMaxEvents && cycleMs_.size() < kCheckoutMaxCycles;
}

void CheckoutRecording::push(std::vector<CheckoutEvent>& to, const CheckoutEvent& e) {
    // Grown by a quarter, not doubled: the bound on events stays close to the bound on bytes.
    if (to.size() == to.capacity()) to.reserve(to.capacity() + std::max<std::size_t>(256, to.capacity() / 4));
    to.push_back(e);
    ++eventCount_;
}

// Brings a channel's tallies up to date with one reading. The first reading is no state change,
// since there is nothing to compare it with, but if it is on it counts as one time on. Readings
// off, on, on, off give two state changes and one time on. It overwrites c.state, so a caller that
// needs the old state must compare before calling.
void CheckoutRecording::seen(ChannelCheck& c, bool state, std::uint32_t cycle) {
    if (c.known && c.state != state) ++c.stateChanges;
    if (state && (!c.known || !c.state)) ++c.timesOn;
    if (state && !c.seenOn) {
        c.seenOn = true;
        c.firstOnCycle = cycle;
    }
    if (!state && !c.seenOff) {
        c.seenOff = true;
        c.firstOffCycle = cycle;
    }
    c.known = true;
    c.state = state;
}

// Takes in one polled cycle and returns its number, counted from 1. The tallies are updated first
// and the events stored afterwards, so cycles go on being counted and tallied when there is no
// more room for events; the number returned can then be above recordedCycles().
std::uint32_t CheckoutRecording::addCycle(const TestSample& s, std::uint32_t ms) {
    const std::uint32_t cycle = ++cycles_;
    lastMs_ = ms;
    // An input event carries state and counter together, so inputs count as read only when both
    // reads succeeded.
    const bool inputsRead = inputs_ > 0 && s.inputsRead && s.countersRead;
    const bool outputsRead = outputs_ > 0 && s.outputsRead;

    // The events of this cycle, gathered first: a cycle is kept whole or not at all.
    std::vector<Pending>& cycleEvents = pending_;
    cycleEvents.clear();
    std::vector<CheckoutEvent> cycleGaps[2];
    // A side without channels leaves no gap, as nothing was expected from it.
    if (inputs_ > 0 && !inputsRead) cycleGaps[0].push_back({cycle, 0, CheckoutMark::NoData});
    if (outputs_ > 0 && !outputsRead) cycleGaps[1].push_back({cycle, 0, CheckoutMark::NoData});

    for (std::size_t i = 0; i < checks_.size(); ++i) {
        ChannelCheck& c = checks_[i];
        if (c.input) {
            if (!inputsRead) continue;
            const bool state = Bit(s.inputStates, c.index);
            const std::uint16_t counter = s.counters[static_cast<std::size_t>(c.index)];
            // Compared before the counter and state are overwritten below. A counter that moved
            // while the state stayed the same is also a change: that is how a pulse falling
            // between two polls gets into the recording, as a repeated On or Off mark with the new
            // counter.
            const bool changed = !c.known || c.state != state || c.counter != counter;
            // A counter that went down is taken to have started again from zero, so its new value
            // is what was added: 10 to 13 adds 3, 13 to 2 adds 2. The first reading adds nothing,
            // whatever the counter already held.
            if (c.known && counter != c.counter)
                c.counterIncrements += counter > c.counter ? counter - c.counter : counter;
            c.counter = counter;
            seen(c, state, cycle);
            if (changed)
                cycleEvents.push_back({i, {cycle, counter, state ? CheckoutMark::On : CheckoutMark::Off}});
        } else {
            // Handled before the check for read outputs, so a switch is recorded even in a cycle
            // whose outputs could not be read. Within a cycle the switch mark therefore comes
            // before the state mark of the same output.
            if (Bit(pendingSwitch_, c.index)) {
                const bool on = Bit(pendingState_, c.index);
                ++c.switches;
                // Cycles are numbered from 1, so 0 means not switched yet.
                if (c.firstSwitchCycle == 0) c.firstSwitchCycle = cycle;
                cycleEvents.push_back({i, {cycle, 0, on ? CheckoutMark::SwitchOn : CheckoutMark::SwitchOff}});
            }
            if (!outputsRead) continue;
            const bool state = Bit(s.outputStates, c.index);
            const bool changed = !c.known || c.state != state;
            seen(c, state, cycle);
            if (changed) cycleEvents.push_back({i, {cycle, 0, state ? CheckoutMark::On : CheckoutMark::Off}});
        }
    }
    // Cleared whether or not the cycle is kept below; otherwise the same switch would be counted
    // again in the next cycle.
    pendingSwitch_ = pendingState_ = 0;

    if (!room(cycleEvents.size() + cycleGaps[0].size() + cycleGaps[1].size())) {
        full_ = true;
        return cycle;
    }
    for (const Pending& p : cycleEvents) push(events_[p.channel], p.event);
    for (int side = 0; side < 2; ++side) {
        for (const CheckoutEvent& e : cycleGaps[side]) push(gaps_[side], e);
    }
    // Grown by a quarter for the same reason as in push(), but by at least 4096 entries, because
    // one is added for every cycle kept.
    if (cycleMs_.size() == cycleMs_.capacity())
        cycleMs_.reserve(cycleMs_.capacity() + std::max<std::size_t>(4096, cycleMs_.capacity() / 4));
    // Exactly one time for each kept cycle, which is what lets cycleMs() find cycle c at place c -
    // 1.
    cycleMs_.push_back(ms);
    recorded_ = cycle;
    return cycle;
}

// Only notes the switch; it becomes an event and is counted at the next addCycle(). Several
// switches of one output between two cycles merge into one, and the last state wins: on then off
// is recorded as a single switch off. An output outside the module is ignored.
void CheckoutRecording::switchOutput(int output, bool on) {
    if (output < 0 || output >= outputs_) return;
    pendingSwitch_ |= 1u << output;
    if (on)
        pendingState_ |= 1u << output;
    else
        pendingState_ &= ~(1u << output);
}

// Outputs follow the inputs in checks_, so with 8 inputs output 2 is at place 10.
void CheckoutRecording::setConfirmed(int output, bool confirmed) {
    if (output < 0 || output >= outputs_) return;
    checks_[static_cast<std::size_t>(inputs_ + output)].confirmed = confirmed;
}

void CheckoutRecording::setNote(bool input, int index, std::string note) {
    const int limit = input ? inputs_ : outputs_;
    if (index < 0 || index >= limit) return;
    checks_[static_cast<std::size_t>((input ? 0 : inputs_) + index)].note = std::move(note);
}

// 0 for cycle 0 and for a cycle that was polled but no longer kept.
std::uint32_t CheckoutRecording::cycleMs(std::uint32_t c) const {
    if (c == 0 || c > cycleMs_.size()) return 0;
    return cycleMs_[c - 1];
}

// Null when the module has no such channel. The pointer leads into checks_, which start()
// rebuilds, so it must not be held across a start.
const ChannelCheck* CheckoutRecording::channel(bool input, int index) const {
    const int limit = input ? inputs_ : outputs_;
    if (index < 0 || index >= limit) return nullptr;
    return &checks_[static_cast<std::size_t>((input ? 0 : inputs_) + index)];
}

int CheckoutRecording::provenCount() const {
    return static_cast<int>(
        std::count_if(checks_.begin(), checks_.end(), [](const ChannelCheck& c) { return c.proven(); }));
}

// Adds up reserved capacity, not elements in use, since the spare room of the growing lists takes
// memory too.
std::size_t CheckoutRecording::memoryBytes() const {
    std::size_t bytes = sizeof(*this) + checks_.capacity() * sizeof(ChannelCheck) +
                        events_.capacity() * sizeof(std::vector<CheckoutEvent>) +
                        cycleMs_.capacity() * sizeof(std::uint32_t) + pending_.capacity() * sizeof(Pending);
    for (const auto& e : events_) bytes += e.capacity() * sizeof(CheckoutEvent);
    for (const auto& g : gaps_) bytes += g.capacity() * sizeof(CheckoutEvent);
    for (const auto& c : checks_) bytes += c.note.capacity();
    return bytes;
}

std::string CheckoutProgressText(const CheckoutRecording& r) {
    return Text(OpsMsg::CheckoutProgress, r.provenCount(), r.channelCount());
}

// An input that was read but is not proven lacks one of its two states: if it was seen on, the
// text says off is missing, otherwise that on is. The chatter remark is added to whichever result
// came out, so a proven input can carry it too. For an output the unproven cases differ in whether
// it was ever switched.
std::string CheckoutResultText(const ChannelCheck& c) {
    std::string text;
    if (c.input) {
        if (!c.known)
            text = Text(OpsMsg::CheckoutNothingSeen);
        else if (c.proven())
            text = Text(OpsMsg::CheckoutProven);
        else
            text = Text(c.seenOn ? OpsMsg::CheckoutNoOff : OpsMsg::CheckoutNoOn);
        if (c.chattering()) text += "; " + Text(OpsMsg::CheckoutChatter, c.counterIncrements, c.stateChanges);
        return text;
    }
    if (c.proven()) return Text(OpsMsg::CheckoutProven);
    return Text(c.switches > 0 ? OpsMsg::CheckoutNotConfirmed : OpsMsg::CheckoutNotSwitched);
}

std::string CheckoutChannelName(const ChannelCheck& c) {
    return Text(c.input ? OpsMsg::CheckoutInput : OpsMsg::CheckoutOutput, c.index);
}

std::string CheckoutNow() {
    return FormatReportTime(std::chrono::system_clock::now());
}

std::string CheckoutComputerName() {
#ifdef _WIN32
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    // Goes in as the buffer's size with the terminator and comes back as the length without it,
    // which is why the conversions below are given size and write no terminator.
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(name, &size)) return {};
    // The first call only measures the UTF-8 length, the second fills a string of exactly that
    // length. A failed measurement gives 0 and so an empty name.
    const int n = WideCharToMultiByte(CP_UTF8, 0, name, static_cast<int>(size), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, name, static_cast<int>(size), out.data(), n, nullptr, nullptr);
    return out;
#else
    char name[256] = {};
    // One byte less than the zeroed buffer, so the text ends in a zero even if a long name is cut
    // off without one.
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return ValidUtf8(name);
#endif
}

// Names and shown values in the order of the type's own layout; a type that has none gets the
// common layout.
std::vector<std::pair<std::string, std::string>> CheckoutParams(const ModuleParamRecord& record) {
    std::vector<std::pair<std::string, std::string>> out;
    const GridLayout* layout = GridLayoutFor(record.moduleTypeCode());
    for (const auto& group : layout ? *layout : CommonGridLayout()) {
        for (const auto& item : group.items) {
            out.emplace_back(item.name, GridItemText(record, item));
        }
    }
    return out;
}

std::string CheckoutCsvHeaderLine() {
    return std::string(kHeader);
}

// Writes the facts first, then the kept cycles in order, then confirmations, notes and the end
// row. The reader depends on this order: it refuses a fact once cycles have begun, and any row
// after the end.
std::string CheckoutCsv(const CheckoutHeader& h, const CheckoutRecording& r) {
    std::string out = std::string(kHeader) + "\r\n";
    out += Fact("name", h.name);
    out += Fact("type", std::to_string(h.type));
    out += Fact("firmware", h.firmware);
    out += Fact("address", std::to_string(h.address));
    out += Fact("speed", std::to_string(h.speed));
    out += Fact("protocol", h.protocol);
    out += Fact("started", h.started);
    out += Fact("computer", h.computer);
    out += Fact("engineer", h.engineer);
    // Both counts have to stand before the first cycle row, because the reader sizes the recording
    // from them when it meets that row.
    out += Fact("inputs", std::to_string(r.inputs()));
    out += Fact("outputs", std::to_string(r.outputs()));
    out += Fact("period_ms", std::to_string(h.periodMs));
    for (const auto& [name, value] : h.params) out += Row("param", "", "", name, "", "", value);

    // Cycle by cycle: a cursor per channel and per side.
    const auto& checks = r.channels();
    std::vector<std::size_t> at(checks.size(), 0);
    std::size_t gapAt[2] = {0, 0};
    // Every kept cycle gets a row, even when nothing changed in it, since the reader insists on
    // unbroken numbers. Each list is already in cycle order, so a cursor only moves forward and
    // the whole export is a single pass over the events.
    for (std::uint32_t c = 1; c <= r.recordedCycles(); ++c) {
        const std::string cycle = std::to_string(c);
        const std::string ms = std::to_string(r.cycleMs(c));
        out += Row("cycle", cycle, ms, "", "", "", "");
        for (int side = 0; side < 2; ++side) {
            const auto& gaps = r.gaps(side);
            while (gapAt[side] < gaps.size() && gaps[gapAt[side]].cycle == c) {
                out += Row("nodata", cycle, ms, side == 0 ? "inputs" : "outputs", "", "", "");
                ++gapAt[side];
            }
        }
        std::string switches;
        for (std::size_t i = 0; i < checks.size(); ++i) {
            const auto& events = r.events(i);
            // One channel can have two events in a cycle: an output switched on and read back on
            // in cycle 7 holds SwitchOn and On, both numbered 7.
            for (; at[i] < events.size() && events[at[i]].cycle == c; ++at[i]) {
                const CheckoutEvent& e = events[at[i]];
                const std::string id = checks[i].id();
                switch (e.mark) {
                    case CheckoutMark::On:
                    case CheckoutMark::Off:
                        out += Row("state", cycle, ms, id, e.mark == CheckoutMark::On ? "1" : "0",
                                   checks[i].input ? std::to_string(e.counter) : "", "");
                        break;
                    case CheckoutMark::SwitchOn:
                    case CheckoutMark::SwitchOff:
                        // Collected apart so that the switch rows come after all the state rows of
                        // the cycle.
                        switches += Row("switch", cycle, ms, id, e.mark == CheckoutMark::SwitchOn ? "1" : "0",
                                        "", "");
                        break;
                    // Gaps are kept per side and were written above; a channel's own list holds
                    // none.
                    case CheckoutMark::NoData:
                        break;
                }
            }
        }
        out += switches;
    }
    for (const ChannelCheck& c : checks) {
        if (!c.input && c.confirmed) out += Row("confirmed", "", "", c.id(), "", "", "");
    }
    for (const ChannelCheck& c : checks) {
        if (!c.note.empty()) out += Row("note", "", "", c.id(), "", "", c.note);
    }
    // Carries the cycles polled, not those kept: a recording that ran full after 5000 cycles but
    // was polled to 7200 ends with 7200 and "full".
    out += Row("end", std::to_string(r.cycles()), std::to_string(r.lastMs()), "", "", "",
               r.full() ? "full" : "");
    return out;
}

// Rebuilds a recording by replaying its rows. A failure gives false with a message, but h has been
// reset and both h and r may be partly filled by then, so neither is to be used. A text without an
// end row is still accepted; the cycles polled are then those read.
bool ReadCheckoutCsv(std::string_view text, CheckoutHeader& h, CheckoutRecording& r, std::string& error) {
    h = CheckoutHeader{};
    // A UTF-8 byte order mark, as some editors put in front, would make the first line differ from
    // the header.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    int inputs = -1;
    int outputs = -1;
    bool started = false;
    // The cycle being gathered, with every side's values as last read.
    TestSample sample;
    std::uint32_t cycle = 0;
    std::uint32_t cycleMs = 0;
    bool inputGap = false;
    bool outputGap = false;
    std::uint32_t endCycles = 0;
    std::uint32_t endMs = 0;
    bool ended = false;
    bool full = false;
    std::vector<std::pair<int, std::string>> notes;  // channel of checks, text
    std::vector<int> confirmed;

    // Hands the gathered cycle to the recording. The file holds only changes, so sample keeps its
    // values from cycle to cycle and only the gap flags are reset. Values repeated this way make
    // no new events in addCycle(), which compares them with the last ones. Cycle 0 means that no
    // cycle row has been read yet.
    const auto flush = [&] {
        if (cycle == 0) return;
        TestSample s = sample;
        s.inputsRead = s.countersRead = !inputGap;
        s.outputsRead = !outputGap;
        s.ok = !inputGap && !outputGap;
        r.addCycle(s, cycleMs);
        inputGap = outputGap = false;
    };

    std::size_t lineNo = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (lineNo == 1) {
            if (line != kHeader) {
                error = Text(OpsMsg::CheckoutCsvNotRecording);
                return false;
            }
            continue;
        }
        // Skipped but still counted, so the line number in an error matches the file. Blank lines
        // are also all that may follow the end row.
        if (line.empty()) continue;
        const auto bad = [&] {
            error = Text(OpsMsg::CheckoutCsvBadLine, lineNo);
            return false;
        };
        if (ended) return bad();
        const std::vector<std::string> cells = CsvSplit(line, ',');
        if (cells.size() != 7) return bad();
        const std::string& kind = cells[0];
        long long n = 0;
        if (kind == "cycle" || kind == "state" || kind == "switch" || kind == "nodata") {
            if (!started) {
                if (inputs < 0 || outputs < 0) return bad();
                r.start(inputs, outputs);
                started = true;
            }
            long long c = 0;
            long long ms = 0;
            if (!ParseNumber(cells[1], c, 0xFFFFFFFF) || !ParseNumber(cells[2], ms, 0xFFFFFFFF)) return bad();
            if (kind == "cycle") {
                // Every cycle has its row, in order.
                if (static_cast<std::uint32_t>(c) != cycle + 1) return bad();
                // The previous cycle is complete only now that the next one begins, and it has to
                // be handed over before its number and time are overwritten.
                flush();
                cycle = static_cast<std::uint32_t>(c);
                cycleMs = static_cast<std::uint32_t>(ms);
                continue;
            }
            // State, switch and gap rows belong to the cycle row above them; any other number is
            // refused.
            if (static_cast<std::uint32_t>(c) != cycle || cycle == 0) return bad();
            if (kind == "nodata") {
                if (cells[3] == "inputs")
                    inputGap = true;
                else if (cells[3] == "outputs")
                    outputGap = true;
                else
                    return bad();
                continue;
            }
            bool input = true;
            int index = 0;
            long long state = 0;
            // The index is checked against the counts the file itself declared, before it reaches
            // the sample.
            if (!ParseChannel(cells[3], input, index) || (input ? index >= inputs : index >= outputs) ||
                !ParseNumber(cells[4], state, 1))
                return bad();
            const auto bit = static_cast<std::uint16_t>(1u << index);
            if (kind == "switch") {
                if (input) return bad();
                // The previous cycle was flushed at the cycle row, so this switch waits in the
                // recording for the flush of the present cycle, the one it was written under.
                r.switchOutput(index, state == 1);
                continue;
            }
            if (input) {
                long long counter = 0;
                // An input's state row must have its counter; an empty cell is refused.
                if (!ParseNumber(cells[5], counter, 0xFFFF)) return bad();
                sample.counters[static_cast<std::size_t>(index)] = static_cast<std::uint16_t>(counter);
                sample.inputStates = state ? (sample.inputStates | bit) : (sample.inputStates & ~bit);
            } else {
                sample.outputStates = state ? (sample.outputStates | bit) : (sample.outputStates & ~bit);
            }
        } else if (kind == "confirmed" || kind == "note") {
            bool input = true;
            int index = 0;
            if (!ParseChannel(cells[3], input, index)) return bad();
            if (kind == "confirmed") {
                if (input) return bad();
                confirmed.push_back(index);
            } else {
                // Outputs are moved up by 1000 to share one number with the inputs: in3 is 3, out3
                // is 1003. Indexes end at 15, so the two ranges cannot meet. Notes and
                // confirmations are held back until the end because start() would wipe them.
                notes.emplace_back((input ? 0 : 1000) + index, cells[6]);
            }
        } else if (kind == "end") {
            long long c = 0;
            long long ms = 0;
            // The end row may count more cycles than the file has, as it does for a full
            // recording, but not fewer.
            if (!ParseNumber(cells[1], c, 0xFFFFFFFF) || !ParseNumber(cells[2], ms, 0xFFFFFFFF) || c < cycle)
                return bad();
            endCycles = static_cast<std::uint32_t>(c);
            endMs = static_cast<std::uint32_t>(ms);
            full = cells[6] == "full";
            ended = true;
        } else if (started) {
            return bad();  // the facts come before the cycles
        } else if (kind == "param") {
            h.params.emplace_back(cells[3], cells[6]);
        } else if (kind == "name") {
            h.name = cells[6];
        } else if (kind == "firmware") {
            h.firmware = cells[6];
        } else if (kind == "protocol") {
            h.protocol = cells[6];
        } else if (kind == "started") {
            h.started = cells[6];
        } else if (kind == "computer") {
            h.computer = cells[6];
        } else if (kind == "engineer") {
            h.engineer = cells[6];
        } else if (kind == "type" || kind == "address" || kind == "speed" || kind == "inputs" ||
                   kind == "outputs" || kind == "period_ms") {
            // The limit keeps the value well within an int for the cast below.
            if (!ParseNumber(cells[6], n, 100'000'000)) return bad();
            const int v = static_cast<int>(n);
            if (kind == "type") h.type = v;
            if (kind == "address") h.address = v;
            if (kind == "speed") h.speed = v;
            if (kind == "period_ms") h.periodMs = v;
            if (kind == "inputs" || kind == "outputs") {
                if (v > 16) return bad();
                (kind == "inputs" ? inputs : outputs) = v;
            }
        } else {
            return bad();
        }
    }
    if (lineNo == 0) {
        error = Text(OpsMsg::CheckoutCsvNotRecording);
        return false;
    }
    // A recording without a single cycle is valid as long as both counts are there. It still has
    // to be started, so that its channels exist for the confirmations and notes.
    if (!started) {
        if (inputs < 0 || outputs < 0) {
            error = Text(OpsMsg::CheckoutCsvBadLine, lineNo);
            return false;
        }
        r.start(inputs, outputs);
    }
    // No further cycle row follows the last cycle, so it is handed over here.
    flush();
    // The replay counts only the cycles that have rows; the end row brings back the larger number
    // polled.
    h.polledCycles = ended ? std::max(endCycles, r.cycles()) : r.cycles();
    h.recordingFull = full;
    (void)endMs;
    // Applied after start() has built the channels. One that names a channel beyond the declared
    // counts is dropped without an error, as setConfirmed() and setNote() ignore it.
    for (const int o : confirmed) r.setConfirmed(o, true);
    for (auto& [channel, note] : notes) r.setNote(channel < 1000, channel % 1000, std::move(note));
    return true;
}
