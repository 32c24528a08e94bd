#include "SimOptions.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "model/ModuleCatalogue.h"
#include "protocol/CModbusCom.h"

namespace {

bool ParseLong(std::string_view text, long min, long max, long& out) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return false;
    if (value < min || value > max) return false;
    out = value;
    return true;
}

bool ParseRate(std::string_view text, double& out) {
    // from_chars for double is not everywhere yet; the share is simple enough to read by hand.
    std::string copy(text);
    char* end = nullptr;
    const double v = std::strtod(copy.c_str(), &end);
    if (copy.empty() || *end != '\0' || !(v >= 0.0 && v <= 1.0)) return false;
    out = v;
    return true;
}

// A module's name register may hold bytes of its code page (Windows-1251) past ASCII, and a
// faulty or hostile module any byte at all: the master must cope with control bytes too. Only
// the zero byte is left out, since it ends the text.
bool ValidName(const std::string& s) {
    return s.size() <= 12 && s.find('\0') == std::string::npos;
}

bool ValidFirmware(const std::string& s) {
    return s.size() == 5 && s[2] == '.' && s.find('\0') == std::string::npos;
}

// What an option does with its value (empty for a flag): false, with `error` set, for a value
// it does not take.
using Apply = std::function<bool(const std::string& value, SimOptions& o, std::string& error)>;

struct OptionSpec {
    std::string_view name;
    bool takesValue;
    Apply apply;
};

template <class Set>
OptionSpec Flag(std::string_view name, Set set) {
    return {name, false, [set](const std::string&, SimOptions& o, std::string&) {
                set(o);
                return true;
            }};
}

// A whole number from min to max (decimal, or 0x hex).
template <class Set>
OptionSpec Number(std::string_view name, long min, long max, std::string what, Set set) {
    return {name, true, [=](const std::string& value, SimOptions& o, std::string& error) {
                long n = 0;
                if (!ParseLong(value, min, max, n)) {
                    error = "bad " + what + " '" + value + "': expected " + std::to_string(min) + ".." +
                            std::to_string(max);
                    return false;
                }
                set(o, n);
                return true;
            }};
}

// One of a few words.
template <class T, class Set>
OptionSpec Choice(std::string_view name, std::string what, std::vector<std::pair<std::string_view, T>> words,
                  std::string expected, Set set) {
    return {name, true, [=](const std::string& value, SimOptions& o, std::string& error) {
                for (const auto& [word, meaning] : words) {
                    if (value == word) {
                        set(o, meaning);
                        return true;
                    }
                }
                error = "bad " + what + " '" + value + "': expected " + expected;
                return false;
            }};
}

OptionSpec Path(std::string_view name, std::string SimOptions::*field) {
    return {name, true, [name, field](const std::string& value, SimOptions& o, std::string& error) {
                if (value.empty()) {
                    error = "option " + std::string(name) + " needs a path";
                    return false;
                }
                o.*field = value;
                return true;
            }};
}

// A type of the catalogue.
bool ParseType(const std::string& value, int& type, std::string& error) {
    long n = 0;
    if (!ParseLong(value, 0, 100, n) || !IsKnownModuleType(static_cast<int>(n))) {
        error = "unknown module type '" + value + "': expected 0, 1, 10, 11, 20 or 21";
        return false;
    }
    type = static_cast<int>(n);
    return true;
}

// FN, FN:START or FN:START:COUNT, e.g. 3:0:1 for the read of holding register 0 alone.
bool ParseExceptionOn(const std::string& value, SimOptions& o, std::string& error) {
    long parts[3] = {0, -1, -1};
    const long limits[3] = {127, 0xFFFF, 0xFFFF};
    std::string_view rest = value;
    bool ok = true;
    for (int k = 0; k < 3 && ok; ++k) {
        const auto colon = rest.find(':');
        ok = ParseLong(rest.substr(0, colon), k == 0 ? 1 : 0, limits[k], parts[k]);
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
        if (k == 2) ok = false;  // a fourth part
    }
    if (!ok) {
        error = "bad request '" + value +
                "': expected FN[:START[:COUNT]] (function 1..127, register and count 0..65535)";
        return false;
    }
    o.faults.exceptionOn.push_back(
        {static_cast<int>(parts[0]), static_cast<int>(parts[1]), static_cast<int>(parts[2])});
    return true;
}

// ADDRESS:TYPE[:SPEED[:PROTOCOL]], the rest of its settings as the main module's (as they stand
// when the option comes).
bool ParseModule(const std::string& value, SimOptions& o, std::string& error) {
    ExtraModule m;
    m.line = o.line;
    std::vector<std::string> parts;
    for (std::size_t from = 0;;) {
        const auto colon = value.find(':', from);
        parts.push_back(value.substr(from, colon == std::string::npos ? std::string::npos : colon - from));
        if (colon == std::string::npos) break;
        from = colon + 1;
    }
    long address = 0, type = 0, speed = 0;
    bool ok = parts.size() >= 2 && parts.size() <= 4 && ParseLong(parts[0], 1, 255, address) &&
              ParseLong(parts[1], 0, 100, type) && IsKnownModuleType(static_cast<int>(type));
    if (ok && parts.size() >= 3) {
        ok = ParseLong(parts[2], 1, 1000000, speed) && FindSpeedIndex(static_cast<int>(speed)) >= 0;
        if (ok) m.line.speedIndex = SpeedIndexOf(static_cast<int>(speed));
    }
    if (ok && parts.size() == 4) {
        ok = parts[3] == "modbus" || parts[3] == "dcon";
        m.line.protocol = parts[3] == "dcon" ? Protocol::Dcon : Protocol::Modbus;
    }
    if (!ok) {
        error =
            "bad module '" + value + "': expected ADDRESS:TYPE[:SPEED[:PROTOCOL]], e.g. 17:10:9600:modbus";
        return false;
    }
    m.line.address = static_cast<int>(address);
    m.type = static_cast<int>(type);
    o.modules.push_back(m);
    return true;
}

// Every option but --help and --version, in the order of the help text.
const std::vector<OptionSpec>& Options() {
    static const std::vector<OptionSpec> options = {
        // Module
        {"--type", true,
         [](const std::string& v, SimOptions& o, std::string& e) { return ParseType(v, o.type, e); }},
        {"--name", true,
         [](const std::string& v, SimOptions& o, std::string& e) {
             if (!ValidName(v)) {
                 e = "bad module name: at most 12 bytes";
                 return false;
             }
             o.name = v;
             o.nameGiven = true;
             return true;
         }},
        {"--firmware", true,
         [](const std::string& v, SimOptions& o, std::string& e) {
             if (!ValidFirmware(v)) {
                 e = "bad firmware version '" + v + "': expected two characters, a dot, two characters";
                 return false;
             }
             o.firmware = v;
             return true;
         }},
        Number("--address", 1, 255, "address",
               [](SimOptions& o, long n) { o.line.address = static_cast<int>(n); }),
        {"--speed", true,
         [](const std::string& v, SimOptions& o, std::string& e) {
             long n = 0;
             if (!ParseLong(v, 1, 1000000, n) || FindSpeedIndex(static_cast<int>(n)) < 0) {
                 e = "bad speed '" + v +
                     "': expected 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200 or 230400";
                 return false;
             }
             o.line.speedIndex = SpeedIndexOf(static_cast<int>(n));
             return true;
         }},
        Choice<int>("--parity", "parity", {{"none", 0}, {"even", 1}, {"odd", 2}}, "none, even or odd",
                    [](SimOptions& o, int code) { o.line.parity = code; }),
        Choice<int>("--stop-bits", "stop bits", {{"1", 0}, {"1.5", 1}, {"2", 2}}, "1, 1.5 or 2",
                    [](SimOptions& o, int code) { o.line.stopBits = code; }),
        Choice<Protocol>("--protocol", "protocol", {{"modbus", Protocol::Modbus}, {"dcon", Protocol::Dcon}},
                         "modbus or dcon", [](SimOptions& o, Protocol p) { o.line.protocol = p; }),
        Choice<bool>("--dcon-checksum", "DCON checksum setting", {{"on", true}, {"off", false}}, "on or off",
                     [](SimOptions& o, bool on) { o.line.dconChecksum = on; }),
        // Port
        Path("--device", &SimOptions::device),
        Path("--link", &SimOptions::link),
        {"--listen", true,
         [](const std::string& v, SimOptions& o, std::string& e) { return ParseListen(v, o.listen, e); }},
        {"--listen-address", true,
         [](const std::string& v, SimOptions& o, std::string& e) {
             if (v.empty()) {
                 e = "option --listen-address needs an address";
                 return false;
             }
             o.listen.address = v;
             return true;
         }},
        Flag("--realtime", [](SimOptions& o) { o.realtime = true; }),
        Flag("--echo", [](SimOptions& o) { o.echo = true; }),
        Number("--close-after", 0, 1000000000, "--close-after reply count",
               [](SimOptions& o, long n) { o.closeAfter = n; }),
        // Inputs
        {"--inputs", true,
         [](const std::string& v, SimOptions& o, std::string& e) {
             long n = 0;
             if (v == "walk") {
                 o.inputs = InputPattern::Walk;
             } else if (v == "count") {
                 o.inputs = InputPattern::Count;
             } else if (ParseLong(v, 0, 0xFFFF, n)) {
                 o.inputs = InputPattern::Fixed;
                 o.fixedInputs = static_cast<std::uint16_t>(n);
             } else {
                 e = "bad input pattern '" + v + "': expected walk, count or a value 0..65535 (0x.. for hex)";
                 return false;
             }
             return true;
         }},
        Number("--input-period", 10, 3600000, "input period",
               [](SimOptions& o, long n) { o.inputPeriodMs = static_cast<int>(n); }),
        Path("--script", &SimOptions::script),
        // State
        Flag("--log", [](SimOptions& o) { o.log = true; }),
        Path("--state-file", &SimOptions::stateFile),
        // Faults
        Number("--drop-every", 1, 1000000, "--drop-every count",
               [](SimOptions& o, long n) { o.faults.dropEvery = static_cast<int>(n); }),
        {"--drop-rate", true,
         [](const std::string& v, SimOptions& o, std::string& e) {
             if (!ParseRate(v, o.faults.dropRate)) {
                 e = "bad drop rate '" + v + "': expected a share from 0 to 1";
                 return false;
             }
             return true;
         }},
        Number("--seed", 0, 0xFFFFFFFFL, "seed",
               [](SimOptions& o, long n) { o.faults.seed = static_cast<unsigned>(n); }),
        Flag("--bad-crc", [](SimOptions& o) { o.faults.badCrc = true; }),
        Number("--wrong-address", 0, 255, "wrong address",
               [](SimOptions& o, long n) { o.faults.wrongAddress = static_cast<int>(n); }),
        Number("--noise", 1, 200, "noise byte count",
               [](SimOptions& o, long n) { o.faults.noise = static_cast<int>(n); }),
        Number("--split-gap", 1, 60000, "split gap",
               [](SimOptions& o, long n) { o.faults.splitGapMs = static_cast<int>(n); }),
        Number("--late", 1, 60000, "delay",
               [](SimOptions& o, long n) { o.faults.lateMs = static_cast<int>(n); }),
        Number("--exception", 1, 255, "exception code",
               [](SimOptions& o, long n) { o.faults.exception = static_cast<int>(n); }),
        {"--exception-on", true, ParseExceptionOn},
        Number("--short-read", 1, 125, "short read count",
               [](SimOptions& o, long n) { o.faults.shortRead = static_cast<int>(n); }),
        Flag("--drop-line-reply", [](SimOptions& o) { o.faults.dropLineReply = true; }),
        Flag("--ignore-line-write", [](SimOptions& o) { o.faults.ignoreLineWrite = true; }),
        Number("--fault-count", 0, 1000000000, "fault count",
               [](SimOptions& o, long n) { o.faults.count = n; }),
        Number("--fault-skip", 0, 1000000000, "fault skip count",
               [](SimOptions& o, long n) { o.faults.skip = n; }),
        // Several modules, a stream of modules
        {"--module", true, ParseModule},
        Number("--stream", 1, 1000000, "stream module count",
               [](SimOptions& o, long n) { o.stream = static_cast<int>(n); }),
        Number("--stream-wrong", 1, 1000000, "stream position",
               [](SimOptions& o, long n) { o.streamWrong.push_back(static_cast<int>(n)); }),
        {"--stream-wrong-type", true,
         [](const std::string& v, SimOptions& o,
            std::string& e) { return ParseType(v, o.streamWrongType, e); }},
        Number("--stream-gap", 0, 600000, "stream gap",
               [](SimOptions& o, long n) { o.streamGapMs = static_cast<int>(n); }),
        Number("--stream-hold", 1, 600000, "stream hold",
               [](SimOptions& o, long n) { o.streamHoldMs = static_cast<int>(n); }),
    };
    return options;
}

}  // namespace

ParseOutcome ParseOptions(int argc, char** argv, SimOptions& o, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool hasValue = false;
        if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.resize(eq);
            hasValue = true;
        }
        if (arg == "--help" || arg == "-h") return ParseOutcome::Help;
        if (arg == "--version") return ParseOutcome::Version;
        const auto& options = Options();
        const auto spec =
            std::find_if(options.begin(), options.end(), [&](const OptionSpec& s) { return s.name == arg; });
        if (spec == options.end()) {
            error = "unknown option '" + arg + "' (see --help)";
            return ParseOutcome::Error;
        }
        if (!spec->takesValue && hasValue) {
            error = "option " + arg + " takes no value";
            return ParseOutcome::Error;
        }
        if (spec->takesValue && !hasValue) {
            if (i + 1 >= argc) {
                error = "option " + arg + " needs a value";
                return ParseOutcome::Error;
            }
            value = argv[++i];
        }
        if (!spec->apply(value, o, error)) return ParseOutcome::Error;
    }
    if (!o.device.empty() && !o.link.empty()) {
        error = "--device and --link exclude each other: a link names the pseudo-terminal kvr-sim creates";
        return ParseOutcome::Error;
    }
    if (!o.faults.exceptionOn.empty() && o.faults.exception == 0) {
        error = "--exception-on needs --exception CODE";
        return ParseOutcome::Error;
    }
    if (!o.nameGiven) o.name = std::string(ReportedNameOf(o.type));
    if (o.listen.port != 0 && !o.device.empty()) {
        // The server stands on the pseudo-terminal's master end; a real device has no second end.
        error = "--listen serves the simulator's own pseudo-terminal: it does not go with --device";
        return ParseOutcome::Error;
    }
    // Two modules answering the same request would garble each other's replies on a real line.
    const auto same = [](const LineSettings& a, const LineSettings& b) {
        return a.address == b.address && a.speedIndex == b.speedIndex && a.protocol == b.protocol;
    };
    for (std::size_t i = 0; i < o.modules.size(); ++i) {
        bool clash = same(o.modules[i].line, o.line);
        for (std::size_t k = 0; k < i && !clash; ++k) clash = same(o.modules[i].line, o.modules[k].line);
        if (clash) {
            error = "two modules at address " + std::to_string(o.modules[i].line.address) + ", " +
                    std::to_string(SpeedOfIndex(o.modules[i].line.speedIndex)) +
                    " bit/s and the same protocol";
            return ParseOutcome::Error;
        }
    }
    for (const ExtraModule& m : o.modules) {
        // A real device runs at one speed: the others would hear every request as their own.
        if (!o.device.empty() &&
            (m.line.speedIndex != o.line.speedIndex || m.line.protocol != o.line.protocol)) {
            error = "with --device every --module must have the main module's speed and protocol";
            return ParseOutcome::Error;
        }
    }
    if (o.streamWrongType < 0) o.streamWrongType = o.type == 10 ? 0 : 10;
    if (!o.streamWrong.empty() && o.stream == 0) {
        error = "--stream-wrong needs --stream N";
        return ParseOutcome::Error;
    }
    return ParseOutcome::Run;
}

const char* HelpText() {
    return R"(Usage: kvr-sim [options]

A simulated KVR module on a pseudo-terminal or a real serial port. Without --device
it creates a pseudo-terminal and prints the path of the master's end as the first
line of standard output; with --device it prints that device's path once it is
ready. It runs until SIGINT or SIGTERM (or --close-after).

Module:
  --type 0|1|10|11|20|21   module type (default 0); decides inputs and outputs
  --name TEXT              reported name, up to 12 bytes (default: the type's
                           name, e.g. H16AIN42UNIV for type 0); any text is allowed,
                           so an unknown module can be simulated
  --firmware XX.YY         firmware version (default 01.02)
  --address N              address 1..255 (default 1)
  --speed N                1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200
                           or 230400 bit/s (default 115200)
  --parity none|even|odd   (default none)
  --stop-bits 1|1.5|2      (default 1)
  --protocol modbus|dcon   (default modbus)
  --dcon-checksum on|off   (default off)

Port:
  --device PATH            be a module on this serial device, opened with the
                           module's settings, instead of creating a pseudo-terminal
  --link PATH              also make PATH a symbolic link to the pseudo-terminal
                           (removed again on exit)
  --listen tcp:PORT|rfc2217:PORT|modbus-tcp:PORT
                           also serve the line on the network, as a serial server
                           passing bytes, one the client sets the line of over
                           RFC 2217, or a Modbus TCP gateway (unit id = address);
                           its URL for qrt-cli is the second line printed
  --listen-address ADDR    where --listen listens (default 127.0.0.1)
  --realtime               reply after the request's transmission time and send
                           at the speed's character rate
  --echo                   send every byte the master sends straight back to it,
                           ahead of the reply, as a two-wire RS-485 adapter without
                           echo suppression does
  --close-after N          after N replies (once the master has read the last),
                           close the line for good and end: on a pseudo-terminal
                           the master sees a hang-up, as when its adapter is
                           pulled out

Inputs:
  --inputs walk|count|N    input pattern: a bit walking through the inputs
                           (default), a binary counter, or the fixed value N
                           (decimal or 0x hex)
  --input-period MS        step of the pattern (default 1000 ms)
  --script FILE            timed input words instead of the pattern: lines
                           "MS VALUE" (milliseconds since start, value decimal or
                           0x hex), '#' starts a comment; the last value stays

State:
  --log                    one line per request and reply on standard error
                           (hex for Modbus, text for DCON), and why a request
                           got no reply
  --state-file PATH        JSON file with the registers and settings, rewritten
                           (atomically) after every change
  SIGUSR1                  prints the same JSON on standard error

Faults (each applies to every reply, or to the first K with --fault-count K;
--drop-line-reply to every network write):
  --drop-every N           drop every Nth reply (1 drops all)
  --drop-rate P            drop each reply with probability P (0..1)
  --seed N                 seed of the --drop-rate draws (default 1)
  --bad-crc                spoil the Modbus CRC or the DCON checksum (DCON
                           replies without checksum are left alone)
  --wrong-address N        answer as address N (the CRC or checksum is right)
  --noise N                send N noise bytes before the reply
  --split-gap MS           pause MS in the middle of the reply
  --late MS                wait MS before replying
  --exception CODE         answer every Modbus request addressed to the module
                           with this exception code
  --exception-on FN[:START[:COUNT]]
                           only requests of function FN (starting at register
                           START, for COUNT registers or the value COUNT) get
                           the --exception reply; may be repeated
  --short-read N           read replies (3, 4) carry N registers fewer than asked,
                           with a byte count and CRC to match
  --drop-line-reply        lose the reply to a write of the network settings
                           (registers 20-25, DCON $AAH0/$AAH1); the module still
                           takes the new settings
  --ignore-line-write      do not hear a Modbus write of registers 20-25 (no
                           reply, nothing taken)
  --fault-count K          faults touch only the first K replies
  --fault-skip N           the first N replies go out untouched (with --fault-count 1:
                           exactly reply N+1 is faulty)

Several modules on one line:
  --module ADDRESS:TYPE[:SPEED[:PROTOCOL]]
                           one more module on the same line (may be repeated),
                           e.g. 17:10:9600:modbus; parity, stop bits, DCON
                           checksum and firmware as the main module's. A module
                           hears only what is sent at its own settings: bytes at
                           another speed are noise to it. Faults apply to every
                           module's replies; inputs and the state file are the
                           main module's

A stream of new modules (a production line):
  --stream N               the main module is a socket: N factory-new modules, at
                           the main module's settings, are plugged in one after
                           another. A module leaves once it has answered at a new
                           address or speed (after the request that set them);
                           one never given new settings leaves --stream-hold MS
                           after its first reply; the next comes --stream-gap MS
                           later; after the Nth the socket stays empty
  --stream-wrong K         the Kth module (from 1) is of --stream-wrong-type
                           (may be repeated)
  --stream-wrong-type T    (default 10, or 0 when --type is 10)
  --stream-gap MS          (default 300)
  --stream-hold MS         (default 2000)

  --help                   this text
  --version                the program's version

Exit status: 0 after SIGINT/SIGTERM or --close-after, 2 for a bad option, 1 when
the port or a file cannot be set up.
)";
}
