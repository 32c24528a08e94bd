// The user's messages for the result codes of an exchange.
#pragma once

#include <string_view>

// Empty for 0 and for any code without a message.
std::string_view ModbusOutcomeMessage(int resultCode);
std::string_view DconOutcomeMessage(int resultCode);
