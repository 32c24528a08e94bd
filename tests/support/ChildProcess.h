// Programs under test as child processes: started so that they die with the test, and run to
// their end with both outputs kept.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

std::string SimBinary();
std::string CliBinary();

// fork + exec of `exe`: stdout to outFd, stderr to errFd (each left alone if -1). The child is
// killed when the test process dies. The child's pid, or -1.
pid_t SpawnChild(const std::string& exe, const std::vector<std::string>& args, int outFd, int errFd);

// Waits for the child's end, killing it after timeoutMs; its exit status, 128 + signal if a
// signal ended it, -1 if it had to be killed.
int ReapChild(pid_t pid, int timeoutMs);

struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs `exe` to its end. With `interruptOn`, it gets `signal` `delayMs` after its stderr first
// holds that text. `outFd`, when given, is its stdout (run.out then stays empty).
ProgramRun RunProgram(const std::string& exe, const std::vector<std::string>& args,
                      const std::string& interruptOn = "", int signal = 2 /* SIGINT */, int delayMs = 0,
                      int outFd = -1);

inline ProgramRun RunSimToEnd(const std::vector<std::string>& args) {
    return RunProgram(SimBinary(), args);
}
inline ProgramRun RunCli(const std::vector<std::string>& args) {
    return RunProgram(CliBinary(), args);
}
inline ProgramRun RunCliInterrupted(const std::vector<std::string>& args, const std::string& text) {
    return RunProgram(CliBinary(), args, text);
}
