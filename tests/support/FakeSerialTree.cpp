/*
 * Builds the tree out of plain folders, small text files and symlinks. Each Add method makes a
 * device folder with the tty's class folder inside it, then passes that to Link, which adds the
 * entry under sys/class/tty, the node and, if wanted, the by-id link. The USB kinds start from the
 * interface folder that NewUsbDevice returns. Remove takes back only what Link made, so the device
 * folders stay behind.
 */
#include "FakeSerialTree.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace {
void Attribute(const fs::path& dir, const std::string& name, const std::string& value) {
    if (!value.empty()) std::ofstream(dir / name) << value << "\n";
}
}  // namespace

// Link creates only the last element of each path, so the class, dev and by-id folders must exist
// before the first Add.
FakeSerialTree::FakeSerialTree() {
    fs::create_directories(sysClassTty());
    fs::create_directories(dev() + "/serial/by-id");
    fs::create_directories(dir_.path() + "/sys/devices/platform/serial8250/tty");
}

std::string FakeSerialTree::NewUsbDevice(const UsbDevice& usb) {
    // The counter gives each call a folder of its own, so devices with equal ids do not collide.
    // The first device is 1-1, and its interface 0 is the folder 1-1/1-1:1.0.
    const fs::path device = fs::path(dir_.path()) / "sys/devices/pci0000:00/0000:00:14.0/usb1" /
                            ("1-" + std::to_string(++usbDevices_));
    fs::create_directories(device);
    Attribute(device, "idVendor", usb.vid);
    Attribute(device, "idProduct", usb.pid);
    Attribute(device, "product", usb.product);
    Attribute(device, "manufacturer", usb.manufacturer);
    Attribute(device, "serial", usb.serial);
    const fs::path interface =
        device / (device.filename().string() + ":1." + std::to_string(usb.interfaceNumber));
    fs::create_directories(interface);
    char number[8];
    std::snprintf(number, sizeof number, "%02x", usb.interfaceNumber);
    Attribute(interface, "bInterfaceNumber", number);
    return interface.string();
}

// The by-id target is relative to dev/serial/by-id, so ../../ttyUSB0 resolves to dev/ttyUSB0.
// Making a link throws if its name is taken: a tty has to go through Remove before it is added
// again.
void FakeSerialTree::Link(const std::string& tty, const std::string& classDir, const std::string& byIdLink) {
    fs::create_directory_symlink(classDir, fs::path(sysClassTty()) / tty);
    std::ofstream(node(tty)).put('\0');
    if (!byIdLink.empty()) fs::create_symlink("../../" + tty, byId(byIdLink));
}

void FakeSerialTree::AddUsbSerial(const std::string& tty, const UsbDevice& usb, const std::string& byIdLink) {
    // interface/ttyUSBn is the converter's port, ttyUSBn/tty/ttyUSBn its tty.
    const fs::path port = fs::path(NewUsbDevice(usb)) / tty;
    fs::create_directories(port / "tty" / tty);
    Attribute(port, "port_number", "0");
    // Counted from the folder that holds the link: up past the inner tty name, "tty" and the port
    // folder to the interface, then down into the port folder again.
    fs::create_directory_symlink("../../../" + tty, port / "tty" / tty / "device");
    Link(tty, (port / "tty" / tty).string(), byIdLink);
}

void FakeSerialTree::AddAcm(const std::string& tty, const UsbDevice& usb, const std::string& byIdLink) {
    const fs::path interface = NewUsbDevice(usb);
    const fs::path classDir = interface / "tty" / tty;
    fs::create_directories(classDir);
    // There is no port folder here, so device leads straight to the USB interface.
    fs::create_directory_symlink("../../../" + interface.filename().string(), classDir / "device");
    Link(tty, classDir.string(), byIdLink);
}

void FakeSerialTree::AddUart(const std::string& tty, int uartType) {
    const fs::path classDir = fs::path(dir_.path()) / "sys/devices/platform/serial8250/tty" / tty;
    // Remove leaves this folder in place, and the device link below could not be made over an old
    // one.
    fs::remove_all(classDir);  // plugged in again
    fs::create_directories(classDir);
    fs::create_directory_symlink("../../../serial8250", classDir / "device");
    Attribute(classDir, "type", std::to_string(uartType));
    Link(tty, classDir.string(), "");
}

// The class folder gets no device link, which is what sets such a tty apart from the other kinds.
void FakeSerialTree::AddVirtual(const std::string& tty) {
    const fs::path classDir = fs::path(dir_.path()) / "sys/devices/virtual/tty" / tty;
    fs::remove_all(classDir);  // plugged in again
    fs::create_directories(classDir);
    Link(tty, classDir.string(), "");
}

void FakeSerialTree::Remove(const std::string& tty) {
    std::error_code ec;
    fs::remove(fs::path(sysClassTty()) / tty, ec);
    fs::remove(node(tty), ec);
    // Links are collected first and deleted after the loop, so the folder does not change while it
    // is being read. read_symlink looks at the link's text alone, so it works although the node is
    // already gone. The whole file name is compared: removing ttyUSB1 leaves the link of ttyUSB10.
    std::vector<fs::path> gone;
    for (const auto& entry : fs::directory_iterator(dev() + "/serial/by-id", ec)) {
        std::error_code linkEc;
        if (fs::read_symlink(entry.path(), linkEc).filename() == tty) gone.push_back(entry.path());
    }
    for (const auto& link : gone) fs::remove(link, ec);
}
