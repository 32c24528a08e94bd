// The backup of a line: every module on it found by the inventory, each Modbus module's
// parameter block read as Connect reads it and saved as Save saves it (the file format as it is,
// with the module's own network settings), one file per module, and an index of the folder.
//
// The folder is checked before the line is touched (BackupFolderRefusal): it must exist and take
// a file, and without `force` it must hold no backup yet, so that nothing kept there is
// overwritten. One file per module, named by address, speed and name (BackupFileName), saved
// through a temporary file as Save does. A module that cannot be read gets its index row with
// the reason and no file; a module found over DCON too: reading it would mean switching it to
// Modbus, and a backup changes no module.
//
// The index is index.csv (CsvWriter's rules, CRLF lines) and index.json beside it, one row per
// module: line, address, speed, protocol, name, type, firmware, file, result ("ok" or
// "failed: " and the reason). verify and restore find a module's file through index.csv.
//
// A folder only grows in knowledge: a run into a folder that holds an index keeps the rows of the
// modules it did not find, with their last good file (MergeBackupRows), and the index is replaced
// only by a run that ended. Every file is written under a name nobody can foresee, without
// following a link, and renamed into place; a link, pipe or device under a name the backup uses
// is refused before the line is touched. What is read (the index, the files it names) must be a
// regular file of the folder, of a bounded size.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/ModuleCatalogue.h"
#include "model/ModuleParamRecord.h"
#include "ops/BusInventory.h"
#include "ops/ModuleLine.h"
#include "text/OpsMsg.h"

inline constexpr const char* kBackupIndexCsv = "index.csv";
inline constexpr const char* kBackupIndexJson = "index.json";

struct BackupRow {
    std::string line;  // the port's device
    int address = 0;
    int speed = 0;
    SearchProtocol protocol = SearchProtocol::Modbus;
    std::string name;  // as the module reports it (empty when not identified)
    ModuleTypeCode moduleType = kUnknownModuleType;
    std::string firmware;
    std::string file;    // the file's name within the folder: the module's last good file; empty when none
    bool saved = false;  // this run saved the module's parameters into the file
    std::string detail;  // why not: the operation's message
    bool writeFailed = false;  // the module was read but its file could not be written
    // A row of an earlier run kept with its file: the date this run or an earlier one looked for
    // the module and did not find it ("2026-12-17"), or else the earlier result as it was read.
    std::string notFoundOn;
    std::string kept;
};

// "ok", "failed: " and the detail, or "not found on " and the date: the index's result column.
// The words are the same in every language (verify, restore and scripts read them); the detail is
// in the language of the run.
std::string BackupResultText(const BackupRow& row);
// The result as a person reads it: "not found on" in the language of the run, else as the index.
std::string BackupResultShown(const BackupRow& row);
// "modbus" or "dcon", as scan names them.
const char* SearchProtocolName(SearchProtocol protocol);

struct BackupOptions {
    std::string folder;  // UTF-8 path
    InventoryOptions inventory;
    // Put before each file name (BackupLinePrefix of the device) when several lines share the
    // folder: the same address may be taken on each.
    std::string filePrefix;
};

enum class BackupEnd {
    Completed,   // every module found was dealt with
    Cancelled,   // stopped by the person: the rows so far are kept
    PortFailed,  // the inventory ended on a port failure (text given)
};

struct BackupOutcome {
    BackupEnd end = BackupEnd::Completed;
    std::vector<BackupRow> rows;  // in the order found
    std::string text;             // the message of PortFailed
    double inventoryMs = 0.0;
    double elapsedMs = 0.0;
    int saved() const;
};

struct BackupCallbacks {
    InventoryCallbacks inventory;                   // the scan's progress, finds and messages
    std::function<void(const BackupRow& row)> row;  // each module once read and saved (or not)
};

// "005_115200_H16AIN42UNIV.qrt": address (three digits, so that a listing sorts by it), speed and
// the reported name with every character a file system might refuse or take specially replaced
// by '_' ("unknown" for none).
std::string BackupFileName(const std::string& prefix, int address, int speed, std::string_view name);
// The device's last path part, made safe for a file name, and "_": "ttyUSB0_".
std::string BackupLinePrefix(const std::string& device);
// The prefixes of several lines' files, one per device in order: the last path part when that
// tells them apart, else as many parts from the end as it takes ("a_kvr_", "b_kvr_"). False with
// `clash` (the message) when two devices still share one.
bool BackupLinePrefixes(const std::vector<std::string>& devices, std::vector<std::string>& prefixes,
                        std::string& clash);

// Empty when the folder can take a backup; else why not, as the person reads it: it does not
// exist, is no folder, takes no file, a name the backup writes (the index, a .qrt file) is held by
// a link or anything but a regular file, or (without `force`) it holds a backup already (an index
// or a parameter file).
std::string BackupFolderRefusal(const std::string& folder, bool force);

// The scan and the reads, over the port as it is open (OpenPortFromSettings). Files are saved as
// each module is read; the index is written by WriteBackupIndex once every line is done.
BackupOutcome RunLineBackup(ModuleLine& line, const BackupOptions& options,
                            const std::atomic<bool>& keepRunning, const BackupCallbacks& callbacks);

// The CSV index: the header row "line,address,speed,protocol,name,type,firmware,file,result", then
// one row per module.
std::string BackupIndexCsv(const std::vector<BackupRow>& rows);
// Writes index.csv and (when `json` is not empty) index.json into the folder, each through a
// temporary file; false with `error` when either could not be written.
bool WriteBackupIndex(const std::string& folder, const std::vector<BackupRow>& rows, const std::string& json,
                      std::string& error);

// A row of a backup's index as verify and restore need it.
struct BackupEntry {
    std::string line;
    int address = 0;
    int speed = 0;
    SearchProtocol protocol = SearchProtocol::Modbus;
    ModuleTypeCode moduleType = kUnknownModuleType;
    std::string name;
    std::string firmware;
    std::string file;  // the module's last good file; empty when it was never saved
    std::string result;
};

// The rows of the index a run writes into a folder that held `previous`: this run's rows, each
// keeping the earlier file of its module (same line and address) when it could not be saved
// now; then every earlier row whose module this run did not find, kept with its file. Those of
// the lines in `finished` (the lines whose scan ran to its end) are marked "not found on
// `today`"; those of other lines stay as they were.
std::vector<BackupRow> MergeBackupRows(const std::vector<BackupEntry>& previous,
                                       const std::vector<BackupRow>& found,
                                       const std::vector<std::string>& finished, const std::string& today);
// Today's date as the index gives it: "2026-12-17", local time.
std::string BackupDate();
// The most an index may hold: far more than the rows of the lines one folder takes.
inline constexpr std::size_t kMaxBackupIndexBytes = 512 * 1024;
// A module file of the backup: a regular file of the folder, read as Open reads a parameter
// file. False with `error` naming the file.
bool LoadBackupFile(const std::string& folder, const std::string& file, ModuleParamRecord& record,
                    std::string& error);
// The text of an index.csv (`indexPath` names it in the messages), with or without the byte
// order mark a spreadsheet puts first, CRLF or LF lines: false with `error` when it is not an
// index or a row is damaged (a number that is none, a file name with a path in it).
bool ParseBackupIndex(const std::string& text, const std::string& indexPath,
                      std::vector<BackupEntry>& entries, std::string& error);
// Reads the folder's index.csv; false with `error` (naming the folder or the file) when there is
// none, it cannot be read, is no regular file or is too large, or a saved row's file is missing
// or no regular file.
bool ReadBackupIndex(const std::string& folder, std::vector<BackupEntry>& entries, std::string& error);
// The set the module with `address` had in the backup, as restore gives it to a replacement:
// the index read, the one row of that address found (a backup of several lines may hold the
// address more than once: refused then), its file read and checked against the index's type.
// False with `error` (as the person reads it) when any of that fails; `file` is the file's name.
bool LoadBackedUpSet(const std::string& folder, int address, ModuleParamRecord& set, std::string& file,
                     std::string& error);

// The full path of a file of the folder.
std::string BackupPath(const std::string& folder, const std::string& file);
