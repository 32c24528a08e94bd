// Frame checksums and hexadecimal digits shared by the two masters and the simulator.
#pragma once

#include <cstddef>
#include <cstdint>

// Modbus CRC-16 (polynomial 0xA001, start 0xFFFF); on the wire low byte first.
std::uint16_t Crc16(const std::uint8_t* data, std::size_t length);

// DCON checksum: the low 8 bits of the sum of the bytes.
std::uint8_t DconChecksum(const std::uint8_t* data, std::size_t length);

// 0..15 -> '0'..'9', 'A'..'F'.
char HexDigit(std::uint8_t value);

// '0'..'9' -> 0..9, 'A'..'F' -> 10..15 (upper case only). Any other character
// gives 0xFF, a value no digit has; the reply decoder checks for it and never
// lets such a digit make up an address or checksum that matches a real one.
std::uint8_t HexValue(char c);
