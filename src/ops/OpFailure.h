// Why an operation on the line stopped. The person has already been told (through
// the Operator); callers use this only to choose what to do next (qrt-cli: its exit status).
#pragma once

// The operations' texts: Text(OpsMsg::...) in the language of the run.
#include "text/OpsMsg.h"

enum class OpFailure {
    None,
    NoExchanges,  // the exchange records are absent
    BadSettings,  // the link settings name no port, a port number or an address that is refused
    PortOpen,     // the port could not be opened
    PortSetup,    // time-outs or line settings could not be set (the port is closed)
    Send,         // a request could not be written
    NoReply,      // the module did not answer
    BadReply,     // CRC/checksum wrong, exception, refusal, reply not matching the request
    NoLayout,     // the record's module type has no parameter layout to write from
    PortLost,     // the port's device went away under an exchange (the port is closed)
};
