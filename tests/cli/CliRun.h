// qrt-cli runs against kvr-sim, and what the tests pick out of their output.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "ChildProcess.h"
#include "SimProcess.h"

// The value of "key" in a JSON object (the first line of `json`) as its text: strings
// without quotes, other values as JSON. "<invalid JSON>" when the line does not parse.
inline std::string JsonValue(const std::string& json, const std::string& key) {
    const auto parsed = nlohmann::ordered_json::parse(json.substr(0, json.find('\n')), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return "<invalid JSON>";
    const auto it = parsed.find(key);
    if (it == parsed.end()) return "<missing>";
    return it->is_string() ? it->get<std::string>() : it->dump();
}

inline std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}
