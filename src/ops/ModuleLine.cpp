#include "ops/ModuleLine.h"

#include <new>

ModuleLine::ModuleLine()
    : modbusExchange(new (std::nothrow) ModbusExchange()), dconExchange(new (std::nothrow) DconExchange()) {
    // Both or neither: an operation that finds one of them must find the other.
    if (!modbusExchange || !dconExchange) {
        modbusExchange.reset();
        dconExchange.reset();
    }
}
