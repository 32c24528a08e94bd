/*
 * Converts text between UTF-8, UTF-16 code units and Windows-1251, one code point at a time. Input
 * is decoded to a char32_t, by NextCodePoint for UTF-8 and by Cp1251CodePoint for Windows-1251,
 * and every UTF-8 result is built through AppendUtf8. The functions returning bool refuse bad
 * input, while those returning a string put U+FFFD in its place and carry on. Nothing is shared
 * between calls except constant tables.
 */
#include "model/TextCodec.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Does no checking of its own: callers must pass a code point up to U+10FFFF that is no surrogate.
// U+0416 takes the two-byte branch and gives D0 96.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// One code point from `s` at `i`; advances `i`. Overlong forms, surrogates and values past
// U+10FFFF are malformed and give U+FFFD for their first byte.
char32_t NextCodePoint(std::string_view s, std::size_t& i) {
    // The caller must ensure i < s.size(). The cast keeps bytes from 0x80 up from turning negative
    // where char is signed.
    const auto b0 = static_cast<unsigned char>(s[i++]);
    if (b0 < 0x80) return b0;
    int extra = 0;
    char32_t c = 0;
    // The smallest value that needs this sequence length; C0 80 decodes to 0, below 0x80, and is
    // refused as overlong.
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1, c = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2, c = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3, c = b0 & 0x07, min = 0x10000;
    } else {
        return kReplacement;
    }
    if (s.size() - i < static_cast<std::size_t>(extra)) return kReplacement;
    for (int k = 0; k < extra; ++k) {
        const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        // `i` still stands just after the first byte, so the byte that broke the sequence is read
        // again on its own: D0 41 gives U+FFFD, then "A".
        if ((b & 0xC0) != 0x80) return kReplacement;
        c = (c << 6) | (b & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return kReplacement;
    i += static_cast<std::size_t>(extra);
    return c;
}

// Windows-1251 from 0x80 to 0xBF; 0xC0-0xFF are U+0410-U+044F in order. 0x98 is the code
// page's one hole (0 here).
constexpr char16_t kCp1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    // Enough for any input, since no code point takes more UTF-16 units than it has UTF-8 bytes.
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t c = NextCodePoint(utf8, i);
        if (c < 0x10000) {
            out.push_back(static_cast<char16_t>(c));
        } else {
            // U+1F600 leaves 0xF600 after the subtraction: the top ten bits give D83D, the low ten
            // DE00.
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
    }
    return out;
}

bool Utf16ToUtf8(std::u16string_view utf16, std::string& utf8) {
    // Built apart so that `utf8` keeps its old contents when the conversion fails.
    std::string out;
    out.reserve(utf16.size() * 2);
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char16_t u = utf16[i];
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= utf16.size() || utf16[i + 1] < 0xDC00 || utf16[i + 1] > 0xDFFF) return false;
            const char16_t low = utf16[++i];
            AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (low - 0xDC00));
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return false;
        } else {
            AppendUtf8(out, u);
        }
    }
    utf8 = std::move(out);
    return true;
}

namespace {
// The code point of one Windows-1251 byte; 0 for 0x98, which the code page leaves undefined.
char32_t Cp1251CodePoint(unsigned char b) {
    if (b >= 0xC0) return 0x0410 + (b - 0xC0);
    if (b >= 0x80) return kCp1251High[b - 0x80];
    return b;
}
}  // namespace

bool Cp1251ToUtf8(std::string_view bytes, std::string& utf8) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        const char32_t c = Cp1251CodePoint(b);
        // A real NUL byte also maps to 0, so the byte itself tells it from the undefined one.
        if (c == 0 && b != 0) return false;
        AppendUtf8(out, c);
    }
    utf8 = std::move(out);
    return true;
}

std::string Cp1251TextToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        const char32_t c = Cp1251CodePoint(b);
        AppendUtf8(out, c == 0 && b != 0 ? char32_t{0xFFFD} : c);
    }
    return out;
}

std::string ValidUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Well-formed text comes back byte for byte; each replaced byte grows to three, so the result
    // can outgrow the reserve.
    for (std::size_t i = 0; i < text.size();) AppendUtf8(out, NextCodePoint(text, i));
    return out;
}
