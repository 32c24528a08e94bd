/*
 * Collects headings and rows first and lays them out in str(), because the value column depends on
 * the longest row name.
 */
#include "cli/TextTable.h"

#include <algorithm>

#include "cli/CliOutput.h"

std::size_t Utf8Length(const std::string& text) {
    // UTF-8 continuation bytes have the top bits 10 and are skipped, so a two-byte letter counts
    // once.
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

void TextTable::heading(std::string text) {
    lines.push_back({true, std::move(text), {}});
    indented = true;
}

void TextTable::row(std::string name, std::string value) {
    // The indent becomes part of the name and so counts towards the column width.
    lines.push_back({false, (indented ? "  " : "") + std::move(name), TerminalText(value)});
}

std::string TextTable::str() const {
    std::size_t width = 0;
    for (const auto& l : lines)
        if (!l.heading) width = std::max(width, Utf8Length(l.name));
    std::string out;
    for (const auto& l : lines) {
        if (l.heading) {
            out += l.name + "\n";
            continue;
        }
        // With names of 2 and 4 characters the width is 4, so they get 4 and 2 blanks and both
        // values start at column 6.
        out += l.name + std::string(width - Utf8Length(l.name) + 2, ' ') + l.value + "\n";
    }
    return out;
}
