// Running kvr-sim as a child process and talking to it as an independent master would.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

std::string SimBinary();

// A private scratch directory, removed with everything in it.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string File(const std::string& name) const { return path + "/" + name; }

  private:
    std::string path;
};

// kvr-sim started with the given options; killed (at the latest) when this object goes.
class SimProcess {
  public:
    explicit SimProcess(const std::vector<std::string>& args, const std::string& stderrFile = "");
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    bool Started() const { return !path.empty(); }
    const std::string& Path() const { return path; }
    pid_t Pid() const { return pid; }
    // SIGTERM and wait; the exit status, or -1 if it had to be killed or did not exit normally.
    int Stop();

  private:
    pid_t pid = -1;
    std::string path;
};

// Runs kvr-sim to its end (for option errors and --help); status and both outputs.
struct SimRun {
    int status = -1;
    std::string out;
    std::string err;
};
SimRun RunSimToEnd(const std::vector<std::string>& args);

// The parts of the state file the tests look at.
struct SimState {
    std::vector<int> holding;
    int input = -1;
    int address = -1;
    int speed = -1;
    std::string protocol;
    bool dconChecksum = false;
};
std::optional<SimState> ReadState(const std::string& path);
// Polls the state file until the predicate holds (true) or a generous deadline passes (false).
bool WaitForState(const std::string& path, const std::function<bool(const SimState&)>& ok,
                  SimState* last = nullptr);

// A plain raw serial client on the pseudo-terminal: the test's own independent master.
class RawPort {
  public:
    // parity: 'N', 'E', 'O'; stopBits 1 or 2.
    RawPort(const std::string& path, int speed, char parity = 'N', int stopBits = 1);
    ~RawPort();
    RawPort(const RawPort&) = delete;
    RawPort& operator=(const RawPort&) = delete;

    bool IsOpen() const { return fd >= 0; }
    bool Send(const std::vector<std::uint8_t>& bytes);
    bool Send(const std::string& text) { return Send(std::vector<std::uint8_t>(text.begin(), text.end())); }
    // Reads until `want` bytes have come (or a CR, with untilCr) or the time is up.
    std::vector<std::uint8_t> Receive(std::size_t want, int timeoutMs, bool untilCr = false);
    // A DCON exchange: the reply line up to its CR, empty if none came.
    std::string Dcon(const std::string& line, int timeoutMs);
    // Everything that arrives within quietMs: for requests that must stay unanswered.
    std::vector<std::uint8_t> Silence(int quietMs);

  private:
    int fd = -1;
};

std::uint16_t TestCrc(const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> WithCrc(std::vector<std::uint8_t> frame);
bool CrcOk(const std::vector<std::uint8_t>& frame);

// Generous time-outs: the CI machine has two cores and runs tests side by side.
constexpr int kReplyMs = 3000;
constexpr int kSilenceMs = 700;
