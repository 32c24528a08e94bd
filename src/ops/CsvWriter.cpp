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
