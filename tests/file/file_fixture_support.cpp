/*
 * Builds parameter file bytes by appending to one vector, so the order of calls is the order of
 * fields in the file. Each method returns the object, which lets a test chain further fields or
 * stop early to get a cut file.
 */
#include "file_fixture.h"

FileBytes& FileBytes::i32(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    // Low byte first whatever the host's order: 300 becomes 2C 01 00 00.
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
    return *this;
}

FileBytes& FileBytes::raw(std::initializer_list<std::uint8_t> b) {
    bytes.insert(bytes.end(), b);
    return *this;
}

FileBytes& FileBytes::text(std::u16string_view s) {
    // The length counts UTF-16 units, not bytes, and must stay below 255, since FF announces a
    // longer length form.
    raw({0xFF, 0xFE, 0xFF, static_cast<std::uint8_t>(s.size())});
    for (char16_t u : s) raw({static_cast<std::uint8_t>(u & 0xFF), static_cast<std::uint8_t>(u >> 8)});
    return *this;
}

FileBytes& FileBytes::common(std::int32_t address, std::u16string_view speed, std::u16string_view parity,
                             std::u16string_view stopBits, std::u16string_view protocol,
                             std::u16string_view dconChecksum, std::u16string_view watchdog,
                             std::initializer_list<std::uint8_t> timeout, std::u16string_view watchdogReset,
                             std::int32_t type) {
    i32(address).text(speed).text(parity).text(stopBits).text(protocol).text(dconChecksum).text(watchdog);
    raw(timeout);
    return text(watchdogReset).i32(type);
}

FileBytes& FileBytes::factoryCommon(std::int32_t type) {
    // The four time-out bytes are the float 0x41200000, which is 10.0.
    return common(1, u"115200", u"Отсутствует", u"1", u"Modbus RTU", u"Отключен", u"Отключен",
                  {0x00, 0x00, 0x20, 0x41}, u"Включен", type);
}
