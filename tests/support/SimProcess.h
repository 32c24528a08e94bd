// kvr-sim as a child process on its own pseudo-terminal: started with the test's options, its
// port path taken from the first line it prints, its state file (and, by default, its request
// log) kept in a private folder. Always stopped and reaped when the object goes; a simulator
// that did not end cleanly then fails the test.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "ScratchDir.h"

// The parts of the state file the tests look at.
struct SimState {
    std::vector<int> holding;
    int input = -1;
    int address = -1;
    int speed = -1;
    std::string protocol;
    bool dconChecksum = false;
};
// nullopt while the file is missing or incomplete.
std::optional<SimState> ReadState(const std::string& path);
// Polls the state file until `ok` holds (true) or a generous deadline passes (false).
bool WaitForState(const std::string& path, const std::function<bool(const SimState&)>& ok,
                  SimState* last = nullptr);

// The simulator writes its files on its own schedule: polls until `done` holds, false after a
// generous deadline (the machine may be busy with other tests).
bool Eventually(const std::function<bool()>& done);

struct SimSetup {
    // --log, with standard error kept for log(), requests() and requestsStartingWith().
    bool log = true;
    // Standard error goes to this file instead, and --log is not given: for tests that read
    // the simulator's own messages.
    std::string stderrFile;
};

class SimProcess {
  public:
    // Unless `args` name a --state-file, one in the private folder is added.
    explicit SimProcess(std::vector<std::string> args, const SimSetup& setup = {});
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    bool started() const { return !path_.empty(); }
    // The port the module serves.
    const std::string& path() const { return path_; }
    pid_t pid() const { return pid_; }
    // The private folder, for other files of the test.
    const std::string& folder() const { return dir_.path(); }
    const std::string& statePath() const { return statePath_; }

    // SIGTERM and wait: the exit status, non-zero if it had to be killed or a signal ended it.
    int stop();

    std::optional<SimState> state() const { return ReadState(statePath_); }
    // A top-level scalar of the state file as text (strings without their quotes), or "".
    std::string stateValue(const std::string& key) const;
    // The holding registers, empty while the state file is missing or incomplete.
    std::vector<int> holding() const;

    std::string log() const;
    // The logged requests in order, as hex bytes ("01 03 00 00 00 1A C5 85").
    std::vector<std::string> requests() const;
    // The logged traffic in order: "rx " + request, "tx " + reply, each as the log shows it
    // (hex bytes for Modbus, escaped text for DCON).
    std::vector<std::string> traffic() const;
    // How many logged requests begin with these whole hex bytes ("01 06 00 26").
    int requestsStartingWith(const std::string& hex) const;

  private:
    ScratchDir dir_;
    std::string statePath_;
    std::string logPath_;
    std::string path_;
    pid_t pid_ = -1;
};
