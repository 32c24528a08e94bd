// The --speeds option of scan and backup: "all" or speeds separated by commas.
#pragma once

#include <string>
#include <vector>

// Fastest first, each once; empty for "all". False for a text that names no speed of the nine.
bool ParseSpeedsOption(const std::string& text, std::vector<int>& speeds);
// The usage error for a refused --speeds value.
std::string BadSpeedsText(const std::string& text);
// --gateway-timeout MS of scan and backup: 1..60000. False for anything else.
bool ParseGatewayTimeout(const std::string& text, int& ms);
