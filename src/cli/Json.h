// The little JSON qrt-cli prints: one object of strings, integers, numbers, booleans
// and string arrays, written in the order the fields are added.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The text as a JSON string literal, quotes included. Control characters are escaped;
// bytes of 0x80 and above are copied (the texts are UTF-8).
std::string JsonString(std::string_view text);
// An array of strings.
std::string JsonStringArray(const std::vector<std::string>& items);

class JsonObject {
  public:
    JsonObject& add(std::string_view key, std::string_view value);
    JsonObject& add(std::string_view key, const char* value) { return add(key, std::string_view(value)); }
    JsonObject& add(std::string_view key, std::int64_t value);
    JsonObject& add(std::string_view key, int value) { return add(key, static_cast<std::int64_t>(value)); }
    JsonObject& add(std::string_view key, float value);  // shortest text that reads back the same
    JsonObject& add(std::string_view key, bool value);
    JsonObject& addRaw(std::string_view key, std::string_view json);  // an already formed value
    std::string str() const { return "{" + body + "}"; }

  private:
    void key(std::string_view k);
    std::string body;
};
