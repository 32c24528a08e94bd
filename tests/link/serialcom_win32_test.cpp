// The Win32 serial file where no port is needed: port names, the failures of Open and of a
// closed port with their diagnostics, the reply time-outs, the registry port list.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

// A real port, given by QRT_TEST_COM ("COM5": the Windows stage maps a pseudo-terminal to it).
// An RS-485 adapter's driver may turn the line around by RTS, or the port may carry another
// handshake the person set up: an open changes the line settings only, and leaves the handshake
// fields of the settings block as the driver reported them.
class SettingsBlock : public testing::Test {
  protected:
    void SetUp() override {
        const char* name = std::getenv("QRT_TEST_COM");
        if (!name || !*name) GTEST_SKIP() << "QRT_TEST_COM names no port";
        port = name;
        ASSERT_TRUE(Read(original)) << port;
    }
    void TearDown() override {
        if (!port.empty()) Write(original);
    }

    HANDLE OpenRaw() const {
        const std::wstring path = L"\\\\.\\" + std::wstring(port.begin(), port.end());
        return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    bool Read(DCB& dcb) const {
        const HANDLE h = OpenRaw();
        if (h == INVALID_HANDLE_VALUE) return false;
        dcb = DCB{};
        dcb.DCBlength = sizeof dcb;
        const bool ok = GetCommState(h, &dcb);
        CloseHandle(h);
        return ok;
    }
    bool Write(DCB dcb) const {
        const HANDLE h = OpenRaw();
        if (h == INVALID_HANDLE_VALUE) return false;
        dcb.DCBlength = sizeof dcb;
        const bool ok = SetCommState(h, &dcb);
        CloseHandle(h);
        return ok;
    }

    std::string port;
    DCB original{};
};

TEST_F(SettingsBlock, OpenKeepsTheHandshakeTheDriverReports) {
    struct Case {
        const char* what;
        DWORD dtr;
        DWORD rts;
        bool ctsFlow;
        bool xonXoff;
    };
    const Case cases[] = {
        {"RTS turns the line around", DTR_CONTROL_ENABLE, RTS_CONTROL_TOGGLE, false, false},
        {"RTS/CTS handshake", DTR_CONTROL_ENABLE, RTS_CONTROL_HANDSHAKE, true, false},
        {"DTR and RTS off", DTR_CONTROL_DISABLE, RTS_CONTROL_DISABLE, false, false},
        {"XON/XOFF", DTR_CONTROL_ENABLE, RTS_CONTROL_ENABLE, false, true},
    };
    int telling = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DCB set = original;
        set.BaudRate = 9600;
        set.fDtrControl = c.dtr;
        set.fRtsControl = c.rts;
        set.fOutxCtsFlow = c.ctsFlow;
        set.fOutX = c.xonXoff;
        set.fInX = c.xonXoff;
        if (!Write(set)) {
            // Wine's serial driver refuses RTS toggling: nothing of it to keep there.
            std::printf("%s: the driver refuses it\n", c.what);
            continue;
        }
        // What the driver keeps of it (a driver may not know every mode) is what the open must keep.
        DCB before{};
        ASSERT_TRUE(Read(before));
        // Only a block unlike "DTR and RTS on, no handshake" tells keeping from forcing.
        if (before.fDtrControl != DTR_CONTROL_ENABLE || before.fRtsControl != RTS_CONTROL_ENABLE ||
            before.fOutxCtsFlow || before.fOutX || before.fInX)
            ++telling;

        CSerialCom com;
        com.SetDiagnosticSink([](std::string_view) {});
        ASSERT_TRUE(com.Open(port, 19200, Parity::Even, 8, StopBits::One));
        com.Close();
        DCB after{};
        ASSERT_TRUE(Read(after));

        EXPECT_EQ(after.BaudRate, 19200u);  // the open did set the line (a pseudo-terminal keeps no parity)
        EXPECT_EQ(after.fDtrControl, before.fDtrControl);
        EXPECT_EQ(after.fRtsControl, before.fRtsControl);
        EXPECT_EQ(after.fOutxCtsFlow, before.fOutxCtsFlow);
        EXPECT_EQ(after.fOutxDsrFlow, before.fOutxDsrFlow);
        EXPECT_EQ(after.fDsrSensitivity, before.fDsrSensitivity);
        EXPECT_EQ(after.fOutX, before.fOutX);
        EXPECT_EQ(after.fInX, before.fInX);
        std::printf("%s: driver reports DTR %u RTS %u CTS flow %u XON/XOFF %u/%u\n", c.what,
                    static_cast<unsigned>(before.fDtrControl), static_cast<unsigned>(before.fRtsControl),
                    static_cast<unsigned>(before.fOutxCtsFlow), static_cast<unsigned>(before.fOutX),
                    static_cast<unsigned>(before.fInX));
    }
    EXPECT_GT(telling, 0) << "the driver kept none of the handshakes: the test tells nothing";
}

}  // namespace
