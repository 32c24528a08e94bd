// The settings of the link to one module, typed: what the serial line needs (device, speed,
// character length, parity, stop bits) and what the protocol masters need (address, protocol,
// DCON checksum). Texts become these values once, where a person typed them (the COM grid,
// qrt-cli's options); below that nothing parses a setting.
#pragma once

#include <cstdint>
#include <string>

// The module's own numbering (register 24, the simulator): none 0, even 1, odd 2. Mark and
// space exist only on the PC side of the line; no module is set to them.
enum class Parity : std::uint8_t { None = 0, Even = 1, Odd = 2, Mark = 3, Space = 4 };

// The module's numbering too (register 25): one 0, one and a half 1, two 2.
enum class StopBits : std::uint8_t { One = 0, OneAndHalf = 1, Two = 2 };

// Register 22: Modbus RTU 0, DCON 1.
enum class Protocol : std::uint8_t { ModbusRtu = 0, Dcon = 1 };

struct LinkSettings {
    // A device path ("/dev/ttyUSB0") on Linux, "COMn" on Windows; empty or anything else means
    // no adapter.
    std::string device;
    int speed = 115200;  // bit/s
    int dataBits = 8;
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;
    int address = 1;
    Protocol protocol = Protocol::ModbusRtu;
    bool dconChecksum = false;

    friend bool operator==(const LinkSettings&, const LinkSettings&) = default;
};

// Stop bits as a number of bit times: 1, 1.5 or 2.
inline float StopBitsFactor(StopBits s) {
    return s == StopBits::OneAndHalf ? 1.5f : s == StopBits::Two ? 2.0f : 1.0f;
}
