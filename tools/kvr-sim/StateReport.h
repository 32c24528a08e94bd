// The module's state as JSON (state file, SIGUSR1) and the log line texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "LineSettings.h"
#include "ModuleModel.h"

std::string StateJson(const ModuleModel& model, const LineSettings& active, const std::string& name,
                      const std::string& firmware);
// Written beside the file and renamed over it, so a reader never sees half a state.
bool WriteStateFile(const std::string& path, const std::string& json);

std::string HexText(const std::vector<std::uint8_t>& bytes);
// DCON lines as text, with CR and anything unprintable escaped.
std::string EscapedText(const std::vector<std::uint8_t>& bytes);
