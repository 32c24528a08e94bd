#include "StateReport.h"

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string_view>

#include "model/TextCodec.h"

namespace {

// The module's texts are Windows-1251 bytes, as on the line; the file is UTF-8 for any of them
// (a byte the code page leaves undefined stands as U+FFFD rather than spoiling the whole text).
std::string TextValue(const std::string& bytes) {
    return nlohmann::json(Cp1251TextToUtf8(bytes)).dump();
}

}  // namespace

// One "key": value per line and each array on one line, the layout readers of this file rely on;
// the values themselves are written by the JSON library.
std::string StateJson(const ModuleModel& model, const LineSettings& active, const std::string& name,
                      const std::string& firmware) {
    std::string out = "{\n";
    const auto add = [&](const char* key, const std::string& value) {
        out += "  " + nlohmann::json(key).dump() + ": " + value + ",\n";
    };
    const auto text = [](const char* value) { return nlohmann::json(value).dump(); };
    add("type", nlohmann::json(model.Type()).dump());
    add("name", TextValue(name));
    add("firmware", TextValue(firmware));
    add("address", nlohmann::json(active.address).dump());
    add("speed", nlohmann::json(SpeedOf(active)).dump());
    add("parity", text(ParityName(active.parity)));
    add("stopBits", text(StopBitsName(active.stopBits)));
    add("protocol", text(ProtocolName(active.protocol)));
    add("dconChecksum", nlohmann::json(active.dconChecksum).dump());
    add("inputs", nlohmann::json(model.InputStates()).dump());
    add("outputs", nlohmann::json(model.Holding(0)).dump());
    out += "  \"holding\": [";
    for (int r = 0; r < kHoldingCount; ++r) {
        if (r) out += ", ";
        out += nlohmann::json(model.Holding(r)).dump();
    }
    out += "],\n  \"input\": [" + nlohmann::json(model.InputStates()).dump() + "]\n}\n";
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
