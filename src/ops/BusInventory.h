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
};

enum class InventoryEnd {
    Completed,   // every chosen speed scanned
    Cancelled,   // stopped by the person; the modules found so far are kept
    PortFailed,  // the port's speed or time-outs could not be set (message given)
    SendFailed,  // a probe could not be sent (message given)
    PortLost,    // the port's device went away (message naming it given)
};

struct InventoryOutcome {
    InventoryEnd end = InventoryEnd::Completed;
    std::vector<InventoryModule> modules;  // in the order found: by speed (fastest first), then address
    double elapsedMs = 0.0;
};

struct InventoryOptions {
    SearchProtocol protocol = SearchProtocol::Modbus;
    // Speeds in bit/s, each one of the nine; scanned fastest first whatever the order here.
    // Empty: all nine.
    std::vector<int> speeds;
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

// The longest a scan of these speeds can take with nobody answering: 255 probes at each, each
// bounded by SearchProbeBoundMs at the line's character frame. For the time left and the benchmark.
double InventoryBoundMs(SearchProtocol protocol, bool dconChecksum, const std::vector<int>& speeds,
                        const LinkSettings& line);

// "Скорость-%d б/сек    Адрес-%d" followed by the elapsed time, the time left and the count found.
std::string InventoryProgressText(const InventoryProgress& progress);
// "1:05" for 65000 ms; hours when there are any ("1:02:03").
std::string FormatDuration(double ms);

inline constexpr const char* kInventoryUnidentifiedText = "Модуль не определен";
inline constexpr const char* kInventoryModbusText = "Опрос линии по протоколу Modbus...";
inline constexpr const char* kInventoryDconText = "Опрос линии по протоколу DCON...";
inline constexpr const char* kInventoryNoneFoundText =
    "Модули на линии не найдены, проверьте правильность подключения или выполните опрос по другому "
    "протоколу (Modbus/DCON). Для протокола DCON проверьте контрольную сумму";
// "Найдено модулей: %d".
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
