#include "cli/Json.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

JsonObject& JsonObject::add(std::string_view key, std::string_view value) {
    object_[std::string(key)] = std::string(value);
    return *this;
}

JsonObject& JsonObject::add(std::string_view key, std::int64_t value) {
    object_[std::string(key)] = value;
    return *this;
}

JsonObject& JsonObject::add(std::string_view key, float value) {
    Json& slot = object_[std::string(key)];
    if (!std::isfinite(value)) {
        slot = nullptr;
        return *this;
    }
    // As a double, 25.55f would print as 25.549999237060547: go through the float's own
    // shortest text, which the library then prints back unchanged.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf - 1, value);
    *r.ptr = '\0';
    slot = std::strtod(buf, nullptr);
    return *this;
}

JsonObject& JsonObject::add(std::string_view key, bool value) {
    object_[std::string(key)] = value;
    return *this;
}

JsonObject& JsonObject::addJson(std::string_view key, Json value) {
    object_[std::string(key)] = std::move(value);
    return *this;
}

namespace {

// On one line with a blank after each ':' and ',' ({"a": 1, "b": [1, 2]}), as the tool has
// always printed it; scalars as the library prints them.
void Write(const Json& v, std::string& out) {
    if (v.is_object()) {
        out += '{';
        bool first = true;
        for (const auto& [key, member] : v.items()) {
            if (!first) out += ", ";
            first = false;
            out += Json(key).dump(-1, ' ', false, Json::error_handler_t::replace);
            out += ": ";
            Write(member, out);
        }
        out += '}';
    } else if (v.is_array()) {
        out += '[';
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (i) out += ", ";
            Write(v[i], out);
        }
        out += ']';
    } else {
        out += v.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
}

}  // namespace

std::string JsonObject::str() const {
    std::string out;
    Write(object_, out);
    return out;
}
