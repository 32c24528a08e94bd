// Serial ports as sysfs and udev lay them out, built in a scratch folder: a tty class
// folder whose entries link into a device tree, device nodes, and /dev/serial/by-id links.
// Adapters can be plugged in and pulled out again.
#pragma once

#include <string>

#include "ScratchDir.h"

class FakeSerialTree {
  public:
    // What a USB device reports about itself; empty strings are left out of the tree.
    struct UsbDevice {
        std::string vid, pid, product, manufacturer, serial;
        int interfaceNumber = 0;
    };

    FakeSerialTree();

    // The folder that holds sys/class/tty and dev.
    const std::string& root() const { return dir_.path(); }
    std::string sysClassTty() const { return dir_.path() + "/sys/class/tty"; }
    std::string dev() const { return dir_.path() + "/dev"; }
    std::string node(const std::string& tty) const { return dev() + "/" + tty; }
    std::string byId(const std::string& link) const { return dev() + "/serial/by-id/" + link; }

    // A port of a USB serial converter (ttyUSBn) or of a CDC ACM device (ttyACMn), each on
    // a USB device of its own; `byIdLink` empty for none.
    void AddUsbSerial(const std::string& tty, const UsbDevice& usb, const std::string& byIdLink);
    void AddAcm(const std::string& tty, const UsbDevice& usb, const std::string& byIdLink);
    // An on-board UART of the 8250 driver; type 0 is an empty slot.
    void AddUart(const std::string& tty, int uartType = 4);
    // A tty with no device behind it (console, virtual terminal).
    void AddVirtual(const std::string& tty);
    // Pulled out: its class entry, its node and its by-id link go.
    void Remove(const std::string& tty);

  private:
    std::string NewUsbDevice(const UsbDevice& usb);
    void Link(const std::string& tty, const std::string& classDir, const std::string& byIdLink);

    ScratchDir dir_;
    int usbDevices_ = 0;
};

// Adapters the tests plug in: a converter with a serial number, a twin of it, one
// without any, and a CDC ACM bridge.
namespace fake_usb {
inline const FakeSerialTree::UsbDevice kFtdiA{"0403", "6001", "FT232R USB UART", "FTDI", "A50285BI"};
inline const FakeSerialTree::UsbDevice kFtdiB{"0403", "6001", "FT232R USB UART", "FTDI", "B7341QX2"};
inline const FakeSerialTree::UsbDevice kCh340{"1a86", "7523", "USB Serial", "", ""};
inline const FakeSerialTree::UsbDevice kBridge{"2e8a", "000a", "KVR-USB Bridge", "Acme", "E6614C31"};
inline const char* const kFtdiALink = "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
inline const char* const kFtdiBLink = "usb-FTDI_FT232R_USB_UART_B7341QX2-if00-port0";
inline const char* const kCh340Link = "usb-1a86_USB_Serial-if00-port0";
inline const char* const kBridgeLink = "usb-Acme_KVR-USB_Bridge_E6614C31-if00";
}  // namespace fake_usb
