// The person at the screen, for tests: every message and status text, in order, with the
// points where the GUI's part of an operation ran.
#pragma once

#include <string>
#include <vector>

#include "ops/Operator.h"

struct Recorder : Operator {
    void message(std::string_view text) override { said.push_back("message: " + std::string(text)); }
    void status(std::string_view text) override { said.push_back("status: " + std::string(text)); }
    void mark(const std::string& what) { said.push_back(what); }
    std::vector<std::string> said;
};

inline std::string Msg(std::string_view text) {
    return "message: " + std::string(text);
}
inline std::string Status(std::string_view text) {
    return "status: " + std::string(text);
}
