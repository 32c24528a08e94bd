#include "link/NetAddress.h"

#include <cctype>

namespace {

struct Scheme {
    std::string_view prefix;
    NetLineKind kind;
};
constexpr Scheme kSchemes[] = {
    {"tcp://", NetLineKind::RawTcp},
    {"rfc2217://", NetLineKind::Rfc2217},
    {"modbus-tcp://", NetLineKind::ModbusTcp},
};

bool ValidPort(std::string_view p) {
    // Five digits at most keep v at 99999 or below, so it cannot overflow before the range check.
    if (p.empty() || p.size() > 5) return false;
    long v = 0;
    for (char c : p) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    return v >= 1 && v <= 65535;
}

bool ValidHost(std::string_view h, bool bracketed) {
    if (h.empty() || h.size() > 253) return false;
    for (char c : h) {
        // isalnum is undefined for negative values, which a plain char may hold for non-ASCII
        // bytes.
        const auto u = static_cast<unsigned char>(c);
        const bool ok =
            std::isalnum(u) || c == '-' || c == '.' || c == '_' || (bracketed && (c == ':' || c == '%'));
        if (!ok) return false;
    }
    return true;
}

}  // namespace

std::string NetAddress::HostPort() const {
    if (host.find(':') != std::string::npos) return "[" + host + "]:" + port;
    return host + ":" + port;
}

bool LooksLikeNetAddress(std::string_view name) {
    return name.find("://") != std::string_view::npos;
}

std::optional<NetAddress> ParseNetAddress(std::string_view name) {
    for (const Scheme& s : kSchemes) {
        if (!name.starts_with(s.prefix)) continue;
        std::string_view rest = name.substr(s.prefix.size());
        if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
        NetAddress a;
        a.kind = s.kind;
        std::string_view host;
        std::string_view port;
        bool bracketed = false;
        if (rest.starts_with("[")) {
            const std::size_t close = rest.find(']');
            // The second test catches "[::1]", where nothing follows the bracket.
            if (close == std::string_view::npos || close + 1 >= rest.size() || rest[close + 1] != ':')
                return std::nullopt;
            host = rest.substr(1, close - 1);
            port = rest.substr(close + 2);
            bracketed = true;
        } else {
            // Splits at the last colon: "::1:502" without brackets gives host "::1", which
            // ValidHost then refuses for its colons.
            const std::size_t colon = rest.rfind(':');
            if (colon == std::string_view::npos) return std::nullopt;
            host = rest.substr(0, colon);
            port = rest.substr(colon + 1);
        }
        if (!ValidHost(host, bracketed) || !ValidPort(port)) return std::nullopt;
        a.host = std::string(host);
        a.port = std::string(port);
        return a;
    }
    return std::nullopt;
}
