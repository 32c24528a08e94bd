/*
 * Turns a reply the module has given into a plan for sending it: dropped, altered, split or
 * delayed. Plan numbers the replies and applies the faults in a fixed order, each step working on
 * the bytes the earlier ones left. ForcedException has to be asked before Plan for the same reply,
 * because it looks one number ahead in the same count. Active holds both to the window set by skip
 * and count.
 */
#include "FaultInjector.h"

#include <algorithm>

#include "protocol/Checksums.h"

namespace {

void RecomputeCrc(std::vector<std::uint8_t>& frame) {
    if (frame.size() < 3) return;
    const std::uint16_t crc = Crc16(frame.data(), frame.size() - 2);
    frame[frame.size() - 2] = static_cast<std::uint8_t>(crc & 0xFF);
    frame[frame.size() - 1] = static_cast<std::uint8_t>(crc >> 8);
}

// A DCON reply with checksum: ... 'C' '0' h l CR. Rewrites h l over everything before them.
void RecomputeDconChecksum(std::vector<std::uint8_t>& line, std::uint8_t delta) {
    // The shortest checksummed reply is 8 bytes: prefix, two address digits, "C0", two checksum
    // digits, CR.
    if (line.size() < 8) return;
    const std::size_t digits = line.size() - 3;
    // The sum wraps at 8 bits, so a delta of 1 always gives a wrong checksum that still has valid
    // digits.
    const std::uint8_t sum = static_cast<std::uint8_t>(DconChecksum(line.data(), digits) + delta);
    line[digits] = static_cast<std::uint8_t>(HexDigit(sum >> 4));
    line[digits + 1] = static_cast<std::uint8_t>(HexDigit(sum & 0x0F));
}

}  // namespace

int FaultInjector::ForcedException(const std::uint8_t* frame, std::size_t size) const {
    if (options.exception == 0 || !Active(replies + 1)) return 0;
    if (options.exceptionOn.empty()) return options.exception;
    if (size < 6) return 0;
    const int start = frame[2] << 8 | frame[3];
    const int count = frame[4] << 8 | frame[5];
    for (const auto& t : options.exceptionOn) {
        if (t.function == frame[1] && (t.start < 0 || t.start == start) && (t.count < 0 || t.count == count))
            return options.exception;
    }
    return 0;
}

ReplyPlan FaultInjector::Plan(std::vector<std::uint8_t> reply, Protocol protocol, bool dconChecksum,
                              bool repeat) {
    ReplyPlan plan;
    // A repeat stops the test before the increment, so it takes no number; it still gets its
    // jitter.
    if (repeat || !Active(++replies)) {
        plan.lateMs = Jitter();
        plan.bytes = std::move(reply);
        return plan;
    }
    // Numbers count from the first reply of the run, skipped ones included: with skip 4 and
    // dropEvery 3 the first one lost is number 6.
    if (options.dropEvery > 0 && replies % options.dropEvery == 0) plan.drop = true;
    if (options.dropRate > 0.0 &&
        std::uniform_real_distribution<double>(0.0, 1.0)(random) < options.dropRate) {
        plan.drop = true;
    }

    // A read reply (function 3 or 4, not an exception) that leaves out its last registers; the
    // byte count and the CRC say so honestly.
    if (options.shortRead > 0 && protocol == Protocol::Modbus && reply.size() >= 5 &&
        (reply[1] == 3 || reply[1] == 4)) {
        // With 4 registers (byte count 8) and shortRead 1, keep is 6, so bytes 9 and 10 go and the
        // CRC places stay at the end.
        const int keep = std::max(0, reply[2] - 2 * options.shortRead);
        reply.erase(reply.begin() + 3 + keep, reply.end() - 2);
        reply[2] = static_cast<std::uint8_t>(keep);
        RecomputeCrc(reply);
    }
    if (options.wrongAddress >= 0 && !reply.empty()) {
        if (protocol == Protocol::Modbus) {
            reply[0] = static_cast<std::uint8_t>(options.wrongAddress);
            RecomputeCrc(reply);
        } else if (reply.size() >= 3) {
            reply[1] =
                static_cast<std::uint8_t>(HexDigit(static_cast<std::uint8_t>(options.wrongAddress) >> 4));
            reply[2] = static_cast<std::uint8_t>(HexDigit(options.wrongAddress & 0x0F));
            if (dconChecksum) RecomputeDconChecksum(reply, 0);
        }
    }
    if (options.badCrc) {
        if (protocol == Protocol::Modbus && reply.size() >= 2) {
            // This comes after every recomputed CRC, which would otherwise repair the damage.
            reply[reply.size() - 1] ^= 0x5A;
        } else if (protocol == Protocol::Dcon && dconChecksum) {
            RecomputeDconChecksum(reply, 1);
        }
    }
    if (options.noise > 0) {
        std::vector<std::uint8_t> noisy;
        // Bytes a floating line tends to pick up; none of them is a CR or a DCON prefix.
        static constexpr std::uint8_t kNoise[] = {0xFF, 0x00, 0xFE, 0x80, 0x7F, 0x01};
        // Noise goes in after the edits above, since they find their fields by offset from the
        // front.
        for (int i = 0; i < options.noise; ++i) noisy.push_back(kNoise[i % std::size(kNoise)]);
        noisy.insert(noisy.end(), reply.begin(), reply.end());
        reply = std::move(noisy);
    }
    if (options.splitGapMs > 0 && reply.size() >= 2) {
        plan.splitAt = reply.size() / 2;
        plan.splitGapMs = options.splitGapMs;
    }
    plan.lateMs = options.lateMs + Jitter();
    plan.bytes = std::move(reply);
    return plan;
}
