// The serial port on the Win32 communications API.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "link/serialcom.h"

namespace {

void SetParity(DCB& dcb, Parity parity) {
    switch (parity) {
        case Parity::Even:
            dcb.Parity = EVENPARITY;
            break;
        case Parity::Mark:
            dcb.Parity = MARKPARITY;
            break;
        case Parity::None:
            dcb.Parity = NOPARITY;
            break;
        case Parity::Odd:
            dcb.Parity = ODDPARITY;
            break;
        case Parity::Space:
            dcb.Parity = SPACEPARITY;
            break;
        default:
            break;
    }
}

// False for a combination the line cannot carry: the stop bits stay as they were.
bool SetStopBits(DCB& dcb, StopBits stopBits, int dataBits) {
    const int code = static_cast<int>(stopBits);
    if (code < 0 || code > 2) return true;
    if (!CSerialCom::StopBitsFit(stopBits, dataBits)) return false;
    dcb.StopBits = stopBits == StopBits::One
                       ? ONESTOPBIT
                       : (stopBits == StopBits::OneAndHalf ? ONE5STOPBITS : TWOSTOPBITS);
    return true;
}

float StopFactor(const DCB& dcb) {
    switch (dcb.StopBits) {
        case ONE5STOPBITS:
            return 1.5f;
        case TWOSTOPBITS:
            return 2.0f;
        default:
            return 1.0f;
    }
}

COMMTIMEOUTS ToDriver(const CSerialCom::Timeouts& t) {
    COMMTIMEOUTS c{};
    c.ReadIntervalTimeout = t.readInterval;
    c.ReadTotalTimeoutMultiplier = t.readTotalMultiplier;
    c.ReadTotalTimeoutConstant = t.readTotalConstant;
    c.WriteTotalTimeoutMultiplier = t.writeTotalMultiplier;
    c.WriteTotalTimeoutConstant = t.writeTotalConstant;
    return c;
}

CSerialCom::Timeouts FromDriver(const COMMTIMEOUTS& c) {
    CSerialCom::Timeouts t;
    t.readInterval = c.ReadIntervalTimeout;
    t.readTotalMultiplier = c.ReadTotalTimeoutMultiplier;
    t.readTotalConstant = c.ReadTotalTimeoutConstant;
    t.writeTotalMultiplier = c.WriteTotalTimeoutMultiplier;
    t.writeTotalConstant = c.WriteTotalTimeoutConstant;
    return t;
}

std::string ToUtf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(size - 1));
    return out;
}

}  // namespace

CSerialCom::~CSerialCom() {
    Close();
}

int CSerialCom::PortNumberOf(const std::string& port) {
    std::string_view name = port;
    if (name.starts_with("\\\\.\\")) name.remove_prefix(4);
    if (!name.starts_with("COM")) return 0;
    std::size_t i = 0;
    while (i < name.size() && (name[i] == 'C' || name[i] == 'O' || name[i] == 'M')) ++i;
    while (i < name.size() && (name[i] == ' ' || name[i] == '\t')) ++i;
    long number = 0;
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i) {
        number = number * 10 + (name[i] - '0');
        if (number > 0xFFFF) return 0;  // no port of the system has such a number
    }
    return static_cast<int>(number);
}

bool CSerialCom::Open(const std::string& portName, int speed, Parity parity, std::uint8_t dataBits,
                      StopBits stopBits) {
    if (isOpen) Close();
    lineSettings = DCB{};
    const int port = PortNumberOf(portName);
    if (port == 0) {
        Diagnostic("Error opening port: numComPort != COM0\r\n");
        return false;
    }
    if (dataBits < 5 || dataBits > 8) {
        Diagnostic("Error opening port: The number of data bits should be from 5 to 8 bits.\r\n");
        return false;
    }
    Diagnostic("Open ComPort = " + std::to_string(port) + "\n");

    // The device namespace reaches every port; the bare name "COM10" and above names no device.
    const std::wstring path = L"\\\\.\\COM" + std::to_wstring(port);
    handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        Diagnostic("Error opening port\r\n");
        return false;
    }
    lineSettings.DCBlength = sizeof(DCB);
    if (!GetCommState(handle, &lineSettings)) {
        Diagnostic("Error opening port: GetCommState\r\n");
        Close();
        return false;
    }
    lineSettings.BaudRate = static_cast<DWORD>(speed);
    lineSettings.ByteSize = dataBits;
    SetParity(lineSettings, parity);
    if (!SetStopBits(lineSettings, stopBits, dataBits)) InvalidStopBits();
    if (!SetCommState(handle, &lineSettings)) {
        Diagnostic("Error opening port: SetCommState\r\n");
        Close();
        return false;
    }
    COMMTIMEOUTS driverTimeouts{};
    if (!GetCommTimeouts(handle, &driverTimeouts)) {
        Diagnostic("Error opening port: GetCommTimeouts\r\n");
        Close();
        return false;
    }
    Timeouts next = FromDriver(driverTimeouts);
    next.readInterval = 1;
    next.readTotalMultiplier = 0;
    next.readTotalConstant = 1000;
    next.writeTotalMultiplier = 0;
    next.writeTotalConstant = 0;
    driverTimeouts = ToDriver(next);
    if (!SetCommTimeouts(handle, &driverTimeouts)) {
        Diagnostic("Error opening port: SetCommTimeouts\r\n");
        Close();
        return false;
    }
    timeouts = next;
    PurgeComm(handle, PURGE_RXCLEAR | PURGE_TXCLEAR);
    isOpen = true;
    return true;
}

void CSerialCom::Close() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
    isOpen = false;
}

bool CSerialCom::SetSpeed(int speed) {
    if (!isOpen) return false;
    lineSettings.DCBlength = sizeof(DCB);
    if (!GetCommState(handle, &lineSettings)) {
        Close();
        return false;
    }
    lineSettings.BaudRate = static_cast<DWORD>(speed);
    if (!SetCommState(handle, &lineSettings)) {
        Close();
        return false;
    }
    return true;
}

bool CSerialCom::Reconfigure(int speed, Parity parity, std::uint8_t dataBits, StopBits stopBits) {
    if (!isOpen) return false;
    lineSettings.DCBlength = sizeof(DCB);
    if (!GetCommState(handle, &lineSettings)) {
        Close();
        return false;
    }
    lineSettings.BaudRate = static_cast<DWORD>(speed);
    lineSettings.ByteSize = dataBits;
    SetParity(lineSettings, parity);
    if (!SetStopBits(lineSettings, stopBits, dataBits)) InvalidStopBits();
    if (!SetCommState(handle, &lineSettings)) {
        Close();
        return false;
    }
    return true;
}

bool CSerialCom::SetReplyTimeouts(const float& silentIntervalMs, const int& expectedBytes,
                                  int totalTimeoutMs) {
    if (!isOpen) return false;
    lineSettings.DCBlength = sizeof(DCB);
    Timeouts next = timeouts;
    if (!GetCommState(handle, &lineSettings) ||
        !ComputeReplyTimeouts(static_cast<int>(lineSettings.BaudRate), lineSettings.ByteSize,
                              StopFactor(lineSettings), silentIntervalMs, expectedBytes, totalTimeoutMs,
                              next)) {
        Close();
        return false;
    }
    COMMTIMEOUTS driverTimeouts = ToDriver(next);
    if (!SetCommTimeouts(handle, &driverTimeouts)) {
        Close();
        return false;
    }
    timeouts = next;
    return true;
}

int CSerialCom::Read(std::uint8_t* buffer, std::uint16_t maxBytes) {
    if (!isOpen) {
        Diagnostic("com port is not open!\r\n");
        return 0;
    }
    DWORD received = 0;
    if (!ReadFile(handle, buffer, maxBytes, &received, nullptr)) {
        Diagnostic("read error\r\n");
        return 0;
    }
    return static_cast<int>(received);
}

bool CSerialCom::Write(const std::uint8_t* buffer, std::uint16_t count) {
    if (!isOpen) {
        Diagnostic("com port is not open!\r\n");
        return false;
    }
    DWORD written = 0;
    // With no write time-outs a synchronous write completes in full; a short count
    // means the driver gave up on the rest.
    if (!WriteFile(handle, buffer, count, &written, nullptr) || written != count) {
        Diagnostic("write to COM port error\r\n");
        return false;
    }
    if (!FlushFileBuffers(handle)) {
        Diagnostic("write error: FlushFileBuffers\r\n");
        return false;
    }
    return true;
}

std::uint8_t CSerialCom::EnumeratePorts(PortList& names) {
    return EnumeratePorts(names, HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM");
}

std::uint8_t CSerialCom::EnumeratePorts(PortList& names, HKEY root, const std::wstring& subKey) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return 0;
    }
    DWORD valueCount = 0;
    DWORD longestName = 0;
    DWORD longestData = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &valueCount, &longestName,
                         &longestData, nullptr, nullptr) != ERROR_SUCCESS) {
        RegCloseKey(key);
        return 0;
    }
    // The longest data comes in bytes; one more character each leaves room for a
    // terminator the registry does not promise.
    std::vector<wchar_t> name;
    std::vector<wchar_t> data;
    try {
        name.resize(static_cast<std::size_t>(longestName) + 1);
        data.resize(static_cast<std::size_t>(longestData) / sizeof(wchar_t) + 2);
    } catch (...) {
        RegCloseKey(key);
        return 0;
    }
    const DWORD count =
        valueCount < static_cast<DWORD>(kMaxPorts) ? valueCount : static_cast<DWORD>(kMaxPorts);
    for (DWORD i = 0; i < count; ++i) {
        DWORD nameSize = static_cast<DWORD>(name.size());
        DWORD dataSize = longestData;
        DWORD type = 0;
        std::fill(data.begin(), data.end(), L'\0');
        const LONG rc = RegEnumValueW(key, i, name.data(), &nameSize, nullptr, &type,
                                      reinterpret_cast<BYTE*>(data.data()), &dataSize);
        if (rc == ERROR_SUCCESS && type == REG_SZ) names[i] = ToUtf8(data.data());
    }
    RegCloseKey(key);
    return static_cast<std::uint8_t>(count);
}
