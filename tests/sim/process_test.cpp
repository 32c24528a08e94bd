// kvr-sim as a program: options, help, link, state on demand, clean end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "sim_support.h"

namespace {

// Refused options end with status 2, the reason on stderr and nothing on stdout. `--lang en` is
// put in front of each case because the expected messages are matched as English text.
TEST(SimProgram, BadOptionsAreRefusedWithAClearMessage) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // Several cases sit just past a limit: addresses 0 and 256 lie either side of 1 to 255, and
    // THIRTEEN_CHAR is 13 characters long. "115200x" starts with a good speed, so it checks that
    // trailing characters are not ignored.
    const Case cases[] = {
        {{"--type", "2"}, "unknown module type '2'"},
        {{"--type", "100"}, "unknown module type"},
        {{"--address", "0"}, "bad address '0'"},
        {{"--address", "256"}, "bad address '256'"},
        {{"--speed", "14400"}, "bad speed '14400'"},
        {{"--speed", "115200x"}, "bad speed"},
        {{"--parity", "mark"}, "bad parity 'mark'"},
        {{"--stop-bits", "3"}, "bad stop bits '3'"},
        {{"--protocol", "ascii"}, "bad protocol 'ascii'"},
        {{"--dcon-checksum", "yes"}, "bad DCON checksum setting"},
        {{"--name", "THIRTEEN_CHAR"}, "bad module name"},
        {{"--firmware", "1.2"}, "bad firmware version"},
        {{"--drop-rate", "1.5"}, "bad drop rate"},
        {{"--exception", "0"}, "bad exception code"},
        {{"--speed"}, "option --speed needs a value"},
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"--device", "/dev/null", "--link", "/tmp/x"}, "exclude each other"},
        {{"--realtime=yes"}, "takes no value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        std::vector<std::string> args = {"--lang", "en"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramRun run = RunSimToEnd(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
}

TEST(SimProgram, UnusableDeviceOrScriptEndsWithStatusOne) {
    ScratchDir dir;
    const std::string script = dir.File("bad.txt");
    std::ofstream(script) << "0 1\n10 70000\n";
    EXPECT_EQ(RunSimToEnd({"--device", dir.File("no-such-device")}).status, 1);
    EXPECT_EQ(RunSimToEnd({"--device", "/dev/null"}).status, 1);  // not a serial port
    const ProgramRun run = RunSimToEnd({"--lang", "en", "--script", script});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("line 2"), std::string::npos) << run.err;
}

TEST(SimProgram, HelpNamesEveryOption) {
    const ProgramRun run = RunSimToEnd({"--help"});
    EXPECT_EQ(run.status, 0);
    // SIGUSR1 is not an option, but the help has to mention it as well.
    for (const char* option :
         {"--type",      "--name",       "--firmware",      "--address",       "--speed",  "--parity",
          "--stop-bits", "--protocol",   "--dcon-checksum", "--device",        "--link",   "--realtime",
          "--log",       "--state-file", "--inputs",        "--input-period",  "--script", "--drop-every",
          "--drop-rate", "--seed",       "--bad-crc",       "--wrong-address", "--noise",  "--split-gap",
          "--late",      "--exception",  "--fault-count",   "SIGUSR1"}) {
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
    }
}

TEST(SimProgram, LinkNamesThePortAndGoesAtTheEnd) {
    ScratchDir dir;
    const std::string link = dir.File("kvr0");
    SimProcess sim({"--link", link});
    ASSERT_TRUE(sim.started());
    char target[256] = {};
    // readlink adds no terminating zero. The zeroed buffer and the size less one make sure that
    // one follows the text.
    ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(sim.path(), target);
    // Opened through the link and not through sim.path(), so the exchange shows that the link
    // leads to a working port.
    RawPort port(link, 115200);
    ASSERT_TRUE(port.Send(WithCrc({1, 3, 0, 20, 0, 1})));
    // Seven bytes: address, function, byte count 2, the two bytes of register 20 and the CRC. The
    // value 1 is the module's own address.
    EXPECT_EQ(port.Receive(7, kReplyMs), WithCrc({1, 3, 2, 0, 1}));

    EXPECT_EQ(sim.stop(), 0);
    struct stat st {};
    // lstat looks at the link itself. stat would follow it and fail on a dangling link too, so a
    // leftover link would go unnoticed.
    EXPECT_NE(lstat(link.c_str(), &st), 0) << "the link outlived the simulator";
}

TEST(SimProgram, AStaleLinkIsReplacedButAFileIsNot) {
    ScratchDir dir;
    const std::string stale = dir.File("stale");
    // The target does not exist, as when an earlier run left its link behind.
    ASSERT_EQ(symlink("/dev/pts/nonexistent", stale.c_str()), 0);
    SimProcess sim({"--link", stale});
    ASSERT_TRUE(sim.started());
    char target[256] = {};
    ASSERT_GT(readlink(stale.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(sim.path(), target);

    // An ordinary file at the link's path must make the program end with status 1, its content
    // untouched.
    const std::string file = dir.File("file");
    std::ofstream(file) << "keep me";
    const ProgramRun run = RunSimToEnd({"--link", file});
    EXPECT_EQ(run.status, 1);
    std::ifstream in(file);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "keep me");
}

TEST(SimProgram, Sigusr1DumpsTheRegisters) {
    ScratchDir dir;
    const std::string err = dir.File("stderr.txt");
    SimProcess sim({"--type", "20", "--address", "42"}, SimSetup{.stderrFile = err});
    ASSERT_TRUE(sim.started());
    // The first request proves the signal handlers are in place before the signal goes.
    RawPort port(sim.path(), 115200);
    // Function 6 writes 0x8101 to register 0. That is 129 * 256 + 1 = 33025, the value looked for
    // at the head of the holding list below. The answer to such a write is 8 bytes long.
    ASSERT_TRUE(port.Send(WithCrc({42, 6, 0, 0, 0x81, 0x01})));
    ASSERT_EQ(port.Receive(8, kReplyMs).size(), 8u);
    ASSERT_EQ(kill(sim.pid(), SIGUSR1), 0);

    std::string text;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The dump is written by another process, so the file is opened afresh on each turn until the
    // text is there. After 10 seconds the loop gives up and the checks below print what was found.
    while (text.find("\"input\"") == std::string::npos && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream in(err);
        std::stringstream s;
        s << in.rdbuf();
        text = s.str();
    }
    EXPECT_NE(text.find("\"address\": 42"), std::string::npos) << text;
    EXPECT_NE(text.find("\"holding\": [33025,"), std::string::npos) << text;
    EXPECT_EQ(sim.stop(), 0);
}

// The name comes in Windows-1251 bytes as a module sends it; both the state file and the SIGUSR1
// dump must stay JSON that a parser reads back, whatever those bytes are.
TEST(SimProgram, StateIsJsonForAnyName) {
    struct Case {
        std::string name;  // bytes as on the line
        std::string utf8;  // what the JSON must give back
    };
    // The quote, the backslash and the control characters must be escaped in the JSON, while the
    // Cyrillic bytes must be converted to UTF-8.
    const Case cases[] = {
        {"\xCA\xC2\xD0-\xEC\xEE\xE4\xF3\xEB\xFC", "КВР-модуль"},
        {"A\"B\\C\t\r\n\x1B[2J", "A\"B\\C\t\r\n\x1B[2J"},
        {"\x01\x7F'=1+2", "\x01\x7F'=1+2"},
        {"\xA8\xB8\x98\xB9", "Ёё\uFFFD№"},  // 0x98 is the byte the code page leaves undefined
        {"", ""},
    };
    for (const Case& c : cases) {
        // PrintToString shows the unprintable bytes as escapes, which keeps the trace readable.
        SCOPED_TRACE(testing::PrintToString(c.name));
        ScratchDir dir;
        const std::string err = dir.File("stderr.txt");
        SimProcess sim({"--name", c.name}, SimSetup{.stderrFile = err});
        ASSERT_TRUE(sim.started());
        std::string stateText;
        ASSERT_TRUE(Eventually([&] {
            stateText = ReadWholeFile(sim.statePath());
            return stateText.find("\"input\"") != std::string::npos;
        }));
        // With the last argument false, a parse error gives a discarded value in place of an
        // exception, so the next line can print the offending text.
        const auto state = nlohmann::json::parse(stateText, nullptr, false);
        ASSERT_FALSE(state.is_discarded()) << stateText;
        EXPECT_EQ(state.at("name").get<std::string>(), c.utf8);
        EXPECT_EQ(state.at("holding").size(), 49u);

        // A request first: the signal handlers are in place once it is answered.
        RawPort port(sim.path(), 115200);
        ASSERT_TRUE(port.Send(WithCrc({1, 3, 0, 0, 0, 1})));
        ASSERT_EQ(port.Receive(7, kReplyMs).size(), 7u);
        ASSERT_EQ(kill(sim.pid(), SIGUSR1), 0);
        std::string dumpText;
        // A closing brace alone at the start of a line marks the end of the outermost object.
        // Parsing sooner could meet half a dump.
        ASSERT_TRUE(Eventually([&] {
            dumpText = ReadWholeFile(err);
            return dumpText.find("\n}\n") != std::string::npos;
        }));
        // All of stderr is parsed, so any other output there would fail the test as well.
        const auto dump = nlohmann::json::parse(dumpText, nullptr, false);
        ASSERT_FALSE(dump.is_discarded()) << dumpText;
        EXPECT_EQ(dump.at("name").get<std::string>(), c.utf8);
        // The state was read before the request and the dump made after it; they must be equal, so
        // reading a register may not change what is reported.
        EXPECT_EQ(dump, state);
        EXPECT_EQ(sim.stop(), 0);
    }
}

TEST(SimProgram, SigintEndsItCleanly) {
    SimProcess sim({});
    ASSERT_TRUE(sim.started());
    ASSERT_EQ(kill(sim.pid(), SIGINT), 0);
    EXPECT_EQ(sim.stop(), 0);
}

}  // namespace

namespace {

TEST(SimProgram, AMasterThatDiedDoesNotLeaveThePortLocked) {
    SimProcess sim({});
    ASSERT_TRUE(sim.started());
    // A master that marks the port exclusive and holds its lock, then dies without closing it.
    const pid_t master = fork();
    if (master == 0) {
        const int fd = open(sim.path().c_str(), O_RDWR | O_NOCTTY);
        if (fd < 0 || flock(fd, LOCK_EX) != 0 || ioctl(fd, TIOCEXCL) != 0) _exit(1);
        _exit(0);  // no TIOCNXCL, no close
    }
    int status = 0;
    // Status 1 from the child means that the lock or the mark could not be set, and then the rest
    // would prove nothing.
    ASSERT_EQ(waitpid(master, &status, 0), master);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const int probe = open(sim.path().c_str(), O_RDWR | O_NOCTTY);  // root may open it anyway
    ASSERT_GE(probe, 0);
    // Starts as marked, so the check after the loop cannot pass without a real reading from the
    // ioctl.
    int exclusive = 1;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        ASSERT_EQ(ioctl(probe, TIOCGEXCL, &exclusive), 0);
        if (!exclusive) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(exclusive, 0);

    // A live master keeps its mark.
    ASSERT_EQ(flock(probe, LOCK_EX | LOCK_NB), 0);
    ASSERT_EQ(ioctl(probe, TIOCEXCL), 0);
    RawPort port(sim.path(), 115200);  // root; and a request gives the simulator a turn or two
    ASSERT_TRUE(port.Send(WithCrc({1, 3, 0, 20, 0, 1})));
    ASSERT_EQ(port.Receive(7, kReplyMs).size(), 7u);
    // The reply has been taken in full, so nothing more may arrive. The 400 ms also give the
    // simulator time in which it could wrongly clear the mark.
    EXPECT_TRUE(port.Silence(400).empty());
    ASSERT_EQ(ioctl(probe, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1);
    // The mark belongs to the terminal and not to this descriptor, so it is removed before the
    // close.
    ioctl(probe, TIOCNXCL);
    close(probe);
}

}  // namespace

namespace {

TEST(SimProgram, ServesARealDeviceGivenByPath) {
    // The test's own pseudo-terminal stands in for an RS-485 adapter; kvr-sim sits on its device end.
    int line = -1;
    int device = -1;
    char name[256] = {};
    ASSERT_EQ(openpty(&line, &device, name, nullptr, nullptr), 0);
    termios t{};
    tcgetattr(line, &t);
    // Raw mode turns off echo and the translation of line ends, either of which would corrupt
    // binary frames.
    cfmakeraw(&t);
    tcsetattr(line, TCSANOW, &t);

    SimProcess sim({"--device", name, "--address", "7"});
    // With --device the reported path must be the one that was given.
    ASSERT_EQ(sim.path(), name);
    // Closed only after the simulator has opened the device end. With no one holding that end,
    // reads on the other side would fail.
    close(device);  // the simulator has its own

    const auto request = WithCrc({7, 3, 0, 20, 0, 1});
    ASSERT_EQ(write(line, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    std::vector<std::uint8_t> reply;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyMs);
    // The reply may come in pieces, so they are collected until 7 bytes are there or the time is
    // up.
    while (reply.size() < 7 && std::chrono::steady_clock::now() < until) {
        pollfd p{line, POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            std::uint8_t buf[64];
            const ssize_t n = read(line, buf, sizeof buf);
            if (n > 0) reply.insert(reply.end(), buf, buf + n);
        }
    }
    // Register 20 returns the address from the command line, 7.
    EXPECT_EQ(reply, WithCrc({7, 3, 2, 0, 7}));
    EXPECT_EQ(sim.stop(), 0);
    close(line);
}

}  // namespace
