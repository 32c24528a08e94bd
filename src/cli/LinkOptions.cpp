#include "cli/LinkOptions.h"

#include <charconv>

#include "cli/CliPorts.h"
#include "model/ModuleParamRecord.h"

const char* const kLinkUsage =
    "--port PATH|STABLE_NAME [--speed N] [--data-bits N] [--parity none|even|odd] [--stop-bits 1|1.5|2]\n"
    "       [--address N] [--protocol modbus|dcon] [--dcon-checksum on|off]";

namespace {

bool ParseInt(const std::string& text, int& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && !text.empty();
}

// One option's value into the settings; false with `error` when the value is not allowed.
bool Apply(const std::string& name, const std::string& value, ComLinkSettings& s, std::string& error) {
    auto bad = [&](const char* allowed) {
        error = "недопустимое значение " + name + " '" + value + "' (допустимо: " + allowed + ")";
        return false;
    };
    int n = 0;
    if (name == "--port") {
        if (value.empty()) return bad("путь к устройству");
        s.port = CliPortPath(value);
    } else if (name == "--speed") {
        if (!ParseInt(value, n) || n <= 0) return bad("скорость в бит/с");
        s.speed = value;
    } else if (name == "--data-bits") {
        if (!ParseInt(value, n) || n < 5 || n > 8) return bad("5 - 8");
        s.dataBits = value;
    } else if (name == "--parity") {
        if (value == "none")
            s.parity = opt::kParityNone;
        else if (value == "even")
            s.parity = opt::kParityEven;
        else if (value == "odd")
            s.parity = opt::kParityOdd;
        else
            return bad("none, even, odd");
    } else if (name == "--stop-bits") {
        if (value != "1" && value != "1.5" && value != "2") return bad("1, 1.5, 2");
        s.stopBits = value;
    } else if (name == "--address") {
        if (!ParseInt(value, n)) return bad("целое число");
        s.address = n;
    } else if (name == "--protocol") {
        if (value == "modbus")
            s.protocol = opt::kModbus;
        else if (value == "dcon")
            s.protocol = opt::kDcon;
        else
            return bad("modbus, dcon");
    } else if (name == "--dcon-checksum") {
        if (value == "on")
            s.dconChecksum = opt::kOn;
        else if (value == "off")
            s.dconChecksum = opt::kOff;
        else
            return bad("on, off");
    }
    return true;
}

bool IsLinkOption(const std::string& arg) {
    return arg == "--port" || arg == "--speed" || arg == "--data-bits" || arg == "--parity" ||
           arg == "--stop-bits" || arg == "--address" || arg == "--protocol" || arg == "--dcon-checksum";
}

}  // namespace

bool ParseLinkOptions(const CliArgs& args, LinkOptions& out, CliArgs& rest, std::string& error,
                      bool requirePort) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::string value;
        bool inlineValue = false;
        if (const auto eq = name.find('='); name.starts_with("--") && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
            inlineValue = true;
        }
        if (name == "--json" && !inlineValue) {
            out.json = true;
            continue;
        }
        if (!IsLinkOption(name)) {
            rest.push_back(args[i]);
            continue;
        }
        if (!inlineValue) {
            if (i + 1 >= args.size()) {
                error = "не указано значение " + name;
                return false;
            }
            value = args[++i];
        }
        if (!Apply(name, value, out.settings, error)) return false;
    }
    if (requirePort && out.settings.port.empty()) {
        error = "не указан порт (--port PATH)";
        return false;
    }
    return true;
}
