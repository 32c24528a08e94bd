#include "sim_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

long MsLeft(Clock::time_point until) {
    return std::max<long>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
}

// Child side of a fork: stdout to the pipe, stderr to a file if asked, dies with the test.
[[noreturn]] void ExecSim(const std::vector<std::string>& args, int outFd, int errFd) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    dup2(outFd, STDOUT_FILENO);
    if (errFd >= 0) dup2(errFd, STDERR_FILENO);
    std::vector<char*> argv;
    const std::string binary = SimBinary();
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(127);
}

std::string ReadAll(int fd, int timeoutMs) {
    std::string text;
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    char buf[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(MsLeft(until))) <= 0) break;
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    return text;
}

int WaitExit(pid_t pid, int timeoutMs) {
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (MsLeft(until) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

speed_t SpeedConstant(int speed) {
    switch (speed) {
        case 1200:
            return B1200;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 230400:
            return B230400;
        default:
            return B115200;
    }
}

// The state file has one "key": value per line; these read the few the tests need.
std::string RawField(const std::string& json, const std::string& key) {
    const std::string tag = "\"" + key + "\": ";
    const auto at = json.find(tag);
    if (at == std::string::npos) return {};
    const auto from = at + tag.size();
    const auto end = json.find_first_of(",\n", from);
    return json.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

int IntField(const std::string& json, const std::string& key) {
    const std::string raw = RawField(json, key);
    try {
        return raw.empty() ? -1 : std::stoi(raw);
    } catch (const std::exception&) {
        return -1;
    }
}

std::vector<int> ArrayField(const std::string& json, const std::string& key) {
    std::vector<int> values;
    const auto at = json.find("\"" + key + "\": [");
    if (at == std::string::npos) return values;
    const auto open = json.find('[', at);
    const auto close = json.find(']', open);
    if (close == std::string::npos) return values;
    std::istringstream in(json.substr(open + 1, close - open - 1));
    std::string item;
    try {
        while (std::getline(in, item, ',')) values.push_back(std::stoi(item));
    } catch (const std::exception&) {
        values.clear();
    }
    return values;
}

}  // namespace

std::string SimBinary() {
    return QRT_BINARY_DIR "/tools/kvr-sim/kvr-sim";
}

ScratchDir::ScratchDir() {
    char pattern[] = "/tmp/kvrsim-test-XXXXXX";
    if (mkdtemp(pattern)) path = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
}

SimProcess::SimProcess(const std::vector<std::string>& args, const std::string& stderrFile) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    int errFd = -1;
    if (!stderrFile.empty()) errFd = open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    pid = fork();
    if (pid == 0) ExecSim(args, out[1], errFd);
    close(out[1]);
    if (errFd >= 0) close(errFd);
    if (pid < 0) {
        close(out[0]);
        return;
    }
    // The first line is the pseudo-terminal's path; the sim writes nothing more to stdout.
    std::string line;
    const auto until = Clock::now() + std::chrono::seconds(10);
    char c = 0;
    while (line.find('\n') == std::string::npos) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(MsLeft(until))) <= 0 || read(out[0], &c, 1) != 1) break;
        line += c;
    }
    close(out[0]);
    if (!line.empty() && line.back() == '\n') path = line.substr(0, line.size() - 1);
}

SimProcess::~SimProcess() {
    Stop();
}

int SimProcess::Stop() {
    if (pid <= 0) return -1;
    kill(pid, SIGTERM);
    const int status = WaitExit(pid, 5000);
    pid = -1;
    return status;
}

SimRun RunSimToEnd(const std::vector<std::string>& args) {
    SimRun run;
    int out[2];
    int err[2];
    if (pipe2(out, O_CLOEXEC) != 0) return run;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return run;
    }
    const pid_t pid = fork();
    if (pid == 0) ExecSim(args, out[1], err[1]);
    close(out[1]);
    close(err[1]);
    run.out = ReadAll(out[0], 10000);
    run.err = ReadAll(err[0], 10000);
    close(out[0]);
    close(err[0]);
    if (pid > 0) run.status = WaitExit(pid, 10000);
    return run;
}

std::optional<SimState> ReadState(const std::string& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    const std::string json = text.str();
    SimState s;
    s.holding = ArrayField(json, "holding");
    const auto input = ArrayField(json, "input");
    if (s.holding.size() != 49 || input.size() != 1) return std::nullopt;
    s.input = input[0];
    s.address = IntField(json, "address");
    s.speed = IntField(json, "speed");
    s.protocol = RawField(json, "protocol");
    if (s.protocol.size() >= 2) s.protocol = s.protocol.substr(1, s.protocol.size() - 2);
    s.dconChecksum = RawField(json, "dconChecksum") == "true";
    return s;
}

bool WaitForState(const std::string& path, const std::function<bool(const SimState&)>& ok, SimState* last) {
    const auto until = Clock::now() + std::chrono::seconds(10);
    for (;;) {
        if (auto s = ReadState(path)) {
            if (last) *last = *s;
            if (ok(*s)) return true;
        }
        if (MsLeft(until) == 0) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

RawPort::RawPort(const std::string& path, int speed, char parity, int stopBits) {
    fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    t.c_cflag &= ~(PARENB | PARODD | CSTOPB | CSIZE);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    if (parity == 'E') t.c_cflag |= PARENB;
    if (parity == 'O') t.c_cflag |= PARENB | PARODD;
    if (stopBits == 2) t.c_cflag |= CSTOPB;
    cfsetispeed(&t, SpeedConstant(speed));
    cfsetospeed(&t, SpeedConstant(speed));
    tcsetattr(fd, TCSANOW, &t);
    tcflush(fd, TCIOFLUSH);
}

RawPort::~RawPort() {
    if (fd >= 0) close(fd);
}

bool RawPort::Send(const std::vector<std::uint8_t>& bytes) {
    return fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

std::vector<std::uint8_t> RawPort::Receive(std::size_t want, int timeoutMs, bool untilCr) {
    std::vector<std::uint8_t> got;
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got.size() < want && !(untilCr && !got.empty() && got.back() == '\r')) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(MsLeft(until))) <= 0) break;
        std::uint8_t buf[256];
        const ssize_t n = read(fd, buf, untilCr ? 1 : std::min(sizeof buf, want - got.size()));
        if (n <= 0) break;
        got.insert(got.end(), buf, buf + n);
    }
    return got;
}

std::string RawPort::Dcon(const std::string& line, int timeoutMs) {
    if (!Send(line)) return {};
    const auto reply = Receive(512, timeoutMs, true);
    return {reply.begin(), reply.end()};
}

std::vector<std::uint8_t> RawPort::Silence(int quietMs) {
    return Receive(4096, quietMs);
}

std::uint16_t TestCrc(const std::vector<std::uint8_t>& bytes) {
    std::uint16_t crc = 0xFFFF;
    for (std::uint8_t b : bytes) {
        crc ^= b;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
}

std::vector<std::uint8_t> WithCrc(std::vector<std::uint8_t> frame) {
    const std::uint16_t crc = TestCrc(frame);
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
}

bool CrcOk(const std::vector<std::uint8_t>& frame) {
    if (frame.size() < 4) return false;
    const std::vector<std::uint8_t> body(frame.begin(), frame.end() - 2);
    const std::uint16_t crc = TestCrc(body);
    return frame[frame.size() - 2] == (crc & 0xFF) && frame[frame.size() - 1] == (crc >> 8);
}
