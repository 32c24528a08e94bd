// Faults a test can ask for: lost, corrupted, misaddressed, noisy, split, late or refused replies.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "LineSettings.h"

struct FaultOptions {
    int dropEvery = 0;      // drop every Nth reply (1 = all)
    double dropRate = 0.0;  // drop each reply with this probability
    unsigned seed = 1;      // of the drop-rate draws, so a run can be repeated
    bool badCrc = false;    // spoil the Modbus CRC or the DCON checksum
    int wrongAddress = -1;  // answer as this address (0..255)
    int noise = 0;          // bytes of noise sent before the reply
    int splitGapMs = 0;     // pause in the middle of the reply
    int lateMs = 0;         // wait before the reply
    // Each reply waits a further random 0..jitterMs (drawn from `seed`), as a real line's
    // turnaround varies: a gateway, a serial server, a module busy with its inputs.
    int jitterMs = 0;
    int exception = 0;  // answer every Modbus request with this exception code
    // When not empty, the exception answers only these requests: a function code, a start
    // register and a register count (-1: any).
    struct Target {
        int function = 0;
        int start = -1;
        int count = -1;
    };
    std::vector<Target> exceptionOn;
    int shortRead = 0;             // read replies carry this many registers fewer than asked
    bool dropLineReply = false;    // lose the reply to a network-settings write (the module takes it)
    bool ignoreLineWrite = false;  // never hear a Modbus write of the network settings
    long count = -1;               // faults touch only K replies (after `skip`); -1: all of them
    long skip = 0;                 // the first N replies go out untouched
};

// How one reply goes on the line after the faults were applied.
struct ReplyPlan {
    bool drop = false;
    std::vector<std::uint8_t> bytes;
    std::size_t splitAt = 0;  // 0: no split
    int splitGapMs = 0;
    int lateMs = 0;
};

class FaultInjector {
  public:
    explicit FaultInjector(const FaultOptions& options) : options(options), random(options.seed) {}

    // The exception code the reply to this Modbus request must become, 0 for none.
    int ForcedException(const std::uint8_t* frame, std::size_t size) const;
    bool DropsNetworkReply() const { return options.dropLineReply; }
    bool IgnoresNetworkWrite() const { return options.ignoreLineWrite; }
    // Called once per reply the module gives (a silent request is no reply to fault). `repeat`:
    // the reply answers the same request again (counted by request): it goes out untouched and
    // takes no number of its own.
    ReplyPlan Plan(std::vector<std::uint8_t> reply, Protocol protocol, bool dconChecksum, bool repeat = false);

  private:
    int Jitter() {
        return options.jitterMs > 0 ? std::uniform_int_distribution<int>(0, options.jitterMs)(jitterRandom)
                                    : 0;
    }
    bool Active(long reply) const {
        return reply > options.skip && (options.count < 0 || reply <= options.skip + options.count);
    }

    FaultOptions options;
    std::mt19937 random;
    std::mt19937 jitterRandom{options.seed};  // apart from the drops', so adding jitter keeps them
    long replies = 0;
};
