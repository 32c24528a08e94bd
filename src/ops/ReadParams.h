// Read: the parameter block of the connected module, always over Modbus, decoded into the
// values the module grid shows. Connect ends with the same exchange and decoding.
//
// ReadParams sends one request, function 3 for registers 0 - 25, to the address the Modbus
// exchange holds (set when the port was opened, or by the last Write), whatever protocol the
// record names, and waits for its reply within the time-outs the port holds. It refuses with
// OpsMsg::ReadNeedsConnect, sending nothing, when the line has no exchange records.
//
// On success the result holds the block and its items decoded for the record's module type
// (item 0.5 from the line's DCON checksum flag, not from a register); `apply` runs once, after
// the decoding and before the status text OpsMsg::ReadDone. On failure the one message has been
// shown, `apply` does not run and no status text follows. The record is only read: the values
// reach it through ReadResult::applyTo, when the caller chooses.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "model/ModuleCatalogue.h"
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
    // of `moduleType`; a type without a layout has no I/O items.
    std::vector<DecodedItem> items;
    ModuleTypeCode moduleType = kUnknownModuleType;  // the record's type when the items were decoded
    bool dconChecksumItemEnabled = false;            // item 0.5: enabled only while the record names DCON

    // The values read into the record's fields, by ApplyShownValues's rule for the type they
    // were decoded for. Neither Read nor Connect calls it: the application's record takes the
    // values only when the grid is collected for Write or Save; qrt-cli takes them at once.
    bool applyTo(ModuleParamRecord& record) const { return ApplyShownValues(record, items, moduleType); }
};

using ReadApply = std::function<void(const ReadResult&)>;

ReadResult ReadParams(ModuleLine& line, const ModuleParamRecord& record, Operator& op,
                      const ReadApply& apply = {});

// The exchange Read and Connect share: function 3, registers 0 to 25, to the address the
// request holds; the outcome reported through `op`. On success `block` holds the reply.
OpFailure ReadParameterBlock(ModuleLine& line, Operator& op, ParameterBlock& block);

// The decoded items for a block, by the record's module type and the line's DCON checksum flag.
void DecodeInto(ReadResult& result, const ModuleLine& line, const ModuleParamRecord& record);
