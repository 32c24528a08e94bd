// The module commands' common start: LINK options parsed, the line opened and the module
// connected (DCON switch when asked, parameter block read, identification).
#pragma once

#include <memory>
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

// Parses the LINK options out of the arguments (the others go to session.rest) and, with
// connect, connects; the values read then stand in session.record. kExitOk, or the exit status to end with
// (the reason has been written to stderr).
int ParseSession(const std::string& command, const CliArgs& args, CliSession& session);
int ConnectSession(CliSession& session);
int ConnectSession(const std::string& command, const CliArgs& args, CliSession& session);
