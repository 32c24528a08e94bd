// Finding a module of unknown address and speed: addresses 1 to 255 at every speed from
// 230400 down to 1200 bit/s, over Modbus RTU or DCON, stopping at the first module that
// answers with the address it was asked for.
//
// RunSearch is the scan itself, on the calling thread. ModuleSearch runs it on a worker
// thread: it refuses a second scan while one runs, stops and joins the worker when it is
// destroyed, and lets the worker wait until a message has been seen on another thread.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "model/ModuleParamRecord.h"
#include "ops/LineWorker.h"
#include "ops/ModuleLine.h"
#include "text/OpsMsg.h"

enum class SearchProtocol { Modbus, Dcon };

enum class SearchEnd {
    Found,
    NotFound,    // every speed scanned, or stopped
    PortFailed,  // the port's speed or time-outs could not be set (message given); no module found
    SendFailed,  // a probe could not be sent (message given): the scan has no result to tell
    PortLost,    // the port's device went away (message naming it given): the scan has no result to tell
};

struct SearchOutcome {
    SearchEnd end = SearchEnd::NotFound;
    int speed = 0;    // bit/s, when found
    int address = 0;  // 1..255, when found
    bool found() const { return end == SearchEnd::Found; }
};

// What the scan itself tells the person (through SearchCallbacks::message): besides the line's
// own texts, OpsMsg::SearchSpeedFailed and OpsMsg::SearchTimeoutsFailed. What every front end
// shows around a scan: OpsMsg::SearchingModbus or OpsMsg::SearchingDcon, then
// OpsMsg::NotFoundMessage or OpsMsg::FoundStatus.

// A valid reply from another address makes the scan ask the same address again, but at most
// this many times: a line that always answers from elsewhere must not hold the scan for ever.
inline constexpr int kSearchReprobesPerAddress = 3;

inline constexpr int kSearchFirstAddress = 1;
inline constexpr int kSearchLastAddress = 255;

// OpsMsg::SearchProgress: "Скорость-9600 б/сек    Адрес-17" in Russian.
std::string SearchProgressText(int speed, int address);

// The scan for the record's protocol text; none for a text that names neither protocol.
std::optional<SearchProtocol> SearchProtocolOf(const ModuleParamRecord& record);
// The found speed (as decimal text) and address into the record; nothing unless found.
void StoreFoundSettings(ModuleParamRecord& record, const SearchOutcome& outcome);

// Reply length the scan gives SetReplyTimeouts: 20 for Modbus, 24 or 16 for DCON.
int SearchExpectedBytes(SearchProtocol protocol, bool dconChecksum);
// The probe's length on the wire.
int SearchProbeBytes(SearchProtocol protocol, bool dconChecksum);
// The longest one probe at this speed index can take on a line of `dataBits` data bits,
// `parityBits` (0 or 1) and `stopFactor` stop bits: sending the probe plus the port's total
// read time-out. For progress estimates and the benchmark.
double SearchProbeBoundMs(SearchProtocol protocol, bool dconChecksum, int speedIndex, int dataBits,
                          int parityBits, float stopFactor);

struct SearchCallbacks {
    // Before every probe, with the speed in bit/s and the address about to be probed.
    std::function<void(int speed, int address)> progress;
    // A message for the person; returns once it has been seen.
    std::function<void(std::string_view text)> message;
};

// The scan on the calling thread, over the port as it is open (its line settings but the
// speed are kept). For each speed, fastest first: the port and both exchange records move to
// that speed, with reply time-outs for SearchExpectedBytes and no total beyond them; for Modbus,
// whatever the last speed left on the line is read away first. Then, for each address from 1:
// Modbus sends a read of register kSearchProbeRegister (function 3, one register), DCON sends
// "$AAC", and waits for the reply within those time-outs. A valid reply from the address asked
// ends the scan as found; a valid reply from another address asks the same address again; no
// valid reply moves on to the next address.
//
// `progress` comes before every probe; `message` gives the one message of a port that fails
// (PortFailed, SendFailed), and the scan ends after it. `keepRunning` is read after every probe;
// false ends the scan as not found. The line's exchange records are left at the last speed
// and address tried; the record is not touched (see StoreFoundSettings).
SearchOutcome RunSearch(ModuleLine& line, SearchProtocol protocol, const std::atomic<bool>& keepRunning,
                        const SearchCallbacks& callbacks);

// One scan at a time (RunSearch over the line as it is open) on a worker thread. start, stop,
// messageSeen, running, wait and the destructor are called from the one thread that owns it.
//
// The worker has the line to itself while running(): the owner must not use the port or the
// exchange records meanwhile. It reports only through the events and touches no record. After
// a message it waits until messageSeen(), so the person has seen it before the scan ends.
class ModuleSearch {
  public:
    // Called on the worker thread. None may block: the owner hands them to its own thread.
    struct Events {
        std::function<void(int speed, int address)> progress;
        // The worker waits after this call until messageSeen() (or the destructor).
        std::function<void(std::string text)> message;
        // The worker's last call; running() is already false when it comes.
        std::function<void(const SearchOutcome& outcome)> done;
    };

    explicit ModuleSearch(ModuleLine& line) : line_(line) {}
    // The destructor stops a running scan, releases a waiting message and joins the worker.
    ModuleSearch(const ModuleSearch&) = delete;
    ModuleSearch& operator=(const ModuleSearch&) = delete;

    // False, and nothing happens, while a scan runs (or the line has no exchange records).
    bool start(SearchProtocol protocol, Events events);
    // Ends the scan after the probe under way; the not-found result follows.
    void stop() { worker_.stop(); }
    // The person has seen the message the worker waits on.
    void messageSeen() { worker_.messageSeen(); }
    // True from start() until the worker has finished with the line.
    bool running() const { return worker_.running(); }
    // Blocks until the worker has ended (returns at once when none runs).
    void wait() { worker_.wait(); }

  private:
    ModuleLine& line_;
    LineWorker worker_;  // last: its destructor joins the worker before the line goes
};
