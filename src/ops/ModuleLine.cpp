#include "ops/ModuleLine.h"

#include <new>

#include "link/NetAddress.h"
#include "link/serialports.h"
#include "ops/OpenPort.h"

ModuleLine::ModuleLine()
    : modbusExchange(new (std::nothrow) ModbusExchange()), dconExchange(new (std::nothrow) DconExchange()) {
    // Both or neither: an operation that finds one of them must find the other.
    if (!modbusExchange || !dconExchange) {
        modbusExchange.reset();
        dconExchange.reset();
    }
}

std::string ModuleLine::SharedNote() const {
    if (settings.device.empty() || ParseNetAddress(settings.device)) return {};
    return SharedPortText(OtherPortHolders(settings.device));
}
