/*
 * Maps why an operation stopped to the process exit status; the cases that break share
 * kExitPortError with any value the switch does not name, as it has no default.
 */
#include "cli/CliExit.h"

int ExitCodeOf(OpFailure failure) {
    switch (failure) {
        case OpFailure::None:
            return kExitOk;
        case OpFailure::NoReply:
            return kExitNoReply;
        case OpFailure::BadReply:
            return kExitBadReply;
        case OpFailure::BadSettings:
        case OpFailure::NoLayout:
            return kExitBadInput;
        case OpFailure::NoExchanges:
        case OpFailure::PortOpen:
        case OpFailure::PortSetup:
        case OpFailure::Send:
        case OpFailure::PortLost:
            break;
    }
    return kExitPortError;
}
