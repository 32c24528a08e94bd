/*
 * Runs kvr-sim as a child process and learns what it did from two files, its state file and its
 * log. The constructor settles both paths, spawns the child and takes the terminal's path from the
 * first line of its output. Queries read the files anew on each call, so a test waits for a change
 * with Eventually or WaitForState. Values are found by text search that relies on the simulator's
 * own layout, not by a general JSON parser. stop ends the child and hands over its status; the
 * destructor turns a status other than 0 into a test failure.
 */
#include "SimProcess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Generous: the CI machine has two cores and runs test executables side by side.
constexpr int kStartMs = 30000;
constexpr int kStopMs = 20000;
constexpr int kEventuallyMs = 15000;

// Never below 0: poll takes a negative timeout as "wait forever", and Eventually takes 0 as "time
// is up".
long MsLeft(Clock::time_point until) {
    return std::max<long>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
}

// The state file has one "key": value per line; the raw text of a value, up to , or newline.
std::string RawField(const std::string& json, const std::string& key) {
    // The tag includes the colon and one space, so the file must be written just that way: from
    // "speed": 9600, this returns 9600.
    const std::string tag = "\"" + key + "\": ";
    const auto at = json.find(tag);
    if (at == std::string::npos) return {};
    const auto from = at + tag.size();
    const auto end = json.find_first_of(",\n}", from);
    return json.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

std::string Unquoted(std::string text) {
    if (text.size() >= 2 && text.front() == '"') text = text.substr(1, text.size() - 2);
    return text;
}

// Gives -1 when the key is missing or its value is no number or does not fit an int.
int IntField(const std::string& json, const std::string& key) {
    const std::string raw = RawField(json, key);
    try {
        return raw.empty() ? -1 : std::stoi(raw);
    } catch (const std::exception&) {
        return -1;
    }
}

// Splits at commas; stoi skips the space that may follow one, so [1, 2, 3] gives 1, 2, 3. One bad
// element empties the whole result, so a caller that checks the size rejects it.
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

// The first line the simulator prints is its terminal's path; it prints nothing more.
std::string ReadFirstLine(int fd) {
    // One deadline covers the whole line. A timeout or an end of output before the newline gives
    // an empty string, even if part of the line had come.
    std::string line;
    const auto until = Clock::now() + std::chrono::milliseconds(kStartMs);
    char c = 0;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(MsLeft(until))) <= 0 || read(fd, &c, 1) != 1) return {};
        if (c == '\n') return line;
        line += c;
    }
}

}  // namespace

std::optional<SimState> ReadState(const std::string& path) {
    const std::string json = ReadWholeFile(path);
    SimState s;
    s.holding = ArrayField(json, "holding");
    const auto input = ArrayField(json, "input");
    // A missing or half-written file fails here, since its arrays come out short or empty. The
    // fields below are not checked: a missing number shows as -1, a missing text as empty.
    if (s.holding.size() != 49 || input.size() != 1) return std::nullopt;
    s.input = input[0];
    s.address = IntField(json, "address");
    s.speed = IntField(json, "speed");
    s.protocol = Unquoted(RawField(json, "protocol"));
    s.dconChecksum = RawField(json, "dconChecksum") == "true";
    return s;
}

// The condition is tested before the clock, so it is called at least once, and once more after the
// last sleep.
bool Eventually(const std::function<bool()>& done) {
    const auto until = Clock::now() + std::chrono::milliseconds(kEventuallyMs);
    while (!done()) {
        if (MsLeft(until) == 0) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool WaitForState(const std::string& path, const std::function<bool(const SimState&)>& ok, SimState* last) {
    return Eventually([&] {
        const auto s = ReadState(path);
        // Each readable state is copied, fitting or not, so after a timeout the caller can show
        // the last one seen. It is left untouched if none could be read.
        if (s && last) *last = *s;
        return s && ok(*s);
    });
}

SimProcess::SimProcess(std::vector<std::string> args, const SimSetup& setup) {
    // A state file named by the caller is used as it is; otherwise one in the scratch folder is
    // added to the arguments.
    const auto named = std::find(args.begin(), args.end(), "--state-file");
    if (named != args.end() && named + 1 != args.end()) {
        statePath_ = *(named + 1);
    } else {
        statePath_ = dir_.File("state.json");
        args.insert(args.end(), {"--state-file", statePath_});
    }
    logPath_ = setup.stderrFile.empty() ? dir_.File("sim.log") : setup.stderrFile;
    if (setup.log && setup.stderrFile.empty()) args.push_back("--log");

    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    const int err = open(logPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    pid_ = SpawnChild(SimBinary(), args, out[1], err);
    // This process must let go of the write end: while it is held, a child that dies early would
    // not show as end of output, and ReadFirstLine would wait out all of kStartMs.
    close(out[1]);
    if (err >= 0) close(err);
    if (pid_ > 0) path_ = ReadFirstLine(out[0]);
    // Relies on the simulator printing nothing after its path, as a later write would meet a pipe
    // without a reader.
    close(out[0]);
}

SimProcess::~SimProcess() {
    // After an explicit stop() there is nothing left to check, as the status went to its caller.
    if (pid_ <= 0) return;
    const int status = stop();
    if (status != 0) ADD_FAILURE() << "kvr-sim ended with status " << status << "; its log:\n" << log();
}

// pid_ is cleared, so a second call returns -1 without signalling anything.
int SimProcess::stop() {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    const int status = ReapChild(pid_, kStopMs);
    pid_ = -1;
    return status;
}

std::string SimProcess::stateValue(const std::string& key) const {
    return Unquoted(RawField(ReadWholeFile(statePath_), key));
}

std::vector<int> SimProcess::holding() const {
    const auto s = state();
    return s ? s->holding : std::vector<int>{};
}

std::string SimProcess::log() const {
    return ReadWholeFile(logPath_);
}

std::vector<std::string> SimProcess::requests() const {
    std::vector<std::string> rx;
    std::istringstream in(log());
    std::string line;
    while (std::getline(in, line)) {
        // The mark is six characters long, so a line ending in "] rx  01 03" gives "01 03".
        const auto at = line.find("] rx  ");
        if (at != std::string::npos) rx.push_back(line.substr(at + 6));
    }
    return rx;
}

std::vector<std::string> SimProcess::traffic() const {
    std::vector<std::string> lines;
    std::istringstream in(log());
    std::string line;
    while (std::getline(in, line)) {
        for (const char* mark : {"] rx  ", "] tx  "}) {
            const auto at = line.find(mark);
            // Keeps the direction with one space: "] tx  01 03" becomes "tx 01 03". Lines stay in
            // the order of the log.
            if (at != std::string::npos) lines.push_back(line.substr(at + 2, 3) + line.substr(at + 6));
        }
    }
    return lines;
}

// Matches whole bytes only: "01 03" counts "01 03" and "01 03 00", while "01 0" does not count "01
// 03", because a space or the end must follow the prefix.
int SimProcess::requestsStartingWith(const std::string& hex) const {
    const auto rx = requests();
    return static_cast<int>(std::count_if(rx.begin(), rx.end(), [&](const std::string& r) {
        return r.starts_with(hex) && (r.size() == hex.size() || r[hex.size()] == ' ');
    }));
}
