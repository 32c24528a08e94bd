// DCON master: ASCII command lines with an optional checksum, one-read replies.
#pragma once

#include <cstddef>
#include <cstdint>

class CSerialCom;

struct DconRequest {
    char prefix = '$';
    std::uint8_t address = 0;
    char command = 0;
    std::uint8_t dataDigits[256] = {};
    std::uint8_t dataCount = 0;
};

struct DconReply {
    char prefix = 0;
    std::uint8_t address = 0;
    char data[256] = {};
    // Number of characters in data (the receive result minus 3).
    std::size_t dataLength = 0;
};

struct DconExchange {
    DconReply reply;
    DconRequest request;
    std::uint32_t speed = 115200;
    bool checksumOn = false;
};

// Result codes of CheckDconReply.
enum DconResult : int {
    kDconOk = 0,
    kDconBadChecksum = 1,
    kDconRefused = 2,
    kDconMismatch = 12,
    kDconNoReply = -1,
};

class CDCONCom {
public:
    explicit CDCONCom(CSerialCom& port) : port(port) {}

    bool SendDconCommand(DconExchange& ex);
    bool SendDconCommandWithData(DconExchange& ex);
    int ReceiveDconReply(DconExchange& ex);
    static int CheckDconReply(const DconExchange& ex, int received);

    // Apart from the I/O: the command line for dataCount digits (0 for a command without data),
    // and the decoding of received bytes (n <= 256) into ex.reply, returning what ReceiveDconReply returns.
    static std::size_t BuildCommand(const DconExchange& ex, std::uint8_t dataCount, std::uint8_t* out);
    static int DecodeReply(DconExchange& ex, const std::uint8_t* rx, int n);

private:
    CSerialCom& port;
    std::uint8_t txBuffer[256] = {};
    std::uint8_t rxBuffer[256] = {};
};
