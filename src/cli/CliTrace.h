// qrt-cli's traffic monitor: --trace writes each exchange entry to stderr, --trace-file
// appends it (with the wall clock) to a file. stdout keeps only the command's result.
#pragma once

#include <string>

#include "cli/LinkOptions.h"
#include "ops/ModuleLine.h"

// Installs the trace the options ask for on the line (nothing when they ask for none). False
// with `error` set when the trace file cannot be opened for appending.
bool StartCliTrace(ModuleLine& line, const LinkOptions& options, std::string& error);
