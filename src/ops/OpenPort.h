// Opening the port from the COM link settings, with their checks: the first half of
// Connect, and the start of a search.
#pragma once

#include "model/ModuleParamRecord.h"
#include "ops/ModuleLine.h"
#include "ops/OpFailure.h"
#include "ops/Operator.h"

// The text for a refused address (addresses 1 to 255 are accepted: the search finds
// modules up to 255 and the module grid takes up to 255).
inline constexpr const char* kAddressRangeText = "Адрес должен быть в диапазоне 1 - 127";
inline constexpr int kMinAddress = 1;
inline constexpr int kMaxAddress = 255;

// True when the port is open and both exchange records are set up for its speed and the
// address. Copies the protocol (and, for DCON, the checksum text) into the record and sets
// the DCON checksum flag before opening, as the person chose them; those stay when the open
// fails. On false the reason has been shown through `op`; `failure`, when given, says which.
//
// settings.port holds a device path ("/dev/ttyUSB0") on Linux, "COMn" on Windows; any text that
// is not one ("Нет портов") means there is no adapter. A text starting with "COM" also gets the
// port number checks (no number: no adapter; above 1024: out of range).
// The caller ends any edit in progress before reading the settings.
bool OpenPortFromSettings(ModuleLine& line, const ComLinkSettings& settings, ModuleParamRecord& record,
                          Operator& op, OpFailure* failure = nullptr);
