// Our Modbus master on a pseudo-terminal whose other end the test plays byte by byte.
#include <gtest/gtest.h>

#include <vector>

#include "ModbusBytes.h"
#include "Pty.h"
#include "link/serialcom.h"
#include "protocol/CModbusCom.h"
#include "protocol/Checksums.h"

namespace {

class ModbusOnPty : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(pty.IsOpen());
        ASSERT_TRUE(port.Open(pty.Path(), 9600, Parity::None, 8, StopBits::One));
        // Sets the silent interval for 9600, which the next line passes on, so this call has to
        // come first.
        CModbusCom::SpeedFromIndex(ex, 3);
        ASSERT_TRUE(port.SetReplyTimeouts(ex.silentIntervalMs, 256, 2000));
        ex.request.address = 1;
        ex.request.function = 3;
        ex.request.startRegister = 0;
        ex.request.count = 1;
    }

    Pty pty{Pty::Start::Raw};
    CSerialCom port;
    CModbusCom master{port};
    ModbusExchange ex;
};

TEST_F(ModbusOnPty, FramesArriveAsBuilt) {
    ASSERT_TRUE(master.SendReadRequest(ex));
    // The capture ends after 200 ms of silence, so extra bytes after the eight would be caught
    // too.
    EXPECT_EQ(pty.ReceiveUntilQuiet(2000, 200), (Bytes{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A}));

    ex.request.function = 16;
    ex.request.startRegister = 20;
    // One more than a frame can hold; the send must fail without putting a byte on the line.
    ex.request.count = 124;
    EXPECT_FALSE(master.SendWriteMultiple(ex));
    ex.request.count = 123;
    ASSERT_TRUE(master.SendWriteMultiple(ex));
    const Bytes frame = pty.ReceiveUntilQuiet(2000, 200);
    // Nothing of the refused request went out before the accepted one.
    ASSERT_EQ(frame.size(), 255u);
    // The byte count is 2 * 123 = 246, close to the most that its single byte can hold.
    EXPECT_EQ(frame[6], 246);
    EXPECT_EQ(frame, WithCrc(Bytes(frame.begin(), frame.end() - 2)));
}

TEST_F(ModbusOnPty, RepliesAsTheModuleSendsThem) {
    struct Case {
        const char* name;
        Bytes reply;
        int received;
        int check;
    };
    // A reply with byte count 2 is 3 + 2 + 2 = 7 bytes long. The cut one stops after four, so only
    // silence on the line ends it, and it counts as a CRC failure. The last one has a valid CRC
    // and is received whole; it is a mismatch because both address and function differ from the
    // request.
    const Case cases[] = {
        {"registers", WithCrc({0x01, 0x03, 0x02, 0x12, 0x34}), 7, kModbusOk},
        {"exception", WithCrc({0x01, 0x83, 0x02}), 5, kModbusIllegalAddress},
        {"corrupt", {0x01, 0x03, 0x02, 0x12, 0x34, 0x00, 0x00}, -1, kModbusBadCrc},
        {"cut short", {0x01, 0x03, 0x02, 0x12}, -1, kModbusBadCrc},
        {"other module, other function", WithCrc({0x02, 0x04, 0x02, 0x12, 0x34}), 7, kModbusMismatch},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(master.SendReadRequest(ex));
        // Taking the request off the line first keeps it out of the next case's capture.
        ASSERT_EQ(pty.ReceiveUntilQuiet(2000, 100).size(), 8u);
        ASSERT_TRUE(pty.Send(c.reply));
        const int received = master.ReceiveReadReply(ex);
        EXPECT_EQ(received, c.received);
        EXPECT_EQ(CModbusCom::CheckReply(ex, received), c.check);
    }
    EXPECT_EQ(ex.reply.registers[0], 0x1234);
}

TEST_F(ModbusOnPty, SilenceIsNoReply) {
    // Lower limits than in SetUp, 20 and 300 instead of 256 and 2000, because this test has to
    // wait for them to run out.
    ASSERT_TRUE(port.SetReplyTimeouts(ex.silentIntervalMs, 20, 300));
    ASSERT_TRUE(master.SendReadRequest(ex));
    const int received = master.ReceiveReadReply(ex);
    EXPECT_EQ(received, 0);
    EXPECT_EQ(CModbusCom::CheckReply(ex, received), kModbusNoReply);
}

// On a port that was never opened each send reports false, while receiving gives 0, the same as
// silence, and not an error of its own.
TEST(ModbusClosedPort, SendFailsAndReceiveIsNoReply) {
    CSerialCom port;
    CModbusCom master(port);
    ModbusExchange ex;
    ex.request.function = 3;
    EXPECT_FALSE(master.SendReadRequest(ex));
    EXPECT_FALSE(master.SendWriteSingle(ex));
    EXPECT_FALSE(master.SendWriteMultiple(ex));
    EXPECT_EQ(master.ReceiveReadReply(ex), 0);
    EXPECT_EQ(master.ReceiveWriteReply(ex), 0);
}

}  // namespace
