// What each serial port present is: the device it is opened with, the stable name the
// system gives it, and for a USB adapter what the adapter says about itself. The bare
// list of names (CSerialCom::EnumeratePorts) is built from this one.
#pragma once

#include <string>
#include <vector>

struct SerialPortInfo {
    std::string path;          // the device the port is opened with: /dev/ttyUSB0, COM3
    std::string stableName;    // /dev/serial/by-id/...; empty when there is none
    std::string product;       // USB product string
    std::string manufacturer;  // USB manufacturer string
    std::string vidPid;        // "0403:6001"; empty for a port that is not on USB
    std::string serial;        // USB serial number
    std::string usbInterface;  // interface and port of a multi-port adapter, "01.0"
    bool builtIn = false;      // an on-board UART, not an adapter

    // What a person recognises the port by: "FT232R USB UART (FTDI)", "Встроенный
    // последовательный порт"; empty when nothing is known.
    std::string description() const;
    // The same adapter gives the same identity whichever ttyUSBn it comes back under:
    // VID:PID, serial number and interface for a USB port, the path for any other.
    std::string identity() const;
};

// Where the listing looks; tests point it at a tree of their own.
struct SerialPortRoots {
    std::string sysClassTty = "/sys/class/tty";
    std::string dev = "/dev";  // the device nodes, and serial/by-id below it
};

// The ports that have a device behind them and a node in `dev`, in natural order of their
// names (ttyS2 before ttyS10). On Windows the registry's list, names only.
std::vector<SerialPortInfo> ListSerialPorts(const SerialPortRoots& roots = {});

// The latency timer of a USB adapter that keeps received bytes back until it runs out (FTDI's
// latency_timer in sysfs: 16 ms unless lowered), in ms; -1 when the port has none (not such an
// adapter, or on Windows).
int UsbLatencyTimerMs(const std::string& device, const SerialPortRoots& roots = {});

// A port named by its stable name, as the full by-id path or its last part alone, as the
// device path it stands for; every other name comes back unchanged.
std::string ResolvePortName(const std::string& name, const SerialPortRoots& roots = {});

// A process other than this one that has a port open.
struct PortHolder {
    long pid = 0;
    std::string program;  // the process's command name, as the system keeps it
};

// The other processes that have `device` open, by any of its names: on Linux each readable
// /proc/PID/fd entry that leads to the same character device (or, for anything else, the same
// file). A program that opens the port without a lock shares the line unseen and takes replies
// away; this lets the person be told. Processes of other users cannot be seen and are missed.
// Empty on Windows, whose ports open exclusively.
std::vector<PortHolder> OtherPortHolders(const std::string& device, const std::string& proc = "/proc");
