// A parameter record as qrt-cli prints it: the module grid's items of the record's type,
// by grid name (human) or by record field name (JSON, plus moduleType).
#pragma once

#include <string>
#include <vector>

#include "cli/Json.h"
#include "model/GridLayout.h"
#include "model/ModuleParamRecord.h"

// The fields the grid of this type shows, in grid order (groups 0 and 1 for a type without
// a layout); without the ones `skip` names.
std::vector<FieldRef> ShownFields(int moduleType, const std::vector<FieldRef>& skip = {});

// JSON object: "moduleType", then the fields in `fields` order; choice values as their option
// texts, numbers as numbers.
JsonObject RecordJson(const ModuleParamRecord& record, const std::vector<FieldRef>& fields);

// Human lines: the grid's groups and item names with their values; `header` rows first.
std::string RecordText(const ModuleParamRecord& record, const std::vector<FieldRef>& fields,
                       const std::vector<std::pair<std::string, std::string>>& header);
