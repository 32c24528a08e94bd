// Connect: open the port from the link settings, switch a DCON module to Modbus, read the
// parameter block once and identify the module.
//
// Opens the port as OpenPortFromSettings does (its refusals are Connect's), then sets the
// reply time-outs for kConnectExpectedBytes bytes within kConnectTotalTimeoutMs; Read and the
// test poll later work with the port as Connect leaves it. When the settings name DCON it
// sends "$AAH" (the module's checksum setting goes into the DCON exchange) and "$AAP0" (the
// switch to Modbus), each awaiting its reply, and shows OpsMsg::DconSwitched once the switch is
// answered. Then it sends Read's request for the parameter block (ReadParameterBlock).
//
// On success the result holds the block and its items decoded for the identified type, the
// module's name, firmware and type with its description, and the record's module type is set
// to that type (the link settings' protocol texts were copied in by the open; no other field
// changes: the values read reach the record through ReadResult::applyTo). `apply` runs once,
// only on success, after all of that and before the status text OpsMsg::ConnectDone.
//
// On failure the one message has been shown, `apply` does not run and the record keeps its
// module type. The port stays open after any failure past the open; `dconSwitched` tells
// whether the module was switched to Modbus before a later step failed.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "model/ModuleCatalogue.h"
#include "ops/ReadParams.h"

struct ConnectResult {
    OpFailure failure = OpFailure::None;
    bool ok() const { return failure == OpFailure::None; }

    bool dconSwitched = false;  // a DCON module was switched to Modbus (also set when a later step failed)
    ReadResult read;            // the parameter block and the grid's decoded items
    std::string name;           // as the module reports it
    std::string firmware;       // "01.02"
    ModuleTypeCode moduleType = kUnknownModuleType;
    std::string_view description;  // the type's description, or the unknown-type text
};

using ConnectApply = std::function<void(const ConnectResult&)>;

// The reply time-outs Connect leaves on the port: room for the longest reply the program reads
// (the 57-byte parameter block), and a slow module's whole reply within the total.
inline constexpr int kConnectExpectedBytes = 256;
inline constexpr int kConnectTotalTimeoutMs = 2000;

ConnectResult ConnectModule(ModuleLine& line, const LinkSettings& settings, ModuleParamRecord& record,
                            Operator& op, const ConnectApply& apply = {});
