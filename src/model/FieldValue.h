// Checking and parsing single record values against the options and ranges the module
// grid offers, so that a value from a file or a command line reaches the module as it reads.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/ModuleParamRecord.h"

// Text as is, an integer in decimal, a float in its shortest form ("2.5", "10").
std::string ValueAsText(const ParamValue& value);

// The option texts of a choice field (speed, dataBits, parity, ...); nullptr for number fields.
const std::vector<std::string>* OptionsOf(FieldRef f);

// The watchdog time-out must fit register 3's low byte in tenths without wrapping.
constexpr float kMaxWatchdogTimeout = 25.5f;

// True when `value` has the field's kind and lies within its options or range:
// choice fields one of their option texts (speed also as a listed number), address 1..255,
// filters 0..255, watchdogTimeout rounded to tenths from 0 to 25.5 s (FitNumber), moduleType
// any integer.
// Otherwise `why` says what is wrong (in the current language, without the field's name).
bool ValidateFieldValue(FieldRef f, const ParamValue& value, std::string& why);

// ValidateFieldValue, then a number rounded to the decimals its grid item shows (FitNumber),
// so that what is kept is what is shown.
bool NormalizeFieldValue(FieldRef f, ParamValue& value, std::string& why);

// A typed text -> the field's value: an option text for choice fields (as the record keeps it
// or as either language shows it, "Even" for "Четность"; the value kept is the record's), a decimal integer
// for address, filters and moduleType, a decimal number ("2.5") for watchdogTimeout; then
// checked and rounded as NormalizeFieldValue does.
bool ParseFieldValue(FieldRef f, std::string_view text, ParamValue& out, std::string& why);
