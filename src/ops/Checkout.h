// I/O checkout: what the test poll saw, cycle by cycle, and what it proves about each channel.
//
// The recording keeps changes, not snapshots: per channel, the cycles where its state or (for an
// input) its counter differed from the last good read, the cycles where the person switched it
// (outputs), and per side the cycles that could not be read. One event is 8 bytes; the whole
// recording is bounded (kCheckoutMaxEvents events, kCheckoutMaxCycles cycle times: about 6 MB
// at most, far less for a real wiring test). A recording that reaches a bound stops growing and
// says so (full()); the checklist goes on counting every cycle.
//
// The checklist: an input is proven once it has been seen ON and seen OFF; an output once the
// person has switched it and ticked that the field device acted. An input chatters when its
// counter rose more times than its state was seen to change (a bouncing contact, a filter set too
// short): the increments are then the count shown.
//
// The CSV of a recording (CheckoutCsv) is UTF-8 with CRLF line ends, cells made by CsvCell, and
// the header "kind,cycle,time_ms,channel,state,counter,text". Its rows, in this order:
//   one row per fact of the header: kind = name, type, firmware, address, speed, protocol,
//     started, computer, engineer, inputs, outputs, period_ms (text = the value), and
//     kind = param (channel = the parameter's name, text = its value as the grid shows it);
//   then per cycle, in cycle order: "cycle" (cycle, time_ms), "nodata" (channel "inputs" or "outputs": that
//   side could not
//     be read), "state" (channel "inN" / "outN", state 0|1, counter for inputs) for each channel
//     whose state or counter differs from the last good read (every channel in its first good
//     read), "switch" (channel "outN", state: what the person switched it to);
//   then "confirmed" (channel "outN") and "note" (channel, text) rows;
//   then "end" (cycle = the cycles polled, time_ms = the last cycle's time, text "full" when the
//     recording reached its bound and later cycles are not in the file).
// The words of the file are the same in every language: scripts and ReadCheckoutCsv read them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/ModuleCatalogue.h"
#include "model/ModuleParamRecord.h"
#include "ops/TestPoll.h"

inline constexpr int kCheckoutMaxInputs = 16;
inline constexpr int kCheckoutMaxOutputs = 16;
inline constexpr std::size_t kCheckoutMaxEvents = 600'000;    // 4.8 MB of events
inline constexpr std::uint32_t kCheckoutMaxCycles = 172'800;  // 48 hours of one-second cycles

// What one event of a channel says.
enum class CheckoutMark : std::uint8_t {
    Off,        // read OFF (and the counter, for an input)
    On,         // read ON
    SwitchOff,  // the person switched the output OFF in this cycle
    SwitchOn,   // ... ON
    NoData,     // (side channels only) the side could not be read in this cycle
};

struct CheckoutEvent {
    std::uint32_t cycle = 0;  // from 1
    std::uint16_t counter = 0;
    CheckoutMark mark = CheckoutMark::Off;
};
static_assert(sizeof(CheckoutEvent) == 8);

// One channel of the checklist, as the cycles so far have made it.
struct ChannelCheck {
    bool input = true;
    int index = 0;  // from 0, as qrt-cli numbers them
    // What the reads showed.
    bool known = false;  // read at least once
    bool state = false;  // the last read
    bool seenOn = false;
    bool seenOff = false;
    std::uint32_t timesOn = 0;       // times seen going ON (ON at the first read counts)
    std::uint32_t stateChanges = 0;  // changes between two good reads
    std::uint32_t firstOnCycle = 0;  // 0: never
    std::uint32_t firstOffCycle = 0;
    // Inputs: the counter as last read, and its increments since the first read (a drop is a
    // reset: the new value counts as increments).
    std::uint16_t counter = 0;
    std::uint32_t counterIncrements = 0;
    // Outputs: the person's switches and the tick that the field device acted.
    std::uint32_t switches = 0;
    std::uint32_t firstSwitchCycle = 0;
    bool confirmed = false;
    std::string note;

    bool chattering() const { return input && counterIncrements > stateChanges; }
    bool proven() const { return input ? (seenOn && seenOff) : (switches > 0 && confirmed); }
    // "in3", "out1": the channel's name in the CSV.
    std::string id() const;
};

// What the report says about the module and the run.
struct CheckoutHeader {
    std::string name;
    ModuleTypeCode type = kUnknownModuleType;
    std::string firmware;
    int address = 0;
    int speed = 0;
    std::string protocol;  // "Modbus", as the link names it
    std::string started;   // local "YYYY-MM-DD HH:MM:SS"
    std::string computer;
    std::string engineer;
    int periodMs = 1000;
    std::vector<std::pair<std::string, std::string>> params;  // the parameter set, name and value
    // Filled by ReadCheckoutCsv: the cycles the run polled (more than the recording holds when
    // it was full) and whether it was.
    std::uint32_t polledCycles = 0;
    bool recordingFull = false;
};

class CheckoutRecording {
  public:
    CheckoutRecording() { start(0, 0); }
    // Forgets everything; the module has these many inputs and outputs (each at most 16).
    void start(int inputs, int outputs);

    // One poll cycle, `ms` after the recording's start. Returns the cycle's number (from 1).
    std::uint32_t addCycle(const TestSample& sample, std::uint32_t ms);
    // The person switched an output: marked in the next cycle added (the cycle that writes it).
    void switchOutput(int output, bool on);
    void setConfirmed(int output, bool confirmed);
    void setNote(bool input, int index, std::string note);

    int inputs() const { return inputs_; }
    int outputs() const { return outputs_; }
    std::uint32_t cycles() const { return cycles_; }
    // Cycles whose events are all kept (= cycles() unless full()).
    std::uint32_t recordedCycles() const { return recorded_; }
    bool full() const { return full_; }
    // The time of cycle c (1..recordedCycles()), ms since the start.
    std::uint32_t cycleMs(std::uint32_t c) const;
    std::uint32_t lastMs() const { return lastMs_; }

    // The checklist: inputs first, then outputs.
    const std::vector<ChannelCheck>& channels() const { return checks_; }
    const ChannelCheck* channel(bool input, int index) const;
    int provenCount() const;
    int channelCount() const { return static_cast<int>(checks_.size()); }

    // The events of channel i of channels(), in cycle order.
    const std::vector<CheckoutEvent>& events(std::size_t i) const { return events_[i]; }
    // A side's unread cycles (NoData events): input side 0, output side 1.
    const std::vector<CheckoutEvent>& gaps(int side) const { return gaps_[side]; }
    std::size_t eventCount() const { return eventCount_; }
    // The bytes the recording holds (its containers' capacities).
    std::size_t memoryBytes() const;

  private:
    bool room(std::size_t n) const;
    void push(std::vector<CheckoutEvent>& to, const CheckoutEvent& e);
    void seen(ChannelCheck& c, bool state, std::uint32_t cycle);

    int inputs_ = 0;
    int outputs_ = 0;
    std::uint32_t cycles_ = 0;
    std::uint32_t recorded_ = 0;
    std::uint32_t lastMs_ = 0;
    bool full_ = false;
    std::size_t eventCount_ = 0;
    std::vector<ChannelCheck> checks_;
    std::vector<std::vector<CheckoutEvent>> events_;
    std::vector<CheckoutEvent> gaps_[2];
    std::vector<std::uint32_t> cycleMs_;
    struct Pending {
        std::size_t channel;
        CheckoutEvent event;
    };
    std::vector<Pending> pending_;  // the cycle being added: its events
    // Switches waiting for the next cycle: bit per output, and the wanted states.
    std::uint32_t pendingSwitch_ = 0;
    std::uint32_t pendingState_ = 0;
};

// "12 из 18 каналов проверено" in the current language.
std::string CheckoutProgressText(const CheckoutRecording& r);
// The channel's result in words ("проверен", "не видно ВЫКЛ", ...), in the current language.
std::string CheckoutResultText(const ChannelCheck& c);
// "Вход 3" / "Выход 1", in the current language.
std::string CheckoutChannelName(const ChannelCheck& c);
// The local time as "YYYY-MM-DD HH:MM:SS", and this computer's name ("" when unknown).
std::string CheckoutNow();
std::string CheckoutComputerName();

// The module grid's items of the record's type with their values as the grid shows them, in
// grid order (the groups every type shares, for a type without a layout): the report's parameter set.
std::vector<std::pair<std::string, std::string>> CheckoutParams(const ModuleParamRecord& record);

// The CSV described above.
std::string CheckoutCsvHeaderLine();
std::string CheckoutCsv(const CheckoutHeader& header, const CheckoutRecording& r);
// Reads such a CSV back: the header, and the recording replayed cycle by cycle (so its checklist
// is what the recording's own was). False with the reason (the line's number) otherwise.
bool ReadCheckoutCsv(std::string_view text, CheckoutHeader& header, CheckoutRecording& r, std::string& error);
