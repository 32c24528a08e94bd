// The serial ports present, from the tty class in sysfs, and what udev's by-id links and
// the USB device above each port tell about it.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "link/serialcom.h"
#include "link/serialports.h"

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

// Length of the UTF-8 sequence at text[i], or 0 when it is not a well-formed one.
std::size_t Utf8SequenceLength(const std::string& text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t n = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (i + n > text.size()) return 0;
    if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
    for (std::size_t k = 2; k < n; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    return n;
}

// A string attribute as a device reports it: the first line, without the blanks around it.
// The strings come from the adapter itself; what is not printable UTF-8 becomes '?', so
// that no listing or JSON built from them breaks.
std::string ReadAttribute(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    std::string raw;
    std::getline(in, raw);
    if (raw.size() > 256) raw.resize(256);
    std::string text;
    for (std::size_t i = 0; i < raw.size();) {
        const std::size_t n = Utf8SequenceLength(raw, i);
        if (n == 0 || (n == 1 && std::iscntrl(static_cast<unsigned char>(raw[i])))) {
            text += '?';
            ++i;
        } else {
            text.append(raw, i, n);
            i += n;
        }
    }
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The USB device a port hangs from lies a few levels above the port's own device: the
// port (usb-serial), its interface, the device. A port with none above it is on the board.
void ReadUsbIdentity(const fs::path& ttyDir, SerialPortInfo& info) {
    std::error_code ec;
    fs::path dir = fs::canonical(ttyDir / "device", ec);
    if (ec) return;
    const std::string portNumber = ReadAttribute(dir / "port_number");
    std::string interfaceNumber;
    for (int level = 0; level < 4 && dir.has_relative_path(); ++level, dir = dir.parent_path()) {
        if (interfaceNumber.empty()) interfaceNumber = ReadAttribute(dir / "bInterfaceNumber");
        const std::string vendor = ReadAttribute(dir / "idVendor");
        if (vendor.empty()) continue;
        info.vidPid = vendor + ":" + ReadAttribute(dir / "idProduct");
        info.product = ReadAttribute(dir / "product");
        info.manufacturer = ReadAttribute(dir / "manufacturer");
        info.serial = ReadAttribute(dir / "serial");
        info.usbInterface = interfaceNumber;
        if (!portNumber.empty()) info.usbInterface += "." + portNumber;
        return;
    }
    info.builtIn = true;
}

// Each device node that a link in dev/serial/by-id leads to, with the first such link.
std::map<fs::path, std::string> StableNames(const fs::path& devDir) {
    std::map<fs::path, std::string> names;
    std::error_code ec;
    fs::directory_iterator it(devDir / "serial" / "by-id", ec);
    std::vector<fs::path> links;
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) links.push_back(it->path());
    std::sort(links.begin(), links.end());
    for (const fs::path& link : links) {
        std::error_code linkEc;
        const fs::path target = fs::canonical(link, linkEc);
        if (!linkEc) names.emplace(target, link.string());
    }
    return names;
}

}  // namespace

std::vector<SerialPortInfo> ListSerialPorts(const SerialPortRoots& roots) {
    std::vector<std::string> found;
    std::error_code ec;
    fs::directory_iterator it(roots.sysClassTty, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code devEc;
        if (IsSerialDevice(it->path()) && fs::exists(fs::path(roots.dev) / name, devEc))
            found.push_back(name);
    }
    std::sort(found.begin(), found.end(), NaturalLess);

    const std::map<fs::path, std::string> stable = StableNames(roots.dev);
    std::vector<SerialPortInfo> ports;
    ports.reserve(found.size());
    for (const std::string& name : found) {
        SerialPortInfo info;
        info.path = (fs::path(roots.dev) / name).string();
        ReadUsbIdentity(fs::path(roots.sysClassTty) / name, info);
        std::error_code nodeEc;
        const fs::path node = fs::canonical(info.path, nodeEc);
        if (const auto s = stable.find(node); !nodeEc && s != stable.end()) info.stableName = s->second;
        ports.push_back(std::move(info));
    }
    return ports;
}

int UsbLatencyTimerMs(const std::string& device, const SerialPortRoots& roots) {
    std::error_code ec;
    const fs::path real = fs::canonical(ResolvePortName(device, roots), ec);
    if (ec) return -1;
    std::ifstream in(fs::path(roots.sysClassTty) / real.filename() / "device" / "latency_timer");
    int ms = -1;
    if (!(in >> ms) || ms < 0) return -1;
    return ms;
}

std::string ResolvePortName(const std::string& name, const SerialPortRoots& roots) {
    const fs::path serialDir = fs::path(roots.dev) / "serial";
    fs::path link;
    if (!name.empty() && name.find('/') == std::string::npos && name != "." && name != "..") {
        link = serialDir / "by-id" / name;
    } else if (name.starts_with(serialDir.string() + "/")) {
        link = name;
    } else {
        return name;
    }
    std::error_code ec;
    const fs::path target = fs::canonical(link, ec);
    if (ec) return name;
    return target.string();
}

std::uint8_t CSerialCom::EnumeratePorts(PortList& names) {
    return EnumeratePorts(names, "/sys/class/tty", "/dev");
}

std::uint8_t CSerialCom::EnumeratePorts(PortList& names, const std::string& sysClassTty,
                                        const std::string& devDir) {
    const std::vector<SerialPortInfo> ports = ListSerialPorts({sysClassTty, devDir});
    const std::size_t n = std::min<std::size_t>(ports.size(), kMaxPorts);
    for (std::size_t i = 0; i < n; ++i) names[i] = ports[i].path;
    return static_cast<std::uint8_t>(n);
}

namespace {

bool AllDigits(const char* s) {
    if (*s == '\0') return false;
    for (; *s; ++s) {
        if (!std::isdigit(static_cast<unsigned char>(*s))) return false;
    }
    return true;
}

// A pseudo-terminal's number, for /dev/pts/N; -1 for any other device.
long PtyIndex(const std::string& path) {
    constexpr std::string_view prefix = "/dev/pts/";
    if (!path.starts_with(prefix) || !AllDigits(path.c_str() + prefix.size())) return -1;
    return std::strtol(path.c_str() + prefix.size(), nullptr, 10);
}

// Whether the open ptmx `fd` of a process is the master side of pseudo-terminal `index`.
bool IsMasterOf(const std::string& procDir, const char* fd, long index) {
    std::ifstream info(procDir + "/fdinfo/" + fd);
    std::string line;
    while (std::getline(info, line)) {
        if (line.starts_with("tty-index:")) return std::strtol(line.c_str() + 10, nullptr, 10) == index;
    }
    return false;
}

std::string ProgramName(const std::string& procDir) {
    std::ifstream comm(procDir + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

}  // namespace

std::vector<PortHolder> OtherPortHolders(const std::string& device, const std::string& proc) {
    std::vector<PortHolder> holders;
    struct stat target {};
    const bool isCharDevice = stat(device.c_str(), &target) == 0 && S_ISCHR(target.st_mode);
    char resolved[PATH_MAX];
    const std::string canonical = realpath(device.c_str(), resolved) ? resolved : device;
    const long self = static_cast<long>(getpid());
    // The program that serves a pseudo-terminal (the simulator, a serial server) holds its master
    // side and often the slave as well: it is the device's other end, not a second user of it.
    const long ptyIndex = PtyIndex(canonical);

    DIR* procs = opendir(proc.c_str());
    if (!procs) return holders;
    while (const dirent* p = readdir(procs)) {
        if (!AllDigits(p->d_name)) continue;
        const long pid = std::strtol(p->d_name, nullptr, 10);
        if (pid == self) continue;
        const std::string procDir = proc + "/" + p->d_name;
        const std::string fdDir = procDir + "/fd";
        DIR* fds = opendir(fdDir.c_str());
        if (!fds) continue;  // another user's process, or one that just ended
        bool holds = false;
        bool serves = false;
        while (const dirent* f = readdir(fds)) {
            if (!AllDigits(f->d_name)) continue;
            const std::string fdPath = fdDir + "/" + f->d_name;
            char link[PATH_MAX];
            const ssize_t n = readlink(fdPath.c_str(), link, sizeof link - 1);
            if (n <= 0) continue;
            link[n] = '\0';
            if (canonical == link) {
                holds = true;
                if (ptyIndex < 0) break;
                continue;
            }
            if (ptyIndex >= 0 &&
                (std::strcmp(link, "/dev/ptmx") == 0 || std::strcmp(link, "/dev/pts/ptmx") == 0) &&
                IsMasterOf(procDir, f->d_name, ptyIndex)) {
                serves = true;
                break;
            }
            // Another node of the same device; only device nodes are worth a stat.
            struct stat st {};
            if (!holds && isCharDevice && std::strncmp(link, "/dev/", 5) == 0 &&
                stat(fdPath.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == target.st_rdev) {
                holds = true;
            }
        }
        closedir(fds);
        if (holds && !serves) holders.push_back({pid, ProgramName(procDir)});
    }
    closedir(procs);
    std::sort(holders.begin(), holders.end(),
              [](const PortHolder& a, const PortHolder& b) { return a.pid < b.pid; });
    return holders;
}
