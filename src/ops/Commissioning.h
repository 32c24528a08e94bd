// Commissioning a batch of new modules, one after another, on one line: each module that
// answers at the settings the port was opened with (the factory settings, as a rule) gets the
// file's parameter set with the next address, and one report row says what was done.
//
// For each module:
//  1. wait: the search's probe (Modbus: a read of the address register; DCON: "$AAC") to the
//     opening settings' address, once every kCommissionPollIntervalMs, until a valid reply from
//     that address comes;
//  2. a module that speaks DCON is switched to Modbus as Connect does ("$AAH", "$AAP0");
//  3. the parameter block is read (Connect's time-outs) and the module identified; a type other
//     than the set's is refused and nothing is written;
//  4. the set is written with the next address as Write does: I/O and system block first, the
//     network block last, the port then moved to the new settings (WriteParams);
//  5. confirm: at the new settings the module must answer with the network registers just
//     written (Modbus), or answer the search probe (a set that selects DCON). A lost or garbled
//     answer is asked again (kCommissionConfirmTries, over at least kCommissionConfirmMs) before
//     the opening settings are tried: one lost reply must not turn a configured module into a
//     failure. The row then says what is known: confirmed (ok), not configured (it answers at
//     the opening settings), or unknown (it answers at neither and may hold the new settings);
//  6. one row; the port goes back to the opening settings.
// The address moves on exactly when a module holds it or may hold it (ok, unknown, or a module
// that answers at the new settings with other values): two modules must never share one.
// A module that fails or is refused and surely kept its opening settings leaves its address to
// the next one. After such a module the run waits until nothing answers at the opening
// settings any more (the module has been taken off the line) before it waits for the next one,
// so the same module is not refused over and over.
//
// The run ends after `count` modules done (rows with result ok), when the next address would pass
// 255, on cancel, or when the port fails. Messages of the operations on a module (no reply,
// refusals) go into that module's row, never into a box: a production line does not stop for them.
//
// RunCommissioning runs on the calling thread (qrt-cli); Commissioning on a worker thread (the
// application), with the contract of ModuleSearch but no messages to wait on.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "link/LinkSettings.h"
#include "model/ModuleCatalogue.h"
#include "model/ModuleParamRecord.h"
#include "ops/LineWorker.h"
#include "ops/ModuleLine.h"
#include "text/OpsMsg.h"

struct CommissionOptions {
    // The file's set: its module type, I/O and system parameters and network settings; its
    // address is replaced by each module's own.
    ModuleParamRecord set;
    int firstAddress = 1;  // 1..255
    int count = 0;         // modules to commission; 0: until stopped or the addresses run out
    // One module that must be on the line now (a replacement given a backed-up set): it is asked
    // kCommissionOnceProbes times instead of being waited for, and the run ends after it whatever
    // its row says. With no next module to mistake it for, the set may give it the opening
    // settings' own address.
    bool once = false;
};

enum class CommissionResult {
    Ok,             // written and confirmed at the new settings
    WrongType,      // the module's type is not the set's: nothing written
    ReadFailed,     // the DCON switch or the parameter block read failed: nothing written
    WriteFailed,    // a step of the Write failed: the module may hold part of the set
    ConfirmFailed,  // written, but the module did not answer as written at the new settings
    Unknown,        // written, and it answers at neither the new nor the opening settings
};

struct CommissionRow {
    std::chrono::system_clock::time_point time;  // when the row was made
    std::string name;                            // as the module reports it, UTF-8 (empty: not read)
    ModuleTypeCode moduleType = kUnknownModuleType;
    std::string firmware;
    int fromAddress = 0;  // the opening settings' address and speed
    int fromSpeed = 0;
    int toAddress = 0;  // the address and speed of the set (what a failed module would have had)
    int toSpeed = 0;
    // Set on every path; a row that no step reached says the read failed, never ok.
    CommissionResult result = CommissionResult::ReadFailed;
    std::string detail;  // why it failed: the operation's message; empty for Ok
    // The module holds toAddress or may hold it: the address is not handed out again.
    bool addressTaken = false;
    bool ok() const { return result == CommissionResult::Ok; }
};

enum class CommissionEnd {
    Completed,   // `count` modules done, or the addresses ran out
    Cancelled,   // stopped by the person; the rows so far are kept
    Refused,     // the options were refused before anything was sent (text given)
    PortFailed,  // the port could not be set back to the opening settings (text given)
    PortLost,    // the port's device went away (text naming it given)
    NoModule,    // once: nothing answered at the opening settings (text given)
};

struct CommissionOutcome {
    CommissionEnd end = CommissionEnd::Completed;
    std::vector<CommissionRow> rows;
    int done = 0;         // rows with result ok
    int nextAddress = 0;  // the address the next module would get
    std::string text;     // the message of Refused, PortFailed, PortLost
};

enum class CommissionStage {
    WaitModule,   // polling the opening settings for a new module
    Configuring,  // a module answered: reading, writing, confirming
    WaitRemoval,  // a module failed or was refused and still answers at the opening settings
};

struct CommissionProgress {
    CommissionStage stage = CommissionStage::WaitModule;
    int done = 0;         // modules done so far
    int count = 0;        // the options' count (0: open-ended)
    int nextAddress = 0;  // the address the module on the line gets (or would get)
    double elapsedMs = 0.0;
};

inline constexpr int kCommissionPollIntervalMs = 200;
// The confirmation at the new settings: at least this many reads, over at least this long.
inline constexpr int kCommissionConfirmTries = 3;
inline constexpr int kCommissionConfirmMs = 1000;
inline constexpr int kCommissionOnceProbes = 3;
// The texts: OpsMsg::CommissionNoModule ends a `once` run that found nothing; the row of a module
// that did not confirm says OpsMsg::CommissionNotConfigured, OpsMsg::CommissionUnknown or
// OpsMsg::CommissionMismatch.

// The line for the person: OpsMsg::CommissionWaitModuleOf ("Подключите модуль 2 из 3 (получит
// адрес 11)..." in Russian) or CommissionWaitModule without a count, CommissionConfiguring,
// CommissionWaitRemoval.
std::string CommissionProgressText(const CommissionProgress& progress);

// Empty when the options can be used with a port opened at `link`; else the refusal's text: the
// set's type has no layout, the first address is outside 1 - 255, the count is negative or needs
// addresses past 255, or a module given one of the addresses would answer at `link` again (the
// set's speed and protocol equal the link's, and the link's address lies in the range; not for
// `once`).
std::string CommissionRefusal(const CommissionOptions& options, const LinkSettings& link);

// The report: UTF-8 CSV (RFC 4180 quoting, CRLF line ends) with the header row
// "time,name,type,firmware,from_address,from_speed,to_address,to_speed,result".
// time is local "YYYY-MM-DD HH:MM:SS"; type is the type code (100: unknown); result is "ok",
// "wrong type: ", "failed: " or "unknown: " and the detail. Cells as CsvCell makes them.
// The header and the result's words are the same in every language (scripts read them); the
// detail is the operation's message, in the language of the run.
std::string CommissionCsvHeader();
std::string CommissionCsvRow(const CommissionRow& row);
std::string CommissionResultText(const CommissionRow& row);
std::string FormatReportTime(std::chrono::system_clock::time_point time);

struct CommissionCallbacks {
    std::function<void(const CommissionProgress& progress)> progress;  // at every change of stage
    std::function<void(const CommissionRow& row)> row;                 // each row as it is made
};

// The run on the calling thread, over the port as it is open (OpenPortFromSettings with the
// opening settings, which `line.settings` then holds; their data bits are the PC's character
// length for the Write). `keepRunning` is read while waiting and after each module; false ends
// the run as Cancelled. A module being configured is finished first and gets its row: a stop
// never leaves a module half-written.
// Afterwards the port is at the opening settings unless the port failed.
CommissionOutcome RunCommissioning(ModuleLine& line, const CommissionOptions& options,
                                   const std::atomic<bool>& keepRunning,
                                   const CommissionCallbacks& callbacks);

// One run at a time on a worker thread. start, stop, running, wait and the destructor are called
// from the one thread that owns it. The worker has the line to itself while running().
class Commissioning {
  public:
    // Called on the worker thread. None may block: the owner hands them to its own thread.
    struct Events {
        std::function<void(const CommissionProgress& progress)> progress;
        std::function<void(const CommissionRow& row)> row;
        // The worker's last call; running() is already false when it comes.
        std::function<void(const CommissionOutcome& outcome)> done;
    };

    explicit Commissioning(ModuleLine& line) : line_(line) {}
    // The destructor stops a running run and joins the worker.
    Commissioning(const Commissioning&) = delete;
    Commissioning& operator=(const Commissioning&) = delete;

    // False, and nothing happens, while a run is under way or the line has no exchange records.
    // Refused options still start: done() comes at once with Refused and the text (check them
    // first with CommissionRefusal to keep the dialog open).
    bool start(CommissionOptions options, Events events);
    void stop() { worker_.stop(); }
    bool running() const { return worker_.running(); }
    void wait() { worker_.wait(); }

  private:
    ModuleLine& line_;
    LineWorker worker_;  // last: its destructor joins the worker before the line goes
};
