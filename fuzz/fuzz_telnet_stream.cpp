// Any bytes as a serial server's Telnet stream: the first byte picks how the stream is cut into
// pieces and how much room the line's bytes get; the rest is what the server sent.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "link/TelnetReader.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const int piece = 1 + (data[0] & 0x0F);
    const int room = (data[0] >> 4) * 16;
    const std::uint8_t* in = data + 1;
    const int n = static_cast<int>(size - 1);

    TelnetReader reader;
    std::uint8_t out[256];
    int escapedBytes = 0;  // the line's bytes an exact reading would give, bounded by the input
    for (int i = 0; i < n; i += piece) {
        const int k = n - i < piece ? n - i : piece;
        const int got = reader.Feed(in + i, k, out, room < 256 ? room : 256, [](const TelnetEvent& e) {
            Check(e.length >= 0 && e.length <= TelnetEvent::kMaxData);
            Check(e.length == TelnetEvent::kMaxData || !e.truncated || e.kind == TelnetEvent::Kind::Sub);
        });
        Check(got >= 0 && got <= room && got <= k);
        escapedBytes += got;
    }
    Check(escapedBytes <= n);

    // What we send reads back as it was, whatever it holds.
    const int m = n > 128 ? 128 : n;
    std::uint8_t escaped[256];
    const int e = TelnetReader::Escape(in, m, escaped);
    Check(e >= m && e <= 2 * m);
    TelnetReader back;
    std::uint8_t plain[256];
    const int p = back.Feed(escaped, e, plain, 256, {});
    Check(p == m && std::memcmp(plain, in, static_cast<std::size_t>(m)) == 0);
    return 0;
}
