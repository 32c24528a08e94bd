// An exchange entry in words, for the traffic pane, qrt-cli's --trace and the saved logs.
#pragma once

#include <string>

#include "protocol/ExchangeObserver.h"

// Milliseconds since the program's start, to a thousandth: "1234.567".
std::string TraceTimeText(const ExchangeEntry& e);
// Local wall-clock time of the entry: "2026-12-15 07:52:56.123".
std::string TraceWallTimeText(const ExchangeEntry& e);
// "→" for a request, "←" for what came back.
std::string TraceDirectionText(const ExchangeEntry& e);
std::string TraceProtocolText(const ExchangeEntry& e);
std::string TraceBytesText(const ExchangeEntry& e);
// The frame decoded (the register map names the parameter block's registers).
std::string TraceMeaningText(const ExchangeEntry& e);
// "ok" (in every language), else OpsMsg::TraceTimeout ("тайм-аут через 201 мс"), TraceBadCrc, ...
std::string TraceOutcomeText(const ExchangeEntry& e);
// The reply's latency in ms ("12.4"), empty for a request.
std::string TraceLatencyText(const ExchangeEntry& e);
// Everything but a written request or an answered one.
bool IsTraceError(const ExchangeEntry& e);

// One line (no line end): time, direction, protocol, hex bytes, meaning, outcome and latency.
// With the wall clock first when `wallClock`.
std::string TraceLine(const ExchangeEntry& e, bool wallClock);
// The CSV header and one record (RFC 4180 quoting, no line end). The header's names follow the
// language; the columns and the data in them do not.
std::string TraceCsvHeader();
std::string TraceCsvRecord(const ExchangeEntry& e);
