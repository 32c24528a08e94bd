// qrt-cli runs against kvr-sim, and what the tests pick out of their output.
#pragma once

#include <string>

#include "ChildProcess.h"
#include "SimProcess.h"

// The value of "key" in a one-line JSON object as its text (strings without quotes).
inline std::string JsonValue(const std::string& json, const std::string& key) {
    const auto at = json.find("\"" + key + "\": ");
    if (at == std::string::npos) return "<missing>";
    auto begin = at + key.size() + 4;
    if (json[begin] == '"') {
        std::string v;
        for (auto i = begin + 1; i < json.size() && json[i] != '"'; ++i) {
            if (json[i] == '\\' && i + 1 < json.size()) ++i;
            v += json[i];
        }
        return v;
    }
    const auto end = json.find_first_of(",}", begin);
    return json.substr(begin, end - begin);
}

inline std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}
