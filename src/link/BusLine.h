// A line to the RS-485 bus, whatever carries it: a local serial port, or a serial server or a
// Modbus TCP gateway on the network. The masters and the operations speak to this and never
// learn which kind they have; what a kind cannot do it says here, and operations ask first.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "link/LinkSettings.h"

// Read time-outs in the form the Win32 serial driver takes them; every line keeps the same block
// and ends its reads by it.
struct LineTimeouts {
    std::uint32_t readInterval = 0;
    std::uint32_t readTotalMultiplier = 0;
    std::uint32_t readTotalConstant = 0;
    std::uint32_t writeTotalMultiplier = 0;
    std::uint32_t writeTotalConstant = 0;
};

class BusLine {
  public:
    // Receives each diagnostic line (with its own line end) on the thread of the failing call.
    using DiagnosticSink = std::function<void(std::string_view text)>;
    // Asked by Read after every piece that arrives, with everything received so far: the number
    // of leading bytes that make the complete answer, or 0 while it is not complete. The line
    // knows nothing of frames; the protocol that sent the request answers.
    using FrameEnd = std::function<int(const std::uint8_t* bytes, int count)>;
    using Timeouts = LineTimeouts;

    virtual ~BusLine() = default;

    // Opens the line named `name` with these line settings and the start-up time-outs; an open
    // line is closed first. False (closed, the reason in errno where the system gave one) on failure.
    virtual bool Open(const std::string& name, int speed, Parity parity, std::uint8_t dataBits,
                      StopBits stopBits) = 0;
    virtual void Close() = 0;
    // Change the speed only, or all four line settings, of the open line. A failure closes it.
    virtual bool SetSpeed(int speed) = 0;
    virtual bool Reconfigure(int speed, Parity parity, std::uint8_t dataBits, StopBits stopBits) = 0;
    // The two reply time-outs from the line's settings now (see CSerialCom::ComputeReplyTimeouts).
    virtual bool SetReplyTimeouts(const float& silentIntervalMs, const int& expectedBytes,
                                  int totalTimeoutMs) = 0;
    virtual const Timeouts& CurrentTimeouts() const = 0;
    // Ends at maxBytes, at a gap longer than the interval time-out, at the total time-out, or as
    // soon as `complete` finds the answer whole (returning only its bytes); 0 on failure.
    virtual int Read(std::uint8_t* buffer, std::uint16_t maxBytes, const FrameEnd& complete) = 0;
    int Read(std::uint8_t* buffer, std::uint16_t maxBytes) { return Read(buffer, maxBytes, FrameEnd{}); }
    // The whole request, or false (and the line cleared of it) in bounded time.
    virtual bool Write(const std::uint8_t* buffer, std::uint16_t count) = 0;
    // Drops whatever has arrived and not been read.
    virtual void DiscardInput() = 0;
    // How many bytes have arrived and not been read (0 when closed).
    virtual int BytesWaiting() const = 0;
    // Waits up to `milliseconds` between exchanges without reading; false as soon as the line
    // is lost.
    virtual bool WaitPresent(int milliseconds) = 0;

    // The line went away under a read or a write (an unplugged adapter, a connection closed or
    // reset): it has been closed and stays lost until the next Open. Not a silent module.
    virtual bool Lost() const = 0;
    virtual bool IsOpen() const = 0;
    // The name as last given to Open, kept after a close for messages.
    virtual const std::string& Device() const = 0;
    // Where the diagnostic lines go; an empty sink restores standard output.
    virtual void SetDiagnosticSink(DiagnosticSink sink) = 0;

    // What this kind of line can do. The speed and framing of a line that cannot set them are
    // the far end's: SetSpeed and Reconfigure then only take the new figures for the time-outs.
    virtual bool CanSetSpeed() const { return true; }
    // Whether DCON's ASCII lines can pass (a Modbus TCP gateway carries Modbus only).
    virtual bool CarriesDcon() const { return true; }
    // A line whose speed is the far end's and cannot follow a module's new speed at all (a
    // gateway): a Write that moves the speed is refused rather than warned of.
    virtual bool RefusesSpeedChange() const { return false; }
    // Every request gets an answer from the line itself: the module's reply, or the gateway's
    // exception when the module kept silent (a Modbus TCP gateway). A scan then waits for each
    // answer, since asking the next address while the gateway still waits gets "busy" back.
    virtual bool AnswersEveryRequest() const { return false; }
    // What the line adds to a module's own reply time (the network's round trip and a server's
    // holding back), in ms; every reply time-out set here already has it on top.
    virtual double ExtraReplyMs() const { return 0.0; }
    // Whether the line can be put to these settings, asked of whoever sets them (a serial server,
    // which may keep its own) and put back as they were; true where nothing can tell beforehand.
    // False gives the reason in FailureText.
    virtual bool CanTake(int speed, Parity parity, std::uint8_t dataBits, StopBits stopBits) {
        (void)speed, (void)parity, (void)dataBits, (void)stopBits;
        return true;
    }
    // The line's own words for why the last Open failed or why the line was lost, naming where
    // it leads ("Не удалось подключиться к ..."); empty where the caller's fixed texts say it.
    virtual std::string FailureText() const { return {}; }
    // Answers the line itself set aside since the last call, as the frames a master reads: a
    // gateway's answers to earlier requests (by their transaction), which no request now
    // outstanding may take. Only for showing them; the oldest go beyond kDroppedAnswersKept.
    static constexpr std::size_t kDroppedAnswersKept = 16;
    // What a serial server answered when it did not take the speed asked (it confirmed another
    // one, or none), since the last Open or the last speed it took; empty otherwise.
    virtual std::string SpeedRefusal() const { return {}; }
    virtual std::vector<std::vector<std::uint8_t>> TakeDroppedAnswers() { return {}; }
};
