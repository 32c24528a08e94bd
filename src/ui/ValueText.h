// ParamValue at the grid boundary: the text an item shows and the value a typed
// text gives, independent of the user's locale (the point is always the decimal sign).
#pragma once

#include <QString>
#include <cstdint>
#include <string>

#include "model/LinkTexts.h"
#include "model/ModuleParamRecord.h"

inline QString ToQ(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
inline std::string ToStd(const QString& s) {
    return s.toUtf8().toStdString();
}

// The text of a value as a plain item shows it.
QString PlainValueText(const ParamValue& value);

// The core's LeadingInteger of a typed text.
std::int32_t LeadingInteger(const QString& text);
// The leading decimal number of a text (point as decimal sign), 0 without one.
double LeadingReal(const QString& text);

// A typed text converted to the kind of `like` (text, integer or float).
ParamValue TextToValueLike(const QString& text, const ParamValue& like);

// printf-style "%d", "%u" or "%.1f" (with optional text around it) applied to a
// value; an empty text for any other format.
QString FormatNumber(const std::string& format, const ParamValue& value);
