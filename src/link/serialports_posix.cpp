// The serial ports present, from the tty class in sysfs.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "link/serialcom.h"

namespace fs = std::filesystem;

namespace {

// Virtual terminals, pseudo-terminals and the console have no device behind them.
// The 8250 driver registers a fixed number of on-board UART slots whether or not a
// chip answers at that address; an empty slot reports UART type 0 (unknown).
bool IsSerialDevice(const fs::path& ttyDir) {
    std::error_code ec;
    if (!fs::exists(ttyDir / "device", ec)) return false;
    std::ifstream typeFile(ttyDir / "type");
    int uartType = -1;
    if (typeFile >> uartType && uartType == 0) return false;
    return true;
}

// ttyS2 before ttyS10: by the name without its trailing digits, then by that number.
bool NaturalLess(const std::string& a, const std::string& b) {
    auto split = [](const std::string& s) {
        std::size_t i = s.size();
        while (i > 0 && std::isdigit(static_cast<unsigned char>(s[i - 1]))) --i;
        // More digits than a port number has are compared as text.
        const std::string digits = s.substr(i);
        const unsigned long number = digits.empty() || digits.size() > 9 ? 0 : std::stoul(digits);
        return std::make_tuple(s.substr(0, i), number, s);
    };
    return split(a) < split(b);
}

}  // namespace

std::uint8_t CSerialCom::EnumeratePorts(PortList& names) {
    return EnumeratePorts(names, "/sys/class/tty", "/dev");
}

std::uint8_t CSerialCom::EnumeratePorts(PortList& names, const std::string& sysClassTty,
                                        const std::string& devDir) {
    std::vector<std::string> found;
    std::error_code ec;
    fs::directory_iterator it(sysClassTty, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code devEc;
        if (IsSerialDevice(it->path()) && fs::exists(fs::path(devDir) / name, devEc)) found.push_back(name);
    }
    std::sort(found.begin(), found.end(), NaturalLess);
    const std::size_t n = std::min<std::size_t>(found.size(), kMaxPorts);
    for (std::size_t i = 0; i < n; ++i) names[i] = (fs::path(devDir) / found[i]).string();
    return static_cast<std::uint8_t>(n);
}
