/*
 * Converts a whole Windows-1251 text to UTF-8 with a single iconv call and touches the caller's
 * string only on success.
 */
#include <iconv.h>

#include "file/TextCodec.h"

bool Cp1251ToUtf8(std::string_view bytes, std::string& utf8) {
    iconv_t cd = iconv_open("UTF-8", "CP1251");
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    // Every Windows-1251 character takes at most 3 bytes in UTF-8.
    std::string out(bytes.size() * 3, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* dst = out.data();
    std::size_t outLeft = out.size();
    const std::size_t rc = iconv(cd, &in, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    if (rc == static_cast<std::size_t>(-1) || inLeft != 0) return false;
    // iconv lowers outLeft by each byte it writes, so the difference is the length produced.
    out.resize(out.size() - outLeft);
    utf8 = std::move(out);
    return true;
}
