// The one way the program writes CSV: the commissioning report (qrt-cli and the application)
// and the traffic log. Cells carry texts a module sent or a file held, and these files are
// opened in spreadsheets, so a cell is data and never a formula or a line break:
//  - the text is made valid UTF-8 (a malformed sequence becomes U+FFFD);
//  - a cell that begins with '=', '+', '-', '@', TAB or CR gets a leading apostrophe, which
//    spreadsheets take as "text follows";
//  - C0 control characters and DEL become their visible pictures (U+2400..U+241F, U+2421), so
//    no record is split and no terminal escape reaches a viewer;
//  - RFC 4180 quoting: doubled quotes, the cell in quotes when it holds the separator or a
//    quote (or always, for files whose readers expect every cell quoted).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

enum class CsvQuoting { AsNeeded, Always };

std::string CsvCell(std::string_view text, char separator, CsvQuoting quoting = CsvQuoting::AsNeeded);

// The cells joined by the separator; no line end.
std::string CsvRecord(std::initializer_list<std::string_view> cells, char separator,
                      CsvQuoting quoting = CsvQuoting::AsNeeded);

// One record as CsvRecord (or a spreadsheet keeping RFC 4180) made it, split into its cells:
// quotes undone, and the apostrophe CsvCell put before a cell that would be a formula taken away.
// `line` holds no line end.
std::vector<std::string> CsvSplit(std::string_view line, char separator);
