#include "ops/PortLost.h"

std::string PortLostText(std::string_view device) {
    return "Потеряна связь с COM портом " + std::string(device) +
           ": устройство отключено или не отвечает. Подключите устройство и установите соединение с "
           "модулем заново";
}

std::string PortLostText(const BusLine& line) {
    // A line on the network says what happened to it, naming its host.
    if (std::string text = line.FailureText(); !text.empty()) return text;
    return PortLostText(line.Device());
}

OpFailure ReportIfPortLost(const ModuleLine& line, Operator& op) {
    if (!line.port.Lost()) return OpFailure::None;
    op.message(PortLostText(line.port));
    return OpFailure::PortLost;
}

OpFailure ReportSendFailure(const ModuleLine& line, Operator& op, const char* sendFailedText) {
    if (const OpFailure lost = ReportIfPortLost(line, op); lost != OpFailure::None) return lost;
    op.message(sendFailedText);
    return OpFailure::Send;
}
