// Any bytes as a Modbus reply: the first byte picks the request (function and address),
// the rest (at most 256 bytes, the receive buffer) is what the port delivered.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "protocol/CModbusCom.h"
#include "protocol/Outcome.h"

namespace {

constexpr std::uint8_t kFunctions[4] = {3, 4, 6, 16};

void Check(bool condition) {
    if (!condition) std::abort();
}

void Classify(const ModbusExchange& ex, int received) {
    const int code = CModbusCom::CheckReply(ex, received);
    Check(code == 0 || code == 1 || code == 2 || code == 3 || code == 12 || code == 13 || code == -1);
    Check(ModbusOutcomeMessage(code).empty() == (code == 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t selector = data[0];
    const int n = static_cast<int>(size - 1 > 256 ? 256 : size - 1);
    // An exact-size copy, so that any read past what was received is caught.
    std::unique_ptr<std::uint8_t[]> rx(new std::uint8_t[n > 0 ? n : 1]);
    if (n > 0) std::memcpy(rx.get(), data + 1, static_cast<std::size_t>(n));

    static ModbusExchange ex;
    ex.request.function = kFunctions[selector & 3];
    ex.request.address = static_cast<std::uint8_t>(selector >> 2);
    for (int i = 0; i < 256; ++i) ex.reply.registers[i] = static_cast<std::uint16_t>(i * 7);

    const int read = CModbusCom::DecodeReadReply(ex, rx.get(), n);
    Check(read == n || read == -1 || read == 0);
    Check(read != 0 || n == 0);
    if (read != n) {
        for (int i = 0; i < 256; ++i) Check(ex.reply.registers[i] == static_cast<std::uint16_t>(i * 7));
    }
    if (n > 0) Check(ex.reply.quantity <= 127);
    Classify(ex, read);

    const int write = CModbusCom::DecodeWriteReply(ex, rx.get(), n);
    Check(write == n || write == -1 || write == 0);
    Classify(ex, write);
    return 0;
}
