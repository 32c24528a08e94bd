/*
 * Computes the frame checksums without tables and converts single hex digits, keeping no state
 * between calls.
 */
#include "protocol/Checksums.h"

std::uint16_t Crc16(const std::uint8_t* data, std::size_t length) {
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < length; ++i) {
        // The byte goes into the low half because bits leave at the bottom, lowest first. With
        // length 0 the start value 0xFFFF comes back unchanged.
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1u) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001u)
                             : static_cast<std::uint16_t>(crc >> 1);
        }
    }
    return crc;
}

std::uint8_t DconChecksum(const std::uint8_t* data, std::size_t length) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < length; ++i) sum += data[i];
    return static_cast<std::uint8_t>(sum & 0xFFu);
}

char HexDigit(std::uint8_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return kDigits[value & 0x0F];
}

std::uint8_t HexValue(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
    return 0xFF;
}
