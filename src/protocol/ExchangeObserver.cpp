/*
 * Supplies trace times: the steady clock for times that get subtracted, which resetting the system
 * time cannot disturb, and the system clock for the time of day.
 */
#include "protocol/ExchangeObserver.h"

#include <chrono>

namespace {

const std::chrono::steady_clock::time_point gEpoch = std::chrono::steady_clock::now();

}  // namespace

namespace trace {

std::int64_t NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - gEpoch)
        .count();
}

std::int64_t WallNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace trace
