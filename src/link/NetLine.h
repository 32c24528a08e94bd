// A line to the bus over TCP: a serial server passing bytes unchanged (tcp://), a serial server
// the tool sets the line of over Telnet's COM Port Control (rfc2217://), or a Modbus TCP gateway
// (modbus-tcp://), which takes the Modbus master's RTU frames as MBAP frames and gives its
// answers back as RTU frames. Reply time-outs are the serial line's plus what the network adds:
// the round trip measured when the connection was made and a server's own holding back.
#pragma once

#include <bitset>
#include <chrono>
#include <cstdint>
#include <string>

#include "link/BusLine.h"
#include "link/MbapReader.h"
#include "link/NetAddress.h"
#include "link/NetSocket.h"
#include "link/TelnetReader.h"

class NetLine : public BusLine {
  public:
    // A connection attempt, name resolution included, ends by this.
    static constexpr int kConnectTimeoutMs = 3000;
    // A serial server holds the line's bytes back until the line pauses (up to some 20 ms)
    // before it sends them on; every reply time-out gets this on top of the round trip.
    static constexpr int kServerHoldMs = 30;
    // How long a COM Port Control request waits for the server's confirmation before the line
    // goes on without it (on top of the round trip).
    static constexpr int kConfirmWaitMs = 1000;

    NetLine() = default;
    ~NetLine() override;
    NetLine(const NetLine&) = delete;
    NetLine& operator=(const NetLine&) = delete;

    bool Open(const std::string& name, int speed, Parity parity, std::uint8_t dataBits,
              StopBits stopBits) override;
    void Close() override;
    // On a server that sets the line: true only when the server confirmed the speed asked. A
    // server that confirms another leaves the line open at its own speed (false, the reason in
    // FailureText).
    bool SetSpeed(int speed) override;
    bool Reconfigure(int speed, Parity parity, std::uint8_t dataBits, StopBits stopBits) override;
    bool SetReplyTimeouts(const float& silentIntervalMs, const int& expectedBytes,
                          int totalTimeoutMs) override;
    const Timeouts& CurrentTimeouts() const override { return timeouts; }
    using BusLine::Read;
    int Read(std::uint8_t* buffer, std::uint16_t maxBytes, const FrameEnd& complete) override;
    bool Write(const std::uint8_t* buffer, std::uint16_t count) override;
    void DiscardInput() override;
    int BytesWaiting() const override;
    bool WaitPresent(int milliseconds) override;
    bool Lost() const override { return lost; }
    bool IsOpen() const override { return isOpen; }
    const std::string& Device() const override { return device; }
    void SetDiagnosticSink(DiagnosticSink next) override { sink = std::move(next); }
    // A server that never confirmed a speed is taken as one whose speed is its own.
    bool CanSetSpeed() const override {
        return address.kind == NetLineKind::Rfc2217 && comPortAgreed && speedConfirms;
    }
    bool CarriesDcon() const override { return address.kind != NetLineKind::ModbusTcp; }
    bool RefusesSpeedChange() const override { return address.kind == NetLineKind::ModbusTcp; }
    bool AnswersEveryRequest() const override { return address.kind == NetLineKind::ModbusTcp; }
    double ExtraReplyMs() const override { return isOpen ? ExtraMs() : 0.0; }
    std::vector<std::vector<std::uint8_t>> TakeDroppedAnswers() override;
    std::string SpeedRefusal() const override { return speedRefusal; }
    bool CanTake(int speed, Parity parity, std::uint8_t dataBits, StopBits stopBits) override;
    std::string FailureText() const override { return failure; }

    // The TCP handshake's time when the line was opened, in ms.
    double RoundTripMs() const { return roundTripMs; }
    int Speed() const { return speed; }

  private:
    void Diagnostic(const std::string& text) const;
    bool Failed(const NetError& error);  // lost: closed, the reason kept; false
    // What arrived, through the line's framing: the line's bytes to out (at most room), the
    // Telnet commands answered. -1 when the connection failed.
    int Take(std::uint8_t* out, int room, int waitMs);
    void OnTelnet(const TelnetEvent& e);
    bool FlushReplies();
    // Sends the COM Port Control requests for the settings asked and waits for their confirmation.
    bool SendLineSettings(bool speedToo, bool framingToo);
    bool AwaitConfirmations(int boundMs);
    int ExtraMs() const;
    int ModbusTcpAnswer(std::uint8_t* out, int room);

    NetAddress address;
    NetSocket socket;
    TelnetReader telnet;
    MbapReader mbap;
    Timeouts timeouts{};
    std::string device;
    std::string failure;
    DiagnosticSink sink;
    bool isOpen = false;
    bool lost = false;
    double roundTripMs = 0.0;
    // The network's share of each answer's delay as the exchanges show it (the time to the first
    // byte less the bytes' own time on the serial line and a module's turnaround): the largest
    // of the last few, so that the reply time-outs cover the round trip and its jitter, which the
    // handshake alone does not show (a relay, a cellular link, a busy server).
    double ObservedDelayMs() const;
    void NoteFirstByte();
    static constexpr int kDelaySamples = 16;
    double delaySamples[kDelaySamples] = {};
    int delaySampleCount = 0;
    std::chrono::steady_clock::time_point writtenAt{};
    int writtenBytes = 0;
    bool awaitingFirstByte = false;

    int speed = 115200;
    Parity parity = Parity::None;
    int dataBits = 8;
    StopBits stopBits = StopBits::One;

    // Telnet: which answers we have given, so that no option is answered twice (a server that
    // repeats itself cannot start a loop), and what the server said of COM Port Control.
    std::bitset<256> willSent, wontSent, doSent, dontSent;
    bool comPortAgreed = false;
    bool comPortAnswered = false;
    unsigned awaiting = 0;  // bit n: the confirmation of COM Port Control command n
    // What was asked and what the server confirmed of the four line settings (index: command).
    std::uint32_t asked[5] = {};
    std::uint32_t confirmed[5] = {};
    bool speedConfirms = true;
    // Whether every setting asked by the last SendLineSettings came back confirmed as asked.
    bool LastSettingsAgreed() const;
    std::string SpeedNotTakenText() const;
    std::string speedRefusal;
    std::string replies;

    // Modbus TCP: the request in flight.
    std::uint16_t transaction = 0;
    bool gatewayNoReply = false;
    MbapFrame answer;
    bool haveAnswer = false;
    // Answers to earlier transactions (or a second answer to this one), as RTU frames.
    std::vector<std::vector<std::uint8_t>> droppedAnswers;
    void KeepDropped(const MbapFrame& f);
};
