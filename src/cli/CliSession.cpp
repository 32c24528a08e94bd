#include "cli/CliSession.h"

#include <cstdio>

#include "cli/CliExit.h"

int UsageError(const std::string& command, const std::string& text) {
    std::fprintf(stderr, "qrt-cli %s: %s\n", command.c_str(), text.c_str());
    return kExitBadInput;
}

int ParseSession(const std::string& command, const CliArgs& args, CliSession& session) {
    std::string error;
    if (!ParseLinkOptions(args, session.link, session.rest, error)) return UsageError(command, error);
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
