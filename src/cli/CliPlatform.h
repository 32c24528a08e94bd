// What qrt-cli needs from the system beyond the standard library; one file per system
// (CliPlatform_posix.cpp, CliPlatform_win32.cpp).
#pragma once

#include <atomic>
#include <string>
#include <vector>

// The command line as UTF-8 texts, program name first. On Windows `argv` holds the ANSI code
// page's approximation of the arguments, so they are taken from the wide command line.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// Called once at start: the console shows the Russian texts (UTF-8) as they are written, and a
// closed pipe on an output is a failed write, not the end of the process.
void PrepareConsole();

// From now on Ctrl+C, a request to terminate and a hang-up (the terminal or console closed) only
// clear `keepRunning`, so that a command ends at its next step with the port closed and its
// result printed.
void CatchStopRequests(std::atomic<bool>& keepRunning);

// True when stderr is a terminal, where a progress line can be redrawn in place.
bool StderrIsTerminal();

// Called before any file is opened. True when the program was started with stdout closed; the
// slot is then held by the null device, so that no file opened later (the serial port) takes it
// and receives the result.
bool HoldClosedStdout();
