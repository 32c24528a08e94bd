// qrt-cli through a real serial server: Debian's ser2net in front of a kvr-sim pseudo-terminal,
// with its RFC 2217 accepter (the tool sets the line) and its raw TCP accepter (the line is the
// server's), and the faults of a network: a server gone mid-exchange, a refused port, a name
// that does not resolve.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <modbus.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "CliRun.h"
#include "ScratchDir.h"
#include "Ser2net.h"
#include "cli/ExitCodes.h"

namespace {

// ser2net lets go of the device a moment after a client leaves, and turns the next client away
// until it has: each run starts once the last one's connection is settled.
ProgramRun RunCliViaServer(const std::vector<std::string>& args) {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    return RunCli(args);
}

TEST(NetLineCli, Rfc2217SearchesOverSpeedsAndFollowsAWriteThatMovesTheModule) {
    SimProcess sim({"--speed", "115200", "--address", "3"});
    ASSERT_TRUE(sim.started());
    Ser2net server(sim.path(), "9600n81");  // the server's own settings: the tool sets its own
    ASSERT_TRUE(server.started());
    const std::string url = server.rfc2217Url();

    const ProgramRun found = RunCliViaServer({"search", "--port", url, "--json"});
    ASSERT_EQ(found.status, kExitOk) << found.err;
    EXPECT_EQ(JsonValue(found.out, "speed"), "115200");
    EXPECT_EQ(JsonValue(found.out, "address"), "3");
    EXPECT_NE(found.err.find("Скорость-230400 б/сек"), std::string::npos)
        << "the search went over the speeds";

    const ProgramRun moved = RunCliViaServer(
        {"write", "--port", url, "--speed", "115200", "--address", "3", "--set", "speed=19200", "--json"});
    ASSERT_EQ(moved.status, kExitOk) << moved.err;
    EXPECT_EQ(JsonValue(moved.out, "confirmed"), "true") << "read back through the server at the new speed";
    EXPECT_TRUE(WaitForState(sim.statePath(), [](const SimState& s) { return s.speed == 19200; }));

    const ProgramRun scan = RunCliViaServer({"scan", "--port", url, "--speeds", "19200,115200", "--json"});
    ASSERT_EQ(scan.status, kExitOk) << scan.err;
    EXPECT_NE(scan.out.find(R"("address": 3, "speed": 19200)"), std::string::npos) << scan.out;
    EXPECT_EQ(Count(scan.out, R"("address": )"), 1u) << scan.out;
}

TEST(NetLineCli, RawTcpScansOnceAtTheLinesSpeedAndAWriteOfANewSpeedWarns) {
    SimProcess sim({"--speed", "9600", "--address", "4"});
    ASSERT_TRUE(sim.started());
    Ser2net server(sim.path(), "9600n81");
    ASSERT_TRUE(server.started());
    const std::string url = server.rawUrl();

    const ProgramRun scan = RunCliViaServer({"scan", "--port", url, "--speed", "9600", "--json"});
    ASSERT_EQ(scan.status, kExitOk) << scan.err;
    EXPECT_NE(scan.out.find(R"("address": 4, "speed": 9600)"), std::string::npos) << scan.out;
    EXPECT_NE(scan.err.find("адреса опрашиваются один раз, на скорости 9600 бит/с"), std::string::npos)
        << scan.err;
    EXPECT_EQ(scan.err.find("Скорость-230400"), std::string::npos) << "no other speed was tried";

    const ProgramRun moved = RunCliViaServer(
        {"write", "--port", url, "--speed", "9600", "--address", "4", "--set", "speed=19200", "--json"});
    ASSERT_EQ(moved.status, kExitOk) << moved.err;
    EXPECT_EQ(JsonValue(moved.out, "confirmed"), "false");
    EXPECT_NE(moved.err.find("настройте сервер на новую скорость"), std::string::npos) << moved.err;
    EXPECT_TRUE(WaitForState(sim.statePath(), [](const SimState& s) { return s.speed == 19200; }));
    // The server is still at 9600: the module is out of reach until it is set to follow.
    const ProgramRun after = RunCliViaServer({"info", "--port", url, "--speed", "19200", "--address", "4"});
    EXPECT_EQ(after.status, kExitNoReply) << after.err;

    // Commissioning to another speed through such a line is refused before anything is sent.
    ScratchDir dir;
    const std::string set = dir.path() + "/set.qrt";
    ASSERT_EQ(RunCli({"file", "new", "--type", "0", "-o", set, "--set", "speed=9600"}).status, kExitOk);
    const int before = static_cast<int>(sim.requests().size());
    const ProgramRun commission = RunCliViaServer({"commission", "--port", url, "--speed", "19200", "--file",
                                                   set, "--first-address", "20", "--count", "1"});
    EXPECT_EQ(commission.status, kExitBadInput) << commission.err;
    EXPECT_NE(commission.err.find("через него не вводятся"), std::string::npos) << commission.err;
    EXPECT_EQ(static_cast<int>(sim.requests().size()), before);
}

TEST(NetLineCli, Rfc2217CommissionsAModuleFromItsFactorySettings) {
    ScratchDir dir;
    const std::string set = dir.path() + "/set.qrt";
    ASSERT_EQ(RunCli({"file", "new", "--type", "0", "-o", set, "--set", "speed=9600"}).status, kExitOk);
    SimProcess sim({"--stream", "1"});
    ASSERT_TRUE(sim.started());
    Ser2net server(sim.path(), "115200n81");
    ASSERT_TRUE(server.started());
    const std::string report = dir.path() + "/report.csv";
    const ProgramRun r = RunCliViaServer({"commission", "--port", server.rfc2217Url(), "--file", set,
                                          "--first-address", "12", "--count", "1", "--report", report});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    std::ifstream in(report);
    std::stringstream all;
    all << in.rdbuf();
    EXPECT_NE(all.str().find(",12,9600,ok"), std::string::npos) << all.str();
}

TEST(NetLineCli, AServerGoneMidMonitorIsALostPortAndOtherFaultsNameTheHost) {
    SimProcess sim({"--speed", "9600"});
    ASSERT_TRUE(sim.started());
    Ser2net server(sim.path(), "9600n81");
    ASSERT_TRUE(server.started());
    const std::string url = server.rawUrl();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ScratchDir dir;
    const std::string errPath = dir.path() + "/err";
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t monitor = SpawnChild(CliBinary(), {"test", "--port", url, "--speed", "9600"}, out, err);
    ::close(err);
    ::close(out);
    ASSERT_GT(monitor, 0);
    EXPECT_TRUE(Eventually([&] { return sim.requests().size() >= 3; }))
        << "the monitor polls through the server";
    server.kill();
    EXPECT_EQ(ReapChild(monitor, 10000), kExitPortError);
    std::ifstream in(errPath);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Потеряна связь с " + url), std::string::npos) << text.str();

    const ProgramRun refused = RunCli({"info", "--port", url});  // nobody listens there now
    EXPECT_EQ(refused.status, kExitPortError);
    EXPECT_NE(refused.err.find("соединение отклонено"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find(url.substr(6)), std::string::npos) << refused.err;

    const ProgramRun unknown = RunCli({"info", "--port", "modbus-tcp://no-such-gateway.invalid:502"});
    EXPECT_EQ(unknown.status, kExitPortError);
    EXPECT_NE(unknown.err.find("no-such-gateway.invalid:502: имя узла не найдено"), std::string::npos)
        << unknown.err;

    const ProgramRun bad = RunCli({"info", "--port", "tcp://host-without-port"});
    EXPECT_EQ(bad.status, kExitBadInput) << bad.err;
}

TEST(NetLineCli, ModbusTcpGatewayCarriesModbusOnlyAndKeepsTheLinesSpeed) {
    const int port = FreeLoopbackPort();
    SimProcess sim({"--address", "7", "--speed", "19200", "--listen", "modbus-tcp:" + std::to_string(port)});
    ASSERT_TRUE(sim.started());
    ASSERT_TRUE(WaitForListener(port));
    const std::string url = "modbus-tcp://127.0.0.1:" + std::to_string(port);

    const ProgramRun info = RunCli({"info", "--port", url, "--speed", "19200", "--address", "7", "--json"});
    ASSERT_EQ(info.status, kExitOk) << info.err;
    EXPECT_EQ(JsonValue(info.out, "firmware"), "01.02") << info.out;

    // Nobody at address 8: the gateway's "target failed to respond" is a silent module.
    const ProgramRun none = RunCli({"info", "--port", url, "--address", "8"});
    EXPECT_EQ(none.status, kExitNoReply) << none.err;

    const ProgramRun dcon = RunCli({"info", "--port", url, "--address", "7", "--protocol", "dcon"});
    EXPECT_EQ(dcon.status, kExitBadInput) << dcon.err;
    EXPECT_NE(dcon.err.find("передаёт только Modbus"), std::string::npos) << dcon.err;

    const ProgramRun speed =
        RunCli({"write", "--port", url, "--speed", "19200", "--address", "7", "--set", "speed=9600"});
    EXPECT_EQ(speed.status, kExitBadInput) << speed.err;
    EXPECT_NE(speed.err.find("задаются на шлюзе"), std::string::npos) << speed.err;
    EXPECT_EQ(sim.requestsStartingWith("07 10"), 0) << "nothing was written";

    // An independent Modbus TCP master sees the same gateway.
    modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
    ASSERT_NE(ctx, nullptr);
    ASSERT_EQ(modbus_connect(ctx), 0);
    modbus_set_slave(ctx, 7);
    std::uint16_t regs[26] = {};
    EXPECT_EQ(modbus_read_registers(ctx, 0, 26, regs), 26);
    EXPECT_EQ(regs[20], 7);
    modbus_set_response_timeout(ctx, 3, 0);  // past the gateway's own second
    modbus_set_slave(ctx, 9);
    EXPECT_EQ(modbus_read_registers(ctx, 0, 1, regs), -1);
    EXPECT_EQ(errno, EMBXGTAR);
    modbus_close(ctx);
    modbus_free(ctx);
}

// Through a gateway every request is answered by the gateway itself, late when the module is
// silent: the scan waits for each answer, so a late "target failed" is never taken for the next
// address's answer and the gateway is never asked while it still waits ("busy").
TEST(NetLineCli, ScanThroughAGatewayListsExactlyItsModules) {
    const int port = FreeLoopbackPort();
    // 60 ms before the gateway gives up on a silent unit: longer than a probe of a serial line waits.
    SimProcess sim({"--address", "7", "--speed", "19200", "--module", "20:10:19200", "--module",
                    "200:11:19200", "--gateway-silence", "60", "--listen",
                    "modbus-tcp:" + std::to_string(port)});
    ASSERT_TRUE(sim.started());
    ASSERT_TRUE(WaitForListener(port));
    const std::string url = "modbus-tcp://127.0.0.1:" + std::to_string(port);

    const ProgramRun scan = RunCli({"scan", "--port", url, "--speed", "19200", "--json"});
    ASSERT_EQ(scan.status, kExitOk) << scan.err;
    for (const char* address : {"7", "20", "200"})
        EXPECT_NE(scan.out.find(std::string(R"("address": )") + address + R"(, "speed": 19200)"),
                  std::string::npos)
            << address << ": " << scan.out;
    EXPECT_EQ(Count(scan.out, R"("address": )"), 3u) << scan.out;
    EXPECT_EQ(scan.out.find("busy"), std::string::npos) << scan.out;
}

// A gateway that only ever says "busy" has shown no module: zero modules, the address listed as
// busy, and an exit status that is not success. The gateway says it itself (its answer does not
// wait on the module side, which a busy machine may hold up past the gateway's short silence).
TEST(NetLineCli, AnAddressAGatewayKeepsBusyIsNeverAModule) {
    const int port = FreeLoopbackPort();
    SimProcess sim({"--address", "7", "--speed", "19200", "--gateway-busy", "7", "--gateway-silence", "5",
                    "--listen", "modbus-tcp:" + std::to_string(port)});
    ASSERT_TRUE(sim.started());
    ASSERT_TRUE(WaitForListener(port));
    const std::string url = "modbus-tcp://127.0.0.1:" + std::to_string(port);

    const ProgramRun scan = RunCli({"scan", "--port", url, "--speed", "19200", "--json"});
    EXPECT_EQ(scan.status, kExitBadReply) << scan.err;
    EXPECT_NE(scan.out.find(R"("modules": [])"), std::string::npos) << scan.out;
    EXPECT_NE(scan.out.find(R"("busy": [{"address": 7, "speed": 19200}])"), std::string::npos) << scan.out;

    const ProgramRun text = RunCli({"scan", "--port", url, "--speed", "19200"});
    EXPECT_EQ(text.status, kExitBadReply) << text.err;
    EXPECT_NE(text.out.find("Адрес 7, 19200 бит/с: шлюз отвечает \"занят\""), std::string::npos) << text.out;
}

// A serial server that keeps its line at its own speed and says so in its confirmations: the
// module is listed once, at the speed it has, and a write that would move it is refused before
// the module is told anything.
TEST(NetLineCli, Rfc2217ServerThatKeepsItsSpeedIsBelievedByScanAndWrite) {
    const int port = FreeLoopbackPort();
    SimProcess sim({"--address", "3", "--speed", "115200", "--server-fixed-speed", "--listen",
                    "rfc2217:" + std::to_string(port)});
    ASSERT_TRUE(sim.started());
    ASSERT_TRUE(WaitForListener(port));
    const std::string url = "rfc2217://127.0.0.1:" + std::to_string(port);

    const ProgramRun scan = RunCli({"scan", "--port", url, "--speeds", "115200,9600,1200", "--json"});
    ASSERT_EQ(scan.status, kExitOk) << scan.err;
    EXPECT_NE(scan.out.find(R"("address": 3, "speed": 115200)"), std::string::npos) << scan.out;
    EXPECT_EQ(Count(scan.out, R"("address": )"), 1u) << scan.out;
    EXPECT_NE(scan.err.find("не установил скорость 9600 бит/с (подтвердил: 115200)"), std::string::npos)
        << scan.err;

    const ProgramRun write =
        RunCli({"write", "--port", url, "--speed", "115200", "--address", "3", "--set", "speed=9600"});
    EXPECT_EQ(write.status, kExitBadInput) << write.err;
    EXPECT_NE(write.err.find("не установил скорость 9600 бит/с"), std::string::npos) << write.err;
    EXPECT_EQ(sim.requestsStartingWith("03 10"), 0) << "nothing was written";
    EXPECT_TRUE(WaitForState(sim.statePath(), [](const SimState& s) { return s.speed == 115200; }));
}

int ConnectLoopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

// A client that connects and then says nothing (a program left open, a connection whose other
// end vanished) holds a serial server's line only until another client comes after it has idled.
TEST(NetLineCli, AnIdleClientGivesTheServersLineUpToTheNext) {
    const int port = FreeLoopbackPort();
    SimProcess sim({"--address", "5", "--speed", "19200", "--listen", "tcp:" + std::to_string(port)});
    ASSERT_TRUE(sim.started());
    ASSERT_TRUE(WaitForListener(port));
    const int idle = ConnectLoopback(port);
    ASSERT_GE(idle, 0);
    // Idle for longer than a server lets a client keep the line without a word.
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    const ProgramRun info = RunCli({"info", "--port", "tcp://127.0.0.1:" + std::to_string(port), "--speed",
                                    "19200", "--address", "5", "--json"});
    EXPECT_EQ(info.status, kExitOk) << info.err;
    EXPECT_EQ(JsonValue(info.out, "firmware"), "01.02") << info.out;
    // The idle client was let go: its end reads the close.
    char byte = 0;
    EXPECT_EQ(::recv(idle, &byte, 1, 0), 0);
    ::close(idle);
}

// Several masters on one gateway at once: each request is answered to its own client under its
// own transaction id, however they interleave.
TEST(NetLineCli, AGatewayServesSeveralClientsInTurn) {
    const int port = FreeLoopbackPort();
    SimProcess sim({"--address", "7", "--speed", "115200", "--module", "9:10:115200", "--gateway-silence",
                    "50", "--listen", "modbus-tcp:" + std::to_string(port)});
    ASSERT_TRUE(sim.started());
    ASSERT_TRUE(WaitForListener(port));
    constexpr int kMasters = 3;
    constexpr int kReads = 20;
    std::vector<int> good(kMasters, 0);
    std::vector<std::thread> masters;
    for (int m = 0; m < kMasters; ++m) {
        masters.emplace_back([&, m] {
            modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
            if (ctx == nullptr || modbus_connect(ctx) != 0) return;
            modbus_set_response_timeout(ctx, 5, 0);
            for (int i = 0; i < kReads; ++i) {
                // Masters 0 and 2 ask module 7, master 1 module 9: each must get its own module's
                // address register back.
                const int unit = m == 1 ? 9 : 7;
                modbus_set_slave(ctx, unit);
                std::uint16_t reg = 0;
                if (modbus_read_registers(ctx, 20, 1, &reg) == 1 && reg == unit)
                    ++good[static_cast<std::size_t>(m)];
            }
            modbus_close(ctx);
            modbus_free(ctx);
        });
    }
    for (std::thread& t : masters) t.join();
    EXPECT_EQ(good, std::vector<int>(kMasters, kReads));
}

}  // namespace
