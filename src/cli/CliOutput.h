// Where qrt-cli's own output goes. The serial layer writes its diagnostic lines to standard
// output; so that stdout carries only the command's result (one JSON object with --json),
// main() moves those diagnostics to stderr and keeps the real stdout here.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// Called once at start: from then on file descriptor 1 is stderr and CliOut() the real stdout.
void SeparateCliOutput();
std::FILE* CliOut();
// True once something printed to CliOut() could not be written; `why` says what happened.
bool CliOutputFailed(std::string* why = nullptr);
// Called once at the end: writes out what is still buffered. False when any of the result
// could not be written (stdout closed, disk full, pipe gone), with the reason in `why`.
bool FinishCliOutput(std::string& why);

// Text a module holds (its name, its firmware version) as UTF-8: the modules' bytes past
// ASCII are Windows-1251; a byte that code page leaves undefined becomes U+FFFD.
std::string ModuleTextUtf8(std::string_view bytes);
