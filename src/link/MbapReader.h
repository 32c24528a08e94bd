// Modbus TCP framing (the MBAP header) for a gateway line: the reader cuts the stream into
// frames, the builder wraps a request. What comes from the gateway is untrusted: a header that
// announces an impossible length or another protocol breaks the stream, and no length from the
// wire sizes anything.
#pragma once

#include <cstdint>
#include <functional>

struct MbapFrame {
    static constexpr int kMaxPdu = 253;  // the largest Modbus PDU
    std::uint16_t transaction = 0;
    std::uint8_t unit = 0;
    std::uint8_t pdu[kMaxPdu] = {};
    int pduLength = 0;
};

class MbapReader {
  public:
    static constexpr int kHeaderLength = 7;
    using FrameSink = std::function<void(const MbapFrame&)>;

    // Each frame completed by these bytes to `onFrame`. False once the stream is broken (a
    // protocol id other than 0, a length below 2 or above 254): everything after that is
    // dropped until Reset, for a TCP stream has no other place to find the next frame.
    bool Feed(const std::uint8_t* in, int n, const FrameSink& onFrame);
    void Reset();
    bool Broken() const { return broken; }
    // Bytes of a frame begun and not finished.
    int Partial() const { return have; }

    // The MBAP header and the PDU into out (room for 7 + pduLength); 0 for a PDU of 0 or more
    // than 253 bytes.
    static int Build(std::uint16_t transaction, std::uint8_t unit, const std::uint8_t* pdu, int pduLength,
                     std::uint8_t* out);

  private:
    std::uint8_t buffer[kHeaderLength + MbapFrame::kMaxPdu] = {};
    int have = 0;
    bool broken = false;
};

// The Modbus RTU CRC (low byte first on the line), for turning a gateway's frames into the RTU
// frames the Modbus master reads, and back.
std::uint16_t RtuCrc(const std::uint8_t* bytes, int n);
