// --set FIELD=VALUE on a record, and the check of a whole record before it goes to a module.
#pragma once

#include <string>
#include <vector>

#include "cli/Commands.h"
#include "model/ModuleParamRecord.h"

// Takes every "--set FIELD=VALUE" (or "--set=FIELD=VALUE") out of `args` into `sets`, the rest
// into `rest`. False with `error` for a --set without a value.
bool TakeSets(const CliArgs& args, std::vector<std::string>& sets, CliArgs& rest, std::string& error);

// Applies the sets in order. Only fields the grid of the record's type shows can be set; values
// are option texts or numbers as the grid takes them. On any error the record is unchanged.
bool ApplySets(ModuleParamRecord& record, const std::vector<std::string>& sets, std::string& error);

// Every field the grid of the record's type shows holds a value the grid accepts.
bool CheckRecord(const ModuleParamRecord& record, std::string& error);
