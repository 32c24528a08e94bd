#include "link/serialports.h"

#include "text/LinkMsg.h"

std::string SerialPortInfo::description() const {
    if (builtIn) return Text(LinkMsg::BuiltInPort);
    if (!product.empty() && !manufacturer.empty()) {
        // Some adapters repeat their maker in the product string.
        if (product.starts_with(manufacturer)) return product;
        return product + " (" + manufacturer + ")";
    }
    if (!product.empty()) return product;
    if (!manufacturer.empty()) return manufacturer;
    if (!vidPid.empty()) return "USB " + vidPid;
    return {};
}

std::string SerialPortInfo::identity() const {
    // Adapters without a serial number cannot be told from their twins; model and
    // interface still tell them from every other kind.
    if (!vidPid.empty()) return "usb:" + vidPid + ":" + serial + ":" + usbInterface;
    return path;
}
