// Opening the port from the COM link settings on Windows, where ports are named "COMn":
// every name that gives no port, a number out of range, a port that does not exist.
#include <gtest/gtest.h>

#include "Recorder.h"
#include "ops/OpenPort.h"

namespace {

constexpr const char* kNoDevice = "Устройство связи с интерфейсом RS485 через COM порт не обнаружено";
constexpr const char* kPortRange = "Номер COM порта должен быть в диапазоне 1 - 1024";
constexpr const char* kOpenFailed = "Не удалось открыть COM порт, проверьте настройки";

struct RefusedCase {
    std::string port;
    int address;
    std::string message;
    OpFailure failure;
    std::string diagnostics;  // what the serial layer wrote on the way
};

class RefusedComName : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedComName, ShowsItsMessageAndLeavesThePortClosed) {
    const RefusedCase c = GetParam();
    ModuleLine line;
    ModuleParamRecord record;
    Recorder op;
    LinkSettings s;
    s.device = c.port;
    s.address = c.address;
    s.protocol = Protocol::Dcon;
    s.dconChecksum = true;
    OpFailure failure = OpFailure::None;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(OpenPortFromSettings(line, s, record, op, &failure));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.diagnostics);
    EXPECT_EQ(failure, c.failure);
    EXPECT_EQ(op.said, (std::vector<std::string>{Msg(c.message)}));
    EXPECT_FALSE(line.port.IsOpen());
    if (c.failure == OpFailure::BadSettings) {
        // Refused before the protocol is taken over.
        EXPECT_EQ(record.text(field::protocol), "Modbus RTU");
        EXPECT_FALSE(line.dconExchange->checksumOn);
    } else {
        EXPECT_EQ(record.text(field::protocol), "DCON");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RefusedComName,
    ::testing::Values(RefusedCase{"COM0", 1, kNoDevice, OpFailure::BadSettings, ""},
                      RefusedCase{"COMX", 1, kNoDevice, OpFailure::BadSettings, ""},
                      RefusedCase{"COM", 1, kNoDevice, OpFailure::BadSettings, ""},
                      RefusedCase{"com7", 1, kNoDevice, OpFailure::BadSettings, ""},
                      RefusedCase{"Нет портов", 1, kNoDevice, OpFailure::BadSettings, ""},
                      RefusedCase{"", 1, kNoDevice, OpFailure::BadSettings, ""},
                      RefusedCase{"/dev/ttyUSB0", 1, kNoDevice, OpFailure::BadSettings, ""},
                      RefusedCase{"\\\\.\\COM3", 1, kNoDevice, OpFailure::BadSettings, ""},
                      RefusedCase{"COM1025", 1, kPortRange, OpFailure::BadSettings, ""},
                      RefusedCase{"COM70000", 1, kPortRange, OpFailure::BadSettings, ""},
                      RefusedCase{"COM201", 0, Text(OpsMsg::AddressRange), OpFailure::BadSettings, ""},
                      // A port the system does not have: the serial layer tries, and says so.
                      RefusedCase{"COM201", 1, kOpenFailed, OpFailure::PortOpen,
                                  "Open ComPort = 201\nError opening port\r\n"},
                      RefusedCase{"COM1024", 1, kOpenFailed, OpFailure::PortOpen,
                                  "Open ComPort = 1024\nError opening port\r\n"}));

}  // namespace
