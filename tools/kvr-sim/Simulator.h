// The modules at work: take requests off the line, answer them, let their inputs change.
//
// The first module is the one of the main options; --module adds others on the same line. Each
// hears only what is sent at its own line settings: bytes at another speed are noise to it. With
// --stream the first module is a socket that new modules are plugged into one after another.
#pragma once

#include <csignal>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "FaultInjector.h"
#include "InputSource.h"
#include "ModuleModel.h"
#include "SimOptions.h"
#include "SimPort.h"
#include "text/SimMsg.h"

struct SignalFlags {
    volatile std::sig_atomic_t stop = 0;
    volatile std::sig_atomic_t dump = 0;
};

// One module on the line, with what it has heard so far.
struct Station {
    Station(ModuleModel model, const LineSettings& line, std::string name, std::string firmware)
        : model(std::move(model)), active(line), name(std::move(name)), firmware(std::move(firmware)) {}

    ModuleModel model;
    LineSettings active;
    std::string name;
    std::string firmware;
    std::vector<std::uint8_t> pending;  // bytes of a request still coming in
    std::chrono::steady_clock::time_point lastByte{};
    bool present = true;  // a socket with no module in it hears nothing
    // The stream's module: when it first answered, and whether it has left its factory address or speed.
    std::optional<std::chrono::steady_clock::time_point> firstReply;
    bool configured = false;
};

class Simulator {
  public:
    Simulator(const SimOptions& options, SimPort& port, const ModuleModel& model, const InputSource& inputs);

    // Until a stop signal (0) or a port failure (1). waitMask: the signal mask to wait under,
    // the one that lets the stop and dump signals in.
    int Run(SignalFlags& flags, const sigset_t& waitMask);

  private:
    using Clock = ModuleModel::Clock;

    // Bytes taken off the line.
    std::size_t TakeBytes(Clock::time_point now);
    void FrameModbus(Station& st, Clock::time_point now, bool gapEnded);
    void FrameDcon(Station& st, Clock::time_point now, bool gapEnded);
    void Handle(Station& st, const std::vector<std::uint8_t>& request, Clock::time_point now);
    // True when the reply went out.
    bool Send(Station& st, const std::vector<std::uint8_t>& request, std::vector<std::uint8_t> reply);
    // --stream: the module in the socket leaves and the next one comes, when their time is due.
    void StreamStep(Clock::time_point now);
    std::optional<Clock::time_point> NextStreamEvent() const;
    void Unplug(Clock::time_point now, SimMsg why);
    void Pause(double ms);
    void PauseUntil(Clock::time_point until);
    // --close-after: true once the line has been closed.
    bool CloseWhenRead(Clock::time_point now);
    void Log(const std::string& text) const;
    std::string Show(const Station& st, const std::vector<std::uint8_t>& bytes) const;
    void Changed();
    int GapMs(const Station& st) const;

    const SimOptions& options;
    SimPort& port;
    const InputSource& inputs;
    FaultInjector faults;
    std::vector<Station> stations;  // [0]: the main options' module (the stream's socket)
    Clock::time_point lastByte;     // of the line, for the reply's timing
    Clock::time_point start;
    int streamPresented = 1;  // modules plugged into the socket so far
    std::optional<Clock::time_point> nextPlug;
    SignalFlags* flags = nullptr;
    const sigset_t* waitMask = nullptr;
    bool portFailed = false;
    long replies = 0;
    // --count-requests: the request answered last, and whether a reply to it has gone out.
    std::vector<std::uint8_t> lastAnswered;
    bool lastAnsweredWritten = false;
    // When the last reply before --close-after went out; the line closes once it has been read.
    std::optional<Clock::time_point> closing;
};
