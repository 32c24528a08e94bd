// Where qrt-cli looks for serial ports and their stable names.
#pragma once

#include <string>

#include "link/serialports.h"

// The system's roots. The tests set QRT_CLI_SERIAL_ROOT to a folder with a sys/class/tty
// and a dev tree of their own; it is no option of the program.
SerialPortRoots CliPortRoots();

// A --port value: a stable name (the by-id path or its last part) as its device path,
// anything else as given.
std::string CliPortPath(const std::string& value);
