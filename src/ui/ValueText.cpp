/*
 * Reads typed text into parameter values and prints values as text. A real is read from the front
 * of the text after leading whitespace, up to the first byte that cannot belong to it, so "12,5"
 * gives 12. FormatNumber hands a format to snprintf only after SingleConversion has accepted it,
 * and holds the thread in the "C" numeric locale during the call.
 */
#include "ValueText.h"

#include <locale.h>

#include <cctype>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// snprintf in the "C" locale for this thread only, whatever locale the application runs in.
class CNumericLocale {
  public:
    // When newlocale fails, c_ is null: the thread keeps its locale and the destructor has nothing
    // to undo.
    CNumericLocale() : c_(newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr))) {
        if (c_) previous_ = uselocale(c_);
    }
    ~CNumericLocale() {
        if (c_) {
            // The thread has to leave c_ before it is freed; freeing a locale still in use is
            // undefined.
            uselocale(previous_);
            freelocale(c_);
        }
    }
    CNumericLocale(const CNumericLocale&) = delete;
    CNumericLocale& operator=(const CNumericLocale&) = delete;

  private:
    locale_t c_;
    locale_t previous_ = LC_GLOBAL_LOCALE;
};

// The one conversion a number format may hold: '%', optional width/precision digits
// and points, then d, u or f. Anything else (a second conversion, '%s', '%n') is refused.
char SingleConversion(const std::string& format) {
    char conv = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        // "%%" prints a percent sign and takes no argument, so both characters are passed over.
        if (i + 1 < format.size() && format[i + 1] == '%') {
            ++i;
            continue;
        }
        if (conv) return 0;
        std::size_t j = i + 1;
        while (j < format.size() && (std::isdigit(static_cast<unsigned char>(format[j])) || format[j] == '.'))
            ++j;
        if (j >= format.size()) return 0;
        conv = format[j];
        // Flags and length modifiers are refused here as well: "%-5d" and "%ld" give 0, while
        // "%05.1f" passes.
        if (conv != 'd' && conv != 'u' && conv != 'f') return 0;
        i = j;
    }
    return conv;
}

// Only leading whitespace goes, the tail stays; the bytes are UTF-8.
std::string Latin1Trimmed(const QString& text) {
    std::string s = ToStd(text);
    std::size_t b = 0;
    while (b < s.size() &&
           (s[b] == ' ' || s[b] == '\t' || s[b] == '\n' || s[b] == '\r' || s[b] == '\v' || s[b] == '\f'))
        ++b;
    return s.substr(b);
}

}  // namespace

QString PlainValueText(const ParamValue& value) {
    if (const auto* s = std::get_if<std::string>(&value)) return ToQ(*s);
    if (const auto* i = std::get_if<std::int32_t>(&value)) return QString::number(*i);
    // QString::number keeps six significant digits, which hides the widening to double: 0.1f shows
    // as "0.1".
    return QString::number(static_cast<double>(std::get<float>(value)));
}

std::int32_t LeadingInteger(const QString& text) {
    return LeadingInteger(std::string_view(Latin1Trimmed(text)));
}

double LeadingReal(const QString& text) {
    std::string s = Latin1Trimmed(text);
    // from_chars takes a minus sign but no plus. Its fixed form also stops at an exponent, so
    // "1.5e3" gives 1.5.
    if (!s.empty() && s[0] == '+') s.erase(0, 1);
    double v = 0.0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
    if (res.ec != std::errc{}) {
        // "5." and "." are not read by from_chars' fixed form the way strtod reads them.
        const auto point = s.find('.');
        if (point == std::string::npos) return 0.0;
        const std::string head = s.substr(0, point);
        double whole = 0.0;
        if (!head.empty() && head != "-" &&
            std::from_chars(head.data(), head.data() + head.size(), whole).ec != std::errc{})
            return 0.0;
        return whole;
    }
    return v;
}

ParamValue TextToValueLike(const QString& text, const ParamValue& like) {
    if (std::holds_alternative<std::int32_t>(like)) return LeadingInteger(text);
    if (std::holds_alternative<float>(like)) return static_cast<float>(LeadingReal(text));
    return ToStd(text);
}

QString FormatNumber(const std::string& format, const ParamValue& value) {
    const char conv = SingleConversion(format);
    if (!conv) return {};
    char buf[128];
    CNumericLocale cLocale;
    int n = -1;
    if (format.find('f') != std::string::npos) {
        if (conv != 'f') return {};
        double v = 0.0;
        if (const auto* f = std::get_if<float>(&value))
            v = static_cast<double>(*f);
        else if (const auto* i = std::get_if<std::int32_t>(&value))
            v = *i;
        n = std::snprintf(buf, sizeof buf, format.c_str(), v);
    } else {
        // The argument must have the type the conversion expects. A text value prints as 0, and a
        // float loses its fraction: 2.9 gives "2".
        std::int32_t v = 0;
        if (const auto* i = std::get_if<std::int32_t>(&value))
            v = *i;
        else if (const auto* f = std::get_if<float>(&value))
            v = static_cast<std::int32_t>(*f);
        // A negative value wraps under "%u": -1 prints as 4294967295.
        if (conv == 'u')
            n = std::snprintf(buf, sizeof buf, format.c_str(), static_cast<unsigned>(v));
        else
            n = std::snprintf(buf, sizeof buf, format.c_str(), v);
    }
    // Output longer than the buffer is cut to 127 bytes, not refused.
    if (n < 0) return {};
    return QString::fromUtf8(buf);
}
