/*
 * Parses the values of the speed list and gateway timeout options, and words the error for a
 * refused speed list.
 */
#include "cli/SpeedsOption.h"

#include "cli/CliNumbers.h"
#include "ops/BusInventory.h"
#include "text/CliMsg.h"

bool ParseSpeedsOption(const std::string& text, std::vector<int>& speeds) {
    speeds.clear();
    // The list was just cleared, and empty is how "all" is told to the caller.
    if (text == "all") return true;
    std::size_t from = 0;
    for (;;) {
        // For "9600,19200" the first comma is at 4, giving "9600"; the search resumes at 5, finds
        // none, and the rest is the last part.
        const std::size_t comma = text.find(',', from);
        const std::string part =
            text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        int speed = 0;
        if (!ParseDigits(part, speed, 7)) return false;
        speeds.push_back(speed);
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return NormaliseInventorySpeeds(speeds);
}

std::string BadSpeedsText(const std::string& text) {
    return Text(CliMsg::BadSpeeds, text);
}

bool ParseGatewayTimeout(const std::string& text, int& ms) {
    int value = 0;
    if (!ParseDigits(text, value, 5) || value < 1 || value > 60000) return false;
    // Written only after the range check, so a refused text leaves the caller's value alone.
    ms = value;
    return true;
}
