// The Win32 serial file where no port is needed: port names, the failures of Open and of a
// closed port with their diagnostics, the reply time-outs, the registry port list.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "link/serialcom.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

TEST(Win32PortName, NumberFollowsTheComPrefix) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"COM1", 1},         {"COM7", 7},     {"COM12", 12},         {"COM1024", 1024}, {"\\\\.\\COM12", 12},
        {"COMM5", 5},        {"COM 9", 9},    {"COM3x", 3},          {"COM0", 0},       {"COMX", 0},
        {"COM", 0},          {"com7", 0},     {"Нет портов", 0},     {"", 0},           {"/dev/ttyUSB0", 0},
        {"COM65535", 65535}, {"COM65536", 0}, {"COM99999999999", 0},
    };
    for (const auto& [name, number] : cases) EXPECT_EQ(CSerialCom::PortNumberOf(name), number) << name;
}

struct OpenFailure {
    std::string port;
    int dataBits;
    std::string diagnostics;
};

TEST(Win32Open, FailuresWriteTheirDiagnosticsAndLeaveThePortClosed) {
    const std::vector<OpenFailure> cases = {
        {"COM0", 8, "Error opening port: numComPort != COM0\r\n"},
        {"COMX", 8, "Error opening port: numComPort != COM0\r\n"},
        {"COM3", 4, "Error opening port: The number of data bits should be from 5 to 8 bits.\r\n"},
        {"COM3", 9, "Error opening port: The number of data bits should be from 5 to 8 bits.\r\n"},
        // No such device: the number is announced, then the open fails.
        {"COM201", 8, "Open ComPort = 201\nError opening port\r\n"},
        {"\\\\.\\COM202", 8, "Open ComPort = 202\nError opening port\r\n"},
    };
    for (const auto& c : cases) {
        CSerialCom port;
        CaptureStdout();
        const bool opened =
            port.Open(c.port, 9600, Parity::None, static_cast<std::uint8_t>(c.dataBits), StopBits::One);
        EXPECT_EQ(GetCapturedStdout(), c.diagnostics) << c.port;
        EXPECT_FALSE(opened) << c.port;
        EXPECT_FALSE(port.IsOpen()) << c.port;
    }
}

TEST(Win32ClosedPort, RefusesEverythingAndSaysSoOnReadAndWrite) {
    CSerialCom port;
    std::uint8_t buffer[256] = {};
    CaptureStdout();
    EXPECT_EQ(port.Read(buffer, 256), 0);
    EXPECT_FALSE(port.Write(buffer, 8));
    EXPECT_EQ(GetCapturedStdout(), "com port is not open!\r\ncom port is not open!\r\n");
    const float silent = 3.46f;
    const int expected = 20;
    CaptureStdout();
    EXPECT_FALSE(port.SetSpeed(9600));
    EXPECT_FALSE(port.Reconfigure(9600, Parity::None, 8, StopBits::One));
    EXPECT_FALSE(port.SetReplyTimeouts(silent, expected, 0));
    EXPECT_EQ(GetCapturedStdout(), "");
}

TEST(Win32ReplyTimeouts, SinglePrecisionFiguresOfTheCharacterTime) {
    struct Case {
        int speed;
        int expected;
        float silent;
        int total;
        std::uint32_t interval;
        std::uint32_t totalOut;
    };
    const Case cases[] = {
        {9600, 20, 3.46f, 0, 21, 47},
        {115200, 20, 1.75f, 0, 2, 23},
        {1200, 20, 29.16f, 0, 167, 240},
        {9600, 256, 3.46f, 2000, 267, 2000},
    };
    for (const auto& c : cases) {
        CSerialCom::Timeouts t;
        ASSERT_TRUE(CSerialCom::ComputeReplyTimeouts(c.speed, 8, 1.0f, c.silent, c.expected, c.total, t));
        EXPECT_EQ(t.readInterval, c.interval) << c.speed;
        EXPECT_EQ(t.readTotalConstant, c.totalOut) << c.speed;
    }
}

// A key of the test's own under the current user, with the values it is given, removed again
// at the end; the machine's serial device list is left alone.
class RegistryPorts : public testing::Test {
  protected:
    void SetUp() override {
        subKey = L"Software\\QRT Soft\\qrt-test-ports-" + std::to_wstring(GetCurrentProcessId());
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &key, nullptr),
                  ERROR_SUCCESS);
    }
    void TearDown() override {
        RegCloseKey(key);
        RegDeleteKeyW(HKEY_CURRENT_USER, subKey.c_str());
    }
    void PutText(const std::wstring& name, const std::wstring& value) {
        ASSERT_EQ(RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    void PutNumber(const std::wstring& name, DWORD value) {
        ASSERT_EQ(RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                 sizeof value),
                  ERROR_SUCCESS);
    }
    std::wstring subKey;
    HKEY key = nullptr;
};

TEST_F(RegistryPorts, NoValuesNoPortsAndNoKeyNoPorts) {
    CSerialCom::PortList names;
    EXPECT_EQ(CSerialCom::EnumeratePorts(names, HKEY_CURRENT_USER, subKey), 0);
    EXPECT_EQ(CSerialCom::EnumeratePorts(names, HKEY_CURRENT_USER, subKey + L"\\missing"), 0);
}

TEST_F(RegistryPorts, StringValuesFillTheirSlotsOthersAreCountedButLeftAlone) {
    PutText(L"\\Device\\Serial0", L"COM1");
    PutNumber(L"\\Device\\Odd", 7);
    PutText(L"\\Device\\VCP0", L"COM12");
    CSerialCom::PortList names;
    names.fill("kept");
    ASSERT_EQ(CSerialCom::EnumeratePorts(names, HKEY_CURRENT_USER, subKey), 3);
    // Windows gives the values in creation order, Wine sorted by name: one slot per value
    // either way, and the number's slot keeps what it held.
    std::vector<std::string> got(names.begin(), names.begin() + 3);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"COM1", "COM12", "kept"}));
    EXPECT_EQ(names[3], "kept");
}

TEST_F(RegistryPorts, AtMost255AreTaken) {
    for (int i = 0; i < 300; ++i)
        PutText(L"\\Device\\Serial" + std::to_wstring(i), L"COM" + std::to_wstring(i + 1));
    CSerialCom::PortList names;
    EXPECT_EQ(CSerialCom::EnumeratePorts(names, HKEY_CURRENT_USER, subKey), 255);
    for (const auto& n : names) EXPECT_TRUE(n.starts_with("COM")) << n;
}

}  // namespace
