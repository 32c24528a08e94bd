#include "CNumberComProp.h"

#include <memory>

#include "link/serialcom.h"

namespace {
std::vector<std::string>& Extra() {
    static std::vector<std::string> ports;
    return ports;
}
}  // namespace

CNumberComProp::CNumberComProp(const QString& name, const QString& value)
    : CPropertyItem(name, value.toStdString(), false) {}

void CNumberComProp::SetExtraPorts(std::vector<std::string> ports) {
    Extra() = std::move(ports);
}

const std::vector<std::string>& CNumberComProp::ExtraPorts() {
    return Extra();
}

bool CNumberComProp::RefreshPorts() {
    auto names = std::make_unique<CSerialCom::PortList>();
    const int n = CSerialCom::EnumeratePorts(*names);
    removeAllOptions();
    // Ports named on the command line come first: the start script names a simulated
    // module's port there, and that is the port a newcomer should find selected.
    for (const auto& extra : Extra()) addOption(extra);
    for (int i = 0; i < n; ++i) addOption((*names)[i]);
    if (options().empty()) addOption("Нет портов");
    const std::string first = options().front();
    setValue(first);
    // A fresh list with its first port is not a choice of the user.
    resetOriginalValue();
    return true;
}
