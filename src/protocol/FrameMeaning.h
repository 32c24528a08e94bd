// What a frame on the line says, in words: the decoding the traffic monitor shows. Pure
// functions of the bytes and of the request they belong to; nothing here touches a port.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "protocol/ExchangeObserver.h"

// Names a holding or input register and its value ("21 Скорость = 7 (115200)"); the register
// map supplies one. Without a namer registers are shown as "21 = 7".
using RegisterNamer = std::string (*)(std::uint8_t function, std::uint16_t reg, std::uint16_t value);

// A Modbus RTU frame: a request when `direction` is Sent, else the reply to the request
// `context` describes. Address, function, registers and values, an exception and its meaning,
// the CRC good or bad; a frame too short to decode says so.
std::string DescribeModbusFrame(TraceDirection direction, const TraceContext& context,
                                const std::uint8_t* bytes, std::size_t length, RegisterNamer namer = nullptr);

// A DCON line: the command or reply as text (the carriage return and the checksum digits
// apart), what the command does, and the checksum good or bad when lines carry one.
std::string DescribeDconFrame(TraceDirection direction, const TraceContext& context,
                              const std::uint8_t* bytes, std::size_t length);

// The bytes as two-digit upper-case hex separated by single spaces.
std::string HexBytes(const std::uint8_t* bytes, std::size_t length);
