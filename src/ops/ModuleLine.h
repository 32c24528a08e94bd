// The line to one module: the serial port, the two protocol masters and their
// exchange records. One exists per process, owned by the front end (the application's
// main form, or qrt-cli for its run). It serves one exchange at a time: whoever holds it
// for an operation or a scan has the port and both records to itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "link/LinkSettings.h"
#include "link/serialcom.h"
#include "protocol/CDCONCom.h"
#include "protocol/CModbusCom.h"

class ModuleLine {
  public:
    ModuleLine();  // allocates the exchange records; on failure both stay absent
    ModuleLine(const ModuleLine&) = delete;
    ModuleLine& operator=(const ModuleLine&) = delete;

    // False when the exchange records could not be allocated: every operation refuses.
    bool hasExchanges() const { return modbusExchange && dconExchange; }

    CSerialCom port;
    CModbusCom modbus{port};
    CDCONCom dcon{port};
    std::unique_ptr<ModbusExchange> modbusExchange;
    std::unique_ptr<DconExchange> dconExchange;
};
