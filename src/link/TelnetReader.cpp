/*
 * Splits a Telnet byte stream into line data and command events with a state machine that takes
 * one byte at a time, and builds escaped commands for sending. Feed gathers the current command in
 * pending, and Emit hands it over and clears it. The state, verb and pending outlive a call, so
 * input may be cut at any byte; a stream that starts afresh needs Reset first, or its first bytes
 * could be read as the tail of an old command.
 */
#include "link/TelnetReader.h"

using namespace telnet;

void TelnetReader::Reset() {
    state = State::Data;
    verb = 0;
    pending = TelnetEvent{};
}

void TelnetReader::Emit(const EventSink& onEvent) {
    // The sink gets a reference to pending, which is cleared right after, so it must copy what it
    // wants to keep.
    if (onEvent) onEvent(pending);
    pending = TelnetEvent{};
}

int TelnetReader::Feed(const std::uint8_t* in, int n, std::uint8_t* out, int room, const EventSink& onEvent) {
    int produced = 0;
    const auto put = [&](std::uint8_t b) {
        // A full buffer drops data but parsing goes on, so later commands are still reported.
        if (produced < room) out[produced++] = b;
    };
    const auto keep = [&](std::uint8_t b) {
        if (pending.length < TelnetEvent::kMaxData)
            pending.data[pending.length++] = b;
        else
            pending.truncated = true;
    };
    for (int i = 0; i < n; ++i) {
        const std::uint8_t b = in[i];
        switch (state) {
            case State::Data:
                if (b == kIac)
                    state = State::Iac;
                else
                    put(b);
                break;
            case State::Iac:
                // A doubled IAC is one data byte: 255 255 65 yields 255 65.
                if (b == kIac) {
                    put(b);
                    state = State::Data;
                } else if (b == kWill || b == kWont || b == kDo || b == kDont) {
                    verb = b;
                    state = State::Verb;
                } else if (b == kSb) {
                    state = State::SubOption;
                } else {
                    state = State::Data;  // NOP, GA, AYT and the rest carry nothing for us
                }
                break;
            case State::Verb:
                pending = TelnetEvent{};
                pending.kind = verb == kWill   ? TelnetEvent::Kind::Will
                               : verb == kWont ? TelnetEvent::Kind::Wont
                               : verb == kDo   ? TelnetEvent::Kind::Do
                                               : TelnetEvent::Kind::Dont;
                pending.option = b;
                Emit(onEvent);
                state = State::Data;
                break;
            case State::SubOption:
                pending = TelnetEvent{};
                pending.kind = TelnetEvent::Kind::Sub;
                pending.option = b;
                state = State::Sub;
                break;
            case State::Sub:
                if (b == kIac)
                    state = State::SubIac;
                else
                    keep(b);
                break;
            case State::SubIac:
                if (b == kIac) {
                    keep(b);
                    state = State::Sub;
                } else if (b == kSe) {
                    Emit(onEvent);
                    state = State::Data;
                } else {
                    // A command inside a subnegotiation breaks it off: what came is reported as
                    // broken, and the command is taken as one.
                    pending.truncated = true;
                    Emit(onEvent);
                    state = State::Iac;
                    // The same byte is read again in the Iac state. With 255 250 44 1 255 251 0,
                    // byte 251 ends the subnegotiation as truncated, then starts a Will for option
                    // 0.
                    --i;
                }
                break;
        }
    }
    return produced;
}

int TelnetReader::Escape(const std::uint8_t* in, int n, std::uint8_t* out) {
    int k = 0;
    for (int i = 0; i < n; ++i) {
        out[k++] = in[i];
        // Writing runs ahead of reading after the first doubled byte, so the two buffers must not
        // overlap.
        if (in[i] == kIac) out[k++] = kIac;
    }
    return k;
}

int TelnetReader::BuildVerb(std::uint8_t verbCode, std::uint8_t option, std::uint8_t* out) {
    out[0] = kIac;
    out[1] = verbCode;
    out[2] = option;
    return 3;
}

int TelnetReader::BuildComPort(std::uint8_t command, const std::uint8_t* value, int valueLength,
                               std::uint8_t* out) {
    if (valueLength < 0 || valueLength > 4) return 0;
    int k = 0;
    out[k++] = kIac;
    out[k++] = kSb;
    out[k++] = kComPort;
    out[k++] = command;
    // Only the value is escaped: 0 0 255 0 takes five bytes, making 11 in all.
    k += Escape(value, valueLength, out + k);
    out[k++] = kIac;
    out[k++] = kSe;
    return k;
}
