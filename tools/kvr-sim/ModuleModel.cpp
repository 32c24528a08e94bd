/*
 * Holds the module's registers and the rules for changing them. Reads and writes check the whole
 * range before they copy or store anything, and return 0 or a Modbus exception code. Requests and
 * input changes come in through the methods; the passing of time comes in through Tick, which
 * compares the last activity with the watchdog time in register 3. The outputs are register 0
 * itself, and the input counters are registers from kCounterBase up.
 */
#include "ModuleModel.h"

#include "model/ModuleCatalogue.h"

namespace {

// Two characters per register, the first in the low byte.
void PutText(std::uint16_t* regs, int count, const std::string& text) {
    for (int i = 0; i < count; ++i) {
        const auto at = [&](std::size_t k) -> std::uint8_t {
            return k < text.size() ? static_cast<std::uint8_t>(text[k]) : ' ';
        };
        // "AB" becomes 0x4241; text shorter than the registers is filled up with spaces.
        regs[i] = static_cast<std::uint16_t>(at(2 * i) | (at(2 * i + 1) << 8));
    }
}

}  // namespace

ModuleModel::ModuleModel(int type, const std::string& name, const std::string& firmware,
                         const LineSettings& line)
    : type(type), dconChecksum(line.dconChecksum), lastActivity(Clock::now()) {
    const ModuleTypeInfo* info = FindModuleType(type);
    // A type the catalogue does not know gets 16 inputs and 2 outputs.
    inputs = info ? info->inputs : 16;
    outputs = info ? info->outputs : 2;

    const bool hasInputs = inputs > 0;
    const bool hasOutputs = outputs > 0;
    holding[1] = hasInputs ? 10 : 0;  // input filters, ms
    holding[2] = hasInputs ? 10 : 0;
    // The high byte is the on/off switch, the low byte the time in tenths of a second.
    holding[3] = 100;  // watchdog off, 10.0 s
    holding[5] = 0;
    holding[6] = 0;
    PutText(&holding[10], 6, name);
    // Skips the character at index 2, so "01.05" is stored as "0105". The text needs at least 3
    // characters, or the second substr throws.
    const std::string digits = firmware.substr(0, 2) + firmware.substr(3, 2);
    PutText(&holding[16], 2, digits);
    holding[20] = static_cast<std::uint16_t>(line.address);
    holding[21] = static_cast<std::uint16_t>(line.speedIndex);
    holding[22] = static_cast<std::uint16_t>(line.protocol);
    holding[24] = static_cast<std::uint16_t>(line.parity);
    holding[25] = static_cast<std::uint16_t>(line.stopBits);
    // Outputs come up at their power-on values.
    holding[0] = hasOutputs ? static_cast<std::uint16_t>(holding[6] & OutputMask()) : 0;
}

std::uint16_t ModuleModel::OutputMask() const {
    // Two outputs give mask 3; bits of outputs the module does not have are cleared wherever this
    // mask is applied.
    return outputs >= 16 ? 0xFFFF : static_cast<std::uint16_t>((1u << outputs) - 1);
}

bool ModuleModel::Readable(int reg) {
    return (reg >= 0 && reg <= 25) || (reg >= kCounterBase && reg < kHoldingCount);
}

int ModuleModel::ReadHolding(int start, int count, std::uint16_t* out) const {
    if (count < 1 || count > 125) return kIllegalValue;
    // Every register in the range must exist, so a read across the gap 26..32 is refused as a
    // whole.
    for (int r = start; r < start + count; ++r) {
        if (!Readable(r)) return kIllegalAddress;
    }
    for (int i = 0; i < count; ++i) out[i] = holding[static_cast<std::size_t>(start + i)];
    return 0;
}

int ModuleModel::ReadInput(int start, int count, std::uint16_t* out) const {
    if (count < 1 || count > 125) return kIllegalValue;
    if (start != 0 || count != 1) return kIllegalAddress;
    out[0] = inputStates;
    return 0;
}

int ModuleModel::CheckValue(int reg, std::uint16_t value) {
    switch (reg) {
        case 3:
            // Only the switch in the high byte is limited to 0 or 1; any time in the low byte is
            // accepted, and 0 keeps Tick from acting.
            return (value >> 8) <= 1 ? 0 : kIllegalValue;
        case 5:
        case 6:
            return 0;
        case 20:
            return value >= 1 && value <= 255 ? 0 : kIllegalValue;
        case 21:
            return value <= 8 ? 0 : kIllegalValue;
        case 22:
            return value <= 1 ? 0 : kIllegalValue;
        case 24:
        case 25:
            return value <= 2 ? 0 : kIllegalValue;
        default:
            return 0;
    }
}

int ModuleModel::WriteHolding(int start, int count, const std::uint16_t* values, Clock::time_point now) {
    if (count < 1 || count > 123) return kIllegalValue;
    for (int r = start; r < start + count; ++r) {
        // The name and firmware registers are fixed by the factory.
        if (!Readable(r) || (r >= 10 && r <= 17)) return kIllegalAddress;
    }
    // A separate pass over the values before any is stored: one bad value in the middle of a block
    // must leave the registers before it unchanged.
    for (int i = 0; i < count; ++i) {
        if (int e = CheckValue(start + i, values[i])) return e;
    }
    for (int i = 0; i < count; ++i) {
        const int r = start + i;
        const std::uint16_t v = values[i];
        if (r == 0) {
            // Bits for absent outputs are dropped without an exception, and a write to the outputs
            // also ends a watchdog trip.
            holding[0] = static_cast<std::uint16_t>(v & OutputMask());
            watchdogTripped = false;
        } else if (r == 4) {
            // A command, not a setting: 241 restarts the watchdog and the register stays 0.
            if (v == 241) {
                lastActivity = now;
                watchdogTripped = false;
            }
        } else if (r >= kCounterBase) {
            holding[static_cast<std::size_t>(r)] = 0;  // any value resets the counter
        } else if ((r >= 7 && r <= 9) || r == 18 || r == 19 || r == 23) {
            // unused registers read 0 whatever was written
        } else if ((r == 1 || r == 2) && inputs == 0) {
            // no inputs, no filters
        } else if ((r == 5 || r == 6)) {
            holding[static_cast<std::size_t>(r)] = static_cast<std::uint16_t>(v & OutputMask());
        } else {
            holding[static_cast<std::size_t>(r)] = v;
        }
    }
    return 0;
}

LineSettings ModuleModel::RegisterLine() const {
    LineSettings line;
    line.address = holding[20];
    line.speedIndex = holding[21];
    line.protocol = holding[22] == 1 ? Protocol::Dcon : Protocol::Modbus;
    line.parity = holding[24];
    line.stopBits = holding[25];
    // The checksum setting has no register, so it comes from its own member.
    line.dconChecksum = dconChecksum;
    return line;
}

void ModuleModel::SetProtocol(Protocol protocol) {
    holding[22] = static_cast<std::uint16_t>(protocol);
}

bool ModuleModel::SetInputs(std::uint16_t states) {
    const std::uint16_t mask = inputs >= 16 ? 0xFFFF : static_cast<std::uint16_t>((1u << inputs) - 1);
    states &= mask;
    if (states == inputStates) return false;
    // Bits that are 1 now and were 0 before: from 0001 to 0101 only bit 2 rises, which adds one to
    // register 35.
    const std::uint16_t rising = static_cast<std::uint16_t>(states & ~inputStates);
    for (int i = 0; i < 16; ++i) {
        // The counters are 16 bits wide and go from 65535 back to 0.
        if (rising & (1u << i)) ++holding[static_cast<std::size_t>(kCounterBase + i)];
    }
    inputStates = states;
    return true;
}

void ModuleModel::NoteActivity(Clock::time_point now) {
    lastActivity = now;
    // Ending the trip lets Tick act again after the next silence; the outputs stay at their safe
    // values until they are written.
    watchdogTripped = false;
}

bool ModuleModel::Tick(Clock::time_point now) {
    const bool on = (holding[3] >> 8) == 1;
    const int tenths = holding[3] & 0xFF;
    // Once tripped, the watchdog does not act again until a request or an output write clears the
    // flag, so it does not keep overwriting register 0.
    if (!on || tenths == 0 || watchdogTripped || outputs == 0) return false;
    if (now - lastActivity < std::chrono::milliseconds(tenths * 100)) return false;
    watchdogTripped = true;
    const std::uint16_t safe = static_cast<std::uint16_t>(holding[5] & OutputMask());
    // The trip stands even when the outputs already had their safe values; the caller is only told
    // about a change.
    if (holding[0] == safe) return false;
    holding[0] = safe;
    return true;
}
