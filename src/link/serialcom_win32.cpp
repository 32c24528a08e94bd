// The serial port on the Win32 communications API.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "link/serialcom.h"

namespace {

// A value outside the five cases leaves dcb.Parity as the caller filled it, which in Open and
// Reconfigure is the parity GetCommState has just read.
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
    // A code outside 0 to 2 counts as success with dcb.StopBits unchanged, so the caller prints no
    // complaint about it.
    if (code < 0 || code > 2) return true;
    // Two stop bits with 5 data bits, or one and a half with 8, end here. The callers only report
    // this and still apply the remaining settings.
    if (!CSerialCom::StopBitsFit(stopBits, dataBits)) return false;
    dcb.StopBits = stopBits == StopBits::One
                       ? ONESTOPBIT
                       : (stopBits == StopBits::OneAndHalf ? ONE5STOPBITS : TWOSTOPBITS);
    return true;
}

// Turns the driver's stop-bit code into a number of bit times. The codes are not the lengths
// themselves, so they must not be used directly in character-time sums.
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

// What a port whose device has gone (an unplugged USB adapter) reports.
bool MeansDeviceGone(DWORD error) {
    return error == ERROR_BAD_COMMAND || error == ERROR_DEVICE_REMOVED || error == ERROR_GEN_FAILURE ||
           error == ERROR_ACCESS_DENIED || error == ERROR_DEVICE_NOT_CONNECTED ||
           error == ERROR_OPERATION_ABORTED || error == ERROR_FILE_NOT_FOUND;
}

// What a write may take beyond its bytes' time on the line.
constexpr DWORD kWriteMarginMs = 200;

// Time of one character on the line in microseconds, rounded up: a start bit, the data bits,
// parity if used, and the stop bits. At 9600 baud with 8 data bits, no parity and one stop bit,
// that is 10 * 1e6 / 9600 = 1041.67, cut to 1041 and raised to 1042. A baud rate of 0 gives 0
// rather than a division by zero.
DWORD CharacterMicros(const DCB& dcb) {
    if (dcb.BaudRate == 0) return 0;
    const double bits = 1.0 + dcb.ByteSize + (dcb.Parity == NOPARITY ? 0.0 : 1.0) + StopFactor(dcb);
    return static_cast<DWORD>(bits * 1e6 / dcb.BaudRate) + 1;
}

std::string ToUtf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // With a length of -1 the size includes the terminator, so 0 means the conversion failed and 1
    // means empty text. "COM3" gives 5, and the final resize drops the terminator to leave 4.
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

// Takes the number from names such as "COM3" or the same with the device prefix. Parsing stops at
// the first character that is not a digit, so "COM12x" gives 12. A name without "COM" or without
// digits gives 0, which Open treats as no port.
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
        // Checked after each digit, so the number never grows past 655359 and a long run of digits
        // cannot overflow.
        if (number > 0xFFFF) return 0;  // no port of the system has such a number
    }
    return static_cast<int>(number);
}

bool CSerialCom::Open(const std::string& portName, int speed, Parity parity, std::uint8_t dataBits,
                      StopBits stopBits) {
    // The port is opened without sharing, so an earlier handle to the same port has to be released
    // before CreateFileW can succeed again.
    if (isOpen) Close();
    lineSettings = DCB{};
    lost = false;
    const int port = PortNumberOf(portName);
    device = "COM" + std::to_string(port);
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
    // A share mode of 0 makes the port exclusive. Without the overlapped flag, ReadFile and
    // WriteFile block until they finish or time out, which Read and Write rely on.
    handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        Diagnostic("Error opening port\r\n");
        return false;
    }
    lineSettings.DCBlength = sizeof(DCB);
    if (!GetCommState(handle, &lineSettings)) {
        Diagnostic("Error opening port: GetCommState\r\n");
        // isOpen is still false at this point, but the handle is real. Close goes by the handle,
        // so it is released on this and the later failure paths.
        Close();
        return false;
    }
    lineSettings.BaudRate = static_cast<DWORD>(speed);
    lineSettings.ByteSize = dataBits;
    SetParity(lineSettings, parity);
    // A combination that does not fit is reported but does not stop the opening: the port goes on
    // with the stop bits the driver already had.
    if (!SetStopBits(lineSettings, stopBits, dataBits)) InvalidStopBits();
    // Only the four line settings change: the handshake, DTR and RTS stay as the driver has them,
    // since an RS-485 adapter's driver may turn the line around by RTS. A handshake line that
    // never frees the line cannot hold a write for ever: Write bounds it by the write time-outs.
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
    // Starting values until SetReplyTimeouts replaces them: a read ends after a gap of more than 1
    // ms between bytes, or after 1000 ms in all. Zero write values mean no limit in the driver;
    // Write puts its own in place for each call.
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
    // Recorded only once the driver has accepted them, because Read and Write build their
    // temporary time-outs from this copy.
    timeouts = next;
    PurgeComm(handle, PURGE_RXCLEAR | PURGE_TXCLEAR);
    // Set last, so that each early return above leaves the port closed for the other methods.
    isOpen = true;
    return true;
}

// Can be called repeatedly, since the handle is reset after closing. It leaves `lost` alone, so a
// port closed on request is told apart from one whose device went away.
void CSerialCom::Close() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
    isOpen = false;
}

void CSerialCom::MarkLost() {
    Close();
    lost = true;
}

bool CSerialCom::SettingFailed() {
    // The error code is read before anything is closed, since CloseHandle may replace it. The port
    // ends up closed either way; only `lost` differs.
    if (MeansDeviceGone(GetLastError()))
        MarkLost();
    else
        Close();
    return false;
}

bool CSerialCom::SetSpeed(int speed) {
    if (!isOpen) return false;
    lineSettings.DCBlength = sizeof(DCB);
    // The settings are read back first so that only the speed changes. If either driver call
    // fails, the port is closed and must be opened again before further use.
    if (!GetCommState(handle, &lineSettings)) {
        return SettingFailed();
    }
    lineSettings.BaudRate = static_cast<DWORD>(speed);
    if (!SetCommState(handle, &lineSettings)) {
        return SettingFailed();
    }
    return true;
}

bool CSerialCom::Reconfigure(int speed, Parity parity, std::uint8_t dataBits, StopBits stopBits) {
    if (!isOpen) return false;
    lineSettings.DCBlength = sizeof(DCB);
    if (!GetCommState(handle, &lineSettings)) {
        return SettingFailed();
    }
    lineSettings.BaudRate = static_cast<DWORD>(speed);
    lineSettings.ByteSize = dataBits;
    SetParity(lineSettings, parity);
    if (!SetStopBits(lineSettings, stopBits, dataBits)) InvalidStopBits();
    if (!SetCommState(handle, &lineSettings)) {
        return SettingFailed();
    }
    return true;
}

bool CSerialCom::SetReplyTimeouts(const float& silentIntervalMs, const int& expectedBytes,
                                  int totalTimeoutMs) {
    if (!isOpen) return false;
    lineSettings.DCBlength = sizeof(DCB);
    // Starting from the current values keeps the multipliers and write time-outs, which
    // ComputeReplyTimeouts does not touch. For 9600 baud, 8 data bits, one stop bit, 8 expected
    // bytes, a silent interval of 4 ms and a total of 0, a character takes about 1.0417 ms. The
    // interval is 8.33 cut to 8, plus 1, so 9 ms; the total is 11 * 1.0417 + 4 = 15.46 cut to 15,
    // plus 20, so 35 ms.
    Timeouts next = timeouts;
    if (!GetCommState(handle, &lineSettings) ||
        !ComputeReplyTimeouts(static_cast<int>(lineSettings.BaudRate), lineSettings.ByteSize,
                              StopFactor(lineSettings), silentIntervalMs, expectedBytes, totalTimeoutMs,
                              next)) {
        return SettingFailed();
    }
    COMMTIMEOUTS driverTimeouts = ToDriver(next);
    if (!SetCommTimeouts(handle, &driverTimeouts)) {
        return SettingFailed();
    }
    timeouts = next;
    return true;
}

int CSerialCom::Read(std::uint8_t* buffer, std::uint16_t maxBytes, const FrameEnd& complete) {
    if (!isOpen) {
        Diagnostic("com port is not open!\r\n");
        return 0;
    }
    const auto failed = [this] {
        Diagnostic("read error\r\n");
        if (MeansDeviceGone(GetLastError())) MarkLost();
        return 0;
    };
    // With no end test, a single ReadFile does the job under the time-outs already set in the
    // driver. A result of 0 can mean either silence or an error.
    if (!complete) {
        DWORD received = 0;
        if (!ReadFile(handle, buffer, maxBytes, &received, nullptr)) return failed();
        return static_cast<int>(received);
    }
    // In pieces, so that the answer can be looked at as it grows: each ReadFile returns what
    // has arrived as soon as anything has, or nothing after the time given. The interval and
    // total time-outs are kept here, as the driver keeps them for one whole read.
    const ULONGLONG start = GetTickCount64();
    const ULONGLONG totalMs =
        ULONGLONG{timeouts.readTotalMultiplier} * maxBytes + ULONGLONG{timeouts.readTotalConstant};
    // A total of 0 means no limit, as it does for the driver, so the end is placed at the largest
    // possible time.
    const ULONGLONG totalEnd = totalMs == 0 ? ~ULONGLONG{0} : start + totalMs;
    const ULONGLONG interval = timeouts.readInterval;
    int received = 0;
    ULONGLONG lastByte = 0;
    int result = -1;
    while (received < maxBytes) {
        ULONGLONG deadline = totalEnd;
        // The interval counts only once a byte has arrived, so the wait for the first byte is
        // bounded by the total alone. After that the earlier of the two ends applies.
        if (received > 0 && interval > 0 && lastByte + interval < deadline) deadline = lastByte + interval;
        const ULONGLONG now = GetTickCount64();
        // Leaving here also guarantees that deadline - now is at least 1 below. The driver's
        // return-on-first-byte mode needs a constant above zero.
        if (deadline <= now) break;
        COMMTIMEOUTS piece = ToDriver(timeouts);
        piece.ReadIntervalTimeout = MAXDWORD;
        piece.ReadTotalTimeoutMultiplier = MAXDWORD;
        piece.ReadTotalTimeoutConstant = static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 50));
        DWORD got = 0;
        if (!SetCommTimeouts(handle, &piece) ||
            !ReadFile(handle, buffer + received, static_cast<DWORD>(maxBytes - received), &got, nullptr)) {
            // failed() gives 0, so bytes received before the error are not reported. It may also
            // have closed the port, hence the isOpen test after the loop.
            result = failed();
            break;
        }
        if (got == 0) continue;
        received += static_cast<int>(got);
        lastByte = GetTickCount64();
        // The test sees the whole answer from its first byte, not just the new piece. Zero or less
        // means keep reading; a positive value is the frame's length, capped below at what has
        // arrived.
        const int end = complete(buffer, received);
        if (end > 0) {
            result = std::min(end, received);
            break;
        }
    }
    // The pieces changed the driver's time-outs, so the agreed ones are put back; a later read
    // without an end test depends on them.
    if (isOpen) {
        COMMTIMEOUTS whole = ToDriver(timeouts);
        SetCommTimeouts(handle, &whole);
    }
    return result >= 0 ? result : received;
}

bool CSerialCom::Write(const std::uint8_t* buffer, std::uint16_t count) {
    if (!isOpen) {
        Diagnostic("com port is not open!\r\n");
        return false;
    }
    const auto failed = [this](const char* text) {
        Diagnostic(text);
        if (MeansDeviceGone(GetLastError())) {
            MarkLost();
        } else {
            // Drops what is still unsent, so that the remains of a failed message do not go out
            // ahead of the next one.
            PurgeComm(handle, PURGE_TXABORT | PURGE_TXCLEAR);
        }
        return false;
    };
    // The bytes' own time on the line plus a margin; a line that cannot take them by then is stuck.
    COMMTIMEOUTS bounded = ToDriver(timeouts);
    // Rounded up to whole milliseconds per byte: 1042 microseconds become 2 ms, so 8 bytes get 8 *
    // 2 + 200 = 216 ms. At high speeds plain division would give 0. The read fields keep their
    // agreed values, so leaving these time-outs in the driver does not disturb reads.
    bounded.WriteTotalTimeoutMultiplier = (CharacterMicros(lineSettings) + 999) / 1000;
    bounded.WriteTotalTimeoutConstant = kWriteMarginMs;
    DWORD written = 0;
    const bool wrote =
        SetCommTimeouts(handle, &bounded) && WriteFile(handle, buffer, count, &written, nullptr);
    // A write cut short by its time-out can still report success, so the count has to be compared
    // as well.
    if (!wrote || written != count) return failed("write to COM port error\r\n");
    if (!FlushFileBuffers(handle)) return failed("write error: FlushFileBuffers\r\n");
    return true;
}

void CSerialCom::DiscardInput() {
    if (isOpen) PurgeComm(handle, PURGE_RXCLEAR);
}

// Gives 0 for a closed port or a failed query as well as for an empty queue, so 0 alone does not
// show that the port works.
int CSerialCom::BytesWaiting() const {
    DWORD errors = 0;
    COMSTAT stat{};
    if (!isOpen || !ClearCommError(handle, &errors, &stat)) return 0;
    return static_cast<int>(stat.cbInQue);
}

bool CSerialCom::WaitPresent(int milliseconds) {
    // The driver tells a removed device only when asked: ask every 50 ms.
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(milliseconds > 0 ? milliseconds : 0);
    for (;;) {
        if (isOpen) {
            DWORD errors = 0;
            // Only errors that mean a missing device end the wait; any other failure is ignored
            // and asked about again on the next round.
            if (!ClearCommError(handle, &errors, nullptr) && MeansDeviceGone(GetLastError())) {
                MarkLost();
                return false;
            }
        }
        const ULONGLONG now = GetTickCount64();
        // Zero or negative time gives one check without sleeping. A port that is not open is not
        // queried, so the answer then tells only whether it was lost earlier.
        if (now >= end) return !lost;
        Sleep(static_cast<DWORD>(std::min<ULONGLONG>(end - now, 50)));
    }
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
        // Room in characters for data counted in bytes: "COM3" with its terminator is 10 bytes,
        // giving 10 / 2 + 2 = 7. The extra also covers an odd byte count.
        data.resize(static_cast<std::size_t>(longestData) / sizeof(wchar_t) + 2);
    } catch (...) {
        // The key is a plain handle that nothing releases automatically, so a failed allocation
        // must close it before returning.
        RegCloseKey(key);
        return 0;
    }
    const DWORD count =
        valueCount < static_cast<DWORD>(kMaxPorts) ? valueCount : static_cast<DWORD>(kMaxPorts);
    for (DWORD i = 0; i < count; ++i) {
        // RegEnumValueW overwrites both sizes with the lengths it found, so they are set afresh
        // for each value.
        DWORD nameSize = static_cast<DWORD>(name.size());
        // The size offered is the longest data, not the whole buffer, so the zeros filled in below
        // remain after it and end the text.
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
