// Command line of the simulator: what module to be, where, and which faults to inject.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "FaultInjector.h"
#include "LineSettings.h"
#include "NetListener.h"

enum class InputPattern { Walk, Count, Fixed };

// Another module on the same line (--module).
struct ExtraModule {
    int type = 0;
    LineSettings line;
};

struct SimOptions {
    int type = 0;
    std::string name;  // reported name; empty until given, then the type's name is used
    bool nameGiven = false;
    std::string firmware = "01.02";
    LineSettings line;  // address, speed, parity, stop bits, protocol, DCON checksum
    std::string device;
    std::string link;
    // --listen: the line also served on the network (a serial server or a Modbus TCP gateway).
    ListenOptions listen;
    std::string stateFile;
    std::string script;
    InputPattern inputs = InputPattern::Walk;
    std::uint16_t fixedInputs = 0;
    int inputPeriodMs = 1000;
    bool realtime = false;
    // Send back every byte the master sends, as a two-wire adapter without echo suppression does.
    bool echo = false;
    // After this many replies the line is closed for good (on a pseudo-terminal the master sees
    // a hang-up, as when an adapter is pulled out) and the simulator ends; -1: never.
    long closeAfter = -1;
    // Faults and --close-after count requests rather than replies: a request the same as the one
    // answered before (the master asking again after its time-out) keeps that request's number,
    // and only the first reply to a number can be faulted. A test that aims a fault at one
    // exchange then hits it however late a busy machine delivers a reply.
    bool countRequests = false;
    bool log = false;
    FaultOptions faults;
    std::vector<ExtraModule> modules;
    // --stream: this many factory-new modules, one after another, at the main module's settings.
    int stream = 0;
    std::vector<int> streamWrong;  // their positions (from 1) that are of streamWrongType
    int streamWrongType = -1;      // -1: 10, or 0 when the main type is 10
    int streamGapMs = 300;         // from one module leaving to the next answering
    int streamHoldMs = 2000;       // a module never given new settings leaves this long after its first reply
};

enum class ParseOutcome { Run, Help, Version, Error };

// Fills options from argv; on Error, error holds a one-line explanation. A --lang on the line sets
// the language of the run (SetLang) before anything else is read, so that the explanation is in it.
ParseOutcome ParseOptions(int argc, char** argv, SimOptions& options, std::string& error);

std::string HelpText();
