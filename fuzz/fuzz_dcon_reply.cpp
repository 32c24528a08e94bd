// Any bytes as a DCON reply: the first byte picks the checksum setting and the request's
// address, the rest (at most 256 bytes, the receive buffer) is what the port delivered.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "protocol/CDCONCom.h"
#include "protocol/Outcome.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t selector = data[0];
    const int n = static_cast<int>(size - 1 > 256 ? 256 : size - 1);
    std::unique_ptr<std::uint8_t[]> rx(new std::uint8_t[n > 0 ? n : 1]);
    if (n > 0) std::memcpy(rx.get(), data + 1, static_cast<std::size_t>(n));

    static DconExchange ex;
    ex.checksumOn = (selector & 1) != 0;
    ex.request.address = static_cast<std::uint8_t>(selector | 1);  // modules sit at 1..255

    const int received = CDCONCom::DecodeReply(ex, rx.get(), n);
    Check(received == 0 || received == -1 || (received >= 3 && received < n + (n == 3 ? 1 : 0)));
    if (received > 0) {
        Check(ex.reply.dataLength == static_cast<std::size_t>(received - 3));
        // An address only counts when both its digits are hex digits.
        const bool hex1 = (rx[1] >= '0' && rx[1] <= '9') || (rx[1] >= 'A' && rx[1] <= 'F');
        const bool hex2 = (rx[2] >= '0' && rx[2] <= '9') || (rx[2] >= 'A' && rx[2] <= 'F');
        if (!(hex1 && hex2)) Check(ex.reply.address == 0);
    }
    const int code = CDCONCom::CheckDconReply(ex, received);
    Check(code == 0 || code == 1 || code == 2 || code == 12 || code == -1);
    Check(DconOutcomeMessage(code).empty() == (code == 0));

    // Building a line never writes past the buffer, whatever the request holds.
    std::uint8_t line[256];
    ex.request.command = static_cast<char>(selector);
    const std::size_t length = CDCONCom::BuildCommand(ex, static_cast<std::uint8_t>(n), line);
    Check(length == 0 || (length <= 256 && line[length - 1] == '\r'));
    return 0;
}
