// Command line of the simulator: what module to be, where, and which faults to inject.
#pragma once

#include <cstdint>
#include <string>

#include "FaultInjector.h"
#include "LineSettings.h"

enum class InputPattern { Walk, Count, Fixed };

struct SimOptions {
    int type = 0;
    std::string name;  // reported name; empty until given, then the type's name is used
    bool nameGiven = false;
    std::string firmware = "01.02";
    LineSettings line;  // address, speed, parity, stop bits, protocol, DCON checksum
    std::string device;
    std::string link;
    std::string stateFile;
    std::string script;
    InputPattern inputs = InputPattern::Walk;
    std::uint16_t fixedInputs = 0;
    int inputPeriodMs = 1000;
    bool realtime = false;
    bool log = false;
    FaultOptions faults;
};

enum class ParseOutcome { Run, Help, Version, Error };

// Fills options from argv; on Error, error holds a one-line explanation.
ParseOutcome ParseOptions(int argc, char** argv, SimOptions& options, std::string& error);

const char* HelpText();
