// The user's messages for the result codes of an exchange.
#pragma once

#include <functional>
#include <string_view>

struct ModbusExchange;
struct DconExchange;

// Empty for 0 and for any code without a message.
std::string_view ModbusOutcomeMessage(int resultCode);
std::string_view DconOutcomeMessage(int resultCode);

// Classify what a receive returned, hand its message (if it has one) to show, and tell whether
// the exchange failed: true for any non-zero result code, with or without a message.
using ShowMessage = std::function<void(std::string_view)>;
bool ReportModbusOutcome(const ModbusExchange& ex, int received, const ShowMessage& show);
bool ReportDconOutcome(const DconExchange& ex, int received, const ShowMessage& show);
