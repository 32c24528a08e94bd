// The link settings as the COM grid shows them and the parameter record and file keep them,
// and back; and the one reading of a leading integer that every typed number goes through.
#pragma once

#include <cstdint>
#include <string_view>

#include "link/LinkSettings.h"

// A decimal integer at the start of the text: leading blanks skipped, an optional sign,
// reading stops at the first non-digit, no digits give 0. Clamped to the 32-bit range.
// "+9600" is 9600 wherever it is read: opening the port and writing the speed register agree.
std::int32_t LeadingInteger(std::string_view text);

// "Отсутствует", "Четность", "Нечетность"; mark and space have no text and show as none.
std::string_view ParityText(Parity parity);
// The parity of one of those texts; any other text is none.
Parity ParityOfText(std::string_view text);

std::string_view StopBitsText(StopBits stopBits);  // "1", "1.5", "2"
StopBits StopBitsOfText(std::string_view text);    // any other text is one

std::string_view ProtocolText(Protocol protocol);  // "Modbus RTU", "DCON"
Protocol ProtocolOfText(std::string_view text);    // any other text is Modbus RTU

std::string_view OnOffText(bool on);   // "Включен", "Отключен"
bool IsOnText(std::string_view text);  // only "Включен" is on

// An option value of the parameter record as the person sees it: the English text of a known
// Russian option value in an English run, the value itself otherwise. The record and the file keep
// the value; only what is shown changes.
std::string_view ShownValue(std::string_view value);
// The record's value for a text the person chose or typed: a shown text in either language, or
// the value itself.
std::string_view StoredValue(std::string_view shown);
