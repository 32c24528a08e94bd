/*
 * Turns a NetError, or strings the caller supplies, into message text through Text and the LinkMsg
 * identifiers; the connect-failure text embeds the fault text, while the lost-link text takes its
 * reason ready-made.
 */
#include "link/NetTexts.h"

#include "text/LinkMsg.h"

std::string NetFaultText(const NetError& error) {
    switch (error.fault) {
        case NetFault::None:
            return Text(LinkMsg::NetNoError);
        case NetFault::Unresolved:
            return Text(LinkMsg::NetUnresolved);
        case NetFault::Refused:
            return Text(LinkMsg::NetRefused);
        case NetFault::Unreachable:
            return Text(LinkMsg::NetUnreachable);
        case NetFault::TimedOut:
            return Text(LinkMsg::NetTimedOut);
        case NetFault::Closed:
            return Text(LinkMsg::NetClosed);
        case NetFault::Reset:
            return Text(LinkMsg::NetReset);
        // Leaves the switch instead of returning, so it shares the path below with a value outside
        // the enumeration; only there does error.code reach the message.
        case NetFault::Other:
            break;
    }
    return Text(LinkMsg::NetOther, NetSocket::SystemText(error.code));
}

std::string NetConnectFailedText(const std::string& hostPort, const NetError& error) {
    return Text(LinkMsg::NetConnectFailed, hostPort, NetFaultText(error));
}

std::string NetLostText(const std::string& name, const std::string& reason) {
    return Text(LinkMsg::NetLost, name, reason);
}

std::string NetBrokenMbapText() {
    return Text(LinkMsg::NetBrokenMbap);
}
