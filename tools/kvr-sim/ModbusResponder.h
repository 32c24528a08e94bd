// Modbus RTU slave side: one complete frame in, one reply (or silence) out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ModuleModel.h"
#include "Response.h"

// Bytes a frame starting with these must have, 0 while it cannot be told yet or never can
// (an unknown function is framed by the gap on the line only).
std::size_t ModbusFrameLength(const std::uint8_t* data, std::size_t size);

// forcedException: answer with this code in place of the real reply (fault injection), 0 for none.
Response RespondModbus(ModuleModel& model, int address, const std::uint8_t* frame, std::size_t size,
                       int forcedException, ModuleModel::Clock::time_point now);

// A write (6 or 16) whose registers reach into the network block 20 - 25.
bool WritesNetworkBlock(const std::vector<std::uint8_t>& frame);
