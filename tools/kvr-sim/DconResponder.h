// DCON side of the module: one command line (up to and without its CR) in, one reply line out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ModuleModel.h"
#include "Response.h"

// After a reply with switchesLine set, the model already names the new protocol or checksum.
Response RespondDcon(ModuleModel& model, int address, const std::uint8_t* line, std::size_t size,
                     ModuleModel::Clock::time_point now);

// "!" or "?", the address, the data, then (checksum on) "C0" and two digits, then CR.
std::vector<std::uint8_t> FrameDconReply(char prefix, int address, const std::string& data, bool checksum);
