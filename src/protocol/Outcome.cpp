/*
 * Turns the result code of an exchange into text in the current language, taken from the protocol
 * catalogue at each call. A code that neither function knows, success included, gives an empty
 * string, so a caller can test the text itself.
 */
#include "protocol/Outcome.h"

#include <cstdio>

#include "protocol/CDCONCom.h"
#include "protocol/CModbusCom.h"
#include "text/ProtocolMsg.h"

namespace {

// Puts the code as two upper-case hex digits at %1 and the translated meaning at %2 of a common
// pattern.
std::string ModbusError(int code, ProtocolMsg meaning) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(code));
    return Text(ProtocolMsg::ModbusError, hex, Text(meaning));
}

}  // namespace

std::string ModbusOutcomeMessage(int resultCode) {
    // These codes form a range and are handled ahead of the switch: kModbusOtherException + 11
    // gives the general meaning with the code "0B".
    if (resultCode > kModbusOtherException + kModbusIllegalValue &&
        resultCode <= kModbusOtherException + 0xFF)
        return ModbusError(resultCode - kModbusOtherException, ProtocolMsg::ModbusOtherException);
    switch (resultCode) {
        case kModbusIllegalFunction:
            return ModbusError(1, ProtocolMsg::ModbusIllegalFunction);
        case kModbusIllegalAddress:
            return ModbusError(2, ProtocolMsg::ModbusIllegalAddress);
        case kModbusIllegalValue:
            return ModbusError(3, ProtocolMsg::ModbusIllegalValue);
        case kModbusMismatch:
            return Text(ProtocolMsg::Mismatch);
        case kModbusBadCrc:
            return Text(ProtocolMsg::ModbusBadCrc);
        case kModbusNoReply:
            return Text(ProtocolMsg::ModbusNoReply);
        default:
            return {};
    }
}

std::string DconOutcomeMessage(int resultCode) {
    switch (resultCode) {
        case kDconBadChecksum:
            return Text(ProtocolMsg::DconBadChecksum);
        case kDconRefused:
            return Text(ProtocolMsg::DconRefused);
        case kDconMismatch:
            return Text(ProtocolMsg::Mismatch);
        case kDconNoReply:
            return Text(ProtocolMsg::DconNoReply);
        default:
            return {};
    }
}
