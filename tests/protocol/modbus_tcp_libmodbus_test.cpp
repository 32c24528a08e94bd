// The Modbus master through a Modbus TCP line against libmodbus's TCP server, an independent
// peer: the master's RTU frames go out as MBAP frames and the answers, exceptions included,
// come back as the master reads them from a serial line.
#include <gtest/gtest.h>
#include <modbus.h>

#include <atomic>
#include <string>
#include <thread>

#include "Ser2net.h"
#include "link/NamedLine.h"
#include "protocol/CModbusCom.h"
#include "support/DiagnosticCapture.h"

namespace {

class LibmodbusTcpServer {
  public:
    LibmodbusTcpServer() : port_(FreeLoopbackPort()) {
        ctx_ = modbus_new_tcp("127.0.0.1", port_);
        map_ = modbus_mapping_new(0, 0, 32, 0);
        for (int i = 0; i < 32; ++i) map_->tab_registers[i] = static_cast<std::uint16_t>(0x100 + i);
        listen_ = modbus_tcp_listen(ctx_, 1);
        thread_ = std::thread([this] {
            int s = listen_;
            if (modbus_tcp_accept(ctx_, &s) < 0) return;
            std::uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
            for (;;) {
                const int rc = modbus_receive(ctx_, query);
                if (rc > 0) {
                    lastUnit = query[6];
                    modbus_reply(ctx_, query, rc, map_);
                } else if (rc < 0) {
                    break;
                }
            }
        });
    }
    // Waits for the client to have gone: the registers are the test's to read from then on.
    void join() {
        if (thread_.joinable()) thread_.join();
    }
    ~LibmodbusTcpServer() {
        join();
        modbus_close(ctx_);
        modbus_free(ctx_);
        modbus_mapping_free(map_);
    }
    std::string url() const { return "modbus-tcp://127.0.0.1:" + std::to_string(port_); }
    modbus_mapping_t* map() { return map_; }
    std::atomic<int> lastUnit{-1};

  private:
    int port_;
    modbus_t* ctx_ = nullptr;
    modbus_mapping_t* map_ = nullptr;
    int listen_ = -1;
    std::thread thread_;
};

TEST(ModbusTcpLibmodbus, ReadsWritesAndExceptionsThroughTheGatewayLine) {
    LibmodbusTcpServer server;
    {
        NamedLine line;
        DiagnosticCapture diagnostics(line);
        ASSERT_TRUE(line.Open(server.url(), 115200, Parity::None, 8, StopBits::One));
        CModbusCom modbus(line);
        ModbusExchange ex;
        ex.request.address = 17;

        const ModbusAnswer read = modbus.ReadRegisters(ex, kReadHoldingRegisters, 4, 6);
        ASSERT_TRUE(read.ok()) << read.result;
        EXPECT_EQ(server.lastUnit, 17) << "the module address is the unit id";
        for (int i = 0; i < 6; ++i) EXPECT_EQ(read.registers[static_cast<std::size_t>(i)], 0x104 + i);

        EXPECT_TRUE(modbus.WriteRegister(ex, 2, 0xFFFF).ok()) << "0xFF bytes pass as they are";
        const std::uint16_t values[] = {0x1111, 0x2222, 0x3333};
        EXPECT_TRUE(modbus.WriteRegisters(ex, 10, values).ok());

        // libmodbus answers a read past its registers with exception 2: a module's exception,
        // not a missing reply.
        EXPECT_EQ(modbus.ReadRegisters(ex, kReadHoldingRegisters, 30, 10).result, kModbusIllegalAddress);
        EXPECT_FALSE(line.Lost());
        line.Close();
    }
    server.join();
    EXPECT_EQ(server.map()->tab_registers[2], 0xFFFF);
    EXPECT_EQ(server.map()->tab_registers[11], 0x2222);
}

}  // namespace
