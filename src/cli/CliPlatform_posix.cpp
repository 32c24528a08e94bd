#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "cli/CliPlatform.h"

namespace {

std::atomic<bool>* stopFlag = nullptr;
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler stores into it");

void OnStop(int) {
    if (stopFlag) stopFlag->store(false);
}

}  // namespace

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

void PrepareConsole() {
    // A reader that goes away (`| head`) makes a write fail with EPIPE, which the command reports
    // at its end (exit 6), instead of killing it between two writes to a module.
    signal(SIGPIPE, SIG_IGN);
    // A file-size limit (ulimit -f) makes a write fail with EFBIG, told like any full disk, instead
    // of killing the program with a temporary file left behind.
    signal(SIGXFSZ, SIG_IGN);
}

void CatchStopRequests(std::atomic<bool>& keepRunning) {
    stopFlag = &keepRunning;
    struct sigaction sa = {};
    sa.sa_handler = OnStop;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // A closed terminal or a dropped ssh session ends a run the same way.
    sigaction(SIGHUP, &sa, nullptr);
}

bool StderrIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

bool HoldClosedStdout() {
    if (fcntl(STDOUT_FILENO, F_GETFD) >= 0) return false;
    const int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (fd >= 0 && fd != STDOUT_FILENO) {
        dup2(fd, STDOUT_FILENO);
        close(fd);
    }
    return true;
}
