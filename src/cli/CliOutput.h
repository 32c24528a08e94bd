// Where qrt-cli's own output goes. The serial layer writes its diagnostic lines to standard
// output; so that stdout carries only the command's result (one JSON object with --json),
// main() moves those diagnostics to stderr and keeps the real stdout here.
#pragma once

#include <cstdio>

// Called once at start: from then on file descriptor 1 is stderr and CliOut() the real stdout.
void SeparateCliOutput();
std::FILE* CliOut();
