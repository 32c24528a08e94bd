// One long operation on the line at a time, on a worker thread: the scaffolding the search, the
// bus inventory and the commissioning run share. start, stop, messageSeen, running, wait and the
// destructor are called from the one thread that owns it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

class LineWorker {
  public:
    // Hands a message to the owner and returns once the owner has called messageSeen() (or the
    // worker is being torn down). Called on the worker thread.
    using Message = std::function<void(std::string_view text)>;
    // The operation, on the worker thread: it runs until done or until keepRunning turns false,
    // and returns its report (the owner's done call), which comes once running() is false.
    using Job = std::function<std::function<void()>(const std::atomic<bool>& keepRunning, const Message& message)>;

    LineWorker() = default;
    ~LineWorker();  // stops a running job, releases a waiting message and joins the worker
    LineWorker(const LineWorker&) = delete;
    LineWorker& operator=(const LineWorker&) = delete;

    // False, and nothing happens, while a job runs. `toOwner` passes a message on without
    // blocking; none means messages are not waited on.
    bool start(std::function<void(std::string text)> toOwner, Job job);
    // The job ends after the exchange under way.
    void stop() { keepRunning_ = false; }
    // The person has seen the message the worker waits on.
    void messageSeen();
    // True from start() until the job has finished with the line.
    bool running() const { return running_; }
    // Blocks until the worker has ended (returns at once when none runs).
    void wait();

  private:
    void waitForMessage(const std::function<void(std::string)>& toOwner, std::string_view text);

    std::thread worker_;
    std::atomic<bool> keepRunning_{false};
    std::atomic<bool> running_{false};
    std::mutex messageMutex_;
    std::condition_variable messageCv_;
    bool messageAwaited_ = false;  // under messageMutex_
    bool tearingDown_ = false;     // under messageMutex_
};
