// qrt-cli in English end to end, against kvr-sim on pseudo-terminals: the help of qrt-cli and of
// each command, the usage errors, the faults of the port, the module and the files, and the human
// output and progress of every command, asked for once with --lang en and once by an English
// locale, with not one Cyrillic letter outside module data (kvr-sim's module names are ASCII). What
// scripts read, the JSON and the files, is the same in both languages. The Russian texts are the
// business of the other suites, which run in the test command's Russian locale.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CliRun.h"
#include "FakeSerialTree.h"
#include "Pty.h"
#include "ScratchDir.h"
#include "Ser2net.h"
#include "cli/ExitCodes.h"
#include "support/LanguageChecks.h"
#include "text/CliMsg.h"

namespace {

// U+0400..U+04FF: a lead byte 0xD0..0xD3 and a continuation byte.
std::string CyrillicLines(const std::string& text) {
    // Only lines that hold a Cyrillic letter are kept, each indented by two spaces, so a long
    // output shrinks to its faults. Run streams the result into a failing check, and gtest
    // evaluates that part only when the check fails.
    std::string found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (HasCyrillic(line)) found += "  " + line + "\n";
    return found;
}

// Expected texts are looked up by message id, with the language named outright, so they don't
// depend on the locale this test process runs in. Where a test spells a string out instead, a
// rewording of the program's text breaks it.
std::string En(CliMsg id) {
    return TextIn(Lang::En, id);
}
// With arguments this overload fills the message's blanks. Calls nest, as in En(CliMsg::Usage,
// En(CliMsg::LinkUsage)), where one text becomes a part of another.
template <class... Args>
std::string En(CliMsg id, const Args&... args) {
    return TextIn(Lang::En, id, args...);
}

// Binary mode keeps the bytes as they are, since callers compare files byte for byte. A file that
// can't be opened gives an empty string and no error, so two missing files would compare equal;
// callers check the content of one side as well.
std::string WholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// How English is asked for: --lang en after the command's arguments, or a user's English locale
// (LANG set, LC_ALL and LC_MESSAGES unset) with no option at all.
enum class Ask { Option, Locale };

// The command line, program first, that runs qrt-cli in the language asked for: `lang` is "en" or
// "ru" for the option, a locale name for the locale.
std::vector<std::string> AskedCommand(Ask ask, const std::string& lang,
                                      const std::vector<std::string>& args) {
    // For the arguments {"ports"}, Ask::Option gives the program followed by "ports --lang en",
    // while Ask::Locale gives "/usr/bin/env -u LC_ALL -u LC_MESSAGES LANG=en_US.UTF-8", then the
    // program and "ports".
    std::vector<std::string> command;
    // LC_ALL and LC_MESSAGES both outrank LANG, so a value inherited from the test's own
    // environment would hide the LANG set here. In the option form the environment is left alone,
    // and --lang has to win over whatever it holds.
    if (ask == Ask::Locale) command = {"/usr/bin/env", "-u", "LC_ALL", "-u", "LC_MESSAGES", "LANG=" + lang};
    command.push_back(CliBinary());
    command.insert(command.end(), args.begin(), args.end());
    // The option goes last, so it also follows argument lists that end in an option without its
    // value, and it is all there is when `args` is empty.
    if (ask == Ask::Option) command.insert(command.end(), {"--lang", lang});
    return command;
}

// With `interruptOn`, a Ctrl+C comes once stderr holds that text; `outFd`, when given, is stdout.
ProgramRun RunAsked(Ask ask, const std::string& lang, const std::vector<std::string>& args,
                    const std::string& interruptOn = "", int outFd = -1) {
    std::vector<std::string> command = AskedCommand(ask, lang, args);
    // RunProgram takes the program apart from its arguments, so the first word is split off. It
    // has to be copied before the erase, which would leave a reference to it pointing at other
    // data.
    const std::string program = command.front();
    command.erase(command.begin());
    return RunProgram(program, command, interruptOn, 2 /* SIGINT */, 0, outFd);
}

// Each TEST_P on this fixture runs once per way of asking for English. Tests go through Run or
// ExpectRefused to get the language checks; a step whose output may hold Russian, or that only
// prepares data, calls RunCli instead.
class EnglishWalk : public ::testing::TestWithParam<Ask> {
  protected:
    // The value has to suit the way of asking: AskedCommand puts it after --lang in one case and
    // after LANG= in the other.
    std::string LangAsked() const { return GetParam() == Ask::Option ? "en" : "en_US.UTF-8"; }

    // qrt-cli in English; whatever it printed, on either output, holds no Cyrillic letter.
    ProgramRun Run(const std::vector<std::string>& args, const std::string& interruptOn = "",
                   int outFd = -1) {
        // The checks below are EXPECT and not ASSERT because this method returns a value, and
        // gtest's ASSERT macros return from the function without one. The caller gets the result
        // even when a check has failed.
        const ProgramRun r = RunAsked(GetParam(), LangAsked(), args, interruptOn, outFd);
        std::string command;
        for (const auto& a : args) command += " " + a;
        EXPECT_FALSE(HasCyrillic(r.out)) << "qrt-cli" << command << ", stdout:\n" << CyrillicLines(r.out);
        EXPECT_FALSE(HasCyrillic(r.err)) << "qrt-cli" << command << ", stderr:\n" << CyrillicLines(r.err);
        // A run that printed nothing would pass both Cyrillic checks without proving anything, so
        // at least one of the two outputs must hold text.
        EXPECT_FALSE(r.out.empty() && r.err.empty()) << "qrt-cli" << command << " said nothing";
        return r;
    }

    // A failing run: its status, its message on stderr, nothing on stdout.
    void ExpectRefused(const std::vector<std::string>& args, int status, const std::string& message = "") {
        // `args` must not be empty, because the failure text below reads its first element. Going
        // through Run means a refusal is also checked for Cyrillic letters.
        const ProgramRun r = Run(args);
        EXPECT_EQ(r.status, status) << args.front() << ": " << r.err;
        // An empty `message` leaves the wording unchecked; the status, the empty stdout and the
        // checks in Run still apply. A given message is searched for anywhere in stderr, so it may
        // be just a part of what is printed.
        if (!message.empty()) {
            EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
        }
        // Stdout is kept for results, so a caller that captures it can't take an error text for
        // data.
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
};

TEST_P(EnglishWalk, HelpOfQrtCliAndOfEachCommand) {
    // The same usage text is expected in three places: on stdout with success when it is asked
    // for, on stderr with kExitBadInput when no command is given, and on stderr after the error
    // line for an unknown command.
    const std::string usage = En(CliMsg::Usage, En(CliMsg::LinkUsage));
    const ProgramRun help = Run({"--help"});
    EXPECT_EQ(help.status, kExitOk);
    EXPECT_EQ(help.out, usage);
    const ProgramRun none = Run({});
    EXPECT_EQ(none.status, kExitBadInput);
    EXPECT_EQ(none.err, usage);
    const ProgramRun unknown = Run({"frobnicate"});
    EXPECT_EQ(unknown.status, kExitBadInput);
    EXPECT_EQ(unknown.err, "qrt-cli: " + En(CliMsg::UnknownCommand, "frobnicate") + "\n" + usage);

    const std::pair<const char*, CliMsg> commands[] = {
        {"search", CliMsg::SearchUsage},   {"test", CliMsg::TestUsage},
        {"scan", CliMsg::ScanUsage},       {"commission", CliMsg::CommissionUsage},
        {"backup", CliMsg::BackupUsage},   {"verify", CliMsg::VerifyUsage},
        {"restore", CliMsg::RestoreUsage},
    };
    // The comparison is exact: a command's help is its own usage followed directly by the common
    // options. An extra line or a changed order of the two parts fails here.
    for (const auto& [command, text] : commands) {
        const ProgramRun r = Run({command, "--help"});
        EXPECT_EQ(r.status, kExitOk) << command;
        EXPECT_EQ(r.out, En(text) + En(CliMsg::HelpCommonOptions)) << command;
    }
}

TEST_P(EnglishWalk, UsageErrorsOfEachCommand) {
    ScratchDir dir;
    const Pty pty;  // nobody answers on it, and nothing below gets as far as asking
    ASSERT_TRUE(pty.IsOpen());
    const std::string port = pty.Path();
    // Each case is one command line and a part of the stderr text it must produce; the status is
    // kExitBadInput for all of them.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The cases also fix the order of the checks. The names a.qrt, b.qrt and set.qrt are not
    // created here, yet the expected message is about the arguments, so those must be judged
    // before a file is opened. In the trace file case the last part of the message is passed as an
    // empty string, which leaves the end of the line open to the substring search.
    const Case cases[] = {
        {{"info"}, "qrt-cli info: " + En(CliMsg::NoPort)},
        {{"ports", "--all"}, "qrt-cli ports: " + En(CliMsg::UnknownArgument, "--all")},
        {{"info", "--port", port, "--speed", "fast"},
         En(CliMsg::InvalidValue, "--speed", "fast", En(CliMsg::AllowedSpeed))},
        {{"info", "--port", port, "--address", "x"},
         En(CliMsg::InvalidValue, "--address", "x", En(CliMsg::AllowedInteger))},
        {{"info", "--port", port, "--parity", "mark"},
         En(CliMsg::InvalidValue, "--parity", "mark", "none, even, odd")},
        {{"info", "--port", port, "--stop-bits", "1.5"}, En(CliMsg::StopBitsNeedFiveDataBits, 8)},
        {{"info", "--port", port, "--speed"}, En(CliMsg::NoValue, "--speed")},
        {{"info", "--port", port, "--trace-file", ""}, En(CliMsg::NoTraceFile)},
        {{"read", "--port", port, "--trace-file", dir.path() + "/no/such/folder/trace.log"},
         "qrt-cli read: " + En(CliMsg::TraceOpenFailed, dir.path() + "/no/such/folder/trace.log", "")},
        {{"write", "--port", port}, En(CliMsg::FileOrSet)},
        {{"write", "--port", port, "a.qrt", "b.qrt"}, En(CliMsg::ExtraArgument, "b.qrt")},
        {{"write", "--port", port, "--set"}, En(CliMsg::NoSetValue)},
        {{"file"}, "qrt-cli file: " + En(CliMsg::ShowOrNew)},
        {{"file", "copy"}, En(CliMsg::UnknownFileCommand, "copy")},
        {{"file", "show"}, "qrt-cli file show: " + En(CliMsg::NoParamFile)},
        {{"file", "new", "--type", "5", "-o", dir.path() + "/x.qrt"}, En(CliMsg::TypeCodes)},
        {{"file", "new", "--type", "0"}, En(CliMsg::NoOutputFile)},
        {{"file", "new", "--type", "0", "-o", dir.path() + "/x.qrt", "--set", "address"},
         En(CliMsg::SetNeedsFieldValue, "address")},
        {{"file", "new", "--type", "20", "-o", dir.path() + "/x.qrt", "--set", "filterOne=5"},
         En(CliMsg::FieldNotSettable, "filterOne", 20)},
        {{"search", "--port", port, "--fast"}, En(CliMsg::UnknownArgument, "--fast")},
        {{"test"}, "qrt-cli test: " + En(CliMsg::NoPort)},
        {{"test", "--port", port, "--cycles", "0"},
         En(CliMsg::InvalidValue, "--cycles", "0", En(CliMsg::AllowedCycles))},
        {{"test", "--port", port, "--reset-counter", "x"},
         En(CliMsg::InvalidValue, "--reset-counter", "x", En(CliMsg::AllowedInput))},
        {{"test", "--port", port, "--set-output", "1=up"},
         En(CliMsg::InvalidValue, "--set-output", "1=up", En(CliMsg::AllowedOutputState))},
        {{"scan", "--port", port, "--speeds", "1234"}, En(CliMsg::BadSpeeds, "1234")},
        {{"scan", "--port", port, "--speeds"}, En(CliMsg::NeedsValue, "--speeds")},
        {{"scan", "--port", port, "--port", port}, En(CliMsg::PortTwice, port)},
        {{"commission", "--port", port}, En(CliMsg::NoSetFile)},
        {{"commission", "--port", port, "--file", "set.qrt"}, En(CliMsg::NoFirstAddress)},
        {{"commission", "--port", port, "--file", "set.qrt", "--first-address", "256"},
         En(CliMsg::FirstAddressRange)},
        {{"commission", "--port", port, "--file", "set.qrt", "--first-address", "2", "--count", "0"},
         En(CliMsg::CountRange)},
        {{"backup", "--port", port}, En(CliMsg::NoBackupFolder)},
        {{"backup", "--port", port, "--dir"}, En(CliMsg::NeedsValue, "--dir")},
        {{"verify", "--port", port}, En(CliMsg::FileOrDir)},
        {{"verify", "--port", port, "--file", "a.qrt", "--only"}, En(CliMsg::UnknownArgument, "--only")},
        {{"restore", "--port", port}, En(CliMsg::NoBackupFolder)},
        {{"restore", "--port", port, "--dir", dir.path()}, En(CliMsg::NoBackupAddress)},
        {{"restore", "--port", port, "--dir", dir.path(), "--address", "0"}, En(CliMsg::AddressRange)},
    };
    // With Ask::Option a case that ends in "--speed" reaches the program as "--speed --lang en".
    // The missing value must still be reported, so "--lang" may not be taken as the value of the
    // option before it.
    for (const auto& c : cases) ExpectRefused(c.args, kExitBadInput, c.message);
}

// The same faults as the Russian suites walk, here for their English texts: every layer's message
// that reaches a person through qrt-cli.
TEST_P(EnglishWalk, FaultsOfThePortTheModuleAndTheFiles) {
    ScratchDir dir;
    // This port opens but gives no answer, so the status shows how far a command got: kExitNoReply
    // means it asked and waited, kExitBadInput means it was refused for its arguments or files.
    const Pty silent;
    ASSERT_TRUE(silent.IsOpen());
    ExpectRefused({"info", "--port", "/dev/qrt-no-such-port"}, kExitPortError, "/dev/qrt-no-such-port");
    ExpectRefused({"info", "--port", "COM2000"}, kExitBadInput);
    ExpectRefused({"info", "--port", silent.Path(), "--address", "0"}, kExitBadInput);
    ExpectRefused({"read", "--port", silent.Path()}, kExitNoReply);
    // This relies on nothing listening on TCP port 1 of the loopback address, so that the
    // connection is refused at once.
    ExpectRefused({"info", "--port", "tcp://127.0.0.1:1"}, kExitPortError, "127.0.0.1:1");
    ExpectRefused({"info", "--port", "udp://127.0.0.1:1"}, kExitBadInput);

    struct SimFault {
        std::vector<std::string> sim;
        int status;
    };
    // In these cases something does come back from the module but can't be used, or is itself an
    // error reply. That is kExitBadReply, kept apart from the kExitNoReply of a silent line.
    const SimFault faults[] = {
        {{"--bad-crc"}, kExitBadReply},         {{"--exception", "2"}, kExitBadReply},
        {{"--exception", "4"}, kExitBadReply},  {{"--wrong-address", "7"}, kExitBadReply},
        {{"--short-read", "1"}, kExitBadReply},
    };
    for (const auto& f : faults) {
        // Each fault gets a simulator process of its own, since the fault is chosen by its start
        // arguments.
        SimProcess sim(f.sim);
        ASSERT_TRUE(sim.started());
        ExpectRefused({"info", "--port", sim.path()}, f.status);
    }

    // A write whose reply is lost and a module then found at neither settings.
    {
        SimProcess sim({"--drop-line-reply", "--drop-every", "3"});
        ASSERT_TRUE(sim.started());
        ExpectRefused({"write", "--port", sim.path(), "--set", "address=9"}, kExitNoReply);
    }
    // A write whose reply is lost but that the module then confirms at its new settings.
    {
        SimProcess sim({"--drop-line-reply"});
        ASSERT_TRUE(sim.started());
        // Both the address and the speed change, so after the lost reply the module can be found
        // only by asking at address 9 and 19200 bit/s. The confirmed write counts as a success,
        // and the lost reply is told on stderr.
        const ProgramRun r =
            Run({"write", "--port", sim.path(), "--set", "address=9", "--set", "speed=19200"});
        EXPECT_EQ(r.status, kExitOk) << r.err;
        EXPECT_NE(r.err.find("qrt-cli write: " + En(CliMsg::ReplyLostConfirmed)), std::string::npos) << r.err;
    }
    // The adapter pulled out under the monitor.
    {
        SimProcess sim({"--close-after", "4"});
        ASSERT_TRUE(sim.started());
        // Run is used here and not ExpectRefused because the monitor may already have printed
        // cycles to stdout when the port goes away. No --cycles is given, so it is the loss of the
        // port that ends the run.
        const ProgramRun r = Run({"test", "--port", sim.path()});
        EXPECT_EQ(r.status, kExitPortError) << r.err;
        EXPECT_NE(r.err.find(sim.path()), std::string::npos) << r.err;
        EXPECT_EQ(sim.stop(), 0);
    }

    // Files that cannot be read: missing, not a parameter file, a pipe.
    const std::string missing = dir.path() + "/missing.qrt";
    ExpectRefused({"file", "show", missing}, kExitBadInput, missing);
    const std::string junk = dir.path() + "/junk.qrt";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before qrt-cli opens it. A named stream could still hold the text in its buffer.
    std::ofstream(junk, std::ios::binary) << "not a parameter file at all\n";
    ExpectRefused({"file", "show", junk}, kExitBadInput, junk);
    // The output path is an existing folder, so no file can be written there. The status is
    // kExitBadInput, not the kExitOutput that a failed write of results gives.
    ExpectRefused({"file", "new", "--type", "0", "-o", dir.path()}, kExitBadInput);
    // The folder exists but holds no backup, just the junk file made above. The expected status is
    // kExitBadInput although the port is silent, so verify and restore must refuse before they
    // wait for a module.
    ExpectRefused({"verify", "--port", silent.Path(), "--dir", dir.path()}, kExitBadInput);
    ExpectRefused({"restore", "--port", silent.Path(), "--dir", dir.path(), "--address", "5"}, kExitBadInput);
    // A folder is made only where its parent is.
    ExpectRefused({"backup", "--port", silent.Path(), "--dir", dir.path() + "/none/deeper"}, kExitBadInput);
}

TEST_P(EnglishWalk, PortsListedUnderEnglishHeadings) {
    FakeSerialTree tree;
    tree.AddUsbSerial("ttyUSB0", fake_usb::kFtdiA, fake_usb::kFtdiALink);
    tree.AddUart("ttyS0");
    // The child process inherits this variable, which makes the port search look in the fake tree
    // and not at the machine's own devices. The locale form keeps it too, since env removes just
    // the variables it is told to.
    setenv("QRT_CLI_SERIAL_ROOT", tree.root().c_str(), 1);
    const ProgramRun r = Run({"ports"});
    EXPECT_EQ(r.status, kExitOk) << r.err;
    // rfind with position 0 can match only at the very start, so comparing its result with 0 is a
    // "starts with" test. It is used in this sense throughout the file.
    EXPECT_EQ(r.out.rfind(En(CliMsg::PortsHeadPort) + " ", 0), 0u) << r.out;
    for (CliMsg heading :
         {CliMsg::PortsHeadStableName, CliMsg::PortsHeadDescription, CliMsg::PortsHeadSerial})
        EXPECT_NE(r.out.find(En(heading)), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("FT232R USB UART (FTDI)"), std::string::npos) << r.out;

    FakeSerialTree empty;
    // The last argument lets setenv replace the value set for the first tree. A tree without
    // devices must give the "no ports" line alone, without the headings.
    setenv("QRT_CLI_SERIAL_ROOT", empty.root().c_str(), 1);
    const ProgramRun none = Run({"ports"});
    // The environment belongs to the whole test process, so a value left behind would reach the
    // runs of later tests. Keep ASSERT checks out of the stretch between setenv and here: a
    // failing one returns early and skips this line.
    unsetenv("QRT_CLI_SERIAL_ROOT");
    EXPECT_EQ(none.out, En(CliMsg::NoPorts) + "\n");
}

TEST_P(EnglishWalk, InfoReadWriteAndParameterFiles) {
    ScratchDir dir;
    // Type and firmware are set by hand so that the output can be checked for known values: the
    // name KVRV12I2OUT goes with type 1, and 02.11 is the version given here.
    SimProcess sim({"--type", "1", "--firmware", "02.11"});
    ASSERT_TRUE(sim.started());
    const ProgramRun info = Run({"info", "--port", sim.path()});
    ASSERT_EQ(info.status, kExitOk) << info.err;
    for (CliMsg row :
         {CliMsg::RowModuleName, CliMsg::RowModuleType, CliMsg::RowDescription, CliMsg::RowFirmware})
        EXPECT_NE(info.out.find(En(row)), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("KVRV12I2OUT"), std::string::npos) << info.out;

    const ProgramRun read = Run({"read", "--port", sim.path()});
    ASSERT_EQ(read.status, kExitOk) << read.err;
    EXPECT_NE(read.out.find("02.11"), std::string::npos) << read.out;

    // Option values typed as English shows them reach the module as the record's values.
    const ProgramRun written = Run({"write", "--port", sim.path(), "--set", "filterOne=44", "--set",
                                    "watchdog=On", "--set", "out2Safe=On"});
    ASSERT_EQ(written.status, kExitOk) << written.err;
    EXPECT_NE(written.out.find(En(CliMsg::RowWrittenTo)), std::string::npos) << written.out;
    EXPECT_NE(written.out.find(En(CliMsg::ConfirmedByReading)), std::string::npos) << written.out;
    // This read uses RunCli because its JSON carries Russian values, which the Cyrillic check in
    // Run would report as a failure.
    const ProgramRun back = RunCli({"read", "--port", sim.path(), "--json"});
    EXPECT_EQ(JsonValue(back.out, "watchdog"), "Включен");
    EXPECT_EQ(JsonValue(back.out, "out2Safe"), "Включен");
    EXPECT_EQ(JsonValue(back.out, "filterOne"), "44");

    // Three ways for a value to be refused: a number out of range, a word that isn't one of the
    // field's choices, and a field that a module of type 1 doesn't let the user set. The last
    // message is nested, the reason standing inside the "not written" text.
    ExpectRefused({"write", "--port", sim.path(), "--set", "filterOne=100000"}, kExitBadInput);
    ExpectRefused({"write", "--port", sim.path(), "--set", "parity=Sometimes"}, kExitBadInput);
    ExpectRefused({"write", "--port", sim.path(), "--set", "safe[15]=On"}, kExitBadInput,
                  En(CliMsg::NotWritten, En(CliMsg::FieldNotSettable, "safe[15]", 1)));

    const std::string own = dir.path() + "/own.qrt";
    // The same round trip without a module: "Even" goes in, `file show` gives "Even" back, and the
    // JSON holds the stored Russian word.
    const ProgramRun made = Run({"file", "new", "--type", "1", "-o", own, "--set", "parity=Even"});
    ASSERT_EQ(made.status, kExitOk) << made.err;
    EXPECT_EQ(made.out.rfind(En(CliMsg::RowFileSaved), 0), 0u) << made.out;
    const ProgramRun shown = Run({"file", "show", own});
    ASSERT_EQ(shown.status, kExitOk) << shown.err;
    EXPECT_EQ(shown.out.rfind(En(CliMsg::RowFile), 0), 0u) << shown.out;
    EXPECT_NE(shown.out.find("Even"), std::string::npos) << shown.out;
    EXPECT_EQ(JsonValue(RunCli({"file", "show", own, "--json"}).out, "parity"), "Четность");

    const std::string other = dir.path() + "/other.qrt";
    // The file is for type 20 and the simulated module is type 1, so the write must be refused.
    // The expected text stops at "is made for", which leaves the type names after it unchecked.
    ASSERT_EQ(RunCli({"file", "new", "--type", "20", "-o", other}).status, kExitOk);
    ExpectRefused({"write", "--port", sim.path(), other}, kExitBadInput, "file " + other + " is made for");
}

TEST_P(EnglishWalk, SearchTestAndScan) {
    // The --module value reads as address, type and speed: "9:20:230400" adds a second module of
    // type 20 at address 9 on the same line.
    SimProcess sim({"--type", "1", "--speed", "230400", "--address", "3", "--module", "9:20:230400"});
    ASSERT_TRUE(sim.started());
    const ProgramRun search = Run({"search", "--port", sim.path()});
    ASSERT_EQ(search.status, kExitOk) << search.err;
    // The exact comparison allows one result. The module at address 9 runs at the same speed, but
    // search has to report address 3 alone; listing all modules is the work of scan.
    EXPECT_EQ(search.out, En(CliMsg::SearchFound, 230400, 3));

    // Two cycles must give lines numbered 1 and 2. Input 0 has its counter reset first, so the
    // list of counters is expected to begin with 0.
    const ProgramRun test = Run({"test", "--port", sim.path(), "--speed", "230400", "--address", "3",
                                 "--cycles", "2", "--set-output", "1=on", "--reset-counter", "0"});
    ASSERT_EQ(test.status, kExitOk) << test.err;
    EXPECT_EQ(test.out.rfind("1: inputs ", 0), 0u) << test.out;
    EXPECT_NE(test.out.find("\n2: inputs "), std::string::npos) << test.out;
    EXPECT_NE(test.out.find(" counters 0 "), std::string::npos) << test.out;
    EXPECT_NE(test.out.find(" outputs "), std::string::npos) << test.out;
    // What is allowed depends on the module asked. Input 0 was accepted for address 3 above but
    // doesn't exist on the type 20 module at address 9, and address 3 has an output 1 but no
    // output 5.
    ExpectRefused(
        {"test", "--port", sim.path(), "--speed", "230400", "--address", "9", "--reset-counter", "0"},
        kExitBadInput, En(CliMsg::NoSuchInput, 0));
    ExpectRefused(
        {"test", "--port", sim.path(), "--speed", "230400", "--address", "3", "--set-output", "5=on"},
        kExitBadInput, En(CliMsg::NoSuchOutput, 5));

    const ProgramRun scan = Run({"scan", "--port", sim.path(), "--speeds", "230400"});
    ASSERT_EQ(scan.status, kExitOk) << scan.err;
    EXPECT_NE(scan.out.find("Address 3, 230400 bit/s, Modbus RTU: "), std::string::npos) << scan.out;
    EXPECT_NE(scan.out.find(En(CliMsg::FirmwareSuffix, "01.02")), std::string::npos) << scan.out;
    // Results go to stdout, while the note about each module found goes to stderr as it happens.
    // The empty last argument leaves the end of that note unchecked.
    EXPECT_NE(scan.err.find(En(CliMsg::ModuleFound, 9, 230400, "")), std::string::npos) << scan.err;

    // Two lines at once, each result naming its line.
    SimProcess second({"--type", "20", "--speed", "230400", "--address", "4"});
    ASSERT_TRUE(second.started());
    // With a single port the result line starts at "Address"; with two it is preceded by the port
    // in square brackets, so that equal addresses on different lines can be told apart.
    const ProgramRun two = Run({"scan", "--port", sim.path(), "--port", second.path(), "--speeds", "230400"});
    ASSERT_EQ(two.status, kExitOk) << two.err;
    EXPECT_NE(two.out.find("[" + second.path() + "] Address 4, 230400 bit/s"), std::string::npos) << two.out;
    // Nothing on a line.
    ExpectRefused({"scan", "--port", second.path(), "--speeds", "115200"}, kExitNoReply);
}

// A DCON module: found unidentified, and listed as not saved by a backup.
TEST_P(EnglishWalk, DconModuleSearchedScannedAndBackedUp) {
    SimProcess sim({"--protocol", "dcon", "--address", "12", "--speed", "230400"});
    ASSERT_TRUE(sim.started());
    const ProgramRun search = Run({"search", "--port", sim.path(), "--protocol", "dcon"});
    ASSERT_EQ(search.status, kExitOk) << search.err;
    EXPECT_EQ(search.out, En(CliMsg::SearchFound, 230400, 12));
    const ProgramRun scan = Run({"scan", "--port", sim.path(), "--protocol", "dcon", "--speeds", "230400"});
    ASSERT_EQ(scan.status, kExitOk) << scan.err;
    EXPECT_EQ(scan.out.rfind("Address 12, 230400 bit/s, DCON: ", 0), 0u) << scan.out;
    ScratchDir dir;
    // The module is found but its settings can't be saved, so the run ends with kExitBadReply and
    // a "?" where the module's name would stand. The summary counts 0 saved out of 1 found.
    const ProgramRun backup = Run(
        {"backup", "--port", sim.path(), "--protocol", "dcon", "--speeds", "230400", "--dir", dir.path()});
    EXPECT_EQ(backup.status, kExitBadReply) << backup.err;
    EXPECT_EQ(backup.out.rfind("Address 12, 230400 bit/s, ?: failed: ", 0), 0u) << backup.out;
    EXPECT_NE(backup.err.find(En(CliMsg::BackupSummary, 0, 1, dir.path())), std::string::npos) << backup.err;
}

// Ctrl+C under way: the progress lines, the stop and the nothing-found message.
TEST_P(EnglishWalk, ScanAndSearchStoppedByCtrlC) {
    // The module runs at 1200 bit/s and doesn't answer at 9600, so the scan below can't finish
    // early with a result. The signal is sent once the awaited speed appears on stderr, which
    // shows the work has begun without relying on a fixed delay.
    SimProcess sim({"--speed", "1200"});
    ASSERT_TRUE(sim.started());
    // The first progress line names the speed.
    const ProgramRun scan = Run({"scan", "--port", sim.path(), "--speeds", "9600"}, "9600");
    EXPECT_EQ(scan.status, kExitNoReply) << scan.err;
    EXPECT_NE(scan.err.find(En(CliMsg::ScanStopped)), std::string::npos) << scan.err;
    // "230400" is the text to wait for in the progress of the search. A search stopped with
    // nothing found reports the same status as one that got no answer.
    const ProgramRun search = Run({"search", "--port", sim.path()}, "230400");
    EXPECT_EQ(search.status, kExitNoReply) << search.err;
}

TEST_P(EnglishWalk, CommissionBackupVerifyAndRestore) {
    ScratchDir dir;
    const std::string set = dir.path() + "/set.qrt";
    // Preparation goes through RunCli with no language asked for. The set's speed of 9600 is what
    // the "-> 10 (9600 bit/s)" results below come from.
    ASSERT_EQ(RunCli({"file", "new", "--type", "0", "-o", set, "--set", "speed=9600"}).status, kExitOk);
    {
        // The second module of the stream is of another type: refused, and its address is kept.
        SimProcess stream({"--stream", "3", "--stream-wrong", "2", "--stream-hold", "300"});
        ASSERT_TRUE(stream.started());
        const std::string report = dir.path() + "/batch.csv";
        // Three modules come by and two are wanted. The first gets address 10, the second is
        // refused without using up an address or counting as done, and the third gets 11.
        const ProgramRun r = Run({"commission", "--port", stream.path(), "--file", set, "--first-address",
                                  "10", "--count", "2", "--report", report});
        ASSERT_EQ(r.status, kExitOk) << r.err;
        EXPECT_NE(r.out.find(", address 1 (115200 bit/s) -> 10 (9600 bit/s): ok\n"), std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find(", address 1 (115200 bit/s) -> 11 (9600 bit/s): ok\n"), std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find(": wrong type: "), std::string::npos) << r.out;
        // Two modules are done, and the address that follows the last one given is 10 + 2 = 12.
        EXPECT_NE(r.err.find(En(CliMsg::CommissionSummary, 2, 12, "")), std::string::npos) << r.err;
        EXPECT_EQ(WholeFile(report).rfind("time,name,type,firmware,", 0), 0u);
    }

    // Three modules share the line: address 5 and address 17 at 115200 bit/s, and address 200 at
    // 9600. The backup therefore has to be given both speeds to find them all.
    SimProcess line({"--address", "5", "--module", "17:10:115200", "--module", "200:20:9600"});
    ASSERT_TRUE(line.started());
    const std::string backup = dir.path() + "/plant";
    std::filesystem::create_directory(backup);
    const ProgramRun saved =
        Run({"backup", "--port", line.path(), "--speeds", "115200,9600", "--dir", backup});
    EXPECT_EQ(saved.status, kExitOk) << saved.err;
    // The file name is the address padded to three digits, the speed and the module's name, so
    // address 5 gives 005_115200_H16AIN42UNIV.qrt. The steps below rely on this name.
    EXPECT_NE(saved.out.find("Address 5, 115200 bit/s, H16AIN42UNIV: 005_115200_H16AIN42UNIV.qrt\n"),
              std::string::npos)
        << saved.out;
    EXPECT_NE(saved.err.find(En(CliMsg::BackupRowLine, 200, 9600, "200_9600_H16UNIV.qrt")), std::string::npos)
        << saved.err;
    EXPECT_NE(saved.err.find(En(CliMsg::BackupSummary, 3, 3, backup)), std::string::npos) << saved.err;
    // The folder now holds a backup, and a second one into it must be refused, so that the saved
    // files aren't overwritten.
    ExpectRefused({"backup", "--port", line.path(), "--dir", backup}, kExitBadInput);

    const std::string file = backup + "/005_115200_H16AIN42UNIV.qrt";
    const ProgramRun same = Run({"verify", "--port", line.path(), "--address", "5", "--file", file});
    EXPECT_EQ(same.status, kExitOk) << same.err;
    // The module is changed after the backup to make it differ from its file. The watchdog value
    // is written with the Russian word here, yet the English verify below must show the difference
    // as Off and On.
    ASSERT_EQ(RunCli({"write", "--port", line.path(), "--address", "5", "--set", "filterOne=42", "--set",
                      "watchdog=Включен"})
                  .status,
              kExitOk);
    const ProgramRun differs = Run({"verify", "--port", line.path(), "--address", "5", "--file", file});
    EXPECT_EQ(differs.status, kExitDiffers) << differs.err;
    EXPECT_NE(differs.out.find(En(CliMsg::DifferenceValues, "Off", "On")), std::string::npos) << differs.out;
    // One module that differs is enough to give kExitDiffers for the whole folder. The other
    // modules are listed too, as address 17 shows.
    const ProgramRun all = Run({"verify", "--port", line.path(), "--dir", backup});
    EXPECT_EQ(all.status, kExitDiffers) << all.err;
    EXPECT_NE(all.out.find("Address 17, 115200 bit/s, 017_115200_H16IN.qrt: "), std::string::npos) << all.out;
    const std::string typeOther = dir.path() + "/type20.qrt";
    ASSERT_EQ(RunCli({"file", "new", "--type", "20", "-o", typeOther}).status, kExitOk);
    // A file for another module type can't be compared field by field, so this is kExitBadInput
    // and not kExitDiffers.
    ExpectRefused({"verify", "--port", line.path(), "--address", "5", "--file", typeOther}, kExitBadInput);

    // The replacement must be of the type saved for address 200, which was type 20 on the line
    // above.
    SimProcess fresh({"--type", "20"});
    ASSERT_TRUE(fresh.started());
    // Here --address picks the entry in the backup, not the module's present address. The new
    // module answers at address 1 and 115200 bit/s, and ends at the saved address 200 and 9600
    // bit/s.
    const ProgramRun restored = Run({"restore", "--port", fresh.path(), "--dir", backup, "--address", "200"});
    ASSERT_EQ(restored.status, kExitOk) << restored.err;
    EXPECT_NE(restored.out.find(", address 1 (115200 bit/s) -> 200 (9600 bit/s), 200_9600_H16UNIV.qrt: ok"),
              std::string::npos)
        << restored.out;
    // The backup holds addresses 5, 17 and 200, so there is no entry for 99 to restore from.
    ExpectRefused({"restore", "--port", fresh.path(), "--dir", backup, "--address", "99"}, kExitBadInput);
}

// Lines on the network: a serial server passing bytes (ser2net), kvr-sim's own RFC 2217 server and
// Modbus TCP gateway, with what each cannot do.
TEST_P(EnglishWalk, LinesOnTheNetwork) {
    ScratchDir dir;
    const std::string set = dir.path() + "/set.qrt";
    ASSERT_EQ(RunCli({"file", "new", "--type", "0", "-o", set, "--set", "speed=9600"}).status, kExitOk);
    {
        SimProcess sim({"--speed", "9600", "--address", "4"});
        ASSERT_TRUE(sim.started());
        // The server holds the device at 9600 bit/s and passes bytes only, so a client can't
        // change the speed of the line through it. The simulator has to start at the same speed to
        // be reachable.
        Ser2net server(sim.path(), "9600n81");
        ASSERT_TRUE(server.started());
        const std::string url = server.rawUrl();
        // The server lets go of the device a moment after a client leaves and turns the next one
        // away until it has.
        const auto settled = [] { std::this_thread::sleep_for(std::chrono::milliseconds(400)); };
        settled();
        const ProgramRun scan = Run({"scan", "--port", url, "--speed", "9600"});
        ASSERT_EQ(scan.status, kExitOk) << scan.err;
        EXPECT_EQ(scan.out.rfind("Address 4, 9600 bit/s, Modbus RTU: ", 0), 0u) << scan.out;
        // The set would move modules to 9600 bit/s while the line is said to be at 19200.
        // Commissioning needs both speeds, which this kind of link can't provide, so it is refused
        // as bad input.
        ExpectRefused({"commission", "--port", url, "--speed", "19200", "--file", set, "--first-address",
                       "20", "--count", "1"},
                      kExitBadInput);
        settled();
        // This is the last step in the block because the module then runs at 19200 while the
        // server stays at 9600, out of each other's reach. The write still succeeds, with a text
        // that says so in place of the usual confirmation.
        const ProgramRun moved =
            Run({"write", "--port", url, "--speed", "9600", "--address", "4", "--set", "speed=19200"});
        ASSERT_EQ(moved.status, kExitOk) << moved.err;
        EXPECT_NE(moved.out.find(En(CliMsg::ConfirmedNotServer)), std::string::npos) << moved.out;
    }
    {
        const int port = FreeLoopbackPort();
        SimProcess sim({"--speed", "19200", "--address", "6", "--listen", "rfc2217:" + std::to_string(port)});
        ASSERT_TRUE(sim.started());
        // A started process may not be listening yet, so the test waits for the port before it
        // connects. Without this the first run could fail with a port error now and then.
        ASSERT_TRUE(WaitForListener(port));
        const std::string url = "rfc2217://127.0.0.1:" + std::to_string(port);
        const ProgramRun info = Run({"info", "--port", url, "--speed", "19200", "--address", "6"});
        ASSERT_EQ(info.status, kExitOk) << info.err;
        EXPECT_NE(info.out.find(En(CliMsg::RowFirmware)), std::string::npos) << info.out;
    }
    {
        const int port = FreeLoopbackPort();
        SimProcess sim(
            {"--speed", "19200", "--address", "7", "--listen", "modbus-tcp:" + std::to_string(port)});
        ASSERT_TRUE(sim.started());
        ASSERT_TRUE(WaitForListener(port));
        const std::string url = "modbus-tcp://127.0.0.1:" + std::to_string(port);
        const ProgramRun read = Run({"read", "--port", url, "--speed", "19200", "--address", "7"});
        ASSERT_EQ(read.status, kExitOk) << read.err;
        // The gateway is reachable but no module has address 8, so this is a missing reply and not
        // a port error. The two refusals after it are bad input: DCON doesn't travel over Modbus
        // TCP, and a new speed for the module would cut it off from the gateway's line.
        ExpectRefused({"info", "--port", url, "--address", "8"}, kExitNoReply);
        ExpectRefused({"info", "--port", url, "--address", "7", "--protocol", "dcon"}, kExitBadInput);
        ExpectRefused({"write", "--port", url, "--speed", "19200", "--address", "7", "--set", "speed=9600"},
                      kExitBadInput);
        // The simulator's record of requests is searched for address 7 followed by function code
        // 0x10, which in Modbus writes several registers. Finding none shows the speed change was
        // refused before anything reached the module.
        EXPECT_EQ(sim.requestsStartingWith("07 10"), 0) << "nothing was written";
        EXPECT_EQ(sim.stop(), 0);
        // The simulator has been stopped, so nothing listens on the port any more and the same URL
        // now gives kExitPortError.
        ExpectRefused({"info", "--port", url}, kExitPortError, "127.0.0.1:" + std::to_string(port));
    }
}

// What cannot be written: the result (a full disk, a closed stdout), the trace file, the report.
TEST_P(EnglishWalk, OutputThatCannotBeWritten) {
    ScratchDir dir;
    const std::string set = dir.path() + "/set.qrt";
    ASSERT_EQ(RunCli({"file", "new", "--type", "0", "-o", set}).status, kExitOk);
    // On Linux /dev/full opens normally and fails each write as a full disk would. O_CLOEXEC keeps
    // this descriptor from leaking into the child beyond its use as stdout.
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    const ProgramRun shown = Run({"file", "show", set}, "", full);
    ::close(full);
    EXPECT_EQ(shown.status, kExitOutput) << shown.err;
    EXPECT_EQ(shown.err, "qrt-cli: " + En(CliMsg::OutputFailed, En(CliMsg::DiskFull)) + "\n");

    // The program started with its stdout closed.
    std::vector<std::string> command = AskedCommand(GetParam(), LangAsked(), {"file", "show", set});
    // With sh -c the first word after the script becomes $0, hence the extra "sh"; the words after
    // it are "$@", the real command. ">&-" closes stdout, and exec then replaces the shell, so the
    // status that comes back is that of qrt-cli.
    command.insert(command.begin(), {"-c", "exec \"$@\" >&-", "sh"});
    // Run builds its own command line and can't be used here. The exact comparison of stderr below
    // does the work of its language check.
    const ProgramRun closed = RunProgram("/bin/sh", command);
    EXPECT_EQ(closed.status, kExitOutput) << closed.err;
    EXPECT_EQ(closed.err, "qrt-cli: " + En(CliMsg::OutputFailed, En(CliMsg::StdoutClosed)) + "\n");

    SimProcess sim({});
    ASSERT_TRUE(sim.started());
    // The trace file can be opened, but writing to it fails. The run must end with kExitOutput and
    // name the file, even though the module itself answers.
    const ProgramRun traced = Run({"info", "--port", sim.path(), "--trace-file", "/dev/full"});
    EXPECT_EQ(traced.status, kExitOutput) << traced.err;
    EXPECT_NE(traced.err.find("qrt-cli: " + En(CliMsg::TraceWriteFailed, "/dev/full", En(CliMsg::DiskFull))),
              std::string::npos)
        << traced.err;
    // The trace on stderr, each exchange in words of the language.
    const ProgramRun trace = Run({"info", "--port", sim.path(), "--trace"});
    EXPECT_EQ(trace.status, kExitOk) << trace.err;
    const std::string report = dir.path() + "/no/such/folder/batch.csv";
    const ProgramRun commission =
        Run({"commission", "--port", sim.path(), "--file", set, "--first-address", "9", "--report", report});
    // A report that can't be opened is a fault of output, so the status is kExitOutput. A missing
    // folder given to backup or a trace file is kExitBadInput in the tests above.
    EXPECT_EQ(commission.status, kExitOutput) << commission.err;
    EXPECT_NE(commission.err.find(En(CliMsg::ReportOpenFailed, report)), std::string::npos) << commission.err;
}

// The last argument names the two runs, as in Asked/EnglishWalk.SearchTestAndScan/ByOption. These
// names must be unique, so a further value of Ask needs a name of its own here, as it would
// otherwise share "ByLocale".
INSTANTIATE_TEST_SUITE_P(Asked, EnglishWalk, ::testing::Values(Ask::Option, Ask::Locale),
                         [](const auto& info) {
                             return info.param == Ask::Option ? "ByOption" : "ByLocale";
                         });

// What scripts read is data, the same bytes whatever the language of the run.
TEST(EnglishData, JsonAndFilesAreTheSameInBothLanguages) {
    ScratchDir dir;
    SimProcess line({"--address", "5", "--module", "17:10:115200"});
    ASSERT_TRUE(line.started());
    // Every command here is read-only, so the second run meets the module in the same state as the
    // first and the outputs can be compared byte for byte.
    const std::vector<std::vector<std::string>> commands = {
        {"info", "--port", line.path(), "--address", "5", "--json"},
        {"read", "--port", line.path(), "--address", "17", "--json"},
        {"scan", "--port", line.path(), "--speeds", "115200", "--json"},
    };
    for (const auto& args : commands) {
        const ProgramRun ru = RunAsked(Ask::Option, "ru", args);
        const ProgramRun en = RunAsked(Ask::Option, "en", args);
        EXPECT_EQ(ru.status, kExitOk) << args.front() << ": " << ru.err;
        EXPECT_EQ(en.out, ru.out) << args.front();
    }

    const std::string ruDir = dir.path() + "/ru";
    const std::string enDir = dir.path() + "/en";
    std::filesystem::create_directory(ruDir);
    std::filesystem::create_directory(enDir);
    // The two backups go to separate folders, one by option and one by locale. Their statuses
    // aren't checked here; a failed run shows up below as an empty or differing file.
    RunAsked(Ask::Option, "ru", {"backup", "--port", line.path(), "--speeds", "115200", "--dir", ruDir});
    RunAsked(Ask::Locale, "en_US.UTF-8",
             {"backup", "--port", line.path(), "--speeds", "115200", "--dir", enDir});
    for (const char* name :
         {"index.csv", "index.json", "005_115200_H16AIN42UNIV.qrt", "017_115200_H16IN.qrt"}) {
        const std::string ru = WholeFile(ruDir + "/" + name);
        // Without this check two files that are both missing would compare as equal empty strings.
        EXPECT_FALSE(ru.empty()) << name;
        // The index files are compared whole as well, so the path of the backup folder must not
        // appear in them.
        EXPECT_EQ(WholeFile(enDir + "/" + name), ru) << name;
    }

    FakeSerialTree tree;
    tree.AddUart("ttyS0");
    tree.AddUsbSerial("ttyUSB0", fake_usb::kFtdiA, fake_usb::kFtdiALink);
    setenv("QRT_CLI_SERIAL_ROOT", tree.root().c_str(), 1);
    const ProgramRun portsRu = RunAsked(Ask::Option, "ru", {"ports", "--json"});
    const ProgramRun portsEn = RunAsked(Ask::Locale, "en_US.UTF-8", {"ports", "--json"});
    unsetenv("QRT_CLI_SERIAL_ROOT");
    // The real port must appear in one of the outputs, so that two empty or failed runs don't pass
    // as equal.
    EXPECT_NE(portsRu.out.find(tree.node("ttyS0")), std::string::npos) << portsRu.out;
    EXPECT_EQ(portsEn.out, portsRu.out);

    // A DCON module: listed unidentified by a scan, not saved by a backup.
    SimProcess dcon({"--protocol", "dcon", "--address", "3"});
    ASSERT_TRUE(dcon.started());
    const std::vector<std::string> dconScan = {"scan", "--port",   dcon.path(), "--protocol",
                                               "dcon", "--speeds", "115200",    "--json"};
    const ProgramRun scanRu = RunAsked(Ask::Option, "ru", dconScan);
    EXPECT_NE(scanRu.out.find("\"address\": 3"), std::string::npos) << scanRu.out;
    EXPECT_EQ(RunAsked(Ask::Option, "en", dconScan).out, scanRu.out);
    const std::string ruDcon = dir.path() + "/ru-dcon";
    const std::string enDcon = dir.path() + "/en-dcon";
    std::filesystem::create_directory(ruDcon);
    std::filesystem::create_directory(enDcon);
    const std::vector<std::string> dconBackup = {"backup", "--port",   dcon.path(), "--protocol",
                                                 "dcon",   "--speeds", "115200",    "--dir"};
    // The argument list above ends in "--dir", so the folder has to be appended last. A copy is
    // extended, which leaves the list ready for the next folder.
    auto withDir = [&](const std::string& folder) {
        auto args = dconBackup;
        args.push_back(folder);
        return args;
    };
    // The status is kExitBadReply because the one module can't be saved, but the index files must
    // be written all the same, as they are read below.
    EXPECT_EQ(RunAsked(Ask::Option, "ru", withDir(ruDcon)).status, kExitBadReply);
    EXPECT_EQ(RunAsked(Ask::Option, "en", withDir(enDcon)).status, kExitBadReply);
    // The reason after the result word is told in the language of the run.
    auto upToTheReason = [](const std::string& text) { return text.substr(0, text.find("failed: ") + 8); };
    for (const char* name : {"index.csv", "index.json"}) {
        const std::string ru = WholeFile(ruDcon + "/" + name);
        // upToTheReason relies on the marker being there: if find gave npos, adding 8 would wrap
        // around to 7 and just seven characters would be compared. When it is found, adding 8
        // takes in the whole of "failed: ", and what follows is not compared.
        EXPECT_NE(ru.find("failed: "), std::string::npos) << name;
        EXPECT_EQ(upToTheReason(WholeFile(enDcon + "/" + name)), upToTheReason(ru)) << name;
    }

    // verify's differences name the grid's groups and items: data too in JSON.
    ASSERT_EQ(RunCli({"write", "--port", line.path(), "--address", "5", "--set", "filterOne=42"}).status,
              kExitOk);
    const std::vector<std::string> verify = {
        "verify", "--port", line.path(), "--address", "5", "--file", ruDir + "/005_115200_H16AIN42UNIV.qrt",
        "--json"};
    const ProgramRun ru = RunAsked(Ask::Option, "ru", verify);
    // The status proves that the Russian run did find a difference, so the comparison below is not
    // between two outputs without one.
    EXPECT_EQ(ru.status, kExitDiffers) << ru.err;
    EXPECT_EQ(RunAsked(Ask::Locale, "en_US.UTF-8", verify).out, ru.out);
}

// --lang before or after the command name, over the locale; a bad one told in the system's language.
TEST(LangOption, OverridesTheLocaleAndABadValueIsAUsageError) {
    struct Case {
        std::vector<std::string> env;  // for /usr/bin/env, before the program
        std::vector<std::string> args;
        Lang lang;
    };
    const std::vector<std::string> english = {"-u", "LC_ALL", "-u", "LC_MESSAGES", "LANG=en_US.UTF-8"};
    // C.UTF-8 names no language and stands for Russian here: the program falls back to Russian
    // unless the locale asks for English. The last case below, with all three variables unset,
    // expects the same.
    const std::vector<std::string> russian = {"LC_ALL=C.UTF-8"};
    // The cases fix the order of precedence: --lang comes first, then LC_ALL, then LC_MESSAGES,
    // then LANG. For example, LC_ALL=ru_RU.UTF-8 beats LANG=en_US.UTF-8, and with LC_ALL unset
    // LC_MESSAGES=en_GB.UTF-8 beats LANG=ru_RU.UTF-8, which also shows that English isn't tied to
    // one country.
    const Case cases[] = {
        {russian, {"--lang", "en", "info"}, Lang::En},
        {russian, {"--lang=en", "info"}, Lang::En},
        {russian, {"info", "--lang=en"}, Lang::En},
        {english, {"info", "--lang", "ru"}, Lang::Ru},
        {english, {"info"}, Lang::En},
        {{"LC_ALL=ru_RU.UTF-8", "LANG=en_US.UTF-8"}, {"info"}, Lang::Ru},
        {{"-u", "LC_ALL", "LC_MESSAGES=en_GB.UTF-8", "LANG=ru_RU.UTF-8"}, {"info"}, Lang::En},
        {{"-u", "LC_ALL", "-u", "LC_MESSAGES", "-u", "LANG"}, {"info"}, Lang::Ru},
    };
    for (const auto& c : cases) {
        // env takes its options and assignments first, then the program and its arguments. The
        // command is put together here because AskedCommand can place --lang only at the end.
        std::vector<std::string> argv = c.env;
        argv.push_back(CliBinary());
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ProgramRun r = RunProgram("/usr/bin/env", argv);
        EXPECT_EQ(r.status, kExitBadInput);
        // "info" without a port is a usage error that needs no device, so its one line of text
        // shows which language was chosen.
        EXPECT_EQ(r.err, "qrt-cli info: " + TextIn(c.lang, CliMsg::NoPort) + "\n") << c.args.front();
    }

    struct Bad {
        std::vector<std::string> env;
        std::vector<std::string> args;
        std::string message;
    };
    // With a bad --lang value the option can't settle the language, so the error follows the
    // locale: Russian for `russian`, English for `english`. An empty value, as in "--lang=", is
    // invalid too, and it is reported even though --help stands beside it.
    const Bad bad[] = {
        {russian, {"--lang", "fr", "info"}, TextIn(Lang::Ru, CliMsg::InvalidValue, "--lang", "fr", "ru, en")},
        {english, {"info", "--lang", "fr"}, TextIn(Lang::En, CliMsg::InvalidValue, "--lang", "fr", "ru, en")},
        {english, {"--lang=", "--help"}, TextIn(Lang::En, CliMsg::InvalidValue, "--lang", "", "ru, en")},
        {russian, {"info", "--lang"}, TextIn(Lang::Ru, CliMsg::NoValue, "--lang")},
    };
    for (const auto& b : bad) {
        std::vector<std::string> argv = b.env;
        argv.push_back(CliBinary());
        argv.insert(argv.end(), b.args.begin(), b.args.end());
        const ProgramRun r = RunProgram("/usr/bin/env", argv);
        EXPECT_EQ(r.status, kExitBadInput);
        // The prefix is "qrt-cli: " without the command's name, even where "info" was given: the
        // language option belongs to the program as a whole.
        EXPECT_EQ(r.err, "qrt-cli: " + b.message + "\n");
        EXPECT_TRUE(r.out.empty());
    }
}

}  // namespace
