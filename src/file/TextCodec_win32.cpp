#include <windows.h>

#include <algorithm>

#include "file/TextCodec.h"

bool Cp1251ToUtf8(std::string_view bytes, std::string& utf8) {
    // 0x98 is the code page's one hole; the system's table passes it through as U+0098,
    // iconv refuses it. Refused here too, so that a file reads the same on both systems.
    if (std::find(bytes.begin(), bytes.end(), '\x98') != bytes.end()) return false;
    if (bytes.empty()) {
        utf8.clear();
        return true;
    }
    constexpr UINT kCp1251 = 1251;
    const int size = static_cast<int>(bytes.size());
    std::u16string wide(bytes.size(), u'\0');
    const int n = MultiByteToWideChar(kCp1251, MB_ERR_INVALID_CHARS, bytes.data(), size,
                                      reinterpret_cast<wchar_t*>(wide.data()), size);
    if (n <= 0) return false;
    wide.resize(static_cast<std::size_t>(n));
    return Utf16ToUtf8(wide, utf8);
}
