/*
 * Turns the codes in LineSettings into speeds, fixed option words, texts in the run's language and
 * the time of one character. Codes outside the known ones read as no parity and 1 stop bit, both
 * in the names and in the timing.
 */
#include "LineSettings.h"

#include "protocol/CModbusCom.h"
#include "text/SimMsg.h"

int SpeedOf(const LineSettings& line) {
    return SpeedOfIndex(line.speedIndex);
}

const char* ParityName(int parity) {
    switch (parity) {
        case 1:
            return "even";
        case 2:
            return "odd";
        default:
            return "none";
    }
}

const char* StopBitsName(int stopBits) {
    switch (stopBits) {
        case 1:
            return "1.5";
        case 2:
            return "2";
        default:
            return "1";
    }
}

const char* ProtocolName(Protocol protocol) {
    return protocol == Protocol::Dcon ? "dcon" : "modbus";
}

std::string ShownParity(int parity) {
    return Text(parity == 1 ? SimMsg::ParityEven : parity == 2 ? SimMsg::ParityOdd : SimMsg::ParityNone);
}

std::string ShownProtocol(Protocol protocol) {
    return Text(protocol == Protocol::Dcon ? SimMsg::Dcon : SimMsg::Modbus);
}

std::string ShownOnOff(bool on) {
    return Text(on ? SimMsg::On : SimMsg::Off);
}

double CharTimeUs(const LineSettings& line) {
    const double stop = line.stopBits == 1 ? 1.5 : line.stopBits == 2 ? 2.0 : 1.0;
    // Without parity and with 1 stop bit this is 10 bits, so about 1042 us at 9600 bit/s.
    const double bits = 1.0 + 8.0 + (line.parity != 0 ? 1.0 : 0.0) + stop;
    return bits * 1e6 / SpeedOf(line);
}
