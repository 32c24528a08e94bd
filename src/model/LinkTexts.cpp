/*
 * Converts between the option texts the record keeps and the enums, flags and shown words that go
 * with them. In the conversions from text to enum, an unmatched text falls back to a default: no
 * parity, one stop bit or Modbus RTU. ShownValue and StoredValue go opposite ways through one
 * table, and a text without an entry passes through unchanged.
 */
#include "model/LinkTexts.h"

#include <limits>

#include "model/ModuleParamRecord.h"
#include "text/ModelMsg.h"

// Reads blanks, one optional sign and then digits up to the first other character: " -12x" gives
// -12, and a text without digits gives 0.
std::int32_t LeadingInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                               text[i] == '\v' || text[i] == '\f'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    constexpr long long kClamp = 1LL << 32;  // past either end of the 32-bit range
    long long n = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        n = n * 10 + (text[i] - '0');
        // Clamping at every digit keeps the next multiplication from overflowing, however long the
        // text; "99999999999" ends at the clamp and comes out as 2147483647.
        if (n > kClamp) n = kClamp;
    }
    if (negative) n = -n;
    if (n > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (n < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(n);
}

std::string_view ParityText(Parity parity) {
    switch (parity) {
        case Parity::Even:
            return opt::kParityEven;
        case Parity::Odd:
            return opt::kParityOdd;
        default:
            return opt::kParityNone;
    }
}

Parity ParityOfText(std::string_view text) {
    if (text == opt::kParityEven) return Parity::Even;
    if (text == opt::kParityOdd) return Parity::Odd;
    return Parity::None;
}

std::string_view StopBitsText(StopBits stopBits) {
    switch (stopBits) {
        case StopBits::OneAndHalf:
            return "1.5";
        case StopBits::Two:
            return "2";
        default:
            return "1";
    }
}

StopBits StopBitsOfText(std::string_view text) {
    if (text == "1.5") return StopBits::OneAndHalf;
    if (text == "2") return StopBits::Two;
    return StopBits::One;
}

std::string_view ProtocolText(Protocol protocol) {
    return protocol == Protocol::Dcon ? opt::kDcon : opt::kModbus;
}

Protocol ProtocolOfText(std::string_view text) {
    return text == opt::kDcon ? Protocol::Dcon : Protocol::ModbusRtu;
}

std::string_view OnOffText(bool on) {
    return on ? opt::kOn : opt::kOff;
}

bool IsOnText(std::string_view text) {
    return text == opt::kOn;
}

namespace {

struct ShownOption {
    std::string_view value;
    ModelMsg shown;
};

constexpr ShownOption kShownOptions[] = {
    {opt::kOff, ModelMsg::ValueOff},
    {opt::kOn, ModelMsg::ValueOn},
    {opt::kParityNone, ModelMsg::ValueParityNone},
    {opt::kParityEven, ModelMsg::ValueParityEven},
    {opt::kParityOdd, ModelMsg::ValueParityOdd},
};

}  // namespace

std::string_view ShownValue(std::string_view value) {
    for (const auto& o : kShownOptions)
        if (o.value == value) return Lookup(o.shown).in(CurrentLang());
    // This view is the caller's own text, which must outlive its use.
    return value;
}

// The English word and the stored value are both accepted whatever the current language; an
// unknown text is left for ValidateFieldValue to refuse.
std::string_view StoredValue(std::string_view shown) {
    for (const auto& o : kShownOptions)
        if (Lookup(o.shown).en == shown || o.value == shown) return o.value;
    return shown;
}
