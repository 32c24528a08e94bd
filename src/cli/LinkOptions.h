// The LINK options every qrt-cli command that talks to a module shares:
//   --port PATH|STABLE_NAME --speed N --data-bits N --parity none|even|odd --stop-bits 1|1.5|2
//   --address N --protocol modbus|dcon --dcon-checksum on|off
// and --json, --trace (each exchange on stderr) and --trace-file FILE (appended). They become typed link
// settings; what is not given keeps the factory COM settings (115200, 8, none, 1, address 1, Modbus, checksum
// off).
#pragma once

#include <string>
#include <vector>

#include "cli/Commands.h"
#include "link/LinkSettings.h"

// The options that take one value: a second one is refused, never silently taken instead.
class OptionsSeen {
  public:
    // True when `name` came before.
    bool again(const std::string& name);

  private:
    std::vector<std::string> names_;
};

struct LinkOptions {
    // Set by the commands that work several lines at once: --port may come more than once.
    bool severalPorts = false;
    LinkSettings settings;
    // Every --port given, in order (settings.device is the last): the commands that work several
    // lines at once (scan, backup) take them all.
    std::vector<std::string> ports;
    bool json = false;
    bool trace = false;     // one line per exchange entry on stderr
    std::string traceFile;  // the same lines, with the wall clock, appended to this file
};

// Takes the LINK options, --json and the trace options out of `args`; everything else is put into `rest`
// in order. False with `error` set for an unknown value, a missing value, an option given twice
// or (when requirePort) a missing --port. A speed must be one of the table's.
bool ParseLinkOptions(const CliArgs& args, LinkOptions& out, CliArgs& rest, std::string& error,
                      bool requirePort = true);

// The usage text of the LINK options, for help output.
std::string LinkUsage();
