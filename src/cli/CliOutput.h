// Where qrt-cli's output goes: the command's result on stdout (one JSON object with --json),
// everything else, the serial port's diagnostic lines included, on stderr.
#pragma once

#include <cstdio>
#include <memory>

#include "ops/ModuleLine.h"

std::FILE* CliOut();

// A line whose port writes its diagnostic lines to stderr, so that stdout keeps only the result.
std::unique_ptr<ModuleLine> MakeCliLine();
