// Parameter file bytes put together by hand, field by field, independently of the writer.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

struct FileBytes {
    std::vector<std::uint8_t> bytes;

    FileBytes& i32(std::int32_t v);
    FileBytes& raw(std::initializer_list<std::uint8_t> b);
    // Marker FF FE FF, a one-byte length, UTF-16LE code units.
    FileBytes& text(std::u16string_view s);
    FileBytes& common(std::int32_t address, std::u16string_view speed, std::u16string_view parity,
                      std::u16string_view stopBits, std::u16string_view protocol,
                      std::u16string_view dconChecksum, std::u16string_view watchdog,
                      std::initializer_list<std::uint8_t> timeout, std::u16string_view watchdogReset,
                      std::int32_t type);
    // The ten common fields at their factory values.
    FileBytes& factoryCommon(std::int32_t type);
};
