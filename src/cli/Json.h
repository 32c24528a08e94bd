// The JSON qrt-cli prints: one object per result, its members in the order they are added.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

using Json = nlohmann::ordered_json;

class JsonObject {
  public:
    // Texts are UTF-8; a byte sequence that is not is printed as U+FFFD, so the output
    // always parses.
    JsonObject& add(std::string_view key, std::string_view value);
    JsonObject& add(std::string_view key, const char* value) { return add(key, std::string_view(value)); }
    JsonObject& add(std::string_view key, std::int64_t value);
    JsonObject& add(std::string_view key, int value) { return add(key, static_cast<std::int64_t>(value)); }
    JsonObject& add(std::string_view key, float value);  // shortest text that reads back the same
    JsonObject& add(std::string_view key, bool value);
    JsonObject& addJson(std::string_view key, Json value);  // an array or object
    // One line, no line break.
    std::string str() const;
    // The object itself, to place inside another.
    const Json& value() const { return object_; }

  private:
    Json object_ = Json::object();
};
