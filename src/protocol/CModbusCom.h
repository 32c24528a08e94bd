// Modbus RTU master: request frames, one-read replies, CRC, reply classification,
// and the speed index table shared with the module's speed register.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "protocol/ExchangeTap.h"

class BusLine;

struct ModbusRequest {
    std::uint8_t address = 0;
    std::uint8_t function = 0;
    std::uint16_t startRegister = 0;
    std::uint16_t count = 0;
    std::uint16_t values[257] = {};
};

struct ModbusReply {
    std::uint8_t address = 0;
    std::uint8_t function = 0;
    std::uint16_t echoRegister = 0;
    std::uint16_t quantity = 0;
    std::uint16_t registers[256] = {};
    std::int16_t exceptionCode = 0;
    // The byte count a read reply announced (byte 2); 0 for other replies. quantity halves it,
    // which hides an odd count.
    std::uint8_t byteCount = 0;
};

// The one Modbus exchange record of the process.
struct ModbusExchange {
    ModbusReply reply;
    ModbusRequest request;
    std::uint32_t speed = 115200;
    float silentIntervalMs = 1.75f;
};

// Result codes of CheckReply.
enum ModbusResult : int {
    kModbusOk = 0,
    kModbusIllegalFunction = 1,
    kModbusIllegalAddress = 2,
    kModbusIllegalValue = 3,
    kModbusMismatch = 12,
    kModbusBadCrc = 13,
    kModbusNoReply = -1,
    // CheckAnswer: an exception code other than 1 - 3 comes back as this plus the code, so that
    // no code (12 and 13 included) is taken for another result.
    kModbusOtherException = 0x100,
};

// The exception code a CheckAnswer result carries, 0 when it is no exception.
int ModbusExceptionOf(int resultCode);

constexpr int kSpeedCount = 9;
// Index 0..8 -> 1200 .. 230400 bit/s.
extern const int kSpeedByIndex[kSpeedCount];
// Modbus silent interval of each index, in ms (single precision, as the module family uses them).
extern const float kSilentIntervalByIndex[kSpeedCount];
// Index of a speed; -1 for a speed outside the table.
int FindSpeedIndex(int speed);
// Index of a speed; any speed outside the table gives 7 (115200).
std::uint8_t SpeedIndexOf(int speed);
// Speed of an index; any index outside the table gives 115200.
int SpeedOfIndex(int index);

// The functions the module family answers.
inline constexpr std::uint8_t kReadHoldingRegisters = 3;
inline constexpr std::uint8_t kReadInputRegisters = 4;
inline constexpr std::uint8_t kWriteSingleRegister = 6;
inline constexpr std::uint8_t kWriteMultipleRegisters = 16;

// What one exchange of the operations came to: whether the request went out, and the strict
// reading of its answer (CModbusCom::CheckAnswer). For a read that is ok, `registers` are the
// values read (they live in the exchange record until its next reply).
struct ModbusAnswer {
    bool sent = false;
    int result = kModbusNoReply;
    std::span<const std::uint16_t> registers;
    bool ok() const { return sent && result == kModbusOk; }
};

class CModbusCom {
  public:
    // The most values one write-multiple frame carries: 9 + 2 x 123 bytes fill the 256-byte buffer.
    static constexpr std::uint16_t kMaxWriteValues = 123;

    explicit CModbusCom(BusLine& port) : port(port) {}

    static void SpeedFromIndex(ModbusExchange& ex, std::int16_t index);
    static std::uint8_t IndexFromSpeed(ModbusExchange& ex, int speed);

    // The exchanges the operations make, request and checked answer in one call, to the address
    // in ex.request: read `count` registers from `start` (function 3 holding, 4 input registers),
    // write one register (6), write several (16; refused unsent beyond kMaxWriteValues).
    // `alsoAddress` as for CheckAnswer.
    ModbusAnswer ReadRegisters(ModbusExchange& ex, std::uint8_t function, std::uint16_t start,
                               std::uint16_t count);
    ModbusAnswer WriteRegister(ModbusExchange& ex, std::uint16_t reg, std::uint16_t value);
    ModbusAnswer WriteRegisters(ModbusExchange& ex, std::uint16_t start,
                                std::span<const std::uint16_t> values, int alsoAddress = -1);

    bool SendReadRequest(ModbusExchange& ex);
    bool SendWriteSingle(ModbusExchange& ex);
    // Refuses (false, nothing written) a request of more than kMaxWriteValues values.
    bool SendWriteMultiple(ModbusExchange& ex);
    int ReceiveReadReply(ModbusExchange& ex);
    // Goes on reading the answer the last ReceiveReadReply ended before it was whole (at the
    // port's time-outs as they are now), and decodes all of it as ReceiveReadReply would.
    int ReceiveRestOfReadReply(ModbusExchange& ex);
    int ReceiveWriteReply(ModbusExchange& ex);
    // The lenient classification: either the address or the function of the request is enough.
    // The search alone uses it; it tells a module that answers from another address apart.
    static int CheckReply(const ModbusExchange& ex, int received);
    // The strict rule: does this reply answer this request? Everything that acts on a reply uses
    // it. The reply must come from the request's address (or `alsoAddress`, when given: a module
    // may answer the write of its new address from that address). An exception reply (the
    // request's function | 0x80, exactly 5 bytes) fails with its code: 1 - 3 as themselves, any
    // other as kModbusOtherException + code. Otherwise the function must be the request's, and
    // a read reply must announce exactly twice the registers asked and be exactly that long; a
    // write reply must echo the register and value (6) or start and count (16).
    static int CheckAnswer(const ModbusExchange& ex, int received, int alsoAddress = -1);

    // Frame building and reply decoding, apart from the I/O (tests and fuzzing feed them bytes).
    // Build*: fill out (room for 256 bytes) and return the frame length, 0 if it does not fit.
    // Values are sent high byte first, the CRC low byte first.
    static std::size_t BuildReadRequest(const ModbusRequest& rq, std::uint8_t* out);
    static std::size_t BuildWriteSingle(const ModbusRequest& rq, std::uint8_t* out);
    static std::size_t BuildWriteMultiple(const ModbusRequest& rq, std::uint8_t* out);
    // Decode*: what Receive* returns for these received bytes: n, -1 or 0. n is taken as at most
    // 256 (the receive buffer); nothing beyond rx[n - 1] is read. -1 (bad CRC, or a frame that
    // announces more bytes than arrived) leaves reply.registers as they were.
    static int DecodeReadReply(ModbusExchange& ex, const std::uint8_t* rx, int n);
    static int DecodeWriteReply(ModbusExchange& ex, const std::uint8_t* rx, int n);
    // How the traffic monitor judges a receive result (Decode*'s return) for this exchange.
    static TraceOutcome TraceOutcomeOf(const ModbusExchange& ex, int received);

    // Every frame sent and every read to `observer` from now on; nullptr stops it.
    void SetObserver(ExchangeObserver* observer) { tap.SetObserver(observer); }

    // Where the answer to `request` (the frame just sent, requestLength bytes) ends in the n bytes
    // received so far: the count of bytes it takes, an echo of the request in front included, or
    // 0 while it is not complete. A reply frame is complete at the length its function and byte
    // count give (5 for an exception, 8 for a write's answer) with a valid CRC; anything else
    // waits for the port's time-outs, as every reply did before. echoExpected: the line has
    // been seen to echo what we send; it decides only between the two readings of a write-single
    // whose answer is a copy of the request.
    static int ReplyEnd(const std::uint8_t* request, int requestLength, const std::uint8_t* rx, int n,
                        bool echoExpected);
    // How many leading bytes of rx are the line's echo of the request: requestLength or 0. The
    // request's bytes alone are the answer itself (a write-single) unless the line is known to echo.
    static int EchoLength(const std::uint8_t* request, int requestLength, const std::uint8_t* rx, int n,
                          bool echoExpected);

    // True once a reply came behind an echo of its request, false once one came without.
    bool LineEchoes() const { return echoSeen; }
    // The bytes the last Receive* took beyond the echo, whatever they were: a sign that
    // something answered even when nothing valid did.
    int AnswerBytes() const { return answerBytes; }
    // Every byte the last Receive* took, an echo included.
    std::span<const std::uint8_t> LastReceived() const {
        return {rxBuffer, static_cast<std::size_t>(lastReceived)};
    }
    // Bytes that had come before the last request went out (and were dropped): an answer that
    // came too late for the exchange before.
    int DroppedBeforeSend() const { return droppedBeforeSend; }

  private:
    bool SendFrame(std::size_t length, const ModbusRequest& rq);
    // One reply read for the frame just sent: its length after any echo, which *offset skips.
    int ReceiveAnswer(int& offset);
    int Received(ModbusExchange& ex, int offset, int n, int result);

    BusLine& port;
    std::uint8_t txBuffer[256] = {};
    std::uint8_t rxBuffer[256] = {};
    ExchangeTap tap{TraceProtocol::Modbus};
    int txLength = 0;
    bool echoSeen = false;
    int answerBytes = 0;
    int lastReceived = 0;
    int lastOffset = 0;
    int droppedBeforeSend = 0;
};
