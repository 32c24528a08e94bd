/*
 * Takes a module command from its arguments to an open or connected line, with all state kept in
 * the caller's CliSession. ParseSession and ConnectSession serve a command that connects at once;
 * BeginLineCommand, then OpenSessionPort, serve one that parses options of its own in between. On
 * both paths the trace is installed before the port is opened, and a failure comes back as the
 * exit status to end with.
 */
#include "cli/CliSession.h"

#include <cstdio>

#include "cli/CliExit.h"
#include "cli/CliPlatform.h"
#include "cli/CliTrace.h"
#include "ops/OpenPort.h"
#include "text/CliMsg.h"

int UsageError(const std::string& command, const std::string& text) {
    std::fprintf(stderr, "qrt-cli %s: %s\n", command.c_str(), ValidUtf8Text(text).c_str());
    return kExitBadInput;
}

void PrintCommandHelp(const std::string& usage) {
    std::fprintf(CliOut(), "%s%s", usage.c_str(), Text(CliMsg::HelpCommonOptions).c_str());
}

int ParseSession(const std::string& command, const CliArgs& args, CliSession& session) {
    std::string error;
    if (!ParseLinkOptions(args, session.link, session.rest, error)) return UsageError(command, error);
    if (!StartCliTrace(*session.line, session.link, error)) return UsageError(command, error);
    return kExitOk;
}

int ConnectSession(const std::string& command, const CliArgs& args, CliSession& session) {
    if (const int rc = ParseSession(command, args, session); rc != kExitOk) return rc;
    return ConnectSession(session);
}

int ConnectSession(CliSession& session) {
    session.connected = ConnectModule(*session.line, session.link.settings, session.record, session.op);
    if (!session.connected.ok()) return ExitCodeOf(session.connected.failure);
    // Decoded for the type Connect has just stored in the record: every value goes in.
    session.connected.read.applyTo(session.record);
    return kExitOk;
}

std::optional<int> BeginLineCommand(const std::string& command, const std::string& usage, const CliArgs& args,
                                    std::atomic<bool>& keepRunning, CliSession& session) {
    // Set before the handlers are installed: the other order could wipe out a stop that had just
    // come in.
    keepRunning = true;
    CatchStopRequests(keepRunning);
    std::string error;
    if (!ParseLinkOptions(args, session.link, session.rest, error, false)) return UsageError(command, error);
    for (const auto& a : session.rest) {
        if (a == "--help" || a == "-h") {
            PrintCommandHelp(usage);
            return kExitOk;
        }
    }
    if (session.link.settings.device.empty()) return UsageError(command, Text(CliMsg::NoPort));
    // Nothing means go on, whereas kExitOk after --help is a value and ends the command: callers
    // test the optional, not the number.
    return std::nullopt;
}

int OpenSessionPort(const std::string& command, CliSession& session) {
    std::string error;
    if (!StartCliTrace(*session.line, session.link, error)) return UsageError(command, error);
    OpFailure failure = OpFailure::None;
    // Bad settings end like a usage error; any other failure counts as the port's.
    if (!OpenPortFromSettings(*session.line, session.link.settings, session.record, session.op, &failure))
        return failure == OpFailure::BadSettings ? kExitBadInput : kExitPortError;
    return kExitOk;
}
