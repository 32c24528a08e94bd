// The user's messages for the result codes of an exchange.
#pragma once

#include <string>

// Empty for 0 and for any code without a message. An exception other than 1 - 3 (the strict
// rule's kModbusOtherException + code) gets one general text that names its code.
std::string ModbusOutcomeMessage(int resultCode);
std::string DconOutcomeMessage(int resultCode);
