// Exit status of qrt-cli: scripts tell the outcome apart by it.
#pragma once

enum ExitCode : int {
    kExitOk = 0,
    kExitNoReply = 3,  // the module did not answer (also: search found nothing)
    kExitBadReply =
        4,  // CRC/checksum wrong, exception, reply not matching the request (backup: some modules not saved)
    kExitPortError = 5,  // the port could not be opened, configured, read or written
    kExitBadInput = 2,   // bad command line, bad file, value out of range
    kExitOutput = 6,     // the result could not be written (stdout closed, disk full)
    kExitDiffers = 7,    // verify: the module's parameters differ from the file's
};
