// DCON master: ASCII command lines with an optional checksum, one-read replies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>

#include "protocol/ExchangeTap.h"

class BusLine;

struct DconRequest {
    char prefix = '$';
    std::uint8_t address = 0;
    char command = 0;
    std::uint8_t dataDigits[256] = {};
    std::uint8_t dataCount = 0;
};

// One command's request: prefix '$', the command letter and its data digits; the address stays.
void SetDconRequest(DconRequest& request, char command, std::initializer_list<std::uint8_t> digits = {});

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

// What one command of the operations came to: whether the line went out, and the strict reading
// of its answer (CDCONCom::CheckDconAnswer); the answer's data follow in ex.reply.
struct DconAnswer {
    bool sent = false;
    int result = kDconNoReply;
    bool ok() const { return sent && result == kDconOk; }
};

class CDCONCom {
  public:
    explicit CDCONCom(BusLine& port) : port(port) {}

    // One command of the operations, line and checked answer in one call: "$AA" + `command` +
    // `digits` to ex.request.address, framed with ex.checksumOn. A command that changes the
    // checksum setting is answered with the new one: `answerChecksumOn` then says which, and
    // ex.checksumOn holds it afterwards.
    DconAnswer Command(DconExchange& ex, char command, std::initializer_list<std::uint8_t> digits = {},
                       std::optional<bool> answerChecksumOn = std::nullopt);

    bool SendDconCommand(DconExchange& ex);
    // Refuses (false, nothing written) a line that does not fit the 256-byte buffer.
    bool SendDconCommandWithData(DconExchange& ex);
    int ReceiveDconReply(DconExchange& ex);
    // The lenient classification ("!" or the request's address suffices): the search's.
    static int CheckDconReply(const DconExchange& ex, int received);
    // The strict rule for everything that acts on a reply: the request's address digits, then
    // "?" (refused) or "!" (answered); any other first character does not answer the command.
    // The checksum, when on, was checked by the decoding.
    static int CheckDconAnswer(const DconExchange& ex, int received);

    // Apart from the I/O: the command line for dataCount digits (0 for a command without data)
    // into out (room for 256 bytes), returning its length, or 0 when it would not fit (more than
    // 251 digits, 247 with the checksum). Only the low four bits of each data digit are sent.
    static std::size_t BuildCommand(const DconExchange& ex, std::uint8_t dataCount, std::uint8_t* out);
    // The decoding of received bytes into ex.reply, returning what ReceiveDconReply returns:
    // 0 (fewer than 3 bytes, or no carriage return after the address), -1 (checksum) or the end
    // of the data. n is taken as at most 256; nothing beyond rx[n - 1] is read. An address digit
    // other than 0-9, A-F makes the reply's address 0, which no module has.
    static int DecodeReply(DconExchange& ex, const std::uint8_t* rx, int n);
    // How the traffic monitor judges a receive result (DecodeReply's return) for this exchange.
    static TraceOutcome TraceOutcomeOf(const DconExchange& ex, int received);

    // Every line sent and every read to `observer` from now on; nullptr stops it.
    void SetObserver(ExchangeObserver* observer) { tap.SetObserver(observer); }

    // Where the answer to `command` (the line just sent, commandLength bytes) ends in the n bytes
    // received so far: just past its carriage return (one at position 3 or later, where the
    // decoding looks for it), past an echo of the command in front when there is one; 0 while
    // the carriage return has not come.
    static int ReplyEnd(const std::uint8_t* command, int commandLength, const std::uint8_t* rx, int n);
    // How many leading bytes of rx are the line's echo of the command: commandLength or 0. An
    // answer never begins as a command does ('$'), so a copy is always the echo.
    static int EchoLength(const std::uint8_t* command, int commandLength, const std::uint8_t* rx, int n);

    // The bytes the last ReceiveDconReply took beyond the echo, whatever they were.
    int AnswerBytes() const { return answerBytes; }
    // Bytes that had come before the last command went out (and were dropped).
    int DroppedBeforeSend() const { return droppedBeforeSend; }

  private:
    bool SendLine(std::size_t length, const DconExchange& ex);

    BusLine& port;
    std::uint8_t txBuffer[256] = {};
    std::uint8_t rxBuffer[256] = {};
    ExchangeTap tap{TraceProtocol::Dcon};
    int txLength = 0;
    int answerBytes = 0;
    int droppedBeforeSend = 0;
};
