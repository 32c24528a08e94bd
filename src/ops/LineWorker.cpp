/*
 * Runs one job at a time on a thread and holds the job at a message until the owner acknowledges
 * it. Atomics carry the stop request and the running state; the two flags under messageMutex_
 * drive the condition variable.
 */
#include "ops/LineWorker.h"

LineWorker::~LineWorker() {
    // Cleared before the waiter is released, so a job coming back from its message already sees
    // the stop.
    keepRunning_ = false;
    {
        std::lock_guard lock(messageMutex_);
        tearingDown_ = true;
    }
    messageCv_.notify_all();
    wait();
}

bool LineWorker::start(std::function<void(std::string text)> toOwner, Job job) {
    if (running_) return false;
    // A worker that has finished may still be returning from its done call.
    wait();
    {
        std::lock_guard lock(messageMutex_);
        messageAwaited_ = false;
        tearingDown_ = false;
    }
    keepRunning_ = true;
    running_ = true;
    worker_ = std::thread([this, toOwner = std::move(toOwner), job = std::move(job)] {
        const Message message = [this, &toOwner](std::string_view text) { waitForMessage(toOwner, text); };
        const std::function<void()> report = job(keepRunning_, message);
        running_ = false;
        if (report) report();
    });
    return true;
}

void LineWorker::waitForMessage(const std::function<void(std::string)>& toOwner, std::string_view text) {
    std::unique_lock lock(messageMutex_);
    if (tearingDown_ || !toOwner) return;
    // Set before toOwner runs, so an acknowledgement that arrives before the wait below is not
    // lost.
    messageAwaited_ = true;
    lock.unlock();
    toOwner(std::string(text));
    lock.lock();
    messageCv_.wait(lock, [this] { return !messageAwaited_ || tearingDown_; });
}

void LineWorker::messageSeen() {
    {
        std::lock_guard lock(messageMutex_);
        messageAwaited_ = false;
    }
    messageCv_.notify_all();
}

void LineWorker::wait() {
    if (worker_.joinable()) worker_.join();
}
