// The registry knows the names of the serial ports and nothing more about them.
#include <memory>

#include "link/serialcom.h"
#include "link/serialports.h"

std::vector<SerialPortInfo> ListSerialPorts(const SerialPortRoots&) {
    auto names = std::make_unique<CSerialCom::PortList>();
    // The count bounds the loop below, so list entries past it are never read; zero or a negative
    // count gives an empty vector.
    const int n = CSerialCom::EnumeratePorts(*names);
    std::vector<SerialPortInfo> ports;
    for (int i = 0; i < n; ++i) {
        SerialPortInfo info;
        info.path = (*names)[i];
        ports.push_back(std::move(info));
    }
    return ports;
}

int UsbLatencyTimerMs(const std::string&, const SerialPortRoots&) {
    return -1;
}

std::string ResolvePortName(const std::string& name, const SerialPortRoots&) {
    // The name comes back unchanged, and the roots are not consulted.
    return name;
}

std::vector<PortHolder> OtherPortHolders(const std::string&, const std::string&) {
    return {};
}
