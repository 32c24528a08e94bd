/*
 * Runs a module's test cycle on the caller's thread or on a worker, and holds the clicks that come
 * in between. Clicks change resetRequests_ and outputCommand_ under mutex_; cycle copies them out,
 * does its exchanges without the lock and stores the sample through one closing step. The atomic
 * flags busy_ and finishing_ keep ticks from overlapping and cut a running cycle short.
 */
#include "ops/TestPoll.h"

namespace {

// An index outside 0 to 31 gives 0, which makes a set or toggle do nothing and avoids an undefined
// shift. Bit(3) is 8.
std::uint32_t Bit(int i) {
    return (i >= 0 && i < 32) ? (std::uint32_t{1} << i) : 0;
}

}  // namespace

TestLayout TestLayoutFor(ModuleTypeCode type) {
    TestLayout l;
    const ModuleTypeInfo* info = FindModuleType(type);
    // An unknown type keeps zero counts, so a cycle skips the inputs but still reads the outputs.
    if (!info) return l;
    l.known = true;
    l.inputs = info->inputs;
    l.outputs = info->outputs;
    l.inputsEnabled = info->inputs > 0;
    l.outputsEnabled = info->outputs > 0;
    return l;
}

void TestPoll::requestCounterReset(int input) {
    std::lock_guard lock(mutex_);
    resetRequests_ |= Bit(input);
}

void TestPoll::toggleOutput(int output) {
    std::lock_guard lock(mutex_);
    // Two toggles of one output cancel out. While outputCommandSet_ is false, the next good read
    // of the outputs overwrites the toggle.
    outputCommand_ ^= Bit(output);
}

std::uint32_t TestPoll::resetRequests() const {
    std::lock_guard lock(mutex_);
    return resetRequests_;
}

std::uint16_t TestPoll::outputCommand() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::uint16_t>(outputCommand_ & 0xFFFF);
}

bool TestPoll::outputCommandSet() const {
    std::lock_guard lock(mutex_);
    return outputCommandSet_;
}

TestSample TestPoll::lastSample() const {
    std::lock_guard lock(mutex_);
    return state_;
}

TestPoll::Step TestPoll::read(std::uint8_t function, std::uint16_t start, std::uint16_t count) {
    // Checked before each exchange, so finish() waits for at most the one in progress.
    if (finishing_) return Step::Abandoned;
    return line_.modbus.ReadRegisters(*line_.modbusExchange, function, start, count).ok() ? Step::Ok
                                                                                          : Step::Failed;
}

TestPoll::Step TestPoll::write(std::uint16_t reg, std::uint16_t value) {
    if (finishing_) return Step::Abandoned;
    return line_.modbus.WriteRegister(*line_.modbusExchange, reg, value).ok() ? Step::Ok : Step::Failed;
}

bool TestPoll::cycle(TestSample& out) {
    // Only what this cycle reads is shown or acted on.
    TestSample sample;
    // Ends each cycle that has something to report, failed ones included: true means "report
    // this", while sample.ok carries success. It takes mutex_, which is not recursive, so no
    // caller may hold it.
    const auto result = [&](bool ok) {
        std::lock_guard lock(mutex_);
        sample.ok = ok;
        sample.portLost = line_.port.Lost();
        // A module that was not read may have changed its outputs meanwhile (or a click was made
        // on states it no longer has): the next good read takes them over afresh.
        if (!sample.outputsRead) outputCommandSet_ = false;
        state_ = sample;
        out = sample;
        return true;
    };
    if (!line_.hasExchanges()) return result(false);
    // Refers to the record that each read reuses, so values are copied into the sample before the
    // next exchange.
    const ModbusReply& reply = line_.modbusExchange->reply;
    bool failed = false;

    if (layout_.inputs > 0) {
        Step s = read(kReadInputRegisters, kInputStatesRegister, 1);
        if (s == Step::Abandoned) return false;
        if (s == Step::Failed) return result(false);
        sample.inputStates = reply.registers[0];
        sample.inputsRead = true;
        s = read(kReadHoldingRegisters, kFirstCounterRegister, kCounterCount);
        if (s == Step::Abandoned) return false;
        if (s == Step::Failed) return result(false);
        for (std::size_t i = 0; i < kCounterCount; ++i) sample.counters[i] = reply.registers[i];
        sample.countersRead = true;
        std::uint32_t requests = 0;
        {
            std::lock_guard lock(mutex_);
            // A copy is taken so that the lock is free during the slow writes and a click never
            // waits for the line.
            requests = resetRequests_;
        }
        if (requests != 0) {
            for (int i = 0; i < layout_.inputs; ++i) {
                if (!(requests & Bit(i))) continue;
                s = write(static_cast<std::uint16_t>(kFirstCounterRegister + i), kCounterResetValue);
                if (s == Step::Abandoned) return false;
                if (s == Step::Failed) {
                    failed = true;
                    break;
                }
            }
            // The requests this cycle saw are done with, also those a failure cut off; a
            // click that came meanwhile waits for the next cycle.
            std::lock_guard lock(mutex_);
            // With requests 0b0101 and a click on input 1 during the writes, 0b0111 becomes
            // 0b0010. An abandoned cycle returns earlier and leaves the requests in place.
            resetRequests_ &= ~requests;
        }
    }

    const Step s = read(kReadHoldingRegisters, kOutputStatesRegister, 1);
    if (s == Step::Abandoned) return false;
    if (s == Step::Failed) return result(false);
    const std::uint16_t states = reply.registers[0];
    sample.outputStates = states;
    sample.outputsRead = true;
    std::uint16_t command = 0;
    {
        std::lock_guard lock(mutex_);
        if (!outputCommandSet_) {
            // Clicks made on states nobody had seen are not applied blindly: they go.
            outputCommand_ = states;
            outputCommandSet_ = true;
        }
        command = static_cast<std::uint16_t>(outputCommand_ & 0xFFFF);
    }
    // Right after a takeover both are equal and nothing is written. Later, states 0x0005 with
    // output 1 toggled give command 0x0007, which is sent; the sample still shows the states read
    // before the write.
    if (states != command) {
        const Step w = write(kOutputStatesRegister, command);
        if (w == Step::Abandoned) return false;
        if (w == Step::Failed) failed = true;
    }
    return result(!failed);
}

// Does not set busy_, so it must not be mixed with a running tick. An abandoned cycle yields a
// default sample with ok false.
TestSample TestPoll::runCycle() {
    TestSample out;
    cycle(out);
    return out;
}

bool TestPoll::tick(std::function<void(const TestSample&)> report) {
    if (finishing_ || busy_) return false;
    // The last worker is done but still joinable, and assigning over a joinable std::thread would
    // terminate the program.
    if (worker_.joinable()) worker_.join();
    // Set before the thread starts, so a tick right after this one is refused.
    busy_ = true;
    worker_ = std::thread([this, report = std::move(report)] {
        TestSample sample;
        if (cycle(sample) && report) report(sample);
        // Cleared after the report, so cycleRunning() stays true until the callback has returned.
        busy_ = false;
    });
    return true;
}

void TestPoll::wait() {
    if (worker_.joinable()) worker_.join();
}

void TestPoll::finish() {
    // Set before waiting so the running cycle gives up early; it is never cleared. Calling this
    // from the report would make the worker join itself.
    finishing_ = true;
    wait();
}
