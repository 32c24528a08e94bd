// Which holding register carries which parameter, and how a value becomes a register
// and back: the two write blocks, the parameter block, and the option codes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/GridLayout.h"
#include "model/ModuleParamRecord.h"

// Register blocks (start register, count).
constexpr int kParameterBlockStart = 0;
constexpr int kParameterBlockCount = 26;
constexpr int kBlockAStart = 0;
constexpr int kBlockACount = 7;
constexpr int kBlockBStart = 20;
constexpr int kBlockBCount = 6;
constexpr int kSearchProbeRegister = 20;
// Register 4 holds this while the watchdog reset is on.
constexpr std::uint16_t kWatchdogResetOn = 241;

// Text -> code: the position of `text` in `options`; a text that is not an option gives 0,
// the first option's code.
int OptionCode(const std::vector<std::string>& options, std::string_view text);
// Code -> text: the option at `code`. A code outside the table gives the first option
// (a module never sends one; the first option is the same fallback the encoders use), and
// sets *outOfTable when given.
const std::string& OptionText(const std::vector<std::string>& options, int code, bool* outOfTable = nullptr);

int OnOffCode(std::string_view text);     // "Включен" 1, anything else 0
int ParityCode(std::string_view text);    // none 0, even 1, odd 2, anything else 0
int StopBitsCode(std::string_view text);  // "1" 0, "1.5" 1, "2" 2, anything else 0
int ProtocolCode(std::string_view text);  // "DCON" 1, anything else 0
// The speed index of the leading integer of `text` (LeadingInteger); every number outside
// the table gives 7 (115200).
std::uint8_t SpeedIndexOfText(std::string_view text);
// The speed of an index as decimal text; an index outside the table gives "115200".
std::string SpeedTextOfIndex(int index);
// The speed field as it is held: text as above, a number directly.
std::uint8_t SpeedIndexOfValue(const ParamValue& speed);

// Watchdog time-out in tenths of a second as register 3's low byte. Saturates at 255 (25.5 s)
// and at 0 (negative, NaN) so that the module never gets a wrapped value.
std::uint8_t WatchdogTimeoutTenths(float seconds);

// Registers 0 to 6.
std::array<std::uint16_t, kBlockACount> EncodeBlockA(const ModuleParamRecord& record);

struct BlockB {
    std::array<std::uint16_t, kBlockBCount> registers{};  // registers 20 to 25
    bool dconChecksumOn = false;                          // the program's new DCON checksum flag
};
BlockB EncodeBlockB(const ModuleParamRecord& record);

// One module grid item's value: decoded from the parameter block, or as the grid holds it.
struct DecodedItem {
    GridPos pos;
    FieldRef field;  // the record field the item shows
    ParamValue value;
    bool codeOutOfTable = false;  // the register held a code without an option
};

// Registers 0 to 25 (kParameterBlockCount values) of a read reply -> the grid items in the
// order the grid is filled: 0.0 to 0.5, 1.0, 1.1, then the I/O items of `moduleType`. Item 1.2
// has no register and is not among them; a type without a layout yields groups 0 and 1 only.
// 0.5 comes from the program's DCON checksum flag, not from a register.
std::vector<DecodedItem> DecodeParameterBlock(const std::uint16_t* registers, int replyAddress,
                                              int moduleType, bool dconChecksumOn);

// Module grid values into the record's fields: the items a read decoded, or the grid's items
// as the person left them (the same positions and fields). `shownType` is the module type the
// values were laid out for. The two common groups always go in; the I/O groups only when they
// are laid out for the record's own type. False, with the record unchanged, when the record's
// type has a layout and the values were laid out for another type: its I/O fields would stay
// behind, stale, beside the new common values.
bool ApplyShownValues(ModuleParamRecord& record, const std::vector<DecodedItem>& values, int shownType);
