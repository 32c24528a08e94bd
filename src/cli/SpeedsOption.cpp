#include "cli/SpeedsOption.h"

#include "ops/BusInventory.h"
#include "text/CliMsg.h"

bool ParseSpeedsOption(const std::string& text, std::vector<int>& speeds) {
    speeds.clear();
    if (text == "all") return true;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = text.find(',', from);
        const std::string part =
            text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos || part.size() > 7)
            return false;
        speeds.push_back(std::stoi(part));
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return NormaliseInventorySpeeds(speeds);
}

std::string BadSpeedsText(const std::string& text) {
    return Text(CliMsg::BadSpeeds, text);
}

bool ParseGatewayTimeout(const std::string& text, int& ms) {
    if (text.empty() || text.size() > 5) return false;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 60000) return false;
    ms = value;
    return true;
}
