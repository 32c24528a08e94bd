// Text conversions: the core keeps UTF-8; the parameter file holds UTF-16LE (older files
// single-byte Windows-1251 text), and the modules report their texts in Windows-1251.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// UTF-8 -> UTF-16 code units; a malformed sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);
// UTF-16 code units -> UTF-8; false on an unpaired surrogate.
bool Utf16ToUtf8(std::u16string_view utf16, std::string& utf8);
// Windows-1251 bytes -> UTF-8, by the code page's own table (the same on every system, no
// converter modules to load); false on 0x98, the one byte the code page does not define.
bool Cp1251ToUtf8(std::string_view bytes, std::string& utf8);
// The same for a text a module reports: a byte the code page leaves undefined becomes U+FFFD,
// so that whatever the line carried can still be shown.
std::string Cp1251TextToUtf8(std::string_view bytes);
// The text with each malformed UTF-8 sequence replaced by U+FFFD.
std::string ValidUtf8(std::string_view text);
