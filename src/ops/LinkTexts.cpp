/*
 * Turns setting texts into numbers without failing: unreadable text yields a default code or 0, so
 * callers get no error to check.
 */
#include "ops/LinkTexts.h"

#include <climits>

#include "model/ModuleParamRecord.h"

int ReadDecimal(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                               text[i] == '\v' || text[i] == '\f'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Clamped at 2147483648, one past INT_MAX, so that "-2147483648" still comes out exact
        // while "2147483648" is cut to 2147483647 below. Clamping at every digit keeps the long
        // long from overflowing however long the text is.
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) return static_cast<int>(-value);
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

int ParityCodeOfText(std::string_view text) {
    if (text == opt::kParityEven) return 0;
    if (text == opt::kParityOdd) return 3;
    return 2;
}

int StopBitsCodeOfText(std::string_view text) {
    if (text == "1.5") return 1;
    if (text == "2") return 2;
    return 0;
}
