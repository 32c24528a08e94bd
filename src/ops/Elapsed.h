// Time spent since a moment of the steady clock, for the operations' own waits and bounds.
#pragma once

#include <chrono>

inline double MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}
