// The person at a shell: every message and status text of an operation goes to stderr,
// one line each, so stdout carries only the command's own output.
#pragma once

#include "ops/Operator.h"

struct CliOperator : Operator {
    void message(std::string_view text) override;
    void status(std::string_view text) override;
};
