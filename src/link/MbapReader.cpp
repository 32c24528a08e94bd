/*
 * Cuts a Modbus TCP byte stream into frames however the pieces arrive, wraps requests in the same
 * header and computes the RTU checksum. Feed keeps an unfinished frame in the buffer from one call
 * to the next.
 */
#include "link/MbapReader.h"

#include <algorithm>
#include <cstring>

void MbapReader::Reset() {
    have = 0;
    broken = false;
}

bool MbapReader::Feed(const std::uint8_t* in, int n, const FrameSink& onFrame) {
    for (int i = 0; i < n && !broken;) {
        if (have < kHeaderLength) {
            buffer[have++] = in[i++];
            if (have < kHeaderLength) continue;
            const int protocol = (buffer[2] << 8) | buffer[3];
            const int length = (buffer[4] << 8) | buffer[5];
            // The length field counts the unit byte and the PDU, so 2 to 254 is its whole range
            // and a frame that passes fits the buffer.
            if (protocol != 0 || length < 2 || length > MbapFrame::kMaxPdu + 1) {
                broken = true;
                have = 0;
                break;
            }
            continue;
        }
        // The unit byte is already the last header byte, hence the minus 1: a length field of 6
        // gives 7 + 6 - 1 = 12 bytes.
        const int wanted = kHeaderLength + ((buffer[4] << 8) | buffer[5]) - 1;
        const int take = std::min(wanted - have, n - i);
        std::memcpy(buffer + have, in + i, static_cast<std::size_t>(take));
        have += take;
        i += take;
        if (have == wanted) {
            MbapFrame f;
            f.transaction = static_cast<std::uint16_t>((buffer[0] << 8) | buffer[1]);
            f.unit = buffer[6];
            f.pduLength = wanted - kHeaderLength;
            std::memcpy(f.pdu, buffer + kHeaderLength, static_cast<std::size_t>(f.pduLength));
            // Cleared before the callback, so the reader already stands at a frame boundary when
            // onFrame runs.
            have = 0;
            if (onFrame) onFrame(f);
        }
    }
    return !broken;
}

int MbapReader::Build(std::uint16_t transaction, std::uint8_t unit, const std::uint8_t* pdu, int pduLength,
                      std::uint8_t* out) {
    if (pduLength <= 0 || pduLength > MbapFrame::kMaxPdu) return 0;
    const int length = pduLength + 1;
    out[0] = static_cast<std::uint8_t>(transaction >> 8);
    out[1] = static_cast<std::uint8_t>(transaction & 0xFF);
    out[2] = 0;
    out[3] = 0;
    out[4] = static_cast<std::uint8_t>(length >> 8);
    out[5] = static_cast<std::uint8_t>(length & 0xFF);
    out[6] = unit;
    std::memcpy(out + kHeaderLength, pdu, static_cast<std::size_t>(pduLength));
    return kHeaderLength + pduLength;
}

std::uint16_t RtuCrc(const std::uint8_t* bytes, int n) {
    std::uint16_t crc = 0xFFFF;
    for (int i = 0; i < n; ++i) {
        crc ^= bytes[i];
        // Low bit first, which is why the polynomial 0x8005 appears in its reflected form 0xA001.
        for (int b = 0; b < 8; ++b)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
}
