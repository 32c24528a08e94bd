#include "link/NamedLine.h"

bool NamedLine::Open(const std::string& name, int speed, Parity parity, std::uint8_t dataBits,
                     StopBits stopBits) {
    active->Close();
    network.reset();
    active = &serial;
    return serial.Open(name, speed, parity, dataBits, stopBits);
}

void NamedLine::SetDiagnosticSink(DiagnosticSink next) {
    sink = std::move(next);
    serial.SetDiagnosticSink(sink);
    if (network) network->SetDiagnosticSink(sink);
}
