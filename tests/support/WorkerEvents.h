// What a worker thread reported, kept for the test's thread: each event is recorded under one
// lock, and the test waits until what it expects has come. The fields a test reads after the
// wait are read under `mutex` as well.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

struct WorkerEvents {
    std::mutex mutex;
    std::condition_variable cv;

    // Runs `change` under the lock (on the worker's thread) and wakes the test. The wake-up is
    // sent under the lock too: a test that sees its event may end and destroy this object at
    // once, which it cannot do before the worker has let go of the lock.
    template <class Change>
    void record(Change&& change) {
        std::lock_guard lock(mutex);
        change();
        cv.notify_all();
    }
    // False when `done` has not come true within `limit`.
    template <class Pred>
    bool waitFor(Pred done, std::chrono::seconds limit = std::chrono::seconds(120)) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, limit, [&] { return done(); });
    }
};
