// What the language tests share: whether a text holds a Cyrillic letter, and a scope that runs
// in English (the tests' own language, Russian, afterwards).
#pragma once

#include <cstddef>
#include <string_view>

#include "text/Lang.h"

// A UTF-8 text with a letter of U+0400..U+04FF in it (lead byte 0xD0..0xD3 and its continuation).
inline bool HasCyrillic(std::string_view utf8) {
    for (std::size_t i = 0; i + 1 < utf8.size(); ++i) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const auto next = static_cast<unsigned char>(utf8[i + 1]);
        if (lead >= 0xD0 && lead <= 0xD3 && (next & 0xC0) == 0x80) return true;
    }
    return false;
}

struct EnglishRun {
    EnglishRun() { SetLang(Lang::En); }
    ~EnglishRun() { SetLang(Lang::Ru); }
    EnglishRun(const EnglishRun&) = delete;
    EnglishRun& operator=(const EnglishRun&) = delete;
};
