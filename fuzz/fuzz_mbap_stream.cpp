// Any bytes as what a Modbus TCP gateway sent: the first byte picks how the stream is cut into
// pieces; the rest is cut into frames, and every frame the reader gives must be one the stream held.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "link/MbapReader.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const int piece = 1 + data[0];
    const std::uint8_t* in = data + 1;
    const int n = static_cast<int>(size - 1);

    MbapReader reader;
    int consumed = 0;  // bytes of whole frames so far
    bool broken = false;
    for (int i = 0; i < n && !broken; i += piece) {
        const int k = n - i < piece ? n - i : piece;
        broken = !reader.Feed(in + i, k, [&](const MbapFrame& f) {
            Check(f.pduLength >= 1 && f.pduLength <= MbapFrame::kMaxPdu);
            // The frame is the stream's next bytes, header and all.
            const int length = MbapReader::kHeaderLength + f.pduLength;
            Check(consumed + length <= n);
            const std::uint8_t* at = in + consumed;
            Check(((at[0] << 8) | at[1]) == f.transaction && at[2] == 0 && at[3] == 0 && at[6] == f.unit);
            Check(std::memcmp(at + MbapReader::kHeaderLength, f.pdu, static_cast<std::size_t>(f.pduLength)) ==
                  0);
            consumed += length;
        });
        Check(reader.Partial() >= 0 && reader.Partial() < MbapReader::kHeaderLength + MbapFrame::kMaxPdu);
    }
    Check(broken == reader.Broken());

    // A frame built from any PDU reads back whole.
    if (n >= 1) {
        const int pduLength = n > MbapFrame::kMaxPdu ? MbapFrame::kMaxPdu : n;
        std::uint8_t frame[MbapReader::kHeaderLength + MbapFrame::kMaxPdu];
        const int length = MbapReader::Build(0xA55A, in[0], in, pduLength, frame);
        Check(length == MbapReader::kHeaderLength + pduLength);
        MbapReader again;
        int frames = 0;
        Check(again.Feed(frame, length, [&](const MbapFrame& f) {
            ++frames;
            Check(f.transaction == 0xA55A && f.pduLength == pduLength &&
                  std::memcmp(f.pdu, in, static_cast<std::size_t>(pduLength)) == 0);
        }));
        Check(frames == 1);
    }
    return 0;
}
