// kvr-sim as a child process on its own pseudo-terminal, with its log kept in a file, and
// qrt-cli run to completion with its output captured.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class SimProcess {
  public:
    // Starts kvr-sim with `args` (plus --log) and waits for the path of its terminal.
    explicit SimProcess(const std::vector<std::string>& args);
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    bool started() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    // Everything the simulator has logged so far ("rx  01 06 00 26 00 00 ..." lines).
    std::string log() const;
    // How many logged requests begin with these hex bytes ("01 06 00 26").
    int requestsStartingWith(const std::string& hex) const;

  private:
    pid_t pid_ = -1;
    std::string path_;
    std::string logFile_;
};

struct CliRun {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

std::string SimExecutable();
std::string CliExecutable();
// Runs qrt-cli with `args` to its end.
CliRun RunCli(const std::vector<std::string>& args);
// Runs qrt-cli, sends it SIGINT once its stderr holds `text`, and waits for its end.
CliRun RunCliInterrupted(const std::vector<std::string>& args, const std::string& text);
