// Numbers as the command line gives them.
#pragma once

#include <charconv>
#include <cstddef>
#include <string_view>

// Decimal digits alone (no sign, no space), at most `maxDigits` of them (9 keep within an int).
inline bool ParseDigits(std::string_view text, int& out, std::size_t maxDigits = 9) {
    if (text.empty() || text.size() > maxDigits ||
        text.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    int value = 0;
    for (const char c : text) value = value * 10 + (c - '0');
    out = value;
    return true;
}

// An integer with an optional minus sign, nothing before or after it, within an int.
inline bool ParseSignedInt(std::string_view text, int& out) {
    const char* end = text.data() + text.size();
    int value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end) return false;
    out = value;
    return true;
}
