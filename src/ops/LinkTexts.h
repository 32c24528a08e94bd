// The COM side's texts read the way the link settings grid and the record hold them.
#pragma once

#include <string_view>

// A decimal integer at the start of the text: leading blanks skipped, an optional sign,
// reading stops at the first non-digit, no digits give 0. Saturates instead of overflowing.
int ReadDecimal(std::string_view text);

// Serial parity code for a parity option text: "Отсутствует" 2 (none), "Четность" 0 (even),
// "Нечетность" 3 (odd); any other text 2.
int ParityCodeOfText(std::string_view text);
// Serial stop-bits code for a stop-bits option text: "1" 0, "1.5" 1, "2" 2; any other text 0.
int StopBitsCodeOfText(std::string_view text);
