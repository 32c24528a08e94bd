// The name of a line on the network, as a person types it wherever a port is named:
// tcp://HOST:PORT (a serial server passing bytes unchanged), rfc2217://HOST:PORT (a serial
// server the tool sets the line of, over Telnet) and modbus-tcp://HOST:PORT (a Modbus TCP gateway).
#pragma once

#include <optional>
#include <string>
#include <string_view>

enum class NetLineKind { RawTcp, Rfc2217, ModbusTcp };

struct NetAddress {
    NetLineKind kind = NetLineKind::RawTcp;
    std::string host;  // a name, an IPv4 address, or an IPv6 address without its brackets
    std::string port;  // decimal, 1 - 65535
    // "HOST:PORT" as messages name it ("[::1]:502" for an IPv6 address).
    std::string HostPort() const;
};

// True when `name` is written as a network line (any "scheme://"), so that no device path is
// looked for; ParseNetAddress then says whether it is one we can open.
bool LooksLikeNetAddress(std::string_view name);
// The address of `name`, or nothing for an unknown scheme, an empty or bad host, or a port that
// is missing or outside 1 - 65535.
std::optional<NetAddress> ParseNetAddress(std::string_view name);
