// A module's parameters against a stored set, item by item as the module grid shows them: the
// groups and item names of the module's layout, each value in the grid's own form (an option
// text, "%d", one decimal for the watchdog time-out). Two values are the same when they show the
// same, so a set saved from a module compares equal to that module.
//
// Compared are the items the module reports: item 1.2 (watchdog reset) and item 0.5 (the DCON
// checksum) are not read from any register (Read leaves 1.2 alone, and 0.5 is the program's own
// flag), so they are left out.
#pragma once

#include <string>
#include <vector>

#include "model/GridLayout.h"
#include "model/ModuleParamRecord.h"
#include "text/OpsMsg.h"

struct ParamDifference {
    GridPos pos;              // the item in the module grid
    std::string group;        // the group's name
    std::string item;         // the item's name
    std::string fileValue;    // as the grid would show the file's value
    std::string moduleValue;  // as the grid shows the module's value
};

// The value as the grid item shows it.
std::string ShownValueText(const GridItemSpec& item, const ParamValue& value);

// Whether the module's reading says anything about this item (see above).
bool ComparedItem(const GridItemSpec& item);

// The differences, in grid order, for the layout of `module`'s type (the common groups for a
// type without a layout). The caller checks that both are of one type first.
std::vector<ParamDifference> CompareParams(const ModuleParamRecord& file, const ModuleParamRecord& module);

// OpsMsg::TypeMismatch for two type codes, each by its designation (the code when it has none).
std::string TypeMismatchText(int moduleType, int fileType);
// OpsMsg::NoDifferences, or OpsMsg::DifferencesSummary with their count.
std::string DifferencesSummary(const std::vector<ParamDifference>& differences);
