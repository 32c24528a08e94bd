/*
 * Turns texts into CSV records and back. CsvRecord passes each cell through CsvCell, which does
 * the escaping; CsvSplit undoes the quotes and the apostrophe but leaves control pictures as they
 * are, so a cell that held control characters does not come back byte for byte.
 */
#include "ops/CsvWriter.h"

#include "model/TextCodec.h"

std::string CsvCell(std::string_view text, char separator, CsvQuoting quoting) {
    const std::string utf8 = ValidUtf8(text);
    std::string cell;
    cell.reserve(utf8.size() + 2);
    if (!utf8.empty() && std::string_view("=+-@\t\r").find(utf8.front()) != std::string_view::npos)
        cell += '\'';
    bool quote = quoting == CsvQuoting::Always;
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) {
            // U+2400 + the code, U+2421 for DEL: three UTF-8 bytes E2 90 xx.
            cell += "\xE2\x90";
            // A line feed (0x0A) ends in 0x8A, giving U+240A; DEL ends in 0x80 + 0x21 = 0xA1.
            // Skipping the separator test means a TAB inside a cell needs no quotes even when TAB
            // separates.
            cell += static_cast<char>(0x80 + (b == 0x7F ? 0x21 : b));
            continue;
        }
        if (c == '"') {
            cell += '"';
            quote = true;
        } else if (c == separator) {
            quote = true;
        }
        cell += c;
    }
    return quote ? "\"" + cell + "\"" : cell;
}

std::string CsvRecord(std::initializer_list<std::string_view> cells, char separator, CsvQuoting quoting) {
    std::string record;
    bool first = true;
    for (const std::string_view cell : cells) {
        if (!first) record += separator;
        first = false;
        record += CsvCell(cell, separator, quoting);
    }
    return record;
}

std::vector<std::string> CsvSplit(std::string_view line, char separator) {
    // Starting with one cell makes an empty line one empty cell; a trailing separator adds
    // another.
    std::vector<std::string> cells(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                cells.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cells.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == separator) {
            cells.emplace_back();
        } else {
            cells.back() += c;
        }
    }
    for (std::string& cell : cells) {
        // Runs once the quotes are undone: '=1 becomes =1, while 'abc keeps its apostrophe.
        if (cell.size() > 1 && cell[0] == '\'' &&
            std::string_view("=+-@\t\r").find(cell[1]) != std::string_view::npos)
            cell.erase(0, 1);
    }
    return cells;
}
