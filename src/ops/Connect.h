// Connect: open the port from the COM link settings, switch a DCON module to Modbus,
// read the parameter block once and identify the module.
//
// The GUI handler ends any edit in the COM grid, reads its eight items into a
// LinkSettings (ComGrid::comLinkSettings) and calls ConnectModule(line, settings, record, op, apply). Connect
// stores the module type in the record. For a result that succeeded, `apply` does these steps, in this order,
// before Connect sends the status text:
//   1. renew the reference value of every modified COM grid item;
//   2. send UWM_SET_CONNECTED(true); 3. enable box 1036; 4. send UWM_SET_PARAMS_OPEN(true);
//   5. information row column 0 := description, column 2 := firmware;
//   6. build the module grid for moduleType when GridLayoutFor(moduleType) has one (it writes
//      the description and "Нет соединения" into the row); otherwise keep the grid as it is;
//   7. fill the grid as Read's apply does (read.items, item 0.5's enabled state, references,
//      box 1036 unticked), skipping items the grid does not have;
//   8. column 1 := "Соединен".
// On failure nothing is to be done: the message has been shown, flags, grids and the
// information row stay; the port stays open after any failure past the open.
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

inline constexpr const char* kConnectedStateText = "Соединен";
inline constexpr const char* kConnectDoneText =
    "Соединение установлено, изменените необходимые параметры, затем запишите параметры в модуль";
inline constexpr const char* kDconSwitchedText =
    "Протокол связи модуля переведен на протокол Modbus, так как настройка модуля осуществляется по "
    "протоколу Modbus. Если необходим протокол связи модуля DCON, то после выполнения  всех настроек "
    "модуля и тестов установите в параметрах модуля протокол DCON и запишите параметры";

ConnectResult ConnectModule(ModuleLine& line, const LinkSettings& settings, ModuleParamRecord& record,
                            Operator& op, const ConnectApply& apply = {});
