#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "ScratchDir.h"

namespace {

using Clock = std::chrono::steady_clock;

// A program that hangs is ended after this; ctest's own time-out is the last resort.
constexpr int kRunMs = 120000;
constexpr int kInterruptWaitMs = 60000;

}  // namespace

std::string SimBinary() {
    return QRT_BINARY_DIR "/tools/kvr-sim/kvr-sim";
}

std::string CliBinary() {
    return QRT_BINARY_DIR "/src/cli/qrt-cli";
}

pid_t SpawnChild(const std::string& exe, const std::vector<std::string>& args, int outFd, int errFd) {
    // Everything the child needs is made before the fork: other threads of the test may hold
    // the allocator's lock at that moment.
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0) return pid;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);  // the test died before the line above
    if (outFd >= 0) dup2(outFd, STDOUT_FILENO);
    if (errFd >= 0) dup2(errFd, STDERR_FILENO);
    execv(exe.c_str(), argv.data());
    _exit(127);
}

int ReapChild(pid_t pid, int timeoutMs) {
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    pid_t done = 0;
    while ((done = waitpid(pid, &status, WNOHANG)) == 0) {
        if (Clock::now() >= until) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (done < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

ProgramRun RunProgram(const std::string& exe, const std::vector<std::string>& args,
                      const std::string& interruptOn, int signal, int delayMs, int outFd) {
    ProgramRun run;
    ScratchDir dir;
    const std::string outPath = dir.File("out");
    const std::string errPath = dir.File("err");
    // Files rather than pipes: nothing to drain while the program runs, however much it prints.
    const int out =
        outFd >= 0 ? dup(outFd) : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t pid = (out >= 0 && err >= 0) ? SpawnChild(exe, args, out, err) : -1;
    if (out >= 0) close(out);
    if (err >= 0) close(err);
    if (pid <= 0) return run;
    if (!interruptOn.empty()) {
        const auto until = Clock::now() + std::chrono::milliseconds(kInterruptWaitMs);
        while (ReadWholeFile(errPath).find(interruptOn) == std::string::npos && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        kill(pid, signal);
    }
    run.status = ReapChild(pid, kRunMs);
    run.out = ReadWholeFile(outPath);
    run.err = ReadWholeFile(errPath);
    return run;
}
