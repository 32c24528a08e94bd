/*
 * Translates between the parameter record, the module's registers and the items of the grid.
 * EncodeBlockA and EncodeBlockB build the two write blocks from a record, turning option texts
 * into codes by their list position; DecodeParameterBlock does the reverse for a read reply, and
 * ApplyShownValues puts the resulting items into a record. The module type decides which I/O
 * registers and items take part, in encoding and decoding alike. No state is kept between calls,
 * but the bit positions used by the encoders and the decoder have to stay in agreement.
 */
#include "model/RegisterMap.h"

#include <cmath>

#include "model/FieldValue.h"
#include "model/LinkTexts.h"
#include "model/ModuleCatalogue.h"
#include "protocol/CModbusCom.h"

namespace {

bool IsMixed(int type) {
    return ModuleFamilyOf(type) == ModuleFamily::Mixed;
}
bool IsInputOnly(int type) {
    return ModuleFamilyOf(type) == ModuleFamily::InputOnly;
}
bool IsOutputOnly(int type) {
    return ModuleFamilyOf(type) == ModuleFamily::OutputOnly;
}

}  // namespace

int OptionCode(const std::vector<std::string>& options, std::string_view text) {
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (options[i] == text) return static_cast<int>(i);
    }
    return 0;
}

// The list must not be empty, since entry 0 serves as the fallback. The result refers into
// `options`, so it lives only as long as that list.
const std::string& OptionText(const std::vector<std::string>& options, int code, bool* outOfTable) {
    const bool inTable = code >= 0 && code < static_cast<int>(options.size());
    if (outOfTable) *outOfTable = !inTable;
    return options[inTable ? static_cast<std::size_t>(code) : 0];
}

int OnOffCode(std::string_view text) {
    return OptionCode(opt::kOnOff, text);
}
int ParityCode(std::string_view text) {
    return OptionCode(opt::kParities, text);
}
int StopBitsCode(std::string_view text) {
    return OptionCode(opt::kStopBits, text);
}
int ProtocolCode(std::string_view text) {
    return OptionCode(opt::kProtocols, text);
}

std::uint8_t SpeedIndexOfText(std::string_view text) {
    return SpeedIndexOf(LeadingInteger(text));
}

std::string SpeedTextOfIndex(int index) {
    return std::to_string(SpeedOfIndex(index));
}

// Integers skip the text step; a float is first written out by ValueAsText and then read like
// typed text.
std::uint8_t SpeedIndexOfValue(const ParamValue& speed) {
    if (const auto* s = std::get_if<std::string>(&speed)) return SpeedIndexOfText(*s);
    if (const auto* i = std::get_if<std::int32_t>(&speed)) return SpeedIndexOf(*i);
    return SpeedIndexOfText(ValueAsText(speed));
}

std::uint8_t WatchdogTimeoutTenths(float seconds) {
    const float tenths = seconds * 10.0f;  // single precision, as the module family computes it
    // The negated comparison also catches NaN, which a plain `tenths <= 0` would let through to
    // the cast. Fractions of a tenth are cut off: 1.29 s gives 12.
    if (!(tenths > 0.0f)) return 0;
    if (tenths >= 255.0f) return 255;
    return static_cast<std::uint8_t>(tenths);
}

std::array<std::uint16_t, kBlockACount> EncodeBlockA(const ModuleParamRecord& r) {
    // Starts at zero, so registers this type does not use, and register 0 in every case, go out as
    // 0.
    std::array<std::uint16_t, kBlockACount> reg{};
    const int type = r.moduleTypeCode();
    if (IsMixed(type) || IsInputOnly(type)) {
        reg[1] = static_cast<std::uint16_t>(r.integer(field::filterZero));
        reg[2] = static_cast<std::uint16_t>(r.integer(field::filterOne));
    }
    // The switch sits in the high byte, the time-out in the low one: on with 10.0 s gives 256 +
    // 100 = 356, or 0x0164.
    reg[3] = static_cast<std::uint16_t>((OnOffCode(r.text(field::watchdog)) << 8) |
                                        WatchdogTimeoutTenths(r.real(field::watchdogTimeout)));
    reg[4] = OnOffCode(r.text(field::watchdogReset)) == 1 ? kWatchdogResetOn : 0;
    if (IsMixed(type)) {
        // Output 1 is bit 0 and output 2 is bit 1, so output 2 alone on gives 2. Register 6 takes
        // the power-on states and register 5 the safe ones.
        reg[6] = static_cast<std::uint16_t>((OnOffCode(r.text(field::out2PowerOn)) << 1) |
                                            OnOffCode(r.text(field::out1PowerOn)));
        reg[5] = static_cast<std::uint16_t>((OnOffCode(r.text(field::out2Safe)) << 1) |
                                            OnOffCode(r.text(field::out1Safe)));
    } else if (IsOutputOnly(type)) {
        for (int n = 0; n < 16; ++n) {
            // One bit per output, numbered from 0: outputs 0 and 3 on give 1 + 8 = 9.
            reg[6] = static_cast<std::uint16_t>(reg[6] | (OnOffCode(r.text(field::powerOn(n))) << n));
            reg[5] = static_cast<std::uint16_t>(reg[5] | (OnOffCode(r.text(field::safe(n))) << n));
        }
    }
    return reg;
}

// Array index i is register 20 + i. The DCON checksum setting has no register here and travels
// beside the block as a flag.
BlockB EncodeBlockB(const ModuleParamRecord& r) {
    BlockB b;
    b.registers[0] = static_cast<std::uint16_t>(r.integer(field::address));
    b.registers[1] = SpeedIndexOfValue(r.at(field::speed));
    b.registers[2] = static_cast<std::uint16_t>(ProtocolCode(r.text(field::protocol)));
    b.registers[3] = 0;
    b.registers[4] = static_cast<std::uint16_t>(ParityCode(r.text(field::parity)));
    b.registers[5] = static_cast<std::uint16_t>(StopBitsCode(r.text(field::stopBits)));
    b.dconChecksumOn = OnOffCode(r.text(field::dconChecksum)) == 1;
    return b;
}

// `reg` must point to at least 26 values; as the block starts at register 0, the index is the
// register number.
std::vector<DecodedItem> DecodeParameterBlock(const std::uint16_t* reg, int replyAddress, int moduleType,
                                              bool dconChecksumOn) {
    std::vector<DecodedItem> items;
    // Adds an item for a coded value. A code without an option still yields the first option's
    // text, with the flag telling the caller that the text is a substitute.
    auto option = [&](GridPos pos, FieldRef f, const std::vector<std::string>& options, int code) {
        bool outOfTable = false;
        const std::string& text = OptionText(options, code, &outOfTable);
        items.push_back({pos, f, text, outOfTable});
    };
    auto bit = [&](GridPos pos, FieldRef f, std::uint16_t value, int n) {
        option(pos, f, opt::kOnOff, (value >> n) & 1);
    };

    // The address shown is the one passed in by the caller; register 20 of the block is not
    // consulted.
    items.push_back({{0, 0}, field::address, std::int32_t{replyAddress}});
    const int speedIndex = reg[21];
    items.push_back({{0, 1}, field::speed, SpeedTextOfIndex(speedIndex), speedIndex >= kSpeedCount});
    option({0, 2}, field::parity, opt::kParities, reg[24]);
    option({0, 3}, field::stopBits, opt::kStopBits, reg[25]);
    option({0, 4}, field::protocol, opt::kProtocols, reg[22]);
    option({0, 5}, field::dconChecksum, opt::kOnOff, dconChecksumOn ? 1 : 0);
    // Splits register 3 the way EncodeBlockA packs it: 0x0164 gives code 1 (on) and 100 tenths,
    // hence 10.0 s. A high byte of 2 or more is out of the table.
    option({1, 0}, field::watchdog, opt::kOnOff, reg[3] >> 8);
    items.push_back({{1, 1}, field::watchdogTimeout, static_cast<float>(reg[3] & 0xFF) / 10.0f});

    if (IsMixed(moduleType) || IsInputOnly(moduleType)) {
        items.push_back({{2, 0}, field::filterZero, std::int32_t{reg[1]}});
        items.push_back({{2, 1}, field::filterOne, std::int32_t{reg[2]}});
    }
    if (IsMixed(moduleType)) {
        bit({3, 0}, field::out1PowerOn, reg[6], 0);
        bit({3, 1}, field::out2PowerOn, reg[6], 1);
        bit({3, 2}, field::out1Safe, reg[5], 0);
        bit({3, 3}, field::out2Safe, reg[5], 1);
    } else if (IsOutputOnly(moduleType)) {
        // All sixteen power-on items come before the safe ones, in grid groups 2 and 3.
        for (int n = 0; n < 16; ++n) bit({2, n}, field::powerOn(n), reg[6], n);
        for (int n = 0; n < 16; ++n) bit({3, n}, field::safe(n), reg[5], n);
    }
    return items;
}

bool ApplyShownValues(ModuleParamRecord& record, const std::vector<DecodedItem>& values, int shownType) {
    const int type = record.moduleTypeCode();
    // Tested before the loop so that a refusal leaves the record untouched. A record whose type
    // has no layout gets past this test even when the types differ, and then takes just the common
    // groups.
    if (GridLayoutFor(type) && shownType != type) return false;
    for (const DecodedItem& v : values) {
        if (InCommonGroups(v.pos) || shownType == type) record.at(v.field) = v.value;
    }
    return true;
}
