/*
 * Chooses the kind of line by the form of the name and points active at it for the forwarding
 * calls.
 */
#include "link/NamedLine.h"

#include "link/NetAddress.h"
#include "link/NetLine.h"

bool NamedLine::Open(const std::string& name, int speed, Parity parity, std::uint8_t dataBits,
                     StopBits stopBits) {
    active->Close();
    if (!LooksLikeNetAddress(name)) {
        network.reset();
        active = &serial;
        return serial.Open(name, speed, parity, dataBits, stopBits);
    }
    network = std::make_unique<NetLine>();
    // The remembered sink goes in before Open, whose own diagnostics would otherwise miss it.
    network->SetDiagnosticSink(sink);
    active = network.get();
    return network->Open(name, speed, parity, dataBits, stopBits);
}

void NamedLine::SetDiagnosticSink(DiagnosticSink next) {
    sink = std::move(next);
    serial.SetDiagnosticSink(sink);
    if (network) network->SetDiagnosticSink(sink);
}
