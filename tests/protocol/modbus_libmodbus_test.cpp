// Our Modbus master against an independent RTU server (libmodbus) over two joined pseudo-terminals.
#include <gtest/gtest.h>
#include <modbus/modbus.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>
#include <vector>

#include "Pty.h"
#include "link/serialcom.h"
#include "protocol/CModbusCom.h"

namespace {

constexpr int kSlave = 1;
// Registers 0 to 39 exist, so the tests use addresses 100 and 1000 to provoke an illegal address
// exception.
constexpr int kRegisters = 40;

// A libmodbus RTU server at address 1 with 40 holding and 40 input registers from 0.
class LibmodbusServer {
  public:
    // The registers are filled before the thread starts, so that step needs no lock. Any failure
    // returns early with connected still false; ok() then reports it, and the destructor frees
    // whatever was created.
    explicit LibmodbusServer(const std::string& path) {
        ctx = modbus_new_rtu(path.c_str(), 9600, 'N', 8, 1);
        map = modbus_mapping_new(0, 0, kRegisters, kRegisters);
        if (!ctx || !map) return;
        for (int i = 0; i < kRegisters; ++i) {
            // Holding registers count up from 0x1000 and input registers down from 0xF000, so a
            // read from the wrong table cannot pass.
            map->tab_registers[i] = static_cast<std::uint16_t>(0x1000 + i);
            map->tab_input_registers[i] = static_cast<std::uint16_t>(0xF000 - i);
        }
        modbus_set_slave(ctx, kSlave);
        // Wake up now and then to see whether the test is over.
        modbus_set_indication_timeout(ctx, 0, 100000);
        if (modbus_connect(ctx) != 0) return;
        connected = true;
        worker = std::thread([this] { Serve(); });
    }
    // The thread uses both the context and the mapping, so it must be joined before either is
    // freed. The join can take about as long as the 100 ms indication timeout.
    ~LibmodbusServer() {
        stop = true;
        if (worker.joinable()) worker.join();
        if (ctx) {
            if (connected) modbus_close(ctx);
            modbus_free(ctx);
        }
        if (map) modbus_mapping_free(map);
    }
    bool ok() const { return connected; }

    // Called from the test's thread, so it takes the lock that Serve holds while it answers.
    // libmodbus stores a written value before it sends the reply, so once the master has its
    // answer the new value is here.
    std::uint16_t Holding(int i) {
        std::lock_guard<std::mutex> lock(mutex);
        return map->tab_registers[i];
    }

  private:
    void Serve() {
        std::uint8_t request[MODBUS_RTU_MAX_ADU_LENGTH];
        while (!stop) {
            const int n = modbus_receive(ctx, request);
            // A timeout gives -1 and a request for another address gives 0; both just lead back to
            // the check of stop.
            if (n <= 0) continue;
            std::lock_guard<std::mutex> lock(mutex);
            modbus_reply(ctx, request, n, map);
        }
    }

    modbus_t* ctx = nullptr;
    modbus_mapping_t* map = nullptr;
    bool connected = false;
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::thread worker;
};

class ModbusAgainstLibmodbus : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(relay.IsOpen());
        server = std::make_unique<LibmodbusServer>(relay.PathB());
        ASSERT_TRUE(server->ok());
        ASSERT_TRUE(port.Open(relay.PathA(), 9600, Parity::None, 8, StopBits::One));
        // Index 3 is 9600, the speed both ends open with, and it also fills in the 3.46 ms silent
        // interval that SetReplyTimeouts needs.
        CModbusCom::SpeedFromIndex(ex, 3);
        // Plenty of room: the server shares two cores with other tests.
        ASSERT_TRUE(port.SetReplyTimeouts(ex.silentIntervalMs, 256, 2000));
        ex.request.address = kSlave;
    }

    // Sends one read request and returns CheckReply's result for the answer, leaving the decoded
    // reply in ex. A failed send returns -100, which is none of the result codes, so it cannot
    // pass for a Modbus outcome.
    int Read(std::uint8_t function, std::uint16_t start, std::uint16_t count) {
        ex.request.function = function;
        ex.request.startRegister = start;
        ex.request.count = count;
        if (!master.SendReadRequest(ex)) return -100;
        return CModbusCom::CheckReply(ex, master.ReceiveReadReply(ex));
    }

    // The order matters: members are destroyed from last to first, so the port goes before the
    // server is joined, and the relay carrying both outlives them. The master is built on port and
    // must come after it.
    PtyRelay relay;
    std::unique_ptr<LibmodbusServer> server;
    CSerialCom port;
    CModbusCom master{port};
    ModbusExchange ex;
};

TEST_F(ModbusAgainstLibmodbus, ReadsHoldingAndInputRegisters) {
    ASSERT_EQ(Read(3, 0, 26), kModbusOk);
    EXPECT_EQ(ex.reply.address, kSlave);
    EXPECT_EQ(ex.reply.function, 3);
    EXPECT_EQ(ex.reply.quantity, 26);
    for (int i = 0; i < 26; ++i) EXPECT_EQ(ex.reply.registers[i], 0x1000 + i) << i;

    // A start other than 0 checks the offset: the first value must be 0xF000 - 5 = 0xEFFB.
    ASSERT_EQ(Read(4, 5, 3), kModbusOk);
    EXPECT_EQ(ex.reply.function, 4);
    EXPECT_EQ(ex.reply.quantity, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ex.reply.registers[i], 0xF000 - 5 - i) << i;
}

TEST_F(ModbusAgainstLibmodbus, WritesSingleAndMultipleRegisters) {
    ex.request.function = 6;
    ex.request.startRegister = 20;
    ex.request.values[0] = 0xBEEF;
    ASSERT_TRUE(master.SendWriteSingle(ex));
    const int single = master.ReceiveWriteReply(ex);
    EXPECT_EQ(single, 8);
    ASSERT_EQ(CModbusCom::CheckReply(ex, single), kModbusOk);
    EXPECT_EQ(ex.reply.echoRegister, 20);
    // For a single write the reply echoes the value where a multiple write returns its count.
    EXPECT_EQ(ex.reply.quantity, 0xBEEF);
    EXPECT_EQ(server->Holding(20), 0xBEEF);

    ex.request.function = 16;
    ex.request.startRegister = 30;
    ex.request.count = 7;
    for (int i = 0; i < 7; ++i) ex.request.values[i] = static_cast<std::uint16_t>(0xA5A0 + i);
    ASSERT_TRUE(master.SendWriteMultiple(ex));
    const int multiple = master.ReceiveWriteReply(ex);
    EXPECT_EQ(multiple, 8);
    ASSERT_EQ(CModbusCom::CheckReply(ex, multiple), kModbusOk);
    EXPECT_EQ(ex.reply.echoRegister, 30);
    EXPECT_EQ(ex.reply.quantity, 7);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(server->Holding(30 + i), 0xA5A0 + i) << i;
    // Registers 29 and 37 border the written range 30 to 36 and must keep their first values.
    EXPECT_EQ(server->Holding(29), 0x1000 + 29);
    EXPECT_EQ(server->Holding(37), 0x1000 + 37);

    // What was written reads back through our own master as well.
    ASSERT_EQ(Read(3, 20, 17), kModbusOk);
    EXPECT_EQ(ex.reply.registers[0], 0xBEEF);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(ex.reply.registers[10 + i], 0xA5A0 + i);
}

// The operations' calls: request, answer and its strict check in one.
TEST_F(ModbusAgainstLibmodbus, OneCallExchangesAndChecksTheAnswer) {
    const ModbusAnswer read = master.ReadRegisters(ex, kReadInputRegisters, 5, 3);
    ASSERT_TRUE(read.ok());
    ASSERT_EQ(read.registers.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(read.registers[static_cast<std::size_t>(i)], 0xF000 - 5 - i) << i;

    EXPECT_TRUE(master.WriteRegister(ex, 20, 0xBEEF).ok());
    EXPECT_EQ(server->Holding(20), 0xBEEF);
    const std::uint16_t values[] = {0x0102, 0x0304, 0x0506};
    EXPECT_TRUE(master.WriteRegisters(ex, 30, values).ok());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(server->Holding(30 + i), values[i]) << i;

    // An exception is the answer's result, and no registers come with it.
    const ModbusAnswer refused = master.ReadRegisters(ex, kReadHoldingRegisters, 100, 2);
    // The sent flag tells a request the server refused from one that never left, as in the
    // oversized write below.
    EXPECT_TRUE(refused.sent);
    EXPECT_EQ(refused.result, kModbusIllegalAddress);
    EXPECT_TRUE(refused.registers.empty());

    // More values than one frame holds: refused before anything goes out.
    const std::vector<std::uint16_t> many(CModbusCom::kMaxWriteValues + 1, 0);
    const ModbusAnswer tooMany = master.WriteRegisters(ex, 0, many);
    EXPECT_FALSE(tooMany.sent);
    EXPECT_FALSE(tooMany.ok());
    // The refused values were all zero, so register 0 would have changed had any of them been
    // written.
    EXPECT_EQ(server->Holding(0), 0x1000);
}

TEST_F(ModbusAgainstLibmodbus, UnmappedRegisterIsExceptionTwo) {
    // A marker that an exception reply must not overwrite.
    for (int i = 0; i < 256; ++i) ex.reply.registers[i] = 0x7777;
    ASSERT_EQ(Read(3, 100, 2), kModbusIllegalAddress);
    EXPECT_EQ(ex.reply.function, 0x83);
    EXPECT_EQ(ex.reply.exceptionCode, 2);
    EXPECT_EQ(ex.reply.quantity, 0);
    EXPECT_EQ(ex.reply.registers[0], 0x7777);

    ex.request.function = 6;
    ex.request.startRegister = 1000;
    ASSERT_TRUE(master.SendWriteSingle(ex));
    EXPECT_EQ(CModbusCom::CheckReply(ex, master.ReceiveWriteReply(ex)), kModbusIllegalAddress);

    // The server keeps step after an exception.
    EXPECT_EQ(Read(3, 0, 1), kModbusOk);
    EXPECT_EQ(ex.reply.registers[0], 0x1000);
}

}  // namespace
