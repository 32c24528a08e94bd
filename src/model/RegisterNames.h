// The parameter block's registers by name, with their values as the module means them, for
// the traffic monitor: "21 Скорость = 7 (115200)", in the current language (option values as
// ShownValue shows them).
#pragma once

#include <cstdint>
#include <string>

// Holding registers 0 to 25 (functions 3, 6 and 16) by name; every other register, and input
// registers (function 4), as "reg = value".
std::string RegisterValueText(std::uint8_t function, std::uint16_t reg, std::uint16_t value);
