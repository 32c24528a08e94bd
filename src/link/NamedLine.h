// The line the front ends hold: Open takes whatever name a person gave for the port and opens the
// kind of line it names. Everything else goes to the line that is open (or was last opened).
#pragma once

#include <memory>
#include <string>

#include "link/BusLine.h"
#include "link/serialcom.h"

// Holds one permanent serial line and, while a network name is in use, one network line, and
// forwards the calls through active.
class NamedLine : public BusLine {
  public:
    NamedLine() = default;
    // The active pointer may address this object's own serial member, so a copy would point into
    // the other object. Declaring these also suppresses the moves.
    NamedLine(const NamedLine&) = delete;
    NamedLine& operator=(const NamedLine&) = delete;

    bool Open(const std::string& name, int speed, Parity parity, std::uint8_t dataBits,
              StopBits stopBits) override;
    // The active pointer stays where it is, so Device, Lost and FailureText still answer for the
    // line just closed.
    void Close() override { active->Close(); }
    bool SetSpeed(int speed) override { return active->SetSpeed(speed); }
    bool Reconfigure(int speed, Parity parity, std::uint8_t dataBits, StopBits stopBits) override {
        return active->Reconfigure(speed, parity, dataBits, stopBits);
    }
    bool SetReplyTimeouts(const float& silentIntervalMs, const int& expectedBytes,
                          int totalTimeoutMs) override {
        return active->SetReplyTimeouts(silentIntervalMs, expectedBytes, totalTimeoutMs);
    }
    // The reference is the active line's own; Open destroys a network line it replaces, so none
    // may be held across it.
    const Timeouts& CurrentTimeouts() const override { return active->CurrentTimeouts(); }
    using BusLine::Read;
    // This override alone would hide the two-argument Read of BusLine, hence the
    // using-declaration; that shorter form calls this one with an empty FrameEnd.
    int Read(std::uint8_t* buffer, std::uint16_t maxBytes, const FrameEnd& complete) override {
        return active->Read(buffer, maxBytes, complete);
    }
    bool Write(const std::uint8_t* buffer, std::uint16_t count) override {
        return active->Write(buffer, count);
    }
    void DiscardInput() override { active->DiscardInput(); }
    int BytesWaiting() const override { return active->BytesWaiting(); }
    bool WaitPresent(int milliseconds) override { return active->WaitPresent(milliseconds); }
    bool Lost() const override { return active->Lost(); }
    bool IsOpen() const override { return active->IsOpen(); }
    const std::string& Device() const override { return active->Device(); }
    void SetDiagnosticSink(DiagnosticSink sink) override;
    // BusLine has default answers for these queries, so a forward left out still compiles and
    // silently gives the default, whatever line is open.
    bool CanSetSpeed() const override { return active->CanSetSpeed(); }
    bool CarriesDcon() const override { return active->CarriesDcon(); }
    bool RefusesSpeedChange() const override { return active->RefusesSpeedChange(); }
    bool AnswersEveryRequest() const override { return active->AnswersEveryRequest(); }
    double ExtraReplyMs() const override { return active->ExtraReplyMs(); }
    std::vector<std::vector<std::uint8_t>> TakeDroppedAnswers() override { return active->TakeDroppedAnswers(); }
    std::string SpeedRefusal() const override { return active->SpeedRefusal(); }
    bool CanTake(int speed, Parity parity, std::uint8_t dataBits, StopBits stopBits) override {
        return active->CanTake(speed, parity, dataBits, stopBits);
    }
    std::string FailureText() const override { return active->FailureText(); }

    // The local serial port behind a device name (its settings block, for whoever checks it).
    const CSerialCom& Serial() const { return serial; }
#ifdef _WIN32
    const DCB& LineSettings() const {
        return serial.LineSettings();
    }
#else
    const termios& LineSettings() const {
        return serial.LineSettings();
    }
#endif

  private:
    CSerialCom serial;
    // Null whenever active points at serial.
    std::unique_ptr<BusLine> network;
    // Not owning and never null.
    BusLine* active = &serial;
    // Kept here because a network line is created later, at Open, and needs it then.
    DiagnosticSink sink;
};
