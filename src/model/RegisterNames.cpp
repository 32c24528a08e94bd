/*
 * Turns one register value into a readable line: number, name, raw value and, where there is one,
 * its meaning in brackets. RegisterValueText picks the form by register number and relies on small
 * helpers for the heading, hexadecimal, option codes and character pairs. Codes are resolved
 * through the option lists and OptionText, which the encoders' tables share, so the text follows
 * any change to those lists.
 */
#include "model/RegisterNames.h"

#include <cstdio>

#include "model/LinkTexts.h"
#include "model/ModuleParamRecord.h"
#include "model/RegisterMap.h"
#include "text/ModelMsg.h"

namespace {

std::string Head(std::uint16_t reg, ModelMsg name) {
    return std::to_string(reg) + " " + Text(name) + " = ";
}

// An option value as the person reads it, or the note that the code has none.
std::string Shown(const std::string& option, bool outOfTable) {
    return outOfTable ? Text(ModelMsg::RegNoSuchCode) : std::string(ShownValue(option));
}

// Six characters and the terminating zero fit the buffer, as a 16-bit value never needs more than
// four hex digits.
std::string Hex(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

// The raw number is kept beside the text, so a code without an option can still be read: protocol
// 1 ends in "1 (DCON)".
std::string Coded(std::uint16_t reg, ModelMsg name, const std::vector<std::string>& options,
                  std::uint16_t value) {
    bool outOfTable = false;
    const std::string& text = OptionText(options, value, &outOfTable);
    return Head(reg, name) + std::to_string(value) + " (" + Shown(text, outOfTable) + ")";
}

// Two characters a register, the first in the low-order byte.
std::string Characters(std::uint16_t value) {
    std::string out;
    for (const int c : {value & 0xFF, value >> 8}) {
        // Bytes outside printable ASCII become dots, so 0x0041 shows as "A.".
        out += c >= 0x20 && c <= 0x7E ? static_cast<char>(c) : '.';
    }
    return out;
}

}  // namespace

std::string RegisterValueText(std::uint8_t function, std::uint16_t reg, std::uint16_t value) {
    const std::string plain = std::to_string(reg) + " = " + std::to_string(value);
    // In Modbus, 3 reads holding registers while 6 and 16 write them. Other functions may use the
    // same numbers for something else, so these names would mislead there.
    if (function != 3 && function != 6 && function != 16) return plain;
    switch (reg) {
        case 0:
            return Head(reg, ModelMsg::RegOutputStates) + Hex(value);
        case 1:
            return Head(reg, ModelMsg::RegFilterZero) + std::to_string(value);
        case 2:
            return Head(reg, ModelMsg::RegFilterOne) + std::to_string(value);
        case 3: {
            bool outOfTable = false;
            const std::string& onOff = OptionText(opt::kOnOff, value >> 8, &outOfTable);
            char seconds[16];
            // The low byte counts tenths: 0x0164 gives "10.0", and the largest value, 255, gives
            // "25.5".
            std::snprintf(seconds, sizeof seconds, "%.1f", (value & 0xFF) / 10.0);
            return Head(reg, ModelMsg::RegWatchdog) + Hex(value) + " (" + Shown(onOff, outOfTable) + ", " +
                   Text(ModelMsg::RegWatchdogTimeout, seconds) + ")";
        }
        case 4:
            // Only 241 counts as on; every other value, including 1, reads as off. The raw number
            // in front shows which it was.
            return Head(reg, ModelMsg::RegWatchdogReset) + std::to_string(value) + " (" +
                   std::string(ShownValue(value == kWatchdogResetOn ? opt::kOn : opt::kOff)) + ")";
        // Hexadecimal, because each output is one bit of the value: 0x0009 means outputs 0 and 3.
        case 5:
            return Head(reg, ModelMsg::RegSafeValue) + Hex(value);
        case 6:
            return Head(reg, ModelMsg::RegPowerOnValue) + Hex(value);
        case 10:
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            return Head(reg, ModelMsg::RegName) + Hex(value) + " \"" + Characters(value) + "\"";
        case 16:
        case 17:
            return Head(reg, ModelMsg::RegFirmware) + Hex(value) + " \"" + Characters(value) + "\"";
        case 20:
            return Head(reg, ModelMsg::ItemAddress) + std::to_string(value);
        case 21: {
            // Checked here instead of going through SpeedTextOfIndex, which would show "115200"
            // for an index outside the table and hide the odd value. The list ends at index 8.
            const bool known = value < opt::kSpeeds.size();
            return Head(reg, ModelMsg::ItemSpeed) + std::to_string(value) + " (" +
                   (known ? opt::kSpeeds[value] : Text(ModelMsg::RegNoSuchCode)) + ")";
        }
        case 22:
            return Coded(reg, ModelMsg::ItemProtocol, opt::kProtocols, value);
        case 24:
            return Coded(reg, ModelMsg::ItemParity, opt::kParities, value);
        case 25:
            return Coded(reg, ModelMsg::ItemStopBits, opt::kStopBits, value);
        // Registers without a name of their own, such as 23, keep the bare "23 = 0" form.
        default:
            return plain;
    }
}
