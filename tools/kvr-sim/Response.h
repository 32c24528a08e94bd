// What a responder makes of one request.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "text/SimMsg.h"

struct Response {
    bool reply = false;  // false: the module stays silent
    SimMsg why{};        // for the log when silent
    std::vector<std::uint8_t> bytes;
    bool switchesLine = false;  // the settings change once the reply is out
    // The request set the module's network settings (a write of registers 20 - 25, or the DCON
    // checksum command "$AAHn"): the reply --drop-line-reply loses.
    bool networkWrite = false;
};
