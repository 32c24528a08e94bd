// Several lines worked at once (scan and backup with --port given more than once): each line
// has its own port and exchange records and runs on its own worker, so two lines take the time
// of the slower one, not the sum. Progress and messages name the line they come from.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cli/CliOperator.h"
#include "cli/CliOutput.h"
#include "cli/LinkOptions.h"
#include "model/ModuleParamRecord.h"
#include "ops/ModuleLine.h"

struct CliLine {
    std::string device;
    std::unique_ptr<ModuleLine> line;
    ModuleParamRecord record;
};

// The devices of every --port of `link` (its one device when none was given), each once: two names
// of one line (two spellings of a device path, a link and its device) are a usage error.
// kExitOk, or the exit status to end with (the reason written).
int CliLineDevices(const std::string& command, const LinkOptions& link, std::vector<std::string>& devices);

// Every --port of `link` opened at the LINK settings (the trace installed on each), before
// anything is sent on any of them. kExitOk, or the exit status to end with (the reason written).
int OpenCliLines(const std::string& command, const LinkOptions& link, CliOperator& op,
                 std::vector<CliLine>& lines);

// The job once per line: with one line on the calling thread, with several each on its own
// worker (LineWorker), started together and all waited for. A stop request (`keepRunning`
// turning false: Ctrl+C, SIGTERM, SIGHUP) is passed on to every worker.
void RunOnLines(std::vector<CliLine>& lines, std::atomic<bool>& keepRunning,
                const std::function<void(CliLine& line, const std::atomic<bool>& keepRunning)>& job);

// Progress lines of several lines on stderr, each starting with "[device] ": a line at each new
// speed and every 32 addresses of each line. One line alone keeps StderrProgress's way.
class LinesProgress {
  public:
    explicit LinesProgress(bool several) : several_(several) {}
    void show(const std::string& device, const std::string& text, int speed, int address);
    // A line of its own (a module found, a message), named when there are several lines.
    void say(const std::string& device, const std::string& text);
    void end();

  private:
    bool several_;
    std::mutex mutex_;
    struct Last {
        std::string device;
        int speed = 0;
    };
    std::vector<Last> last_;
    std::unique_ptr<StderrProgress> single_;
};
