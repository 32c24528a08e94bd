// Modbus frames as the tests write them: the bytes before the CRC, the CRC appended.
#pragma once

#include <cstdint>
#include <vector>

#include "protocol/Checksums.h"

using Bytes = std::vector<std::uint8_t>;

inline Bytes WithCrc(Bytes frame) {
    const std::uint16_t crc = Crc16(frame.data(), frame.size());
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
}
