// What the module's inputs see over time: a pattern, or a script of timed input words.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "SimOptions.h"

class InputSource {
  public:
    using Ms = std::chrono::milliseconds;

    bool Configure(const SimOptions& options, int inputs, std::string& error);
    // The input word at this time since start.
    std::uint16_t At(Ms sinceStart) const;
    // When the word may next change, if ever.
    std::optional<Ms> NextChange(Ms sinceStart) const;

  private:
    struct Step {
        Ms at;
        std::uint16_t value;
    };
    InputPattern pattern = InputPattern::Walk;
    std::uint16_t fixed = 0;
    Ms period{1000};
    int inputs = 16;
    std::vector<Step> script;  // empty: the pattern rules
};
