#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "CliRun.h"
#include "Pty.h"
#include "cli/ExitCodes.h"
#include "model/ModuleCatalogue.h"
#include "protocol/CModbusCom.h"
#include "protocol/Outcome.h"

namespace {

constexpr const char* kConnected =
    "Соединение установлено, изменените необходимые параметры, затем запишите параметры в модуль";

struct InfoCase {
    std::vector<std::string> sim;
    std::string name;
    int type;
};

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
    EXPECT_EQ(JsonValue(r.out, "description"), ModuleTypeText(c.type));
    EXPECT_EQ(JsonValue(r.out, "firmware"), "02.11");
    EXPECT_NE(r.err.find(kConnected), std::string::npos);
}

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
    SimProcess sim({"--protocol", "dcon", "--dcon-checksum", "on", "--address", "12", "--speed", "9600"});
    ASSERT_TRUE(sim.started());
    const ProgramRun r = RunCli({"info", "--port", sim.path(), "--speed", "9600", "--address", "12",
                                 "--protocol", "dcon", "--dcon-checksum", "on", "--json"});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(Count(r.err, "Протокол связи модуля переведен на протокол Modbus"), 1u);
    EXPECT_TRUE(Eventually([&] { return sim.stateValue("protocol") == "modbus"; }));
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
    EXPECT_EQ(JsonValue(r.out, "safe[15]"), "Отключен");
    EXPECT_EQ(JsonValue(r.out, "filterZero"), "<missing>");  // not a field of an output module

    const ProgramRun human = RunCli({"read", "--port", sim.path()});
    ASSERT_EQ(human.status, kExitOk);
    EXPECT_NE(human.out.find("Параметры интерфейса RS485"), std::string::npos);
    EXPECT_NE(human.out.find("Скорость"), std::string::npos);
}

TEST(CliWrite, AddressAndSpeedThenReadBackAtTheNewSettings) {
    SimProcess sim({"--type", "1"});
    ASSERT_TRUE(sim.started());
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
    EXPECT_EQ(sim.holding().at(2), 44);
    // Only what was named changed: the filter of logical zero kept the module's value.
    const auto before = sim.holding().at(1);

    const ProgramRun r =
        RunCli({"read", "--port", sim.path(), "--address", "5", "--speed", "19200", "--json"});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(JsonValue(r.out, "address"), "5");
    EXPECT_EQ(JsonValue(r.out, "filterZero"), std::to_string(before));
    EXPECT_EQ(RunCli({"read", "--port", sim.path()}).status, kExitNoReply);
}

TEST(CliWrite, ProtocolDconIsConfirmedByTheChecksumCommand) {
    SimProcess sim({});
    ASSERT_TRUE(sim.started());
    const ProgramRun w = RunCli(
        {"write", "--port", sim.path(), "--set", "protocol=DCON", "--set", "dconChecksum=Включен", "--json"});
    ASSERT_EQ(w.status, kExitOk) << w.err;
    EXPECT_EQ(JsonValue(w.out, "confirmedBy"), "dcon");
    EXPECT_TRUE(Eventually([&] { return sim.stateValue("protocol") == "dcon"; }));
    EXPECT_EQ(sim.stateValue("dconChecksum"), "true");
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
    ASSERT_EQ(RunCli({"file", "new", "--type", "20", "-o", own, "--set", "powerOn[3]=Включен", "--set",
                      "safe[15]=Включен", "--set", "watchdogTimeout=2.5"})
                  .status,
              kExitOk);
    ASSERT_EQ(RunCli({"file", "new", "--type", "0", "-o", other}).status, kExitOk);

    const auto before = sim.holding();
    const ProgramRun refused = RunCli({"write", "--port", sim.path(), other, "--json"});
    EXPECT_EQ(refused.status, kExitBadInput);
    EXPECT_NE(refused.err.find("составлен для модуля типа 0"), std::string::npos) << refused.err;
    EXPECT_TRUE(refused.out.empty());
    EXPECT_EQ(sim.holding(), before);

    const ProgramRun w = RunCli({"write", "--port", sim.path(), own, "--json"});
    ASSERT_EQ(w.status, kExitOk) << w.err;
    EXPECT_TRUE(Eventually([&] { return sim.holding().at(6) == 0x0008; }));
    EXPECT_EQ(sim.holding().at(5), 0x8000);
    EXPECT_EQ(sim.holding().at(3) & 0xFF, 25);
}

struct FaultCase {
    std::vector<std::string> sim;
    int exitCode;
    int resultCode;
};

class CliFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(CliFaults, GiveTheMessageAndTheExitStatus) {
    const FaultCase c = GetParam();
    SimProcess sim(c.sim);
    ASSERT_TRUE(sim.started());
    const auto before = sim.state();
    for (const char* cmd : {"info", "write"}) {
        std::vector<std::string> args = {cmd, "--port", sim.path(), "--json"};
        if (std::string(cmd) == "write") args.insert(args.end(), {"--set", "address=9"});
        const ProgramRun r = RunCli(args);
        EXPECT_EQ(r.status, c.exitCode) << cmd;
        EXPECT_EQ(Count(r.err, std::string(ModbusOutcomeMessage(c.resultCode))), 1u) << cmd << ": " << r.err;
        EXPECT_TRUE(r.out.empty()) << cmd;
    }
    EXPECT_EQ(sim.stateValue("address"), "1");
}

INSTANTIATE_TEST_SUITE_P(
    Sim, CliFaults,
    ::testing::Values(FaultCase{{"--drop-every", "1"}, kExitNoReply, kModbusNoReply},
                      FaultCase{{"--bad-crc"}, kExitBadReply, kModbusBadCrc},
                      FaultCase{{"--exception", "2"}, kExitBadReply, kModbusIllegalAddress},
                      FaultCase{{"--wrong-address", "7"}, kExitBadReply, kModbusMismatch}));

TEST(CliLink, PortTextsAndAddressesGiveTheirMessages) {
    ScratchDir dir;
    const Pty pty;  // nobody answers on it
    ASSERT_TRUE(pty.IsOpen());
    const std::string name = pty.Path();
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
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
    // A port the system refuses: the message, then the path and the system's reason.
    const ProgramRun refused = RunCli({"info", "--port", "/dev/qrt-no-such-port"});
    EXPECT_EQ(Count(refused.err, "Не удалось открыть COM порт, проверьте настройки\n/dev/qrt-no-such-port: " +
                                     std::generic_category().message(ENOENT) + "\n"),
              1u)
        << refused.err;
}

TEST(CliFile, NewThenShowRoundTripsTheFields) {
    ScratchDir dir;
    const std::string path = dir.path() + "/p.qrt";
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
    EXPECT_EQ(JsonValue(shown.out, "watchdogReset"), "Включен");

    struct Bad {
        std::vector<std::string> args;
    };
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

}  // namespace
