// The module's memory: holding registers 0..48, input register 0, and the I/O behind them.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

#include "LineSettings.h"

constexpr int kHoldingCount = 49;  // 0..25 parameter block, 26..32 absent, 33..48 counters
constexpr int kCounterBase = 33;

// Modbus exception codes the module gives.
constexpr int kIllegalFunction = 1;
constexpr int kIllegalAddress = 2;
constexpr int kIllegalValue = 3;

class ModuleModel {
  public:
    using Clock = std::chrono::steady_clock;

    ModuleModel(int type, const std::string& name, const std::string& firmware, const LineSettings& line);

    int Type() const { return type; }
    int Inputs() const { return inputs; }
    int Outputs() const { return outputs; }

    // Function 3: 0 or an exception code; out receives count values.
    int ReadHolding(int start, int count, std::uint16_t* out) const;
    // Function 4.
    int ReadInput(int start, int count, std::uint16_t* out) const;
    // Functions 6 and 16: checks every value first, so a refused write changes nothing.
    int WriteHolding(int start, int count, const std::uint16_t* values, Clock::time_point now);

    // The settings the registers now name; the line follows them once the reply is out.
    LineSettings RegisterLine() const;
    void SetProtocol(Protocol protocol);
    void SetDconChecksum(bool on) { dconChecksum = on; }
    bool DconChecksumOn() const { return dconChecksum; }

    // New input states; counts the rising edges. True if anything changed.
    bool SetInputs(std::uint16_t states);
    std::uint16_t InputStates() const { return inputStates; }
    std::uint16_t Holding(int reg) const { return holding[static_cast<std::size_t>(reg)]; }

    // Any request for this module: restarts the watchdog.
    void NoteActivity(Clock::time_point now);
    // Watchdog expiry puts the outputs to their safe values; true if that changed them.
    bool Tick(Clock::time_point now);

  private:
    static bool Readable(int reg);
    static int CheckValue(int reg, std::uint16_t value);
    std::uint16_t OutputMask() const;

    int type;
    int inputs;
    int outputs;
    std::array<std::uint16_t, kHoldingCount> holding{};
    std::uint16_t inputStates = 0;
    bool dconChecksum = false;
    Clock::time_point lastActivity;
    bool watchdogTripped = false;
};
