// qrt-cli's traffic monitor: --trace writes each exchange entry to stderr, --trace-file
// appends it (with the wall clock) to a file. stdout keeps only the command's result.
#pragma once

#include <string>

#include "cli/LinkOptions.h"
#include "ops/ModuleLine.h"

// Installs the trace the options ask for on the line (nothing when they ask for none). False
// with `error` set when the trace file cannot be opened for appending.
bool StartCliTrace(ModuleLine& line, const LinkOptions& options, std::string& error);

// True once an entry could not be written to the trace file (the message was printed on stderr
// then, once): the run goes on, and qrt-cli ends with exit 6 instead of 0.
bool CliTraceFailed();
