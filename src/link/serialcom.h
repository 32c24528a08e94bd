// The one serial port of the program: open with line settings, reply time-outs,
// read, write, close, and the list of serial ports present.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "link/BusLine.h"
#include "link/LinkSettings.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <termios.h>
#endif

// A parity or stop-bits value outside its enumeration leaves the driver's setting as it is.
// Speed, character length, parity and stop bits are what the callers set. The port is opened
// raw and without flow control, hardware or software: a handshake line or an XOFF left by
// another program would otherwise hold every write for ever.
class CSerialCom : public BusLine {
  public:
    static constexpr int kMaxPorts = 255;
    using PortList = std::array<std::string, kMaxPorts>;

    CSerialCom() = default;
    ~CSerialCom() override;
    CSerialCom(const CSerialCom&) = delete;
    CSerialCom& operator=(const CSerialCom&) = delete;

    // The port is named as the system names it: on Linux by its device path (/dev/ttyUSB0,
    // /dev/pts/3, ...), on Windows by "COMn" (the number after the leading run of C, O and M;
    // no number is port 0). The device is held exclusively until Close: a second open of it,
    // by this process or another, fails.
    bool Open(const std::string& port, int speed, Parity parity, std::uint8_t dataBits,
              StopBits stopBits) override;
    void Close() override;
    bool SetSpeed(int speed) override;
    bool Reconfigure(int speed, Parity parity, std::uint8_t dataBits, StopBits stopBits) override;
    bool SetReplyTimeouts(const float& silentIntervalMs, const int& expectedBytes,
                          int totalTimeoutMs) override;
    using BusLine::Read;
    // Also ends as soon as `complete` finds the answer whole, and returns only its bytes: what
    // came after it is not part of it. The time-outs stay the upper bounds.
    int Read(std::uint8_t* buffer, std::uint16_t maxBytes, const FrameEnd& complete) override;
    // A write that cannot be sent in the time its bytes need on the line, plus a margin, fails
    // (the bytes still queued are dropped) instead of holding the caller.
    bool Write(const std::uint8_t* buffer, std::uint16_t count) override;
    // Drops whatever has arrived and not been read: late bytes of an earlier answer, noise.
    void DiscardInput() override;
    // How many bytes have arrived and not been read (0 when the port is closed): a reply that
    // came after its read had ended still says that something answered.
    int BytesWaiting() const override;
    // Waits up to `milliseconds` between exchanges without reading (what arrives stays for the
    // next request to discard). Returns false as soon as the device goes away (hung up, failed,
    // its node removed), which marks the port lost as a failed read would; a signal ends the wait
    // early with true. WaitPresent(0) asks without waiting: the idle window's watch.
    bool WaitPresent(int milliseconds) override;

    // The device went away under a read or a write (hang-up, unplugged adapter): the port has
    // been closed, and stays marked lost until the next Open. Not a silent module.
    bool Lost() const override { return lost; }
    // The port as last given to Open ("/dev/ttyUSB0", "COM3"), kept after a close for messages.
    const std::string& Device() const override { return device; }

    // Fills names[0..n-1] with the serial ports present and returns n (at most 255).
    static std::uint8_t EnumeratePorts(PortList& names);
#ifdef _WIN32
    // The same from another registry key (EnumeratePorts(names) reads
    // HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM): names in the key's own order; a
    // value that is not a string leaves its slot as it was and still counts.
    static std::uint8_t EnumeratePorts(PortList& names, HKEY root, const std::wstring& subKey);
    // The port number of a "COMn" name ("\\.\COMn" too), 0 when it names none.
    static int PortNumberOf(const std::string& port);
#else
    // The same from another sysfs tty class directory and device directory
    // (EnumeratePorts(names) uses "/sys/class/tty" and "/dev"). Names are sorted,
    // numbers in their natural order (ttyS2 before ttyS10).
    static std::uint8_t EnumeratePorts(PortList& names, const std::string& sysClassTty,
                                       const std::string& devDir);
#endif

    // The two reply time-outs for a line of `speed` bit/s, `dataBits` per character and
    // `stopFactor` stop bits (1, 1.5 or 2), in single precision as SetReplyTimeouts sets them.
    // Sets out.readInterval and out.readTotalConstant only; false (out untouched) when the
    // line or the arguments give no time-out that fits the block.
    // 1.5 stop bits go only with 5 data bits, 2 only with 6 to 8; one always.
    static bool StopBitsFit(StopBits stopBits, int dataBits);

    static bool ComputeReplyTimeouts(int speed, int dataBits, float stopFactor, float silentIntervalMs,
                                     int expectedBytes, int totalTimeoutMs, Timeouts& out);

    // Where the diagnostic lines go from now on; an empty sink restores the default, standard
    // output. The lines are for whoever looks at the program's console, never for the user.
    void SetDiagnosticSink(DiagnosticSink sink) override;
    static void WriteToStdout(std::string_view text);

    bool IsOpen() const override {
        return isOpen;
    }
    const Timeouts& CurrentTimeouts() const override {
        return timeouts;
    }
#ifdef _WIN32
    const DCB& LineSettings() const {
        return lineSettings;
    }
#else
    // The settings block as last read from or written to the driver.
    const termios& LineSettings() const {
        return lineSettings;
    }
#endif

  private:
    void Diagnostic(std::string_view text) const;
    // After a failure that means the device is gone: closed, and marked lost.
    void MarkLost();
    // A settings call failed: closed, and lost when errno says the device has gone. False.
    bool SettingFailed();
    void InvalidStopBits() const;  // the two lines of a stop-bits combination the line cannot carry

#ifdef _WIN32
    HANDLE handle = INVALID_HANDLE_VALUE;
    DCB lineSettings{};
#else
    int handle = -1;
    termios lineSettings{};
#endif
    Timeouts timeouts{};
    bool isOpen = false;
    bool lost = false;
    std::string device;
    DiagnosticSink sink;
};
