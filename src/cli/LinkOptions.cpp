/*
 * Splits a command line into typed link settings and the arguments left over for the command.
 * ParseLinkOptions walks the arguments once, cutting "--name=value" apart or taking the next
 * argument as the value, refusing repeats through OptionsSeen and handing values to Apply, which
 * checks and stores them. The check that joins two options and the check for a missing port wait
 * until the walk is over, so options may come in any order. The first failure ends the walk with
 * `error` set; `out` and `rest` then keep what was taken so far.
 */
#include "cli/LinkOptions.h"

#include <charconv>
#include <string>

#include "cli/CliNumbers.h"
#include "cli/CliPorts.h"
#include "model/ModuleParamRecord.h"
#include "protocol/CModbusCom.h"
#include "text/CliMsg.h"

std::string LinkUsage() {
    return Text(CliMsg::LinkUsage);
}

namespace {

// One option's value into the settings; false with `error` when the value is not allowed.
bool Apply(const std::string& name, const std::string& value, LinkSettings& s, std::string& error) {
    // Sets the message and yields false, so a branch below can refuse a value in a single return.
    auto bad = [&](const std::string& allowed) {
        error = Text(CliMsg::InvalidValue, name, value, allowed);
        return false;
    };
    int n = 0;
    if (name == "--port") {
        if (value.empty()) return bad(Text(CliMsg::AllowedDevicePath));
        s.device = CliPortPath(value);
    } else if (name == "--speed") {
        if (!ParseSignedInt(value, n) || n <= 0) return bad(Text(CliMsg::AllowedSpeed));
        // A speed the port cannot be set to is the person's slip, told before the port opens.
        if (FindSpeedIndex(n) < 0) {
            // The message lists the table's own speeds, so it follows the table when that changes.
            std::string table;
            for (const std::string& speed : opt::kSpeeds) table += (table.empty() ? "" : ", ") + speed;
            return bad(table);
        }
        s.speed = n;
    } else if (name == "--data-bits") {
        if (!ParseSignedInt(value, n) || n < 5 || n > 8) return bad("5 - 8");
        s.dataBits = n;
    } else if (name == "--parity") {
        if (value == "none")
            s.parity = Parity::None;
        else if (value == "even")
            s.parity = Parity::Even;
        else if (value == "odd")
            s.parity = Parity::Odd;
        else
            return bad("none, even, odd");
    } else if (name == "--stop-bits") {
        if (value == "1")
            s.stopBits = StopBits::One;
        else if (value == "1.5")
            s.stopBits = StopBits::OneAndHalf;
        else if (value == "2")
            s.stopBits = StopBits::Two;
        else
            return bad("1, 1.5, 2");
    } else if (name == "--address") {
        if (!ParseSignedInt(value, n)) return bad(Text(CliMsg::AllowedInteger));
        s.address = n;
    } else if (name == "--protocol") {
        if (value == "modbus")
            s.protocol = Protocol::ModbusRtu;
        else if (value == "dcon")
            s.protocol = Protocol::Dcon;
        else
            return bad("modbus, dcon");
    } else if (name == "--dcon-checksum") {
        if (value == "on")
            s.dconChecksum = true;
        else if (value == "off")
            s.dconChecksum = false;
        else
            return bad("on, off");
    }
    return true;
}

// The options that need a value. --trace-file is among them although Apply has no branch for it
// and would accept it without storing anything, so the caller has to deal with it before calling
// Apply.
bool IsLinkOption(const std::string& arg) {
    return arg == "--port" || arg == "--speed" || arg == "--data-bits" || arg == "--parity" ||
           arg == "--stop-bits" || arg == "--address" || arg == "--protocol" || arg == "--dcon-checksum" ||
           arg == "--trace-file";
}

}  // namespace

// Asking also records: the first call for a name returns false and remembers it, so call this once
// per occurrence.
bool OptionsSeen::again(const std::string& name) {
    for (const std::string& n : names_)
        if (n == name) return true;
    names_.push_back(name);
    return false;
}

bool ParseLinkOptions(const CliArgs& args, LinkOptions& out, CliArgs& rest, std::string& error,
                      bool requirePort) {
    OptionsSeen seen;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::string value;
        bool inlineValue = false;
        // Only the first '=' splits, and only after leading dashes: "--port=a=b" gives "--port"
        // and "a=b", while a plain "a=b" stays whole.
        if (const auto eq = name.find('='); name.starts_with("--") && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
            inlineValue = true;
        }
        if (name == "--json" && !inlineValue) {
            out.json = true;
            continue;
        }
        if (name == "--trace" && !inlineValue) {
            out.trace = true;
            continue;
        }
        if (!IsLinkOption(name)) {
            // The argument goes on as it was typed, not as the shortened `name`, so an inline
            // value such as the one in "--set=x=1" reaches the command.
            rest.push_back(args[i]);
            continue;
        }
        if (!inlineValue) {
            if (i + 1 >= args.size()) {
                error = Text(CliMsg::NoValue, name);
                return false;
            }
            // Whatever follows is the value, even when it starts with a dash, as in "--address
            // -1"; moving `i` keeps the loop from reading it again as an option.
            value = args[++i];
        }
        // With severalPorts set, --port skips again() altogether and is never recorded; other
        // names are still refused the second time.
        if ((name != "--port" || !out.severalPorts) && seen.again(name)) {
            error = Text(CliMsg::OptionTwice, name);
            return false;
        }
        if (name == "--trace-file") {
            if (value.empty()) {
                error = Text(CliMsg::NoTraceFile);
                return false;
            }
            out.traceFile = value;
            continue;
        }
        if (!Apply(name, value, out.settings, error)) return false;
        // Taken from the settings rather than from `value`, so the list holds the path as
        // CliPortPath returned it.
        if (name == "--port") out.ports.push_back(out.settings.device);
    }
    // The line cannot carry it: 1.5 stop bits exist only with 5-bit characters.
    if (out.settings.stopBits == StopBits::OneAndHalf && out.settings.dataBits != 5) {
        error = Text(CliMsg::StopBitsNeedFiveDataBits, out.settings.dataBits);
        return false;
    }
    if (requirePort && out.settings.device.empty()) {
        error = Text(CliMsg::NoPort);
        return false;
    }
    return true;
}
