/*
 * Runs the qrt-cli program against a simulated module, a silent terminal or plain files, and
 * judges it by its exit status, stdout, stderr and the state the simulator reports. A typical test
 * starts a SimProcess, checks that it started, passes its path as --port and picks values out of
 * the JSON result. Results belong on stdout and messages on stderr, so many failing runs must also
 * leave stdout empty. Simulator state that may lag behind the program's exit is waited for with
 * Eventually. RunCliWithStdout replaces RunCli where stdout itself is broken, and the shared port
 * tests add a second process on the same terminal.
 */
#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <sstream>

#include "CliRun.h"
#include "PortSharer.h"
#include "Pty.h"
#include "ScratchDir.h"
#include "cli/ExitCodes.h"
#include "link/serialports.h"
#include "model/ModuleCatalogue.h"
#include "protocol/CModbusCom.h"
#include "protocol/Outcome.h"

namespace {

// Searched for in stderr byte for byte, so it has to follow the program's wording to the letter.
constexpr const char* kConnected =
    "Соединение установлено, изменените необходимые параметры, затем запишите параметры в модуль";

// `sim` holds the simulator's arguments; `name` and `type` are what the JSON must then report. The
// expected description is derived from `type`.
struct InfoCase {
    std::vector<std::string> sim;
    std::string name;
    int type;
};

// Carries the parameter type for TEST_P and needs no set-up of its own, as each run starts its own
// simulator.
class InfoOfEachType : public ::testing::TestWithParam<InfoCase> {};

TEST_P(InfoOfEachType, PrintsNameTypeDescriptionAndFirmware) {
    const InfoCase c = GetParam();
    SimProcess sim(c.sim);
    ASSERT_TRUE(sim.started());
    const ProgramRun r = RunCli({"info", "--port", sim.path(), "--json"});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one JSON line: " << r.out;
    EXPECT_EQ(JsonValue(r.out, "name"), c.name);
    EXPECT_EQ(JsonValue(r.out, "moduleType"), std::to_string(c.type));
    // The expected text comes from the catalogue itself, so this checks that the program reports
    // the right entry, not how the entry is worded.
    EXPECT_EQ(JsonValue(r.out, "description"), ModuleTypeText(c.type));
    EXPECT_EQ(JsonValue(r.out, "firmware"), "02.11");
    // The progress message is looked for on stderr even with --json, which keeps stdout to the one
    // JSON line.
    EXPECT_NE(r.err.find(kConnected), std::string::npos);
}

// The last case gives the simulator a name instead of a type. It must be reported as type 100 and
// not refused, and the quote in it shows that the JSON writer escapes names.
INSTANTIATE_TEST_SUITE_P(
    Types, InfoOfEachType,
    ::testing::Values(InfoCase{{"--type", "0", "--firmware", "02.11"}, std::string(ReportedNameOf(0)), 0},
                      InfoCase{{"--type", "1", "--firmware", "02.11"}, std::string(ReportedNameOf(1)), 1},
                      InfoCase{{"--type", "10", "--firmware", "02.11"}, std::string(ReportedNameOf(10)), 10},
                      InfoCase{{"--type", "11", "--firmware", "02.11"}, std::string(ReportedNameOf(11)), 11},
                      InfoCase{{"--type", "20", "--firmware", "02.11"}, std::string(ReportedNameOf(20)), 20},
                      InfoCase{{"--type", "21", "--firmware", "02.11"}, std::string(ReportedNameOf(21)), 21},
                      InfoCase{{"--name", "ODD\"NAME", "--firmware", "02.11"}, "ODD\"NAME", 100}));

TEST(CliInfo, DconModuleIsSwitchedToModbus) {
    // The simulator and the run below are given the same speed, address, protocol and checksum
    // setting; with a mismatch the module could not be reached.
    SimProcess sim({"--protocol", "dcon", "--dcon-checksum", "on", "--address", "12", "--speed", "9600"});
    ASSERT_TRUE(sim.started());
    const ProgramRun r = RunCli({"info", "--port", sim.path(), "--speed", "9600", "--address", "12",
                                 "--protocol", "dcon", "--dcon-checksum", "on", "--json"});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(Count(r.err, "Протокол связи модуля переведен на протокол Modbus"), 1u);
    // The simulator is a process of its own and may show the change a little after qrt-cli has
    // exited, so the state is waited for.
    EXPECT_TRUE(Eventually([&] { return sim.stateValue("protocol") == "modbus"; }));
    // No --protocol this time: the module must answer over Modbus at the address and speed it had
    // under DCON, so the switch changed neither of them.
    const ProgramRun again = RunCli({"info", "--port", sim.path(), "--speed", "9600", "--address", "12"});
    EXPECT_EQ(again.status, kExitOk) << again.err;
}

TEST(CliRead, PrintsTheFieldsOfTheTypeAsRecordNames) {
    SimProcess sim({"--type", "21"});
    ASSERT_TRUE(sim.started());
    const ProgramRun r = RunCli({"read", "--port", sim.path(), "--json"});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(JsonValue(r.out, "moduleType"), "21");
    EXPECT_EQ(JsonValue(r.out, "address"), "1");
    EXPECT_EQ(JsonValue(r.out, "speed"), "115200");
    EXPECT_EQ(JsonValue(r.out, "parity"), "Отсутствует");
    EXPECT_EQ(JsonValue(r.out, "protocol"), "Modbus RTU");
    // Indexes start at 0, so this is the last of sixteen outputs. The write test below finds the
    // same index in bit 15 of a register.
    EXPECT_EQ(JsonValue(r.out, "safe[15]"), "Отключен");
    // JsonValue gives this text for a key that is not there, so the line checks that the field is
    // absent and not merely empty.
    EXPECT_EQ(JsonValue(r.out, "filterZero"), "<missing>");  // not a field of an output module

    // Without --json the same command prints headings and labels for people, so only pieces of the
    // text are looked for.
    const ProgramRun human = RunCli({"read", "--port", sim.path()});
    ASSERT_EQ(human.status, kExitOk);
    EXPECT_NE(human.out.find("Параметры интерфейса RS485"), std::string::npos);
    EXPECT_NE(human.out.find("Скорость"), std::string::npos);
}

TEST(CliWrite, AddressAndSpeedThenReadBackAtTheNewSettings) {
    SimProcess sim({"--type", "1"});
    ASSERT_TRUE(sim.started());
    // Address and speed change the very settings the connection uses, so the confirmation has to
    // come from the module at address 5 and 19200.
    const ProgramRun w = RunCli({"write", "--port", sim.path(), "--set", "address=5", "--set", "speed=19200",
                                 "--set", "filterOne=44", "--json"});
    ASSERT_EQ(w.status, kExitOk) << w.err;
    EXPECT_EQ(JsonValue(w.out, "address"), "5");
    EXPECT_EQ(JsonValue(w.out, "speed"), "19200");
    EXPECT_EQ(JsonValue(w.out, "filterOne"), "44");
    EXPECT_EQ(JsonValue(w.out, "confirmed"), "true");
    EXPECT_EQ(JsonValue(w.out, "confirmedBy"), "modbus");
    EXPECT_TRUE(Eventually([&] { return sim.stateValue("address") == "5"; }));
    EXPECT_EQ(sim.stateValue("speed"), "19200");
    // Holding register 2 carries filterOne, and register 1 carries filterZero, which is compared
    // with what `read` prints further down.
    EXPECT_EQ(sim.holding().at(2), 44);
    // Only what was named changed: the filter of logical zero kept the module's value.
    const auto before = sim.holding().at(1);

    // The connection settings must be the new ones now; the module no longer listens at those it
    // started with.
    const ProgramRun r =
        RunCli({"read", "--port", sim.path(), "--address", "5", "--speed", "19200", "--json"});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(JsonValue(r.out, "address"), "5");
    EXPECT_EQ(JsonValue(r.out, "filterZero"), std::to_string(before));
    // The same command at the default settings gets no reply, which proves that the module moved
    // and does not answer at both.
    EXPECT_EQ(RunCli({"read", "--port", sim.path()}).status, kExitNoReply);
}

TEST(CliWrite, ProtocolDconIsConfirmedByTheChecksumCommand) {
    SimProcess sim({});
    ASSERT_TRUE(sim.started());
    const ProgramRun w = RunCli(
        {"write", "--port", sim.path(), "--set", "protocol=DCON", "--set", "dconChecksum=Включен", "--json"});
    ASSERT_EQ(w.status, kExitOk) << w.err;
    // After the switch the module no longer speaks Modbus, so reading registers back cannot
    // confirm the write. The confirmation has to come over DCON.
    EXPECT_EQ(JsonValue(w.out, "confirmedBy"), "dcon");
    EXPECT_TRUE(Eventually([&] { return sim.stateValue("protocol") == "dcon"; }));
    EXPECT_EQ(sim.stateValue("dconChecksum"), "true");
    // The last request the simulator logged is DCON text to address 01. The log shows the closing
    // carriage return as a backslash and an r, hence the doubled backslash here.
    EXPECT_EQ(sim.requests().back(), "$01H1\\r");
    // Connecting over DCON now works with the checksum on.
    const ProgramRun info =
        RunCli({"info", "--port", sim.path(), "--protocol", "dcon", "--dcon-checksum", "on", "--json"});
    EXPECT_EQ(info.status, kExitOk) << info.err;
}

TEST(CliWrite, FileOfTheConnectedTypeIsWrittenAnotherTypeIsRefused) {
    SimProcess sim({"--type", "20"});
    ASSERT_TRUE(sim.started());
    const std::string own = sim.folder() + "/own.qrt";
    const std::string other = sim.folder() + "/other.qrt";
    // Makes the file with the program itself, so the test also covers that what `file new` saves
    // can be read by `write`.
    ASSERT_EQ(RunCli({"file", "new", "--type", "20", "-o", own, "--set", "powerOn[3]=Включен", "--set",
                      "safe[15]=Включен", "--set", "watchdogTimeout=2.5"})
                  .status,
              kExitOk);
    ASSERT_EQ(RunCli({"file", "new", "--type", "0", "-o", other}).status, kExitOk);

    // A copy of the whole register block: comparing it after the refusal shows that no register
    // was touched, not just those a file of type 0 would name.
    const auto before = sim.holding();
    const ProgramRun refused = RunCli({"write", "--port", sim.path(), other, "--json"});
    EXPECT_EQ(refused.status, kExitBadInput);
    // The message names the type the file was made for, which tells the user which of the two does
    // not fit.
    EXPECT_NE(refused.err.find("составлен для модуля типа 0"), std::string::npos) << refused.err;
    EXPECT_TRUE(refused.out.empty());
    EXPECT_EQ(sim.holding(), before);

    const ProgramRun w = RunCli({"write", "--port", sim.path(), own, "--json"});
    ASSERT_EQ(w.status, kExitOk) << w.err;
    // Output n is bit n. powerOn[3] gives 1 << 3 = 0x0008 in register 6, and safe[15] gives 1 <<
    // 15 = 0x8000 in register 5.
    EXPECT_TRUE(Eventually([&] { return sim.holding().at(6) == 0x0008; }));
    EXPECT_EQ(sim.holding().at(5), 0x8000);
    // The timeout is kept in tenths, so 2.5 becomes 25. Only the low byte is compared; the high
    // byte of this register is left out of the check.
    EXPECT_EQ(sim.holding().at(3) & 0xFF, 25);
}

// `sim` makes the simulator misbehave, `exitCode` is the status qrt-cli must end with, and
// `resultCode` selects the outcome message that must appear.
struct FaultCase {
    std::vector<std::string> sim;
    int exitCode;
    int resultCode;
};

// An empty fixture again, there only to name the parameter type.
class CliFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(CliFaults, GiveTheMessageAndTheExitStatus) {
    const FaultCase c = GetParam();
    SimProcess sim(c.sim);
    ASSERT_TRUE(sim.started());
    const auto before = sim.state();
    // A faulty link must be reported in the same way whether the command reads or writes.
    for (const char* cmd : {"info", "write"}) {
        std::vector<std::string> args = {cmd, "--port", sim.path(), "--json"};
        // Only `write` gets --set. Without it that command is a usage error, which would hide the
        // fault under test.
        if (std::string(cmd) == "write") args.insert(args.end(), {"--set", "address=9"});
        const ProgramRun r = RunCli(args);
        EXPECT_EQ(r.status, c.exitCode) << cmd;
        // Counted rather than searched for, so a message repeated for each retry or layer would
        // fail here.
        EXPECT_EQ(Count(r.err, std::string(ModbusOutcomeMessage(c.resultCode))), 1u) << cmd << ": " << r.err;
        EXPECT_TRUE(r.out.empty()) << cmd;
    }
    // Neither command may have moved the module, although `write` asked for address 9.
    EXPECT_EQ(sim.stateValue("address"), "1");
}

// Silence ends with kExitNoReply; a reply that arrives but is damaged, foreign or an exception
// ends with kExitBadReply. Exception 2 has a result code of its own, while exception 4 is reported
// as the base code kModbusOtherException plus the number.
INSTANTIATE_TEST_SUITE_P(
    Sim, CliFaults,
    ::testing::Values(FaultCase{{"--drop-every", "1"}, kExitNoReply, kModbusNoReply},
                      FaultCase{{"--bad-crc"}, kExitBadReply, kModbusBadCrc},
                      FaultCase{{"--exception", "2"}, kExitBadReply, kModbusIllegalAddress},
                      FaultCase{{"--wrong-address", "7"}, kExitBadReply, kModbusMismatch},
                      FaultCase{{"--exception", "4"}, kExitBadReply, kModbusOtherException + 4},
                      FaultCase{{"--short-read", "1"}, kExitBadReply, kModbusMismatch}));

TEST(CliWrite, ALostNetworkBlockReplyIsConfirmedAtTheNewSettings) {
    // The module takes the new network settings but its answer to that write is dropped. The run
    // must find the module at address 9 and 19200 and count that as the confirmation.
    SimProcess sim({"--drop-line-reply"});
    ASSERT_TRUE(sim.started());
    const ProgramRun r =
        RunCli({"write", "--port", sim.path(), "--set", "address=9", "--set", "speed=19200", "--json"});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(Count(r.err, "ответ модуля на запись сетевых параметров потерян"), 1u) << r.err;
    // The run is a success all the same; this key is how a script learns that the reply was lost.
    EXPECT_EQ(JsonValue(r.out, "replyLost"), "true");
    EXPECT_EQ(sim.stateValue("address"), "9");
}

TEST(CliWrite, AModuleFoundAtNeitherSettingsIsReportedStranded) {
    // Here further replies are dropped besides the one to the network write, so looking for the
    // module afterwards fails too.
    SimProcess sim({"--drop-line-reply", "--drop-every", "3"});
    ASSERT_TRUE(sim.started());
    const ProgramRun r = RunCli({"write", "--port", sim.path(), "--set", "address=9", "--json"});
    EXPECT_EQ(r.status, kExitNoReply) << r.err;
    // The user is told to search for the module, since it may already be at the new address. The
    // exit status alone would not say so.
    EXPECT_EQ(Count(r.err, "Возможно, модуль принял новые параметры: выполните поиск модуля"), 1u) << r.err;
    EXPECT_TRUE(r.out.empty());
}

TEST(CliLink, PortTextsAndAddressesGiveTheirMessages) {
    ScratchDir dir;
    const Pty pty;  // nobody answers on it
    ASSERT_TRUE(pty.IsOpen());
    const std::string name = pty.Path();
    // `message` must appear on stderr exactly once. Where it is just an option name, that pins
    // which argument the program complains about.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    // The cases separate three kinds of failure: arguments that are wrong in themselves, a port
    // that does not open, and a port that opens with nobody answering. With 1.5 stop bits the
    // first two rows are refused, and the third, with 5 data bits, gets as far as waiting for a
    // reply.
    const Case cases[] = {
        {{"info", "--port", "Нет портов"},
         kExitBadInput,
         "Устройство связи с интерфейсом RS485 через COM порт не обнаружено"},
        {{"info", "--port", "COM2000"}, kExitBadInput, "Номер COM порта должен быть в диапазоне 1 - 1024"},
        {{"info", "--port", "/dev/qrt-no-such-port"},
         kExitPortError,
         "Не удалось открыть COM порт, проверьте настройки"},
        {{"info", "--port", name, "--address", "0"}, kExitBadInput, "Адрес должен быть в диапазоне 1 - 127"},
        {{"read", "--port", name}, kExitNoReply, std::string(ModbusOutcomeMessage(kModbusNoReply))},
        {{"info", "--port", name, "--parity", "mark"}, kExitBadInput, "--parity"},
        // 1.5 stop bits exist only with 5-bit characters.
        {{"info", "--port", name, "--stop-bits", "1.5"}, kExitBadInput, "--stop-bits 1.5"},
        {{"info", "--port", name, "--stop-bits", "1.5", "--data-bits", "7"}, kExitBadInput, "--data-bits 5"},
        {{"read", "--port", name, "--stop-bits", "1.5", "--data-bits", "5"},
         kExitNoReply,
         std::string(ModbusOutcomeMessage(kModbusNoReply))},
        {{"info"}, kExitBadInput, "--port"},
        {{"write", "--port", name}, kExitBadInput, "--set"},
        {{"frobnicate"}, kExitBadInput, "frobnicate"},
    };
    for (const auto& c : cases) {
        const ProgramRun r = RunCli(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.front() << " " << r.err;
        EXPECT_EQ(Count(r.err, c.message), 1u) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    // A port the system refuses: the message, then the path and the system's reason, in the
    // run's language whatever the system speaks.
    const ProgramRun refused = RunCli({"info", "--port", "/dev/qrt-no-such-port"});
    // The literals join into one text of two lines, so the count of one also requires the path and
    // the reason to follow directly under the message.
    EXPECT_EQ(Count(refused.err,
                    "Не удалось открыть COM порт, проверьте настройки\n/dev/qrt-no-such-port: "
                    "нет такого файла или устройства\n"),
              1u)
        << refused.err;
}

TEST(CliFile, NewThenShowRoundTripsTheFields) {
    ScratchDir dir;
    const std::string path = dir.path() + "/p.qrt";
    // 200 lies outside the 1 - 127 that --address accepts when connecting, yet it is valid as a
    // value stored in a file. The limit for the stored value is tested below with 256.
    const ProgramRun made = RunCli({"file", "new", "--type", "11", "-o", path, "--set", "address=200",
                                    "--set", "parity=Нечетность", "--set", "stopBits=2", "--set",
                                    "filterZero=7", "--set", "watchdogTimeout=12.5"});
    ASSERT_EQ(made.status, kExitOk) << made.err;
    const ProgramRun shown = RunCli({"file", "show", path, "--json"});
    ASSERT_EQ(shown.status, kExitOk) << shown.err;
    EXPECT_EQ(JsonValue(shown.out, "moduleType"), "11");
    EXPECT_EQ(JsonValue(shown.out, "address"), "200");
    EXPECT_EQ(JsonValue(shown.out, "parity"), "Нечетность");
    EXPECT_EQ(JsonValue(shown.out, "stopBits"), "2");
    EXPECT_EQ(JsonValue(shown.out, "filterZero"), "7");
    EXPECT_EQ(JsonValue(shown.out, "watchdogTimeout"), "12.5");
    // This field was not named in --set, so it shows the value `file new` fills in by itself.
    EXPECT_EQ(JsonValue(shown.out, "watchdogReset"), "Включен");

    // Wraps the arguments so that the braced list in the loop below has one element type to
    // deduce.
    struct Bad {
        std::vector<std::string> args;
    };
    // An unknown type, an address past one byte, an output field on a type without it, a parity
    // not spelled as the record spells it, and a file that does not exist. The first four write to
    // the file made above, so the check after the loop can tell whether a refusal damaged it.
    for (const auto& b : {Bad{{"file", "new", "--type", "5", "-o", path}},
                          Bad{{"file", "new", "--type", "0", "-o", path, "--set", "address=256"}},
                          Bad{{"file", "new", "--type", "0", "-o", path, "--set", "powerOn[0]=Включен"}},
                          Bad{{"file", "new", "--type", "0", "-o", path, "--set", "parity=odd"}},
                          Bad{{"file", "show", dir.path() + "/missing.qrt"}}}) {
        const ProgramRun r = RunCli(b.args);
        EXPECT_EQ(r.status, kExitBadInput) << b.args.back();
        EXPECT_FALSE(r.err.empty());
    }
    // The refused edits left the file as it was made.
    EXPECT_EQ(JsonValue(RunCli({"file", "show", path, "--json"}).out, "address"), "200");
}

// Runs qrt-cli with its stdout on /dev/full (`full`) or closed; its stderr and exit status.
ProgramRun RunCliWithStdout(const std::vector<std::string>& args, bool full) {
    ProgramRun run;
    int err[2];
    if (::pipe(err) != 0) return run;
    // Writing to /dev/full fails as a full disk would. The descriptor closes itself on exec, while
    // the copy dup2 puts on descriptor 1 does not inherit that flag and stays open in the program.
    const int devFull = full ? ::open("/dev/full", O_WRONLY | O_CLOEXEC) : -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Both ways end with a stdout that cannot take output: one fails on writing, the other
        // leaves descriptor 1 unused when the program starts.
        if (full)
            ::dup2(devFull, STDOUT_FILENO);
        else
            ::close(STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        // execv takes an array of plain char pointers. They point into `exe` and `args`, which
        // therefore have to live until the call.
        std::vector<char*> argv;
        const std::string exe = CliBinary();
        argv.push_back(const_cast<char*>(exe.c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        // The null pointer marks the end of the array. If execv fails, the child leaves with 127
        // through _exit, so it does not go on running the tests or flush the parent's buffers a
        // second time.
        argv.push_back(nullptr);
        ::execv(exe.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(err[1]);
    if (devFull >= 0) ::close(devFull);
    char buf[4096];
    // read returns 0 once the last writing end is closed. The parent has closed its own copy above
    // for that reason; with it open this loop would never end.
    for (ssize_t n; (n = ::read(err[0], buf, sizeof buf)) > 0;)
        run.err.append(buf, static_cast<std::size_t>(n));
    ::close(err[0]);
    // The child is waited for after the pipe is drained. The other way round, a child with more to
    // say than the pipe holds would block while the parent waited for it.
    run.status = ReapChild(pid, 20000);
    return run;
}

// A result nobody received is a failure with a message, not a success.
TEST(CliOutput, AResultThatCannotBeWrittenFails) {
    ScratchDir dir;
    const std::string path = dir.File("p.qrt");
    ASSERT_EQ(RunCli({"file", "new", "--type", "0", "-o", path}).status, kExitOk);
    // Two kinds of broken stdout with three commands each: JSON, text and the help, which must not
    // count as shown when nobody could see it.
    for (const bool full : {true, false}) {
        for (const auto& args :
             {std::vector<std::string>{"file", "show", path, "--json"},
              std::vector<std::string>{"file", "show", path}, std::vector<std::string>{"help"}}) {
            const ProgramRun r = RunCliWithStdout(args, full);
            EXPECT_EQ(r.status, kExitOutput) << args[0] << (full ? " > /dev/full" : " >&-") << ": " << r.err;
            // The reason has to tell the two apart: no space left, or a standard output that is
            // closed.
            const std::string reason = full ? "нет места на диске" : "стандартный вывод закрыт";
            EXPECT_NE(r.err.find("qrt-cli: не удалось вывести результат: " + reason), std::string::npos)
                << r.err;
        }
    }
    // The command's own failure keeps its status.
    const ProgramRun missing = RunCliWithStdout({"file", "show", dir.File("none.qrt")}, true);
    // A missing file leaves no result to write, so the status must be the one for bad input and
    // not kExitOutput, even with a stdout that would fail.
    EXPECT_EQ(missing.status, kExitBadInput) << missing.err;
}

// With stdout closed, descriptor 1 is not free for the serial port to take: the module's
// line must not receive the result.
TEST(CliOutput, ClosedStdoutDoesNotReachThePort) {
    SimProcess sim({"--type", "11"});
    ASSERT_TRUE(sim.started());
    // open gives out the lowest free descriptor. With 1 closed, the serial port could receive it,
    // and the JSON printed to stdout would then go down the line to the module.
    const ProgramRun r = RunCliWithStdout({"info", "--port", sim.path(), "--json"}, false);
    EXPECT_EQ(r.status, kExitOutput) << r.err;
    // The module still answers an ordinary run afterwards.
    const ProgramRun again = RunCli({"info", "--port", sim.path(), "--json"});
    EXPECT_EQ(again.status, kExitOk) << again.err;
}

// Saving over a named pipe would replace it with a regular file (or block on it).
TEST(CliFile, NewRefusesAPipeAndKeepsIt) {
    ScratchDir dir;
    const std::string fifo = dir.File("pipe.qrt");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const ProgramRun r = RunCli({"file", "new", "--type", "0", "-o", fifo});
    EXPECT_EQ(r.status, kExitBadInput);
    EXPECT_NE(r.err.find("Не удалось сохранить файл «" + fifo + "»: это не обычный файл"), std::string::npos)
        << r.err;
    // lstat looks at the name itself without opening it, so the check cannot block on the pipe and
    // would notice a regular file put in its place.
    struct stat st {};
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// The modules' name register holds Windows-1251 bytes; JSON must still be valid UTF-8.
TEST(CliInfo, ANameWithBytesPastAsciiIsPrintedAsItsLetters) {
    // In Windows-1251 0xC0 is А and 0xFF is я. Passed through unchanged, these two bytes would not
    // be valid UTF-8.
    SimProcess sim({"--name", "KVR\xC0\xFF"});
    ASSERT_TRUE(sim.started());
    const ProgramRun json = RunCli({"info", "--port", sim.path(), "--json"});
    ASSERT_EQ(json.status, kExitOk) << json.err;
    EXPECT_EQ(JsonValue(json.out, "name"), "KVRАя") << json.out;
    // The converted name matches no entry of the catalogue, so the type is the one for unknown
    // modules.
    EXPECT_EQ(JsonValue(json.out, "moduleType"), std::to_string(kUnknownModuleType));
    // The text output needs the same conversion as the JSON.
    const ProgramRun text = RunCli({"info", "--port", sim.path()});
    ASSERT_EQ(text.status, kExitOk) << text.err;
    EXPECT_NE(text.out.find("KVRАя"), std::string::npos) << text.out;
}

// A program that opened the port without a lock takes replies unseen: a lost reply names it as
// the possible cause. Where nothing is lost nobody is looked for, and nothing is said.
TEST(CliSharedPort, OtherProgramsOnThePortAreNamed) {
    // `args` starts with the command, and the port is inserted after it once the simulator's path
    // is known. `noteLines` counts lines equal to the note and nothing more.
    struct Case {
        const char* what;
        bool shared;
        std::vector<std::string> args;  // after the port
        std::vector<std::string> sim;
        int status;     // -1: either way
        int noteLines;  // lines that are the note alone: after a lost reply
    };
    const Case cases[] = {
        {"info, shared", true, {"info"}, {}, kExitOk, 0},
        {"info, not shared", false, {"info"}, {}, kExitOk, 0},
        {"info, shared, no reply", true, {"info", "--address", "7"}, {}, kExitNoReply, 1},
        {"read, shared, no reply", true, {"read", "--address", "7"}, {}, kExitNoReply, 1},
        {"read, not shared, no reply", false, {"read", "--address", "7"}, {}, kExitNoReply, 0},
        // Cycles that lose replies: the cause is named once, at the first.
        {"test, shared, replies lost", true, {"test", "--cycles", "3"}, {"--drop-every", "2"}, -1, 1},
    };
    const std::string noReply = ModbusOutcomeMessage(kModbusNoReply);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimProcess sim(c.sim);
        ASSERT_TRUE(sim.started());
        // Declared after the simulator and so destroyed before it: the second program lets go of
        // the terminal while the terminal still exists.
        std::unique_ptr<PortSharer> sharer;
        if (c.shared) {
            sharer = std::make_unique<PortSharer>(sim.path(), "term-logger");
            // The run may start only when the other program really has the port open, or there
            // would be nobody to name.
            ASSERT_TRUE(sharer->holding());
        }
        std::vector<std::string> args = {c.args.front(), "--port", sim.path()};
        args.insert(args.end(), c.args.begin() + 1, c.args.end());
        const ProgramRun r = RunCli(args);
        // With every second reply dropped, the `test` run may end either way, so its status is
        // left open and only its output is judged.
        if (c.status >= 0) {
            EXPECT_EQ(r.status, c.status) << r.err;
        }
        if (c.status == kExitOk) {
            EXPECT_NE(r.out.find(ReportedNameOf(0)), std::string::npos) << r.out;
        }
        // The simulator serves the terminal: it is never taken for a second program.
        EXPECT_EQ(r.err.find("программой kvr-sim"), std::string::npos) << r.err;
        if (!c.shared) {
            // Without a sharer there is no pid to build the note from. The `continue` also keeps
            // the code below from using the null pointer.
            EXPECT_EQ(r.err.find("порт открыт также"), std::string::npos) << r.err;
            continue;
        }
        const std::string note =
            "порт открыт также программой term-logger (pid " + std::to_string(sharer->pid()) + ")";
        int noteLines = 0;
        std::istringstream lines(r.err);
        // Adds 1 for a line that equals the note exactly; a note embedded in a longer message does
        // not count.
        for (std::string line; std::getline(lines, line);) noteLines += line == note;
        EXPECT_EQ(noteLines, c.noteLines) << r.err;
        if (c.status == kExitNoReply) {
            // The note stands directly under the message about the missing reply, so the reader
            // sees the possible cause next to the effect.
            EXPECT_NE(r.err.find(noReply + "\n" + note + "\n"), std::string::npos) << r.err;
        }
        if (c.args.front() == "test") {
            // A cycle that lost its reply still shows up in the monitor's output, as a line
            // without data.
            EXPECT_NE(r.out.find("Нет данных"), std::string::npos) << r.out;
        }
    }
}

// A port another program keeps locked will not open: then who holds it is looked up and named.
TEST(CliSharedPort, APortThatWillNotOpenNamesWhoHoldsIt) {
    SimProcess sim({});
    ASSERT_TRUE(sim.started());
    // Another qrt-cli serves as the holder. Its monitor has no --cycles, so it keeps the port
    // until it is interrupted.
    const pid_t holder = SpawnChild(CliBinary(), {"test", "--port", sim.path()}, -1, -1);
    ASSERT_GT(holder, 0);
    bool holding = false;
    // The holder needs time to start and open the port. Its pid is looked for up to 400 times, 25
    // ms apart, which makes about 10 seconds; running `info` earlier could find the port still
    // free.
    for (int i = 0; i < 400 && !holding; ++i) {
        for (const PortHolder& h : OtherPortHolders(sim.path())) holding = holding || h.pid == holder;
        if (!holding) usleep(25000);
    }
    ASSERT_TRUE(holding);
    const ProgramRun r = RunCli({"info", "--port", sim.path()});
    // The holder is stopped only after `info` has returned, because its end releases the port. Its
    // pid is still needed for the expected text, and waiting for it leaves no zombie behind.
    kill(holder, SIGINT);
    ReapChild(holder, 10000);
    // A port error, not a missing reply: the run does not get as far as asking the module.
    EXPECT_EQ(r.status, kExitPortError) << r.err;
    EXPECT_NE(r.err.find("порт открыт также программой qrt-cli (pid " + std::to_string(holder) + ")"),
              std::string::npos)
        << r.err;
}

}  // namespace

// A two-wire adapter that hears its own request: the copy in front of every answer is dropped.
TEST(CliEcho, ReadAndDconSwitchThroughAnEchoingAdapter) {
    {
        // The block ends the first simulator before the second one starts with other settings.
        SimProcess sim({"--echo", "--type", "20"});
        ASSERT_TRUE(sim.started());
        const ProgramRun r = RunCli({"read", "--port", sim.path(), "--json"});
        EXPECT_EQ(r.status, kExitOk) << r.err;
        // Writing goes through the echo as well. Output 3 switched on is 1 << 3 = 0x0008 in
        // register 0.
        const ProgramRun t =
            RunCli({"test", "--port", sim.path(), "--cycles", "2", "--set-output", "3=on", "--json"});
        EXPECT_EQ(t.status, kExitOk) << t.err;
        EXPECT_TRUE(Eventually([&] { return sim.holding().at(0) == 0x0008; }));
    }
    {
        // DCON requests are text and Modbus requests are binary, and this run sends both, so the
        // echo has to be dropped in either form.
        SimProcess sim({"--echo", "--protocol", "dcon", "--dcon-checksum", "on"});
        ASSERT_TRUE(sim.started());
        const ProgramRun r =
            RunCli({"info", "--port", sim.path(), "--protocol", "dcon", "--dcon-checksum", "on", "--json"});
        EXPECT_EQ(r.status, kExitOk) << r.err;
        EXPECT_TRUE(Eventually([&] { return sim.stateValue("protocol") == "modbus"; }));
    }
}

// The adapter is pulled out while the monitor runs: a port error naming the port, not a
// silent module.
TEST(CliTest, PortLostEndsTheMonitorWithAPortError) {
    // Nothing but the loss of the port can end the monitor here, since the run below has no
    // --cycles.
    SimProcess sim({"--close-after", "4"});
    ASSERT_TRUE(sim.started());
    const std::string port = sim.path();
    const ProgramRun r = RunCli({"test", "--port", port, "--json"});
    EXPECT_EQ(r.status, kExitPortError) << r.err;
    // The message appears once and names the port as the user gave it.
    EXPECT_EQ(Count(r.err, "Потеряна связь с COM портом " + port), 1u) << r.err;
    // The simulator ended with status 0, so the port went away because it was told to close it and
    // not because it crashed.
    EXPECT_EQ(sim.stop(), 0);
}

TEST(CliOptions, AValueGivenTwiceOrASpeedOutsideTheTableIsAUsageErrorBeforeThePortOpens) {
    SimProcess sim({"--type", "0"});
    ASSERT_TRUE(sim.started());
    const std::string port = sim.path();
    ScratchDir dir;
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // A repeated option is refused even when both values are equal, as with --port, and when the
    // spellings differ, as with `--address=1` and `--address 1`. The last row repeats nothing: it
    // gives a speed that is not in the table.
    const std::vector<Case> cases = {
        {{"write", "--port", port, "--port", port, "--set", "filterOne=3"}, "--port указан дважды"},
        {{"info", "--port", port, "--speed", "115200", "--speed", "9600"}, "--speed указан дважды"},
        {{"read", "--port", port, "--address=1", "--address", "1"}, "--address указан дважды"},
        {{"restore", "--port", port, "--dir", dir.path(), "--address", "5", "--address", "6"},
         "--address указан дважды"},
        {{"restore", "--port", port, "--dir", dir.path(), "--dir", dir.path(), "--address", "5"},
         "--dir указан дважды"},
        {{"verify", "--port", port, "--file", "a.qrt", "--file=b.qrt"}, "--file указан дважды"},
        {{"backup", "--port", port, "--dir", dir.path(), "--dir", dir.path()}, "--dir указан дважды"},
        {{"scan", "--port", port, "--speeds", "9600", "--speeds", "115200"}, "--speeds указан дважды"},
        {{"test", "--port", port, "--cycles", "1", "--cycles", "2"}, "--cycles указан дважды"},
        {{"info", "--port", port, "--lang", "ru", "--lang", "en"}, "--lang указан дважды"},
        {{"write", "--port", port, "--speed", "12345", "--set", "filterOne=3"}, "--speed '12345'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const ProgramRun r = RunCli(c.args);
        EXPECT_EQ(r.status, kExitBadInput) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // Checked once after the loop, and it covers all the cases: none of them sent the module a
    // request, and none left anything in the folder given as --dir.
    EXPECT_TRUE(sim.requests().empty());
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}
