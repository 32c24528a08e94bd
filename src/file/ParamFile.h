// Parameter files (*.qrt): a headerless little-endian archive stream of one record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/ModuleParamRecord.h"

struct FileResult {
    bool ok = false;
    std::string error;  // a clear message naming the file when !ok
    // Open: what was read other than the file says, one message each, naming the file.
    std::vector<std::string> notices;
};

// The bytes of a record in the file's format (the ten common fields, then the
// part of the record's module type).
std::vector<std::uint8_t> SerializeRecord(const ModuleParamRecord& record);

// Reads the bytes of a file into `record`. The fields the file carries replace
// those of `record`; on any failure `record` is left exactly as it was and
// `error` says what is wrong (without the file name, in the current language), worded to
// follow "Файл «name» " (English: "File "name" "):
// "поврежден: он обрывается посреди поля «parity»", "содержит недопустимое значение
// поля «address»: значение 256 вне диапазона от 1 до 255". Every value read must lie
// within its options or range (the module type code excepted); bytes after the last
// field are ignored.
//
// The other tool's time-out item checks only the integer part, so its files may hold a
// watchdog time-out from 25.5 up to (not including) 26 s, which no module takes: it is read
// as 25.5 s, and `notices` (when given) gets a line saying so, worded to follow "Файл «name»".
// A number is kept rounded to the decimals its grid item shows (NormalizeFieldValue).
bool DeserializeRecord(const std::uint8_t* data, std::size_t size, ModuleParamRecord& record,
                       std::string& error, std::vector<std::string>* notices = nullptr);

// The check Open applies, applied before Save: every value the file would carry within its
// options or range, numbers rounded as they are shown. False with `error` (as DeserializeRecord
// words it) when a value cannot be saved.
bool PrepareRecordForFile(const ModuleParamRecord& record, ModuleParamRecord& prepared, std::string& error);

// Open: reads the whole file; `record` changes only when the whole file was read and checked.
// Errors: "Не удалось открыть файл «path»: <reason>", "Не удалось прочитать файл «path»: <reason>",
// "Файл «path» " + the DeserializeRecord text.
FileResult LoadParamFile(const std::string& path, ModuleParamRecord& record);
// Save: writes a temporary file beside `path`, flushes it and renames it over `path`;
// on failure the old file is intact and the temporary file is gone. Error:
// "Не удалось сохранить файл «path»: <reason>. Файл на диске не изменен."; a value the
// file check refuses: "Не удалось сохранить файл «path»: набор параметров содержит недопустимое
// значение поля ...". Nothing is written then.
// A symbolic link is saved through (its target is replaced); the old file's permissions stay.
// An existing target that is not a regular file (pipe, device, socket, folder) is refused
// and left as it is.
FileResult SaveParamFile(const std::string& path, const ModuleParamRecord& record);
