// The hand-over between the line and the traffic pane: the exchange's thread (the GUI thread,
// or a search or test worker) appends, the GUI thread takes everything in one batch on a
// timer. Appending only holds a short lock; when the pane falls behind, the oldest entries
// go, so the queue never grows past its bound.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>

#include "protocol/ExchangeObserver.h"

class TraceQueue final : public ExchangeObserver {
  public:
    explicit TraceQueue(std::size_t bound) : bound_(bound) {}

    void OnExchange(const ExchangeEntry& entry) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (entries_.size() >= bound_) {
            entries_.pop_front();
            ++dropped_;
        }
        entries_.push_back(entry);
    }

    // Everything queued since the last call, oldest first.
    std::deque<ExchangeEntry> take() {
        std::deque<ExchangeEntry> out;
        std::lock_guard<std::mutex> lock(mutex_);
        out.swap(entries_);
        return out;
    }

    std::size_t dropped() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return dropped_;
    }

  private:
    const std::size_t bound_;
    mutable std::mutex mutex_;
    std::deque<ExchangeEntry> entries_;  // under mutex_
    std::size_t dropped_ = 0;            // under mutex_
};
