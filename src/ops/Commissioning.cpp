/*
 * Configures modules one after another: it waits for one to answer at the opening settings, writes
 * the parameter set with the next address, checks what became of it and adds a row. Run holds the
 * state of one run, and its operator() is the loop around waitFor, configure and backToLink. A
 * write leaves the port at the module's new settings, so backToLink has to succeed before the next
 * wait. The result of a row decides whether the address is used up and whether the module must
 * first be taken off. Commissioning does the same on a worker thread.
 */
#include "ops/Commissioning.h"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <string_view>

#include "model/LinkTexts.h"
#include "model/RegisterMap.h"
#include "ops/Connect.h"
#include "ops/CsvWriter.h"
#include "ops/Elapsed.h"
#include "ops/LineLimits.h"
#include "ops/ModuleSearch.h"
#include "ops/OpenPort.h"
#include "ops/ParamCompare.h"
#include "ops/PortLost.h"
#include "ops/ReadParams.h"
#include "ops/SearchProbe.h"
#include "ops/WriteParams.h"

namespace {

using Clock = std::chrono::steady_clock;

// Slices of the waits between polls, so that a stop is taken at once.
constexpr int kWaitSliceMs = 20;
// A module is taken for gone after this many probes in a row without an answer: one lost reply
// on a noisy line must not let a refused module be taken for the next one.
constexpr int kSilentProbesForRemoval = 2;

// The operations' texts for one module: they go into its row, not into boxes.
class RowOperator : public Operator {
  public:
    // A later message replaces an earlier one, so a row's detail is the last thing the operation
    // said.
    void message(std::string_view text) override { last = std::string(text); }
    void status(std::string_view) override {}
    std::string last;
};

// Whatever is not DCON is probed as Modbus.
SearchProtocol ProbeProtocolOf(Protocol protocol) {
    return protocol == Protocol::Dcon ? SearchProtocol::Dcon : SearchProtocol::Modbus;
}

// Goes through the speed index to a line speed, which can then be compared with
// LinkSettings::speed.
int SpeedOfRecord(const ModuleParamRecord& record) {
    return SpeedOfIndex(SpeedIndexOfValue(record.at(field::speed)));
}

// Gone has two meanings: the module was removed when waiting for silence, or nobody came within
// the allowed probes when waiting for an answer.
enum class Wait { Found, Gone, Stopped, PortLost, SendFailed };
// What answered at the new settings: the module as written, something else, or nothing.
enum class Answer { AsWritten, Other, None, PortLost };

// Replies a Write's time-outs are set up for (as WriteParams leaves the port).
constexpr int kWriteReplyBytes = 256;

// One object serves one run. It keeps references to the line, options, stop flag and callbacks, so
// these must outlive the call.
class Run {
  public:
    Run(ModuleLine& line, const CommissionOptions& options, const std::atomic<bool>& keepRunning,
        const CommissionCallbacks& callbacks)
        : line(line), options(options), keepRunning(keepRunning), callbacks(callbacks), link(line.settings) {}

    CommissionOutcome operator()();

  private:
    void tell(CommissionStage stage);
    // Pauses `ms`, false as soon as the person stops the run.
    bool pause(int ms);
    // The port and the exchange records at `to` (the port's time-outs left alone).
    bool reconfigure(const LinkSettings& to);
    void follow(const LinkSettings& to);
    // The port at `to` with a Write's reply time-outs.
    bool moveTo(const LinkSettings& to);
    // The port reopened at the opening settings with the search's time-outs.
    bool backToLink();
    Wait waitFor(bool answer);
    // Everything done to one module; false when the port went away under it.
    bool configure(CommissionRow& row);
    // After the set went out: where the module is now, into the row. `atNew`: the port is at
    // the new settings already.
    void locate(CommissionRow& row, const ModuleParamRecord& written, const LinkSettings& after, bool atNew);
    Answer answerAtNew(const ModuleParamRecord& written, const LinkSettings& after);
    CommissionOutcome end(CommissionEnd how, std::string text = {});
    CommissionOutcome lostOrFailed();

    ModuleLine& line;
    const CommissionOptions& options;
    const std::atomic<bool>& keepRunning;
    const CommissionCallbacks& callbacks;
    // A copy, not a reference: follow() overwrites line.settings with each module's new settings,
    // and backToLink still needs the opening ones.
    const LinkSettings link;
    const Clock::time_point start = Clock::now();
    // Grows during the run and is returned by end(). Its text also carries the reason of a failed
    // backToLink to whoever reports it.
    CommissionOutcome outcome;
};

void Run::tell(CommissionStage stage) {
    if (!callbacks.progress) return;
    CommissionProgress p;
    p.stage = stage;
    p.done = outcome.done;
    p.count = options.count;
    p.nextAddress = outcome.nextAddress;
    p.elapsedMs = MsSince(start);
    callbacks.progress(p);
}

// Sleeps in slices and looks at the stop flag between them: 50 ms go as about 20, 20 and 10. If
// the stop came before the call, it returns false without sleeping.
bool Run::pause(int ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (keepRunning) {
        const auto left = until - Clock::now();
        if (left <= Clock::duration::zero()) return true;
        std::this_thread::sleep_for(std::min<Clock::duration>(left, std::chrono::milliseconds(kWaitSliceMs)));
    }
    return false;
}

// Changes the port alone. The callers run follow() once this has succeeded, so the line's records
// do not name settings the port refused.
bool Run::reconfigure(const LinkSettings& to) {
    return line.port.IsOpen() &&
           line.port.Reconfigure(to.speed, to.parity, static_cast<std::uint8_t>(to.dataBits & 0xFF),
                                 to.stopBits);
}

// Brings the line's settings and both exchange records to where the port now is. Both records get
// speed and address, whichever protocol is in use, because moveTo and backToLink then take the
// silent interval from the Modbus record on a DCON line too.
void Run::follow(const LinkSettings& to) {
    line.settings = to;
    const auto address = static_cast<std::uint8_t>(to.address & 0xFF);
    line.modbusExchange->speed = static_cast<std::uint32_t>(to.speed);
    line.dconExchange->speed = static_cast<std::uint32_t>(to.speed);
    line.modbusExchange->request.address = address;
    line.dconExchange->request.address = address;
    // With a Modbus target the DCON checksum setting keeps its last value.
    if (to.protocol == Protocol::Dcon) line.dconExchange->checksumOn = to.dconChecksum;
    CModbusCom::IndexFromSpeed(*line.modbusExchange, to.speed);
}

// The port moves first, then the records, then the time-outs, which depend on the new speed and
// framing. If the time-outs fail, port and records have moved already, so false does not mean that
// nothing changed.
bool Run::moveTo(const LinkSettings& to) {
    if (!reconfigure(to)) return false;
    follow(to);
    return line.port.SetReplyTimeouts(line.modbusExchange->silentIntervalMs, kWriteReplyBytes,
                                      TotalTimeoutAfterWrite(to.speed, to.dataBits, to.parity, to.stopBits));
}

bool Run::backToLink() {
    // Moving the open port back is quieter and quicker than reopening it; a port that refuses is
    // reopened, with the open's own checks and messages.
    if (reconfigure(link)) {
        follow(link);
    } else {
        // A lost port is not reopened here. No text is set, as the callers ask Lost() themselves
        // and word it.
        if (line.port.Lost()) return false;
        ModuleParamRecord scratch = options.set;
        RowOperator op;
        if (!OpenPortFromSettings(line, link, scratch, op)) {
            outcome.text = op.last;
            return false;
        }
    }
    const SearchProtocol protocol = ProbeProtocolOf(link.protocol);
    // Read after the settings are back, because the expected length of a reply depends on the
    // checksum setting.
    const int expected = SearchExpectedBytes(protocol, line.dconExchange->checksumOn);
    if (!line.port.SetReplyTimeouts(line.modbusExchange->silentIntervalMs, expected, 0)) {
        outcome.text = Text(OpsMsg::SearchTimeoutsFailed);
        return false;
    }
    return true;
}

// Probes the opening address until a module is there (answer) or has gone (not answer). Needs the
// port as backToLink leaves it. Waiting for an answer has no limit unless options.once is set;
// waiting for removal has none at all, so apart from a port or send failure the stop flag is the
// way out.
Wait Run::waitFor(bool answer) {
    const SearchProtocol protocol = ProbeProtocolOf(link.protocol);
    const auto address = static_cast<std::uint8_t>(link.address);
    int silent = 0;
    for (int probes = 1;; ++probes) {
        // Checked before every probe, since the quick repeat below skips pause() and its check.
        if (!keepRunning) return Wait::Stopped;
        const ProbeResult probe = SearchProbe(line, protocol, address);
        if (probe == ProbeResult::PortLost) return Wait::PortLost;
        if (probe == ProbeResult::SendFailed) return Wait::SendFailed;
        if (answer && probe == ProbeResult::Found) return Wait::Found;
        if (answer && options.once && probes >= kCommissionOnceProbes) return Wait::Gone;
        // Any answer starts the count again. Found, silence, Found, silence, silence ends with
        // Gone at the fifth probe, not at the fourth.
        silent = probe == ProbeResult::Found ? 0 : silent + 1;
        if (!answer && silent >= kSilentProbesForRemoval) return Wait::Gone;
        // A silence is asked again at once: the next module may follow the last within a poll interval.
        if (!answer && silent > 0) continue;
        if (!pause(kCommissionPollIntervalMs)) return Wait::Stopped;
    }
}

// Expects the port to be at `after` already. On DCON a reply at the new address counts as written,
// without a look at the values; on Modbus the registers are read back and compared.
Answer Run::answerAtNew(const ModuleParamRecord& written, const LinkSettings& after) {
    if (after.protocol == Protocol::Dcon) {
        switch (SearchProbe(line, SearchProtocol::Dcon, static_cast<std::uint8_t>(after.address))) {
            case ProbeResult::Found:
                return Answer::AsWritten;
            case ProbeResult::PortLost:
                return Answer::PortLost;
            default:
                return Answer::None;
        }
    }
    // What the read says here is dropped, because locate() chooses the row's words from the
    // answer.
    RowOperator op;
    ParameterBlock block;
    const OpFailure failure = ReadParameterBlock(line, op, block);
    if (failure == OpFailure::PortLost) return Answer::PortLost;
    if (failure != OpFailure::None) return Answer::None;
    // The written record is encoded as it goes out and compared register by register. Register i
    // of block B stands at kSearchProbeRegister + i of the block read, and the first difference
    // settles it.
    const BlockB expected = EncodeBlockB(written);
    for (std::size_t i = 0; i < expected.registers.size(); ++i) {
        if (block.registers[kSearchProbeRegister + i] != expected.registers[i]) return Answer::Other;
    }
    return Answer::AsWritten;
}

// Looks first at the new settings, for a limited time, then at the opening ones. The set found
// there is Ok; other values there, or an answer at the old place, is ConfirmFailed; silence at
// both, or a port that fails on the way, is Unknown. The port may be left at either settings, so
// the caller has to go back itself.
void Run::locate(CommissionRow& row, const ModuleParamRecord& written, const LinkSettings& after,
                 bool atNew) {
    // The module may have taken the address although nobody can tell, so the address counts as
    // used; giving it to the next module could put two on one address.
    const auto unknown = [&row](std::string detail) {
        row.result = CommissionResult::Unknown;
        row.detail = std::move(detail);
        row.addressTaken = true;
    };
    if (!atNew && !moveTo(after)) {
        return unknown(line.port.Lost() ? PortLostText(line.port) : Text(OpsMsg::ReconfigureFailed));
    }
    const auto begin = Clock::now();
    for (int tries = 1;; ++tries) {
        const Answer answer = answerAtNew(written, after);
        if (answer == Answer::AsWritten) {
            row.result = CommissionResult::Ok;
            row.addressTaken = true;
            return;
        }
        // The module does answer at the new address, so that address is used up even though its
        // other values are not the ones written.
        if (answer == Answer::Other) {
            row.result = CommissionResult::ConfirmFailed;
            row.detail = Text(OpsMsg::CommissionMismatch);
            row.addressTaken = true;
            return;
        }
        if (answer == Answer::PortLost) return unknown(PortLostText(line.port));
        // Both limits must be reached. If the tries fail at once, N tries have only N - 1 pauses
        // behind them, which is short of the full time, so at least one more try follows.
        if (tries >= kCommissionConfirmTries && MsSince(begin) >= kCommissionConfirmMs) break;
        // Not cut short by a stop: the module in hand is finished first.
        std::this_thread::sleep_for(
            std::chrono::milliseconds(kCommissionConfirmMs / kCommissionConfirmTries));
    }
    // Then where it was: a module that answers there has not taken the set.
    if (!backToLink()) return unknown(line.port.Lost() ? PortLostText(line.port) : outcome.text);
    const SearchProtocol protocol = ProbeProtocolOf(link.protocol);
    // Asked twice, since one lost reply would turn a refusal into Unknown. A failed send just uses
    // up a try.
    for (int tries = 0; tries < kSilentProbesForRemoval; ++tries) {
        const ProbeResult probe = SearchProbe(line, protocol, static_cast<std::uint8_t>(link.address));
        if (probe == ProbeResult::PortLost) return unknown(PortLostText(line.port));
        if (probe == ProbeResult::Found) {
            // addressTaken is not set here: the module kept its old address, so the new one can go
            // to the next module.
            row.result = CommissionResult::ConfirmFailed;
            row.detail = Text(OpsMsg::CommissionNotConfigured);
            return;
        }
    }
    unknown(Text(OpsMsg::CommissionUnknown));
}

// Reads the module, checks its type, writes the set and confirms it, leaving the verdict in the
// row. A module that cannot be read or is of another type still returns true, because the port is
// fine and the run goes on with the next one. Nothing is written to a module of the wrong type.
bool Run::configure(CommissionRow& row) {
    RowOperator op;
    ModuleParamRecord scratch = options.set;
    const ConnectResult connected = ConnectModule(line, link, scratch, op);
    if (!connected.ok()) {
        row.result = CommissionResult::ReadFailed;
        row.detail = op.last;
        return connected.failure != OpFailure::PortLost;
    }
    row.name = connected.name;
    row.moduleType = connected.moduleType;
    row.firmware = connected.firmware;
    const ModuleTypeCode wanted = options.set.integer(field::moduleType);
    if (connected.moduleType != wanted) {
        row.result = CommissionResult::WrongType;
        row.detail = TypeMismatchText(connected.moduleType, wanted);
        return true;
    }

    // Made afresh from the options, not from the scratch record that ConnectModule worked with, so
    // modules get the same set and differ in the address alone.
    ModuleParamRecord written = options.set;
    written.at(field::address) = static_cast<std::int32_t>(outcome.nextAddress);
    // Starts from the opening settings so that what the set does not name, such as the data bits,
    // carries over.
    LinkSettings after = link;
    after.speed = SpeedOfRecord(written);
    after.parity = ParityOfText(written.text(field::parity));
    after.stopBits = StopBitsOfText(written.text(field::stopBits));
    after.address = outcome.nextAddress;
    after.protocol = ProtocolOfText(written.text(field::protocol));
    after.dconChecksum = IsOnText(written.text(field::dconChecksum));

    // Otherwise a message left by ConnectModule could end up in the row as the reason of a failed
    // write.
    op.last.clear();
    const WriteResult result = WriteParams(line, written, link.dataBits, op);
    // After a good write the port is at the new settings already, which result.ok() tells
    // locate(); after a stranded one locate() has to move it there first.
    if (result.ok() || result.stranded) {
        // A stranded Write asked once at each of the settings; a production line asks longer.
        locate(row, written, after, result.ok());
    } else if (result.networkBlockSent &&
               (result.failure == OpFailure::PortLost || result.failure == OpFailure::PortSetup ||
                result.failure == OpFailure::Send)) {
        // The block went out and nothing came back to say whether it was taken.
        row.result = CommissionResult::Unknown;
        row.detail = op.last;
        row.addressTaken = true;
    } else {
        // The set did not get through, so the address is not marked as taken and the next module
        // gets it.
        row.result = CommissionResult::WriteFailed;
        row.detail = op.last;
    }
    return !line.port.Lost();
}

CommissionOutcome Run::lostOrFailed() {
    if (line.port.Lost()) return end(CommissionEnd::PortLost, PortLostText(line.port));
    return end(CommissionEnd::PortFailed);
}

CommissionOutcome Run::end(CommissionEnd how, std::string text) {
    outcome.end = how;
    // An empty text leaves the one already in the outcome. lostOrFailed relies on this: backToLink
    // has put its reason there.
    if (!text.empty()) outcome.text = std::move(text);
    return outcome;
}

// The refusals come before the port is touched, so a run that cannot work changes nothing on the
// line.
CommissionOutcome Run::operator()() {
    outcome.nextAddress = options.firstAddress;
    if (!line.hasExchanges()) return end(CommissionEnd::Refused, Text(OpsMsg::NoExchanges));
    if (std::string refusal = CommissionRefusal(options, link); !refusal.empty())
        return end(CommissionEnd::Refused, std::move(refusal));
    // A line whose speed and framing are its far end's cannot follow a module to the set's:
    // every module would be out of reach once written.
    const bool framingMoves = SpeedOfRecord(options.set) != link.speed ||
                              ParityOfText(options.set.text(field::parity)) != link.parity ||
                              StopBitsOfText(options.set.text(field::stopBits)) != link.stopBits;
    if (framingMoves && !line.port.CanSetSpeed())
        return end(CommissionEnd::Refused, line.port.RefusesSpeedChange()
                                               ? SpeedChangeRefusedText(line.port.Device())
                                               : FixedLineCommissionText(line.port.Device()));
    if (ProtocolOfText(options.set.text(field::protocol)) == Protocol::Dcon && !line.port.CarriesDcon())
        return end(CommissionEnd::Refused, Text(OpsMsg::DconNotCarried));
    const int toSpeed = SpeedOfRecord(options.set);

    // Needed before the first wait too, as it sets the time-outs the probes count on.
    if (!backToLink()) return lostOrFailed();
    bool removalPending = false;
    // Done counts good modules alone, so a failed one does not shorten the run; a count of 0 goes
    // on until the addresses run out.
    while (options.count == 0 || outcome.done < options.count) {
        // CommissionRefusal checked one address per module wanted, but a failed module can use up
        // an address as well. With 10 wanted and one such failure, 11 addresses go, so the end of
        // the range can still be met here. The run then ends as Completed.
        if (outcome.nextAddress > kMaxAddress) break;
        if (removalPending) {
            tell(CommissionStage::WaitRemoval);
            const Wait gone = waitFor(false);
            if (gone == Wait::Stopped) return end(CommissionEnd::Cancelled);
            if (gone == Wait::PortLost) return end(CommissionEnd::PortLost, PortLostText(line.port));
            if (gone == Wait::SendFailed) return end(CommissionEnd::PortFailed, Text(OpsMsg::SendFailed));
            removalPending = false;
        }
        tell(CommissionStage::WaitModule);
        // Gone can come back from this call only when options.once is set.
        const Wait found = waitFor(true);
        if (found == Wait::Gone) return end(CommissionEnd::NoModule, Text(OpsMsg::CommissionNoModule));
        if (found == Wait::Stopped) return end(CommissionEnd::Cancelled);
        if (found == Wait::PortLost) return end(CommissionEnd::PortLost, PortLostText(line.port));
        if (found == Wait::SendFailed) return end(CommissionEnd::PortFailed, Text(OpsMsg::SendFailed));

        tell(CommissionStage::Configuring);
        CommissionRow row;
        row.fromAddress = link.address;
        row.fromSpeed = link.speed;
        row.toAddress = outcome.nextAddress;
        row.toSpeed = toSpeed;
        // Once begun, a module is finished whatever the person presses: a half-written module is
        // worse than a stop that comes a second later.
        const bool portKept = configure(row);
        row.time = std::chrono::system_clock::now();
        outcome.rows.push_back(row);
        if (row.ok()) ++outcome.done;
        if (row.addressTaken) ++outcome.nextAddress;
        // A module that may still answer at the opening settings would be taken for the next one.
        if (!row.ok() && row.result != CommissionResult::Unknown) removalPending = true;
        // Called before the port is looked at, so the last module is reported even if the port
        // went away under it.
        if (callbacks.row) callbacks.row(outcome.rows.back());
        if (!portKept) return end(CommissionEnd::PortLost, PortLostText(line.port));
        if (!backToLink()) return lostOrFailed();
        // One module ends the run whatever its result; the caller reads that from the row. The
        // port is back at the opening settings by now.
        if (options.once) break;
        if (!keepRunning) return end(CommissionEnd::Cancelled);
    }
    return end(CommissionEnd::Completed);
}

}  // namespace

std::string CommissionProgressText(const CommissionProgress& p) {
    switch (p.stage) {
        case CommissionStage::WaitModule:
            // Done is the number finished, so the module being waited for is one more: 3 done of
            // 10 shows as 4.
            if (p.count > 0) return Text(OpsMsg::CommissionWaitModuleOf, p.done + 1, p.count, p.nextAddress);
            return Text(OpsMsg::CommissionWaitModule, p.done + 1, p.nextAddress);
        case CommissionStage::Configuring:
            return Text(OpsMsg::CommissionConfiguring, p.nextAddress);
        case CommissionStage::WaitRemoval:
            return Text(OpsMsg::CommissionWaitRemoval);
    }
    return {};
}

// Returns the reason the run cannot start, or an empty string. It needs no port, just the options
// and the opening settings.
std::string CommissionRefusal(const CommissionOptions& options, const LinkSettings& link) {
    const ModuleParamRecord& set = options.set;
    const ModuleTypeCode type = set.integer(field::moduleType);
    if (!IsKnownModuleType(type)) return Text(OpsMsg::WriteNoGrid);
    if (options.firstAddress < kMinAddress || options.firstAddress > kMaxAddress)
        return Text(OpsMsg::CommissionFirstAddress);
    if (options.count < 0) return Text(OpsMsg::CommissionNegativeCount);
    // The last address the run would give out: first 5 with count 10 ends at 14. A count of 0 is
    // taken to reach to the top of the range.
    const int last = options.count == 0 ? kMaxAddress : options.firstAddress + options.count - 1;
    if (last > kMaxAddress)
        return Text(OpsMsg::CommissionAddressesRunOut, options.firstAddress, options.count);
    const bool sameLine = SpeedOfRecord(set) == link.speed &&
                          ProtocolCode(set.text(field::protocol)) == static_cast<int>(link.protocol);
    // On the same speed and protocol, a module written with the opening address would go on
    // answering where the next one is awaited. Opening address 3 with addresses 1 to 5 would take
    // the third module for the fourth. A single module has no next one, so options.once is let
    // through.
    if (!options.once && sameLine && link.address >= options.firstAddress && link.address <= last) {
        return Text(OpsMsg::CommissionSameLine, link.address);
    }
    return {};
}

std::string FormatReportTime(std::chrono::system_clock::time_point time) {
    // localtime's buffer is shared by the whole process.
    static std::mutex mutex;
    const std::time_t t = std::chrono::system_clock::to_time_t(time);
    // Held until strftime is done, since tm points into that shared buffer and another call would
    // overwrite it. A time that cannot be converted gives an empty string.
    std::lock_guard lock(mutex);
    const std::tm* tm = std::localtime(&t);
    if (!tm) return {};
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", tm);
    return text;
}

// The leading words are fixed and do not follow the interface language, so a script can match
// them; the detail after them may be translated. Failures to read, write and confirm share the
// word "failed".
std::string CommissionResultText(const CommissionRow& row) {
    switch (row.result) {
        case CommissionResult::Ok:
            return "ok";
        case CommissionResult::WrongType:
            return "wrong type: " + row.detail;
        case CommissionResult::Unknown:
            return "unknown: " + row.detail;
        default:
            return "failed: " + row.detail;
    }
}

std::string CommissionCsvHeader() {
    return "time,name,type,firmware,from_address,from_speed,to_address,to_speed,result\r\n";
}

// The cells must keep the order of CommissionCsvHeader. The type goes out as its number, and
// CsvRecord joins the cells with commas.
std::string CommissionCsvRow(const CommissionRow& row) {
    return CsvRecord({FormatReportTime(row.time), row.name, std::to_string(row.moduleType), row.firmware,
                      std::to_string(row.fromAddress), std::to_string(row.fromSpeed),
                      std::to_string(row.toAddress), std::to_string(row.toSpeed), CommissionResultText(row)},
                     ',') +
           "\r\n";
}

// Blocks the calling thread until the run ends, and the callbacks are called on that same thread.
CommissionOutcome RunCommissioning(ModuleLine& line, const CommissionOptions& options,
                                   const std::atomic<bool>& keepRunning,
                                   const CommissionCallbacks& callbacks) {
    return Run(line, options, keepRunning, callbacks)();
}

// False when a run is still going or the line has no exchange records; nothing is started then.
// The worker's function uses this object and its line, so both must live until the run is over.
bool Commissioning::start(CommissionOptions options, Events events) {
    if (worker_.running() || !line_.hasExchanges()) return false;
    return worker_.start(nullptr, [this, options = std::move(options), events](
                                      const std::atomic<bool>& keepRunning, const LineWorker::Message&) {
        // These two are called on the worker's thread while the run goes on, so the receivers must
        // be ready for that.
        const CommissionCallbacks callbacks{events.progress, events.row};
        const CommissionOutcome outcome = RunCommissioning(line_, options, keepRunning, callbacks);
        // The final call is returned to the worker as a function rather than made here. It takes
        // its own copy of the outcome, because the local one is gone by the time it runs.
        return std::function<void()>([done = events.done, outcome] {
            if (done) done(outcome);
        });
    });
}
