// The module commands' common start: LINK options parsed, the line opened and the module
// connected (DCON switch when asked, parameter block read, identification).
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "cli/CliOperator.h"
#include "cli/CliOutput.h"
#include "cli/Commands.h"
#include "cli/ExitCodes.h"
#include "cli/LinkOptions.h"
#include "model/ModuleParamRecord.h"
#include "ops/Connect.h"
#include "ops/ModuleLine.h"

struct CliSession {
    LinkOptions link;
    CliArgs rest;  // the arguments that are not LINK options
    std::unique_ptr<ModuleLine> line = MakeCliLine();
    ModuleParamRecord record;
    CliOperator op;
    ConnectResult connected;
};

// A usage error of `command` on stderr; returns kExitBadInput.
int UsageError(const std::string& command, const std::string& text);

// A command's --help on stdout: its usage, then where the options every command shares are told.
void PrintCommandHelp(const std::string& usage);

// Parses the LINK options out of the arguments (the others go to session.rest) and, with
// connect, connects; the values read then stand in session.record. kExitOk, or the exit status to end with
// (the reason has been written to stderr).
int ParseSession(const std::string& command, const CliArgs& args, CliSession& session);
int ConnectSession(CliSession& session);
int ConnectSession(const std::string& command, const CliArgs& args, CliSession& session);

// The opening of the commands that work the line for a while (search, scan, commission, test):
// Ctrl+C, SIGTERM and SIGHUP caught from the start into `keepRunning`, so that one coming while
// the port opens ends the command at its first exchange; the LINK options parsed, the others into
// session.rest; --help printed with `usage`, no port needed; then a port required. Nothing when
// the command goes on, else the exit status to end with (a usage error has been written).
std::optional<int> BeginLineCommand(const std::string& command, const std::string& usage, const CliArgs& args,
                                    std::atomic<bool>& keepRunning, CliSession& session);

// The session's trace started and its port opened at the LINK settings, nothing sent yet:
// kExitOk, or the exit status to end with (the reason has been written to stderr).
int OpenSessionPort(const std::string& command, CliSession& session);
