// Module testing: the poll cycle that reads a module's inputs, pulse counters and outputs,
// resets counters and sets outputs, over the line as Connect leaves it (Modbus, the address
// and time-outs the exchange and the port hold).
//
// One cycle sends, in order, each awaiting its reply: for a type with inputs, a read of input
// register kInputStatesRegister (function 4) and of the kCounterCount counters from
// kFirstCounterRegister (function 3), then a write of kCounterResetValue (function 6) into the
// counter of each requested reset; then, for every type, a read of holding register
// kOutputStatesRegister (function 3) and, when the output command differs from the states read,
// a write of the command there (function 6). A failed read ends the cycle at once; a failed
// write ends the resets and the cycle goes on to the outputs. The first successful read of the
// outputs takes them over as the command, with the toggles made before it applied on top.
//
// One cycle at a time: a tick that comes while a cycle runs is skipped, and finish() waits for
// the running cycle. Reset requests and the output command are changed by the caller's thread
// and by the cycle on the worker, under one lock; the cycle clears only the requests it
// handled, so a request made meanwhile stays for the next cycle.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "model/ModuleCatalogue.h"
#include "ops/ModuleLine.h"

// The inputs and outputs a module type has to test, and whether it has any of each (a side
// without any is shown disabled). `known` is false for a code outside the six: nothing to test,
// and no side disabled either.
struct TestLayout {
    int inputs = 0;
    int outputs = 0;
    bool inputsEnabled = true;
    bool outputsEnabled = true;
    bool known = false;
};
TestLayout TestLayoutFor(ModuleTypeCode type);

// Module registers of the test.
inline constexpr std::uint16_t kInputStatesRegister = 0;    // input register, function 4
inline constexpr std::uint16_t kFirstCounterRegister = 33;  // holding 33..48, function 3 / 6
inline constexpr std::uint16_t kCounterCount = 16;
inline constexpr std::uint16_t kOutputStatesRegister = 0;  // holding, function 3 / 6
// What a counter reset writes into the counter's register.
inline constexpr std::uint16_t kCounterResetValue = 0;

// What one cycle leaves for the front end: the last values read, and whether every exchange
// of the cycle succeeded.
struct TestSample {
    bool ok = false;
    std::uint16_t inputStates = 0;
    std::uint16_t outputStates = 0;
    std::array<std::uint16_t, kCounterCount> counters{};
};

class TestPoll {
  public:
    TestPoll(ModuleLine& line, ModuleTypeCode type)
        : line_(line), type_(type), layout_(TestLayoutFor(type)) {}
    ~TestPoll() { finish(); }
    TestPoll(const TestPoll&) = delete;
    TestPoll& operator=(const TestPoll&) = delete;

    ModuleTypeCode type() const { return type_; }
    const TestLayout& layout() const { return layout_; }

    // The person's requests, from any thread. Input or output 0..31.
    void requestCounterReset(int input);
    // Before the first successful read of the outputs the toggles are kept and applied to
    // the states taken over from the module.
    void toggleOutput(int output);

    // One cycle on the calling thread (qrt-cli, tests).
    TestSample runCycle();

    // Starts one cycle on a worker thread; `report` gets its result on the worker (post it,
    // don't block). False, and nothing starts, while a cycle runs or after finish().
    bool tick(std::function<void(const TestSample&)> report);
    bool cycleRunning() const { return busy_; }
    // Returns once the cycle started by the last tick has ended (at once when none runs).
    void wait();
    // No further cycles. A running cycle skips its remaining exchanges and reports nothing;
    // returns once it has ended. Called from the thread that ticks.
    void finish();

    // The shared state, as it is now.
    std::uint32_t resetRequests() const;
    std::uint16_t outputCommand() const;
    bool outputCommandSet() const;
    TestSample lastSample() const;

  private:
    enum class Step { Ok, Failed, Abandoned };
    Step read(std::uint8_t function, std::uint16_t start, std::uint16_t count);
    Step write(std::uint16_t reg, std::uint16_t value);
    // False when abandoned (nothing to report).
    bool cycle(TestSample& out);

    ModuleLine& line_;
    const ModuleTypeCode type_;
    const TestLayout layout_;

    mutable std::mutex mutex_;
    // Under mutex_.
    TestSample state_;
    std::uint32_t resetRequests_ = 0;
    std::uint32_t outputCommand_ = 0;
    bool outputCommandSet_ = false;

    std::thread worker_;
    std::atomic<bool> busy_{false};
    std::atomic<bool> finishing_{false};
};
