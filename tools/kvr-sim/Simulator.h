// The module at work: takes requests off the line, answers them, lets its inputs change.
#pragma once

#include <csignal>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FaultInjector.h"
#include "InputSource.h"
#include "ModuleModel.h"
#include "SimOptions.h"
#include "SimPort.h"

struct SignalFlags {
    volatile std::sig_atomic_t stop = 0;
    volatile std::sig_atomic_t dump = 0;
};

class Simulator {
  public:
    Simulator(const SimOptions& options, SimPort& port, ModuleModel& model, const InputSource& inputs);

    // Until a stop signal (0) or a port failure (1). waitMask: the signal mask to wait under,
    // the one that lets the stop and dump signals in.
    int Run(SignalFlags& flags, const sigset_t& waitMask);

  private:
    using Clock = ModuleModel::Clock;

    // Bytes taken off the line.
    std::size_t TakeBytes(Clock::time_point now);
    void FrameModbus(Clock::time_point now, bool gapEnded);
    void FrameDcon(Clock::time_point now, bool gapEnded);
    void Handle(const std::vector<std::uint8_t>& request, Clock::time_point now);
    void Send(const std::vector<std::uint8_t>& request, std::vector<std::uint8_t> reply);
    void Pause(double ms);
    void PauseUntil(Clock::time_point until);
    // --close-after: true once the line has been closed.
    bool CloseWhenRead(Clock::time_point now);
    void Log(const std::string& text) const;
    std::string Show(const std::vector<std::uint8_t>& bytes) const;
    void Changed();
    int GapMs() const;

    const SimOptions& options;
    SimPort& port;
    ModuleModel& model;
    const InputSource& inputs;
    FaultInjector faults;
    LineSettings active;
    std::vector<std::uint8_t> pending;  // bytes of a request still coming in
    Clock::time_point lastByte;
    Clock::time_point start;
    SignalFlags* flags = nullptr;
    const sigset_t* waitMask = nullptr;
    bool portFailed = false;
    long replies = 0;
    // When the last reply before --close-after went out; the line closes once it has been read.
    std::optional<Clock::time_point> closing;
};
