// The inventory of a bus: every module on the line, not just the first one. For each chosen
// speed, fastest first, every address from 1 to 255 is asked with the search's own probe and
// time-outs (RunSearch's rules: Modbus reads the address register, DCON sends "$AAC"; a valid
// reply from another address asks the same address again, a few times). Each module that
// answers with the address asked is identified and listed, and the scan goes on.
//
// Identification reads the name and firmware registers (10 - 17) over Modbus, at the address
// and speed found. A module found by the DCON scan is listed without them: the only way to read
// them would be to switch it to Modbus, and an inventory changes no module.
//
// How long a silent address is given. The search gives every probe its full reply time-out:
// the whole reply, three characters more, the silent interval and 20 ms on top. Most of the
// inventory's time went there, waiting on addresses where nobody is. By default (the fast
// mode) a probe is given only what the first byte of an answer needs: the request on the line,
// the module's turnaround (the Modbus silent interval of 3.5 characters, which a module waits
// before it answers; a DCON module answers no later), one character, the USB adapter's latency
// where the system tells it, rounded up to the next millisecond. That
// is close to the line's own floor: about 57 s for all nine speeds instead of 160.
//
// Why no module that answers within the search's bound is lost: a module that answers later
// than the short wait still answers, and its bytes arrive while a later address is being asked
// (they come back with that probe's read) or between two probes (they wait in the port's input,
// which is looked at before each probe). Any such sign — bytes that make no valid reply, a reply
// that runs into the next probe, a garbled frame, a reply carrying another address — is followed
// up before the scan goes on: every address asked within the search's full bound before the sign
// (the only ones whose answer it can be) is asked again with the search's full time-outs and its
// rules (a reply from another address asks again, a few times). A late module is so found by
// the same probe the thorough scan would have found it with. A line that echoes our request is
// no sign: the protocol takes the echo away first.
//
// The adapter's latency: a USB adapter holds received bytes back until its latency timer runs
// out (16 ms on FTDI adapters unless lowered). On Linux the timer is read from sysfs and added
// to the wait, so such an adapter costs time but loses nothing; InventoryLatencyNote says how
// to lower it.
//
// Reading a sign. A late answer that is whole (a valid answer to the probe, an exception, or the
// line's echo of one of our probes) names the module that gave it: exactly that address is asked
// again, whenever it was asked at this speed. Only bytes that name nobody (garbled, collided,
// dropped before a request went out) send the scan back over every address whose answer they can
// be: those asked within the search's bound, plus an allowance for the scheduling of a busy
// machine at either end, before the earliest moment the bytes can have come. The start of the
// asked address's own answer, cut by the short wait, is read on to its end rather than asked for
// again.
//
// Lines over the network. What a kind of line adds to every reply (the round trip measured when
// it was opened, a serial server's holding back) comes on top of each wait and of the bound above,
// so a serial server far away costs time but loses nothing. A line that answers every request
// itself (a Modbus TCP gateway: the module's reply or the gateway's exception after its own
// time-out) is asked one request at a time, each waiting for that answer up to the gateway time-out
// (InventoryOptions::gatewayTimeoutMs): a second request while the gateway still waits would only
// get "busy" back, and an answer counts only with its own transaction. A gateway's "busy" or
// "acknowledge" is asked again after a pause, a few times, then the address is reported as busy,
// never as a module. A silent address through a gateway so costs the gateway's own time-out. A
// serial server that confirms another speed than asked (or none) has not set it: that speed is not
// scanned, said once, since the modules found would be listed under a speed they do not have.
//
// `thorough` keeps every probe at the search's own time-outs (and no follow-ups are needed).
//
// RunInventory is the scan on the calling thread (qrt-cli). BusInventory runs it on a worker
// thread, with the same contract as ModuleSearch (the application).
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/ModuleCatalogue.h"
#include "ops/LineWorker.h"
#include "ops/ModuleLine.h"
#include "ops/ModuleSearch.h"
#include "text/OpsMsg.h"

struct InventoryModule {
    int address = 0;  // 1..255
    int speed = 0;    // bit/s
    SearchProtocol protocol = SearchProtocol::Modbus;
    // The name and firmware registers were read. False for a DCON module, and for a Modbus
    // module that answered the probe but not the identity read.
    bool identified = false;
    std::string name;                                // as the module reports it; empty when not identified
    ModuleTypeCode moduleType = kUnknownModuleType;  // from the name
    std::string description;                         // the type's description, or the unknown-type text
    std::string firmware;                            // "01.02"; empty when not identified
    // The Modbus exception the address answered the probe with: a device that is no module of the
    // family (not identified; the description says so with the code). 0 for a module.
    int exception = 0;
};

enum class InventoryEnd {
    Completed,   // every chosen speed scanned
    Cancelled,   // stopped by the person; the modules found so far are kept
    PortFailed,  // the port's speed or time-outs could not be set (message given)
    SendFailed,  // a probe could not be sent (message given)
    PortLost,    // the port's device went away (message naming it given)
};

// An address a gateway kept answering "busy" for: not asked, so neither a module nor nobody.
struct InventoryBusy {
    int address = 0;
    int speed = 0;
};

struct InventoryOutcome {
    InventoryEnd end = InventoryEnd::Completed;
    std::vector<InventoryModule> modules;  // in the order found: by speed (fastest first), then address
    std::vector<InventoryBusy> busy;       // in the order asked
    double elapsedMs = 0.0;
};

inline constexpr int kDefaultGatewayTimeoutMs = 1000;

struct InventoryOptions {
    SearchProtocol protocol = SearchProtocol::Modbus;
    // Speeds in bit/s, each one of the nine; scanned fastest first whatever the order here.
    // Empty: all nine.
    std::vector<int> speeds;
    // Every probe at the search's full time-outs, as the search does.
    bool thorough = false;
    // On a line that answers every request (a Modbus TCP gateway) each probe waits this long for
    // the gateway's answer: its own time-out for a silent module is shorter.
    int gatewayTimeoutMs = kDefaultGatewayTimeoutMs;
};

// Before every probe.
struct InventoryProgress {
    int speed = 0;  // bit/s
    int address = 0;
    int probesDone = 0;   // probes sent before this one (repeats of an address not counted)
    int probesTotal = 0;  // 255 for every chosen speed
    int found = 0;        // modules listed so far
    double elapsedMs = 0.0;
    // The rest of the scan if no other module answers: every address left waits its full
    // time-out (SearchProbeBoundMs). An upper bound but for the identity reads of modules found.
    double remainingMs = 0.0;
};

// The nine speeds, fastest first.
std::vector<int> AllInventorySpeeds();
// Fastest first, each once. False (and `speeds` untouched) when one is not among the nine.
bool NormaliseInventorySpeeds(std::vector<int>& speeds);

// How long one probe of an address where nobody answers takes at `speed`: thorough, the search's
// bound (SearchProbeBoundMs); fast, the short wait described above, with `adapterLatencyMs`.
double InventoryProbeMs(SearchProtocol protocol, bool dconChecksum, int speed, const LinkSettings& line,
                        bool thorough, int adapterLatencyMs = 0);
// The time a scan of these speeds takes with nobody answering: 255 such probes at each. For the
// time left and the benchmark.
double InventoryBoundMs(SearchProtocol protocol, bool dconChecksum, const std::vector<int>& speeds,
                        const LinkSettings& line, bool thorough = false, int adapterLatencyMs = 0);

// The adapter's latency timer where it slows the fast inventory (above 1 ms), as a note for the
// person: how much, and how to lower it. Empty when there is nothing to say.
std::string InventoryLatencyNote(const std::string& device);

// OpsMsg::InventoryProgress: the speed and address as the search shows them, then the elapsed time,
// the time left and the count found.
std::string InventoryProgressText(const InventoryProgress& progress);
// "1:05" for 65000 ms; hours when there are any ("1:02:03").
std::string FormatDuration(double ms);

// The texts around a scan: OpsMsg::InventoryModbus or OpsMsg::InventoryDcon before it,
// OpsMsg::InventoryNoneFound after one that found nothing; OpsMsg::InventoryUnidentified is the
// description of a module whose name was not read.
// OpsMsg::InventoryFound: "Найдено модулей: 3" in Russian.
std::string InventoryFoundText(int count);

struct InventoryCallbacks {
    std::function<void(const InventoryProgress& progress)> progress;
    // Each module as soon as it has been identified.
    std::function<void(const InventoryModule& module)> found;
    // A message for the person (a port failure; the scan ends after it); returns once seen.
    std::function<void(std::string_view text)> message;
};

// The scan on the calling thread, over the port as it is open (OpenPortFromSettings: its line
// settings but the speed are kept; the DCON checksum flag frames the DCON probes). `keepRunning`
// is read after every probe and identity read; false ends the scan as Cancelled with what was
// found. Afterwards the port and the exchange records are at the last speed and address tried,
// with the search time-outs: connecting to a module found reopens the port from its settings.
InventoryOutcome RunInventory(ModuleLine& line, const InventoryOptions& options,
                              const std::atomic<bool>& keepRunning, const InventoryCallbacks& callbacks);

// One inventory at a time on a worker thread; the contract of ModuleSearch. start, stop,
// messageSeen, running, wait and the destructor are called from the one thread that owns it.
// The worker has the line to itself while running(): the owner must not use the port or the
// exchange records (nor start a search, Connect, Read, Write or a test) meanwhile.
class BusInventory {
  public:
    // Called on the worker thread. None may block: the owner hands them to its own thread.
    struct Events {
        std::function<void(const InventoryProgress& progress)> progress;
        std::function<void(const InventoryModule& module)> found;
        // The worker waits after this call until messageSeen() (or the destructor).
        std::function<void(std::string text)> message;
        // The worker's last call; running() is already false when it comes.
        std::function<void(const InventoryOutcome& outcome)> done;
    };

    explicit BusInventory(ModuleLine& line) : line_(line) {}
    // The destructor stops a running scan, releases a waiting message and joins the worker.
    BusInventory(const BusInventory&) = delete;
    BusInventory& operator=(const BusInventory&) = delete;

    // False, and nothing happens, while a scan runs, when the line has no exchange records, or
    // when a speed is not among the nine.
    bool start(InventoryOptions options, Events events);
    // Ends the scan after the exchange under way; done() follows with Cancelled and the modules found.
    void stop() { worker_.stop(); }
    void messageSeen() { worker_.messageSeen(); }
    bool running() const { return worker_.running(); }
    void wait() { worker_.wait(); }

  private:
    ModuleLine& line_;
    LineWorker worker_;  // last: its destructor joins the worker before the line goes
};
