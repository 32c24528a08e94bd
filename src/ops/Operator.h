// How an operation on the line tells the person at the screen.
#pragma once

#include <string_view>

struct Operator {
    virtual ~Operator() = default;
    virtual void message(std::string_view text) = 0;  // modal box, OK button only
    virtual void status(std::string_view text) = 0;   // status bar pane 0
};
