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

std::string JsonObject::str() const {
    return object_.dump(-1, ' ', false, Json::error_handler_t::replace);
}
