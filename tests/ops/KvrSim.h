// A kvr-sim child process on its own pseudo-terminal for end-to-end tests: started with
// the given options, its port path taken from the first line it prints, its state file
// and log kept in a private temporary folder, and always terminated with the test.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

class KvrSim {
  public:
    explicit KvrSim(std::vector<std::string> options) {
        char dirTemplate[] = "/tmp/qrt-ops-XXXXXX";
        if (mkdtemp(dirTemplate)) dir = dirTemplate;
        statePath = dir + "/state.json";
        logPath = dir + "/sim.log";
        std::vector<std::string> argv = {QRT_BINARY_DIR "/tools/kvr-sim/kvr-sim", "--state-file", statePath,
                                         "--log"};
        argv.insert(argv.end(), options.begin(), options.end());
        std::vector<char*> cargv;
        for (auto& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);

        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        outFd = out[0];
        if (pid > 0) path = ReadFirstLine();
    }

    ~KvrSim() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            int status = 0;
            waitpid(pid, &status, 0);
        }
        if (outFd >= 0) close(outFd);
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
    KvrSim(const KvrSim&) = delete;
    KvrSim& operator=(const KvrSim&) = delete;

    bool started() const { return !path.empty(); }
    const std::string& port() const { return path; }
    const std::string& folder() const { return dir; }

    // The whole state file as the simulator last wrote it.
    std::string state() const { return ReadFile(statePath); }
    std::string log() const { return ReadFile(logPath); }

    // A scalar of the state file's top level: the text after "key": up to , or newline.
    std::string stateValue(const std::string& key) const {
        const std::string s = state();
        const auto at = s.find("\"" + key + "\": ");
        if (at == std::string::npos) return {};
        const auto begin = at + key.size() + 4;
        const auto end = s.find_first_of(",\n}", begin);
        std::string v = s.substr(begin, end - begin);
        if (v.size() >= 2 && v.front() == '"') v = v.substr(1, v.size() - 2);
        return v;
    }

    std::vector<long> holding() const {
        const std::string s = state();
        std::vector<long> regs;
        const auto at = s.find("\"holding\": [");
        if (at == std::string::npos) return regs;
        std::istringstream in(s.substr(at + 12, s.find(']', at) - at - 12));
        std::string item;
        while (std::getline(in, item, ',')) regs.push_back(std::stol(item));
        return regs;
    }

    // The received requests of the log ("rx" lines), in order.
    std::vector<std::string> requests() const {
        std::vector<std::string> rx;
        std::istringstream in(log());
        std::string line;
        while (std::getline(in, line)) {
            const auto at = line.find("] rx  ");
            if (at != std::string::npos) rx.push_back(line.substr(at + 6));
        }
        return rx;
    }

  private:
    static std::string ReadFile(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    std::string ReadFirstLine() {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{outFd, POLLIN, 0};
            if (poll(&p, 1, 500) <= 0) continue;
            char c;
            const ssize_t n = read(outFd, &c, 1);
            if (n <= 0) break;
            if (c == '\n') return line;
            line += c;
        }
        return {};
    }

    std::string dir;
    std::string statePath;
    std::string logPath;
    std::string path;
    pid_t pid = -1;
    int outFd = -1;
};

// The simulator writes its state file on its own schedule; give it time to catch up.
template <typename Pred>
bool Eventually(Pred pred) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}
