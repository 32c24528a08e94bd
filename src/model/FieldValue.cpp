/*
 * Checks, rounds and parses single field values. ParseFieldValue picks the kind of value from the
 * field and hands it to NormalizeFieldValue, which has ValidateFieldValue accept it before
 * rounding a float. Choice fields are compared with the option lists; number fields other than
 * moduleType take their limits from the grid's number items. A failure returns false with the
 * reason in why, and ParseFieldValue then leaves out untouched.
 */
#include "model/FieldValue.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "model/GridLayout.h"
#include "model/LinkTexts.h"
#include "text/ModelMsg.h"

namespace {

// A number field missing from this list would fall through to the on/off options in OptionsOf.
bool IsNumberField(FieldRef f) {
    return f == field::address || f == field::moduleType || f == field::filterZero || f == field::filterOne ||
           f == field::watchdogTimeout;
}

struct IntRange {
    int min;
    int max;
};

// The range of the grid's number item for the field: one table for grid and files.
IntRange RangeOf(FieldRef f) {
    const GridItemSpec* item = NumberItemOf(f);
    // Without a number item only zero would pass; moduleType has none, so ValidateFieldValue
    // returns for it before asking.
    return item ? IntRange{item->minValue, item->maxValue} : IntRange{0, 0};
}

}  // namespace

std::string ValueAsText(const ParamValue& value) {
    if (const auto* s = std::get_if<std::string>(&value)) return *s;
    if (const auto* i = std::get_if<std::int32_t>(&value)) return std::to_string(*i);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(std::get<float>(value)));
    return buf;
}

const std::vector<std::string>* OptionsOf(FieldRef f) {
    if (f == field::speed) return &opt::kSpeeds;
    if (f == field::dataBits) return &opt::kDataBits;
    if (f == field::parity) return &opt::kParities;
    if (f == field::stopBits) return &opt::kStopBits;
    if (f == field::protocol) return &opt::kProtocols;
    if (IsNumberField(f) || FieldName(f).empty()) return nullptr;
    return &opt::kOnOff;  // every other field is an on/off choice
}

bool ValidateFieldValue(FieldRef f, const ParamValue& value, std::string& why) {
    if (FieldName(f).empty()) {
        why = Text(ModelMsg::WhyNoSuchField);
        return false;
    }
    if (const auto* options = OptionsOf(f)) {
        const std::string* text = std::get_if<std::string>(&value);
        std::string number;
        // A speed given as a number is compared as text, 9600 as "9600"; number is declared
        // outside this block because text points at it during the search.
        if (!text && f == field::speed && std::holds_alternative<std::int32_t>(value)) {
            number = ValueAsText(value);
            text = &number;
        }
        if (!text) {
            why = Text(ModelMsg::WhyTextExpected);
            return false;
        }
        for (const auto& o : *options) {
            if (o == *text) return true;
        }
        why = Text(ModelMsg::WhyNotAnOption, *text);
        return false;
    }
    if (f == field::watchdogTimeout) {
        const auto* t = std::get_if<float>(&value);
        if (!t) {
            why = Text(ModelMsg::WhyFloatExpected);
            return false;
        }
        // NumberItemOf finds an item here because the system group, which holds the time-out, is
        // in the layouts it searches.
        if (!FitNumber(*NumberItemOf(f), *t)) {
            why = Text(ModelMsg::WhyOutOfRange, ValueAsText(value), "0", "25.5");
            return false;
        }
        return true;
    }
    const auto* i = std::get_if<std::int32_t>(&value);
    if (!i) {
        why = Text(ModelMsg::WhyIntegerExpected);
        return false;
    }
    if (f == field::moduleType) return true;
    const IntRange r = RangeOf(f);
    if (*i < r.min || *i > r.max) {
        why = Text(ModelMsg::WhyOutOfRange, *i, r.min, r.max);
        return false;
    }
    return true;
}

bool ParseFieldValue(FieldRef f, std::string_view text, ParamValue& out, std::string& why) {
    ParamValue value;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // A field without a name takes the text path too, so that ValidateFieldValue gets to report it
    // as unknown.
    if (OptionsOf(f) || FieldName(f).empty()) {
        // An option may be typed as either language shows it; the record keeps its own value.
        value = std::string(StoredValue(text));
    } else if (f == field::watchdogTimeout) {
        float t = 0;
        auto [end, ec] = std::from_chars(first, last, t, std::chars_format::fixed);
        // from_chars stops at the first character it can't use, so end must reach last: "2.5s" is
        // refused, and so is "1e1", as the fixed format takes no exponent.
        if (text.empty() || ec != std::errc() || end != last) {
            why = Text(ModelMsg::WhySecondsExpected);
            return false;
        }
        value = t;
    } else {
        std::int32_t n = 0;
        auto [end, ec] = std::from_chars(first, last, n);
        if (text.empty() || ec != std::errc() || end != last) {
            why = Text(ModelMsg::WhyIntegerExpected);
            return false;
        }
        value = n;
    }
    if (!NormalizeFieldValue(f, value, why)) return false;
    out = std::move(value);
    return true;
}

bool NormalizeFieldValue(FieldRef f, ParamValue& value, std::string& why) {
    if (!ValidateFieldValue(f, value, why)) return false;
    if (auto* t = std::get_if<float>(&value)) {
        // FitNumber accepted this value during validation, so its result is there to dereference;
        // 2.54 is kept as 2.5.
        if (const GridItemSpec* item = NumberItemOf(f)) *t = static_cast<float>(*FitNumber(*item, *t));
    }
    return true;
}
