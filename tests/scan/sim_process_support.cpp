/*
 * Runs the simulator and the command-line client as child processes and collects what they write.
 * Spawn gives either one a pipe for stdout and a temporary file for stderr. The simulator's pipe
 * is read for one line, its terminal path, while its log stays in the file and is reread on each
 * query. A client's pipe is read to end of file before waitpid, since a child blocked on a full
 * pipe could not exit.
 */
#include "sim_process_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// mkstemp creates the file and fills in the X's in place; the file outlives the closed descriptor,
// so the caller has to unlink it.
std::string TempName(const char* stem) {
    std::string name = std::string("/tmp/") + stem + "-XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd >= 0) close(fd);
    return name;
}

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// fork + exec with stdout to a pipe (returned) and stderr to a file.
pid_t Spawn(const std::string& exe, const std::vector<std::string>& args, int& outPipe,
            const std::string& errFile) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (err >= 0) dup2(err, STDERR_FILENO);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> argv{const_cast<char*>(exe.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        // Reached only if execv fails; _exit keeps the child from flushing stdio buffers copied
        // from the parent.
        _exit(127);
    }
    // While the parent held this write end, its reads would not reach end of file.
    close(fds[1]);
    outPipe = fds[0];
    return pid;
}

}  // namespace

std::string SimExecutable() {
    return std::string(QRT_BINARY_DIR) + "/tools/kvr-sim/kvr-sim";
}

std::string CliExecutable() {
    return std::string(QRT_BINARY_DIR) + "/src/cli/qrt-cli";
}

SimProcess::SimProcess(const std::vector<std::string>& args) : logFile_(TempName("qrt-sim-log")) {
    std::vector<std::string> all = args;
    all.push_back("--log");
    int out = -1;
    pid_ = Spawn(SimExecutable(), all, out, logFile_);
    if (pid_ <= 0) return;
    // The first line is the terminal's path; a generous wait, as the machine may be busy.
    std::string line;
    pollfd p{out, POLLIN, 0};
    // The 20 s limit applies to each byte's wait, not to the whole line. With no byte at all path_
    // stays empty and started() is false.
    while (poll(&p, 1, 20000) > 0) {
        char c = 0;
        if (read(out, &c, 1) != 1 || c == '\n') break;
        line += c;
    }
    close(out);
    path_ = line;
}

SimProcess::~SimProcess() {
    // The guard matters: kill with -1 would signal every process the user may signal.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    unlink(logFile_.c_str());
}

std::string SimProcess::log() const {
    return ReadFile(logFile_);
}

int SimProcess::requestsStartingWith(const std::string& hex) const {
    std::istringstream lines(log());
    std::string line;
    int n = 0;
    const std::string needle = "rx  " + hex;
    while (std::getline(lines, line))
        if (line.find(needle) != std::string::npos) ++n;
    return n;
}

CliRun RunCli(const std::vector<std::string>& args) {
    return RunCliInterrupted(args, "");
}

CliRun RunCliInterrupted(const std::vector<std::string>& args, const std::string& text) {
    CliRun run;
    const std::string errFile = TempName("qrt-cli-err");
    int out = -1;
    const pid_t pid = Spawn(CliExecutable(), args, out, errFile);
    if (pid <= 0) return run;
    if (!text.empty()) {
        // Up to 600 looks 0.1 s apart, about a minute; after that SIGINT goes out even if the text
        // never came.
        for (int i = 0; i < 600 && ReadFile(errFile).find(text) == std::string::npos; ++i) usleep(100000);
        kill(pid, SIGINT);
    }
    char buf[4096];
    ssize_t n = 0;
    while ((n = read(out, buf, sizeof buf)) > 0) run.out.append(buf, static_cast<std::size_t>(n));
    close(out);
    int status = 0;
    waitpid(pid, &status, 0);
    // A client killed by SIGINT (2) gives 130.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.err = ReadFile(errFile);
    unlink(errFile.c_str());
    return run;
}
