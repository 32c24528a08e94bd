/*
 * Picks the one message a person sees when a port disappears or a send fails, and the matching
 * OpFailure for the caller to stop on.
 */
#include "ops/PortLost.h"

std::string PortLostText(std::string_view device) {
    return Text(OpsMsg::PortLost, device);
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

// The port is checked first because losing it also makes a send fail; sendFailedText is shown only
// while the port is still there.
OpFailure ReportSendFailure(const ModuleLine& line, Operator& op, std::string_view sendFailedText) {
    if (const OpFailure lost = ReportIfPortLost(line, op); lost != OpFailure::None) return lost;
    op.message(sendFailedText);
    return OpFailure::Send;
}
