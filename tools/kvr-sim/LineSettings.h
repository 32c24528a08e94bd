// The module's own network settings, as its registers 20..25 and its DCON checksum hold them.
#pragma once

#include <cstdint>
#include <string>

enum class Protocol { Modbus = 0, Dcon = 1 };

struct LineSettings {
    int address = 1;     // 1..255
    int speedIndex = 7;  // 0..8 -> 1200..230400 bit/s
    int parity = 0;      // 0 none, 1 even, 2 odd (the module's own codes)
    int stopBits = 0;    // 0 "1", 1 "1.5", 2 "2"
    Protocol protocol = Protocol::Modbus;
    bool dconChecksum = false;

    friend bool operator==(const LineSettings&, const LineSettings&) = default;
};

int SpeedOf(const LineSettings& line);
const char* ParityName(int parity);      // "none", "even", "odd"
const char* StopBitsName(int stopBits);  // "1", "1.5", "2"
const char* ProtocolName(Protocol protocol);
// The names above are the option words (the command line, the state file) in every language;
// these are the settings as a person reads them, in the run's language.
std::string ShownParity(int parity);
std::string ShownProtocol(Protocol protocol);
std::string ShownOnOff(bool on);

// Time of one character on the line in microseconds: start bit, 8 data bits, parity bit, stop bits.
double CharTimeUs(const LineSettings& line);
