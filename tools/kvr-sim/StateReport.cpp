#include "StateReport.h"

#include <cstdio>
#include <fstream>

std::string StateJson(const ModuleModel& model, const LineSettings& active, const std::string& name,
                      const std::string& firmware) {
    std::string out = "{\n";
    const auto add = [&](const char* key, const std::string& value, bool quoted) {
        out += std::string("  \"") + key + "\": " + (quoted ? "\"" + value + "\"" : value) + ",\n";
    };
    std::string escapedName;
    for (char c : name) {
        if (c == '"' || c == '\\') escapedName += '\\';
        escapedName += c;
    }
    add("type", std::to_string(model.Type()), false);
    add("name", escapedName, true);
    add("firmware", firmware, true);
    add("address", std::to_string(active.address), false);
    add("speed", std::to_string(SpeedOf(active)), false);
    add("parity", ParityName(active.parity), true);
    add("stopBits", StopBitsName(active.stopBits), true);
    add("protocol", ProtocolName(active.protocol), true);
    add("dconChecksum", active.dconChecksum ? "true" : "false", false);
    add("inputs", std::to_string(model.InputStates()), false);
    add("outputs", std::to_string(model.Holding(0)), false);
    out += "  \"holding\": [";
    for (int r = 0; r < kHoldingCount; ++r) {
        if (r) out += ", ";
        out += std::to_string(model.Holding(r));
    }
    out += "],\n  \"input\": [" + std::to_string(model.InputStates()) + "]\n}\n";
    return out;
}

bool WriteStateFile(const std::string& path, const std::string& json) {
    const std::string temp = path + ".tmp";
    {
        std::ofstream f(temp, std::ios::binary | std::ios::trunc);
        if (!(f << json) || !f.flush()) return false;
    }
    return std::rename(temp.c_str(), path.c_str()) == 0;
}

std::string HexText(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    char buf[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%02X", bytes[i]);
        if (i) out += ' ';
        out += buf;
    }
    return out;
}

std::string EscapedText(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    char buf[8];
    for (std::uint8_t b : bytes) {
        if (b == '\r') {
            out += "\\r";
        } else if (b < 0x20 || b > 0x7E || b == '\\') {
            std::snprintf(buf, sizeof buf, "\\x%02X", b);
            out += buf;
        } else {
            out += static_cast<char>(b);
        }
    }
    return out;
}
