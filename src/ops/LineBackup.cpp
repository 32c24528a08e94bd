/*
 * Scans a line, turns every module found into a BackupRow, and later reads those rows back from
 * index.csv. RunLineBackup goes through the modules one at a time: MoveTo brings the port to a
 * module's speed and address, then BackUp reads, decodes and writes it. The rows are passed on by
 * MergeBackupRows, which adds what an earlier index knew, to WriteBackupIndex. In the other
 * direction LoadBackedUpSet goes through ReadBackupIndex, ParseBackupIndex and LoadBackupFile.
 * Writer and parser share the header text, the column order and the fixed result words, so these
 * have to change together.
 */
#include "ops/LineBackup.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "file/FolderFile.h"
#include "file/ParamFile.h"
#include "ops/Connect.h"
#include "ops/CsvWriter.h"
#include "ops/Elapsed.h"
#include "ops/PortLost.h"
#include "ops/ReadParams.h"
#include "text/FileMsg.h"

namespace fs = std::filesystem;

namespace {

// ParseBackupIndex compares the first line with this text exactly and then expects nine cells, so
// changing a column here also makes existing indexes unreadable.
constexpr const char* kIndexHeader = "line,address,speed,protocol,name,type,firmware,file,result";
fs::path Utf8Path(const std::string& text) {
    // Going through u8string makes the path read as UTF-8 on every platform; a plain std::string
    // would be taken in the system code page on Windows.
    return fs::path(std::u8string(text.begin(), text.end()));
}

// The messages of the operations on one module: they go into its row.
class RowOperator : public Operator {
  public:
    // Only the latest message survives, which is the one BackUp copies into the row when the read
    // fails.
    void message(std::string_view text) override { last = std::string(text); }
    void status(std::string_view) override {}
    std::string last;
};

// Keeps letters and digits of any script and '-'; every run of other characters (separators,
// dots, control characters, the characters Windows refuses, spaces) becomes one '_', and none
// is left at either end.
std::string SafePart(std::string_view text) {
    // Example: " H16 / AIN.4 " becomes "H16_AIN_4": the leading space adds nothing because the
    // result is still empty, " / " gives a single '_', and the one from the last space is taken
    // off at the end. A text with nothing to keep gives an empty string, which callers have to
    // allow for.
    std::string out;
    for (const char c : text) {
        // Char may be signed, and then the bytes of a UTF-8 sequence would be negative and fail
        // the test against 0x80.
        const auto u = static_cast<unsigned char>(c);
        const bool keep = (u >= 0x80) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '-';
        if (keep)
            out += c;
        else if (!out.empty() && out.back() != '_')
            out += '_';
    }
    while (!out.empty() && out.back() == '_') out.pop_back();
    return out;
}

// The port and the exchange records at a module's speed and address, with Connect's time-outs.
bool MoveTo(ModuleLine& line, int speed, int address) {
    // The settings and both exchange records must agree with the port, since the next request uses
    // them. The speed is stored only after Reconfigure succeeds, so a failed change is tried again
    // for the next module instead of being taken as done.
    LinkSettings& s = line.settings;
    if (s.speed != speed) {
        if (!line.port.Reconfigure(speed, s.parity, static_cast<std::uint8_t>(s.dataBits & 0xFF), s.stopBits))
            return false;
        s.speed = speed;
    }
    s.address = address;
    ModbusExchange& mb = *line.modbusExchange;
    mb.speed = static_cast<std::uint32_t>(speed);
    line.dconExchange->speed = static_cast<std::uint32_t>(speed);
    mb.request.address = static_cast<std::uint8_t>(address & 0xFF);
    line.dconExchange->request.address = static_cast<std::uint8_t>(address & 0xFF);
    CModbusCom::IndexFromSpeed(mb, speed);
    // Set on every move, even when the speed stays the same; a failure here fails the move,
    // although the address and speed are already in place.
    return line.port.SetReplyTimeouts(mb.silentIntervalMs, kConnectExpectedBytes, kConnectTotalTimeoutMs);
}

// Reads one module and saves its file; the row says how it went.
void BackUp(ModuleLine& line, const BackupOptions& options, BackupRow& row) {
    // This return comes before MoveTo, so a DCON module costs no port change and no traffic.
    if (row.protocol == SearchProtocol::Dcon) {
        row.detail = Text(OpsMsg::BackupDconNotRead);
        return;
    }
    // A lost port and a refused change both end up here; asking the port tells which message the
    // row gets.
    if (!MoveTo(line, row.speed, row.address)) {
        row.detail = line.port.Lost() ? PortLostText(line.port) : Text(OpsMsg::BackupPortMoveFailed);
        return;
    }
    RowOperator op;
    ReadResult read;
    if (ReadParameterBlock(line, op, read.block) != OpFailure::None) {
        row.detail = op.last;
        return;
    }
    const auto& reg = read.block.registers;
    // From here the values just read replace those the inventory put in the row; when the read
    // fails, the row keeps the inventory's. The type is worked out from the fresh name, so name
    // and type in the index belong together.
    row.name = DecodeModuleName(&reg[10]);
    row.firmware = DecodeFirmwareVersion(&reg[16]);
    row.moduleType = ModuleTypeFromName(row.name);

    // What Connect leaves in the record: the factory set, the identified type, the values read.
    ModuleParamRecord record;
    // The same type goes into the file and, through the row, into the index, and LoadBackedUpSet
    // refuses a file whose type differs from its index row.
    record.at(field::moduleType) = std::int32_t{row.moduleType};
    DecodeInto(read, line, record);
    read.applyTo(record);

    // Set early because the path in every message below needs it; the failure paths drop it again
    // at the end.
    row.file = BackupFileName(options.filePrefix, row.address, row.speed, row.name);
    const std::string path = BackupPath(options.folder, row.file);
    ModuleParamRecord prepared;
    std::string invalid;
    std::string reason;
    if (!PrepareRecordForFile(record, prepared, invalid)) {
        row.detail = Text(FileMsg::SaveRefused, path, invalid);
    } else if (InspectFolderEntry(path) == FolderEntry::Other) {
        // Put there since the folder was checked: the link is left alone, and so is its target.
        row.detail = Text(OpsMsg::BackupNotRegular, path);
    } else {
        const std::vector<std::uint8_t> bytes = SerializeRecord(prepared);
        // The vector is copied by its range, so zero bytes within the record do not cut the text
        // short. Success returns at once and so keeps row.file.
        if (WriteFolderFile(path, std::string(bytes.begin(), bytes.end()), reason)) {
            row.saved = true;
            return;
        }
        row.detail = Text(FileMsg::SaveFailed, path, reason);
        // Set only here, so a caller can tell a module that was read but not written from one that
        // could not be read.
        row.writeFailed = true;
    }
    // No file name may stay in a row that was not saved: MergeBackupRows fills in the module's
    // earlier file only where this is empty.
    row.file.clear();
}

bool ParseInt(const std::string& text, int& out) {
    // Digits only, so signs, spaces and decimals are refused. Nine digits reach at most 999999999,
    // which fits a 32-bit int, so std::stoi below cannot throw; ten digits could. On refusal `out`
    // is left as it was.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    out = std::stoi(text);
    return true;
}

bool WriteAtomically(const std::string& folder, const std::string& name, const std::string& text,
                     std::string& error) {
    const std::string path = BackupPath(folder, name);
    // A missing or regular file may be replaced; anything else under the name is refused before a
    // byte is written.
    if (InspectFolderEntry(path) == FolderEntry::Other) {
        error = Text(OpsMsg::BackupNotRegular, path);
        return false;
    }
    std::string reason;
    if (!WriteFolderFile(path, text, reason)) {
        error = Text(OpsMsg::BackupWriteFailed, path, reason);
        return false;
    }
    return true;
}

// The last path part, or the last `parts` of them joined by '_', made safe for a file name.
std::string PrefixOf(const std::string& device, std::size_t parts) {
    // Empty pieces are dropped, so leading, doubled and trailing separators do not count. Example:
    // "/dev/a/kvr" splits into "dev", "a" and "kvr"; with parts = 2 the join starts at index 3 - 2
    // = 1 and gives "a_kvr_". Asking for more parts than there are takes them all.
    std::vector<std::string> pieces;
    std::string piece;
    for (const char c : device) {
        if (c == '/' || c == '\\') {
            if (!piece.empty()) pieces.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty()) pieces.push_back(piece);
    std::string joined;
    const std::size_t from = pieces.size() > parts ? pieces.size() - parts : 0;
    for (std::size_t i = from; i < pieces.size(); ++i) joined += (joined.empty() ? "" : "_") + pieces[i];
    return SafePart(joined) + "_";
}

// Counts the pieces PrefixOf would split off, one at each step from a separator to another
// character: "/dev//a" has 2. BackupLinePrefixes uses it as the limit of its search.
std::size_t PartsOf(const std::string& device) {
    std::size_t n = 0;
    bool inPiece = false;
    for (const char c : device) {
        const bool sep = c == '/' || c == '\\';
        if (!sep && !inPiece) ++n;
        inPiece = !sep;
    }
    return n;
}

}  // namespace

// MergeBackupRows recognises a module missed earlier by these words and cuts off their length to
// get the date, so an index already on disk depends on them.
constexpr std::string_view kNotFoundOn = "not found on ";

std::string BackupResultText(const BackupRow& row) {
    // The order matters: a row kept from an earlier run has saved == false, and without these two
    // tests first it would be reported as a failure of this run.
    if (!row.notFoundOn.empty()) return std::string(kNotFoundOn) + row.notFoundOn;
    if (!row.kept.empty()) return row.kept;
    return row.saved ? "ok" : "failed: " + row.detail;
}

std::string BackupResultShown(const BackupRow& row) {
    return row.notFoundOn.empty() ? BackupResultText(row) : Text(OpsMsg::BackupNotFoundOn, row.notFoundOn);
}

const char* SearchProtocolName(SearchProtocol protocol) {
    // These words are stored in the index, and ParseBackupIndex looks for "dcon" to restore the
    // protocol.
    return protocol == SearchProtocol::Modbus ? "modbus" : "dcon";
}

int BackupOutcome::saved() const {
    int n = 0;
    for (const BackupRow& row : rows) n += row.saved ? 1 : 0;
    return n;
}

std::string BackupFileName(const std::string& prefix, int address, int speed, std::string_view name) {
    // 32 bytes are enough for any two ints: at most 11 characters each, two underscores and the
    // end mark make 25.
    char head[32];
    std::snprintf(head, sizeof head, "%03d_%d_", address, speed);
    std::string safe = SafePart(name);
    if (safe.empty()) safe = "unknown";
    // The prefix is used as given and must already be safe for a file name. The extension is the
    // one BackupFolderRefusal searches for to recognise an earlier backup. With the prefix
    // "ttyUSB0_", address 5, speed 115200 and no name the result is
    // "ttyUSB0_005_115200_unknown.qrt".
    return prefix + head + safe + ".qrt";
}

std::string BackupLinePrefix(const std::string& device) {
    std::string base = device;
    // A device without a separator is kept whole, so "COM3" gives "COM3_".
    if (const auto slash = base.find_last_of("/\\"); slash != std::string::npos) base.erase(0, slash + 1);
    return SafePart(base) + "_";
}

bool BackupLinePrefixes(const std::vector<std::string>& devices, std::vector<std::string>& prefixes,
                        std::string& clash) {
    prefixes.clear();
    for (std::size_t i = 0; i < devices.size(); ++i) {
        // As few parts as tell this device from every other, so that the usual names stay short.
        std::string mine = PrefixOf(devices[i], 1);
        // Example: "/dev/a/kvr" and "/dev/b/kvr" both give "kvr_" with one part, so the search
        // goes on to two and stops at "a_kvr_" and "b_kvr_". A device without any part skips the
        // loop and keeps the one-part prefix.
        for (std::size_t parts = 1; parts <= PartsOf(devices[i]); ++parts) {
            mine = PrefixOf(devices[i], parts);
            bool shared = false;
            for (std::size_t j = 0; j < devices.size(); ++j)
                shared = shared || (j != i && PrefixOf(devices[j], parts) == mine);
            // When even the full path is shared, the loop runs out with the longest prefix and the
            // check below reports the clash.
            if (!shared) break;
        }
        prefixes.push_back(mine);
    }
    // The search compares devices at equal depth only, but they may stop at different depths. With
    // "/dev/a_b", "/dev/a/b" and "/dev/c/b" the first stops at one part with "a_b_", and the
    // second at two parts with the same "a_b_". Only this comparison of the final prefixes finds
    // that.
    for (std::size_t i = 0; i < prefixes.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (prefixes[i] == prefixes[j]) {
                clash = Text(OpsMsg::BackupPrefixClash, devices[j], devices[i], prefixes[i]);
                return false;
            }
        }
    }
    return true;
}

std::string BackupPath(const std::string& folder, const std::string& file) {
    if (folder.empty()) return file;
    const char last = folder.back();
    // Either separator at the end is accepted as it is, so none is doubled.
    return last == '/' || last == '\\' ? folder + file : folder + "/" + file;
}

std::string BackupFolderRefusal(const std::string& folder, bool force) {
    if (folder.empty()) return Text(OpsMsg::BackupNoFolder);
    const fs::path dir = Utf8Path(folder);
    std::error_code ec;
    // Links are followed, so a link to a folder passes as a folder. With the error_code form
    // nothing is thrown; a path whose state cannot be told counts as not existing and gets the
    // not-found message.
    const fs::file_status status = fs::status(dir, ec);
    if (!fs::exists(status)) return Text(OpsMsg::BackupFolderNotFound, folder);
    if (!fs::is_directory(status)) return Text(OpsMsg::BackupNotAFolder, folder);
    // Whether it takes a file is known only by trying one.
    std::string reason;
    if (!ProbeFolder(folder, reason)) return Text(OpsMsg::BackupFolderNotWritable, folder, reason);
    // Only noted here and judged at the end, so that a name held by something other than a regular
    // file is reported first, with or without `force`.
    bool held = false;
    for (const char* index : {kBackupIndexCsv, kBackupIndexJson}) {
        const std::string path = BackupPath(folder, index);
        const FolderEntry entry = InspectFolderEntry(path);
        if (entry == FolderEntry::Other) return Text(OpsMsg::BackupNotRegular, path);
        held = held || entry == FolderEntry::Regular;
    }
    // Only the folder itself is listed, not its subfolders, and a single .qrt file is enough to
    // make it held even without an index.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() != ".qrt") continue;
        const std::u8string name = it->path().filename().u8string();
        const std::string path = BackupPath(folder, std::string(name.begin(), name.end()));
        if (InspectFolderEntry(path) == FolderEntry::Other) return Text(OpsMsg::BackupNotRegular, path);
        held = true;
    }
    // The one refusal that `force` lifts; all the others above hold regardless.
    if (held && !force) return Text(OpsMsg::BackupFolderHeld, folder);
    return {};
}

BackupOutcome RunLineBackup(ModuleLine& line, const BackupOptions& options,
                            const std::atomic<bool>& keepRunning, const BackupCallbacks& callbacks) {
    const auto start = std::chrono::steady_clock::now();
    BackupOutcome outcome;
    InventoryCallbacks inventory = callbacks.inventory;
    std::string failure;
    // The outcome carries an end code but its message comes only through this callback, so the
    // last one is remembered for outcome.text and still handed to the caller. The change is made
    // on a copy, and the captured locals outlive RunInventory.
    inventory.message = [&](std::string_view text) {
        failure = std::string(text);
        if (callbacks.inventory.message) callbacks.inventory.message(text);
    };
    const InventoryOutcome found = RunInventory(line, options.inventory, keepRunning, inventory);
    outcome.inventoryMs = MsSince(start);
    if (found.end == InventoryEnd::Cancelled) outcome.end = BackupEnd::Cancelled;
    if (found.end == InventoryEnd::PortFailed || found.end == InventoryEnd::SendFailed ||
        found.end == InventoryEnd::PortLost) {
        outcome.end = BackupEnd::PortFailed;
        outcome.text = failure;
    }
    // Each module found gets a row even after a stop or a port failure, with the reason as its
    // detail, so the index also names what was not saved.
    for (const InventoryModule& m : found.modules) {
        BackupRow row;
        row.line = line.port.Device();
        row.address = m.address;
        row.speed = m.speed;
        row.protocol = m.protocol;
        row.name = m.name;
        row.moduleType = m.moduleType;
        row.firmware = m.firmware;
        // Tested before each module, so a stop takes effect between modules and a module already
        // begun is finished. A port failure goes first: a later stop does not replace it as the
        // reason.
        if (!keepRunning && outcome.end != BackupEnd::PortFailed) {
            outcome.end = BackupEnd::Cancelled;
            row.detail = Text(OpsMsg::BackupStopped);
        } else if (outcome.end == BackupEnd::PortFailed || line.port.Lost()) {
            // The port is asked first because a loss after a good scan leaves outcome.text empty.
            row.detail = line.port.Lost() ? PortLostText(line.port) : outcome.text;
        } else if (m.exception > 0) {
            row.detail = m.description;  // a device of another kind: nothing of ours to read
        } else {
            BackUp(line, options, row);
        }
        outcome.rows.push_back(row);
        // The reference points into outcome.rows and may be invalid once the next row is added; a
        // callback that needs the row later has to copy it.
        if (callbacks.row) callbacks.row(outcome.rows.back());
    }
    outcome.elapsedMs = MsSince(start);
    return outcome;
}

std::string BackupIndexCsv(const std::vector<BackupRow>& rows) {
    std::string text = std::string(kIndexHeader) + "\r\n";
    for (const BackupRow& r : rows) {
        // The cells stand in the order of kIndexHeader, and ParseBackupIndex reads them back by
        // position.
        text += CsvRecord({r.line, std::to_string(r.address), std::to_string(r.speed),
                           SearchProtocolName(r.protocol), r.name, std::to_string(r.moduleType), r.firmware,
                           r.file, BackupResultText(r)},
                          ',') +
                "\r\n";
    }
    return text;
}

bool WriteBackupIndex(const std::string& folder, const std::vector<BackupRow>& rows, const std::string& json,
                      std::string& error) {
    // The CSV goes first because the backup is read back through it. If it fails the JSON is not
    // touched; if only the JSON fails, the new CSV stays in place and the call still returns
    // false.
    if (!WriteAtomically(folder, kBackupIndexCsv, BackupIndexCsv(rows), error)) return false;
    return json.empty() || WriteAtomically(folder, kBackupIndexJson, json, error);
}

bool LoadBackedUpSet(const std::string& folder, int address, ModuleParamRecord& set, std::string& file,
                     std::string& error) {
    std::vector<BackupEntry> entries;
    if (!ReadBackupIndex(folder, entries, error)) return false;
    // Pointers into `entries`, valid because that vector is not changed after it has been read.
    std::vector<const BackupEntry*> matches;
    for (const BackupEntry& e : entries)
        if (e.address == address) matches.push_back(&e);
    if (matches.empty()) {
        error = Text(OpsMsg::BackupNoModuleAt, address);
        return false;
    }
    // An address alone cannot choose between several modules, so the message lists the line and
    // speed of each.
    if (matches.size() > 1) {
        std::string where;
        for (const BackupEntry* e : matches)
            where += (where.empty() ? "" : ", ") + Text(OpsMsg::BackupModuleWhere, e->line, e->speed);
        error = Text(OpsMsg::BackupSeveralAt, address, where);
        return false;
    }
    const BackupEntry& entry = *matches.front();
    // The row exists but no run has saved the module; its result goes into the message as the
    // reason.
    if (entry.file.empty()) {
        error = Text(OpsMsg::BackupNotSaved, address, entry.result);
        return false;
    }
    ModuleParamRecord loaded;
    if (!LoadBackupFile(folder, entry.file, loaded, error)) return false;
    // Catches a file replaced by one of another module type under the same name.
    if (loaded.moduleTypeCode() != entry.moduleType) {
        error = Text(OpsMsg::BackupFileTypeMismatch, BackupPath(folder, entry.file));
        return false;
    }
    // Both results are assigned only after every check, so on failure the caller's set and file
    // name are unchanged.
    set = loaded;
    file = entry.file;
    return true;
}

bool ParseBackupIndex(const std::string& text, const std::string& indexPath,
                      std::vector<BackupEntry>& entries, std::string& error) {
    entries.clear();
    // One bad row refuses the whole index, and the entries read so far are dropped so that no
    // partial list gets used. The number counts from 1 with the header included: a bad row
    // straight below the header is 2.
    const auto damaged = [&](int number) {
        error = Text(OpsMsg::BackupIndexDamaged, indexPath, number);
        entries.clear();
        return false;
    };
    // A spreadsheet that saved the index as UTF-8 put its byte order mark first.
    std::istringstream lines(text.starts_with("\xEF\xBB\xBF") ? text.substr(3) : text);
    std::string line;
    bool header = true;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        // getline removes only the LF, so the CR of a CRLF line is still there; left in, it would
        // make the header comparison fail.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (header) {
            // Leaving with `header` still true leads to the not-an-index message below, the same
            // way an empty text does.
            if (line != kIndexHeader) break;
            header = false;
            continue;
        }
        // Blank lines are skipped but have been counted, so the numbers in messages match what an
        // editor shows.
        if (line.empty()) continue;
        const std::vector<std::string> cells = CsvSplit(line, ',');
        BackupEntry e;
        int type = 0;
        // The cell count is tested first, which makes every index up to 8 valid here and below.
        if (cells.size() != 9 || !ParseInt(cells[1], e.address) || !ParseInt(cells[2], e.speed) ||
            !ParseInt(cells[5], type))
            return damaged(number);
        e.line = cells[0];
        e.protocol = cells[3] == "dcon" ? SearchProtocol::Dcon : SearchProtocol::Modbus;
        e.name = cells[4];
        e.firmware = cells[6];
        e.moduleType = type;
        e.file = cells[7];
        e.result = cells[8];
        // A name that leaves the folder is no file of this backup.
        if (e.file.find_first_of("/\\:") != std::string::npos || e.file == "." || e.file == "..")
            return damaged(number);
        entries.push_back(std::move(e));
    }
    if (header) {
        error = Text(OpsMsg::BackupNotAnIndex, indexPath);
        return false;
    }
    return true;
}

bool ReadBackupIndex(const std::string& folder, std::vector<BackupEntry>& entries, std::string& error) {
    entries.clear();
    std::error_code ec;
    if (!fs::is_directory(Utf8Path(folder), ec)) {
        error = Text(OpsMsg::BackupFolderNotFound, folder);
        return false;
    }
    const std::string indexPath = BackupPath(folder, kBackupIndexCsv);
    std::string text;
    std::string reason;
    switch (ReadFolderFile(indexPath, kMaxBackupIndexBytes, text, reason)) {
        case FolderRead::Ok:
            break;
        case FolderRead::Missing:
            error = Text(OpsMsg::BackupNoIndex, folder, kBackupIndexCsv);
            return false;
        case FolderRead::NotRegular:
            error = Text(OpsMsg::BackupNotRegular, indexPath);
            return false;
        case FolderRead::TooLarge:
            // The limit is given in units of 1024 bytes: 524288 / 1024 = 512.
            error = Text(OpsMsg::BackupIndexTooLarge, indexPath, kMaxBackupIndexBytes / 1024);
            return false;
        case FolderRead::Failed:
            error = Text(FileMsg::ReadFailed, indexPath, reason);
            return false;
    }
    if (!ParseBackupIndex(text, indexPath, entries, error)) return false;
    // Every named file is checked before any is used, so a single missing one refuses the index as
    // a whole. Rows without a file are normal: their module was never saved.
    for (const BackupEntry& e : entries) {
        if (e.file.empty()) continue;
        const FolderEntry entry = InspectFolderEntry(BackupPath(folder, e.file));
        if (entry != FolderEntry::Regular) {
            error = entry == FolderEntry::Missing
                        ? Text(OpsMsg::BackupIndexNamesMissing, indexPath, e.file)
                        : Text(OpsMsg::BackupNotRegular, BackupPath(folder, e.file));
            entries.clear();
            return false;
        }
    }
    return true;
}

bool LoadBackupFile(const std::string& folder, const std::string& file, ModuleParamRecord& record,
                    std::string& error) {
    // As much as Open reads of any parameter file.
    constexpr std::size_t kMaxParamFile = 1 << 20;
    const std::string path = BackupPath(folder, file);
    std::string data;
    std::string reason;
    switch (ReadFolderFile(path, kMaxParamFile, data, reason)) {
        case FolderRead::Ok:
            break;
        case FolderRead::Missing:
            error = Text(FileMsg::OpenFailed, path, Text(FileMsg::NotFound));
            return false;
        case FolderRead::NotRegular:
            error = Text(OpsMsg::BackupNotRegular, path);
            return false;
        case FolderRead::TooLarge:
            error = Text(FileMsg::OpenFailed, path, Text(FileMsg::TooLarge));
            return false;
        case FolderRead::Failed:
            error = Text(FileMsg::ReadFailed, path, reason);
            return false;
    }
    // Decoding works on a copy, so a file that turns out to be damaged leaves the caller's record
    // as it was.
    ModuleParamRecord loaded = record;
    std::string says;
    if (!DeserializeRecord(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), loaded, says)) {
        error = Text(FileMsg::FileSays, path, says);
        return false;
    }
    record = loaded;
    return true;
}

std::string BackupDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    // The Windows function takes the result first and the time second, the reverse of localtime_r.
    // Both fill a local struct instead of a shared one.
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    // The date takes ten characters and the end mark, so 16 bytes are enough.
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

std::vector<BackupRow> MergeBackupRows(const std::vector<BackupEntry>& previous,
                                       const std::vector<BackupRow>& found,
                                       const std::vector<std::string>& finished, const std::string& today) {
    const auto same = [](const BackupEntry& e, const BackupRow& r) {
        // The speed is left out on purpose of matching: a module found again at another speed is
        // still the same one, and its earlier row is not kept as a second.
        return e.line == r.line && e.address == r.address;
    };
    std::vector<BackupRow> rows = found;
    for (BackupRow& r : rows) {
        if (r.saved || !r.file.empty()) continue;
        // Only the file name is taken over; `saved` stays false, so the row reads "failed: " with
        // this run's reason and still points to the last good file.
        for (const BackupEntry& e : previous)
            if (same(e, r) && !e.file.empty()) r.file = e.file;
    }
    // Checked against `found` and not `rows`, which grows in this loop. A module found again
    // therefore loses an earlier "not found on" mark, as its new row replaces the old one.
    for (const BackupEntry& e : previous) {
        bool seen = false;
        for (const BackupRow& r : found) seen = seen || same(e, r);
        if (seen) continue;
        BackupRow kept;
        kept.line = e.line;
        kept.address = e.address;
        kept.speed = e.speed;
        kept.protocol = e.protocol;
        kept.name = e.name;
        kept.moduleType = e.moduleType;
        kept.firmware = e.firmware;
        kept.file = e.file;
        bool lookedFor = false;
        // Only a line whose scan ran to its end can show that a module is missing; after a stop or
        // port failure the module may simply not have been reached.
        for (const std::string& line : finished) lookedFor = lookedFor || line == e.line;
        // Missed before: the first day it was missed is what the folder knows.
        if (e.result.starts_with(kNotFoundOn))
            kept.notFoundOn = e.result.substr(kNotFoundOn.size());
        else if (lookedFor)
            kept.notFoundOn = today;
        else
            kept.kept = e.result;
        // Kept rows follow this run's rows, in the order they had in the earlier index.
        rows.push_back(std::move(kept));
    }
    return rows;
}
