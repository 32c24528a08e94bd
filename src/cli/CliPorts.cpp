/*
 * Both roots move together under the folder an environment variable names; unset or empty, it
 * leaves the defaults of SerialPortRoots in force.
 */
#include "cli/CliPorts.h"

#include <cstdlib>

SerialPortRoots CliPortRoots() {
    SerialPortRoots roots;
    const char* root = std::getenv("QRT_CLI_SERIAL_ROOT");
    if (root && *root) {
        roots.sysClassTty = std::string(root) + "/sys/class/tty";
        roots.dev = std::string(root) + "/dev";
    }
    return roots;
}

std::string CliPortPath(const std::string& value) {
    return ResolvePortName(value, CliPortRoots());
}
