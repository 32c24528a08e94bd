// A backup's rows as JSON: the objects of qrt-cli backup --json and of the folder's index.json.
#pragma once

#include <string>
#include <vector>

#include "cli/Json.h"
#include "ops/LineBackup.h"

// {"line", "address", "speed", "protocol", "name", "moduleType", "firmware", "file", "result"}
Json BackupRowJson(const BackupRow& row);
// {"modules": [...]}, one line.
std::string BackupIndexJson(const std::vector<BackupRow>& rows);
