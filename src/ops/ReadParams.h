// Read: fetch the parameter block of the connected module (always over Modbus) and
// decode it into the module grid's items. Connect ends with the same read and fill.
//
// The GUI handler: ReadParams(line, record, op, apply) with `apply` doing, for a result
// that succeeded, Read's grid steps in this order: set every item of `items` that exists in
// the grid (value setter, no change notification), enable item 0.5 when
// dconChecksumItemEnabled else disable it, renew the reference value of every grid item,
// untick box 1036. ReadParams then sends the status text. On failure nothing is to be done:
// the message has been shown and grid, record, box and status bar stay as they were.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "model/ModuleParamRecord.h"
#include "model/RegisterMap.h"
#include "ops/ModuleLine.h"
#include "ops/OpFailure.h"
#include "ops/Operator.h"

struct ParameterBlock {
    std::array<std::uint16_t, kParameterBlockCount> registers{};  // registers 0 to 25
    int replyAddress = 0;                                         // the address field of the reply
};

struct ReadResult {
    OpFailure failure = OpFailure::None;
    bool ok() const { return failure == OpFailure::None; }

    ParameterBlock block;
    // The module grid's values in fill order: groups 0 and 1 (without 1.2), then the I/O items
    // of the record's module type; a type without a layout has no I/O items.
    std::vector<DecodedItem> items;
    bool dconChecksumItemEnabled = false;  // item 0.5: enabled only while the record names DCON
};

using ReadApply = std::function<void(const ReadResult&)>;

inline constexpr const char* kReadNeedsConnectText = "Настройте параметры COM порта и выберите 'Соединить'";
inline constexpr const char* kReadDoneText = "Параметры модуля прочитаны";

ReadResult ReadParams(ModuleLine& line, const ModuleParamRecord& record, Operator& op,
                      const ReadApply& apply = {});

// The exchange Read and Connect share: function 3, registers 0 to 25, to the address the
// request holds; the outcome reported through `op`. On success `block` holds the reply.
OpFailure ReadParameterBlock(ModuleLine& line, Operator& op, ParameterBlock& block);

// The decoded items for a block, by the record's module type and the program's DCON flag.
void DecodeInto(ReadResult& result, const ModuleLine& line, const ModuleParamRecord& record);
