// The line to one module: the serial port, the two protocol masters and their
// exchange records. One exists per process, owned by the front end (the application's
// main form, or qrt-cli for its run). It serves one exchange at a time: whoever holds it
// for an operation or a scan has the port and both records to itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "link/LinkSettings.h"
#include "link/NamedLine.h"
#include "protocol/CDCONCom.h"
#include "protocol/CModbusCom.h"

class ModuleLine {
  public:
    ModuleLine();  // allocates the exchange records; on failure both stay absent
    ModuleLine(const ModuleLine&) = delete;
    ModuleLine& operator=(const ModuleLine&) = delete;

    // False when the exchange records could not be allocated: every operation refuses.
    bool hasExchanges() const { return modbusExchange && dconExchange; }

    // The traffic of both masters to `observer` (nullptr: to nobody). Set it while no exchange
    // runs: the masters read it on the exchange's thread without a lock.
    void SetObserver(ExchangeObserver* observer) {
        modbus.SetObserver(observer);
        dcon.SetObserver(observer);
    }

    // The line settings the port is at now: set when it is opened from settings, and followed by
    // every later change of speed or line settings. A Write that loses its reply goes back to them.
    LinkSettings settings;
    // The other programs that have the port open too, as the person is told ("порт открыт также
    // программой ..."); empty when none, and on a network line. They may take replies away, so a
    // lost reply names them as its possible cause. Looked up when asked, which is when a reply
    // was lost: the look through every process costs more than a read, and is never made before
    // an exchange.
    std::string SharedNote() const;
    NamedLine port;
    CModbusCom modbus{port};
    CDCONCom dcon{port};
    std::unique_ptr<ModbusExchange> modbusExchange;
    std::unique_ptr<DconExchange> dconExchange;
};
