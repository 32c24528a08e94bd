/*
 * Gives the module's input word as a function of time since start, either from a pattern or from a
 * script read once by Configure. At and NextChange keep no position of their own, so they can be
 * asked about any time in any order. A script with at least one step takes the place of the
 * pattern in both.
 */
#include "InputSource.h"

#include <fstream>
#include <sstream>

#include "text/SimMsg.h"

namespace {

bool ParseWord(const std::string& text, long& out) {
    try {
        std::size_t used = 0;
        // Base 0 takes decimal, 0x hex and leading-0 octal, so "010" is 8 here, while the times in
        // Configure are read in base 10.
        const long v = std::stol(text, &used, 0);
        // Trailing characters, as in "12x", leave used short of the text and refuse the word.
        if (used != text.size() || v < 0 || v > 0xFFFF) return false;
        out = v;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

bool InputSource::Configure(const SimOptions& options, int inputCount, std::string& error) {
    pattern = options.inputs;
    fixed = options.fixedInputs;
    period = Ms(options.inputPeriodMs);
    inputs = inputCount;
    if (options.script.empty()) return true;

    std::ifstream in(options.script);
    if (!in) {
        error = Text(SimMsg::CannotReadScript, options.script);
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (const auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::string at;
        std::string value;
        std::string extra;
        // Blank lines and lines with only a comment are skipped but still counted, so error
        // messages name the right line.
        if (!(words >> at)) continue;
        long ms = 0;
        long word = 0;
        if (!(words >> value) || (words >> extra) || !ParseWord(value, word)) {
            error = Text(SimMsg::ScriptBadLine, options.script, number);
            return false;
        }
        try {
            std::size_t used = 0;
            ms = std::stol(at, &used, 10);
            if (used != at.size() || ms < 0) throw std::invalid_argument(at);
        } catch (const std::exception&) {
            error = Text(SimMsg::ScriptBadTime, options.script, number, at);
            return false;
        }
        // Equal times pass; At then returns the later line's value.
        if (!script.empty() && Ms(ms) < script.back().at) {
            error = Text(SimMsg::ScriptTimeBack, options.script, number);
            return false;
        }
        script.push_back({Ms(ms), static_cast<std::uint16_t>(word)});
    }
    if (script.empty()) {
        error = Text(SimMsg::ScriptEmpty, options.script);
        return false;
    }
    return true;
}

std::uint16_t InputSource::At(Ms t) const {
    if (!script.empty()) {
        std::uint16_t value = 0;
        for (const auto& s : script) {
            // The steps are in time order, so the last one not after t holds. Before the first
            // step the word is 0.
            if (s.at > t) break;
            value = s.value;
        }
        return value;
    }
    const auto step = static_cast<unsigned long>(t / period);
    switch (pattern) {
        case InputPattern::Fixed:
            return fixed;
        case InputPattern::Count:
            return static_cast<std::uint16_t>(step & 0xFFFF);
        case InputPattern::Walk:
        default:
            // One input at a time: with 16 inputs and a 1000 ms period, 17500 ms is step 17, which
            // lights input 1 (word 2).
            return inputs > 0 ? static_cast<std::uint16_t>(1u << (step % static_cast<unsigned>(inputs))) : 0;
    }
}

std::optional<InputSource::Ms> InputSource::NextChange(Ms t) const {
    if (!script.empty()) {
        for (const auto& s : script) {
            if (s.at > t) return s.at;
        }
        return std::nullopt;
    }
    if (pattern == InputPattern::Fixed) return std::nullopt;
    // The next period boundary strictly after t: with a 1000 ms period, both 2000 and 2500 give
    // 3000.
    return (t / period + 1) * period;
}
