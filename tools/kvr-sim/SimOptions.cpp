#include "SimOptions.h"

#include <charconv>
#include <cstring>
#include <string_view>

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

bool Printable(const std::string& s) {
    for (unsigned char c : s) {
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

bool ValidFirmware(const std::string& s) {
    return s.size() == 5 && s[2] == '.' && Printable(s);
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
        const auto next = [&]() -> bool {
            if (hasValue) return true;
            if (i + 1 >= argc) {
                error = "option " + arg + " needs a value";
                return false;
            }
            value = argv[++i];
            return true;
        };
        const auto flag = [&]() -> bool {
            if (hasValue) error = "option " + arg + " takes no value";
            return !hasValue;
        };
        const auto number = [&](long min, long max, long& out, const char* what) -> bool {
            if (!next()) return false;
            if (!ParseLong(value, min, max, out)) {
                error = "bad " + std::string(what) + " '" + value + "': expected " + std::to_string(min) +
                        ".." + std::to_string(max);
                return false;
            }
            return true;
        };
        long n = 0;

        if (arg == "--help" || arg == "-h") return ParseOutcome::Help;
        if (arg == "--version") return ParseOutcome::Version;
        if (arg == "--type") {
            if (!next()) return ParseOutcome::Error;
            if (!ParseLong(value, 0, 100, n) || !IsKnownModuleType(static_cast<int>(n))) {
                error = "unknown module type '" + value + "': expected 0, 1, 10, 11, 20 or 21";
                return ParseOutcome::Error;
            }
            o.type = static_cast<int>(n);
        } else if (arg == "--name") {
            if (!next()) return ParseOutcome::Error;
            if (value.size() > 12 || !Printable(value)) {
                error = "bad module name '" + value + "': at most 12 printable ASCII characters";
                return ParseOutcome::Error;
            }
            o.name = value;
            o.nameGiven = true;
        } else if (arg == "--firmware") {
            if (!next()) return ParseOutcome::Error;
            if (!ValidFirmware(value)) {
                error =
                    "bad firmware version '" + value + "': expected two characters, a dot, two characters";
                return ParseOutcome::Error;
            }
            o.firmware = value;
        } else if (arg == "--address") {
            if (!number(1, 255, n, "address")) return ParseOutcome::Error;
            o.line.address = static_cast<int>(n);
        } else if (arg == "--speed") {
            if (!next()) return ParseOutcome::Error;
            if (!ParseLong(value, 1, 1000000, n) || SpeedOfIndex(SpeedIndexOf(static_cast<int>(n))) != n) {
                error = "bad speed '" + value +
                        "': expected 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200 or 230400";
                return ParseOutcome::Error;
            }
            o.line.speedIndex = SpeedIndexOf(static_cast<int>(n));
        } else if (arg == "--parity") {
            if (!next()) return ParseOutcome::Error;
            if (value == "none")
                o.line.parity = 0;
            else if (value == "even")
                o.line.parity = 1;
            else if (value == "odd")
                o.line.parity = 2;
            else {
                error = "bad parity '" + value + "': expected none, even or odd";
                return ParseOutcome::Error;
            }
        } else if (arg == "--stop-bits") {
            if (!next()) return ParseOutcome::Error;
            if (value == "1")
                o.line.stopBits = 0;
            else if (value == "1.5")
                o.line.stopBits = 1;
            else if (value == "2")
                o.line.stopBits = 2;
            else {
                error = "bad stop bits '" + value + "': expected 1, 1.5 or 2";
                return ParseOutcome::Error;
            }
        } else if (arg == "--protocol") {
            if (!next()) return ParseOutcome::Error;
            if (value == "modbus")
                o.line.protocol = Protocol::Modbus;
            else if (value == "dcon")
                o.line.protocol = Protocol::Dcon;
            else {
                error = "bad protocol '" + value + "': expected modbus or dcon";
                return ParseOutcome::Error;
            }
        } else if (arg == "--dcon-checksum") {
            if (!next()) return ParseOutcome::Error;
            if (value == "on")
                o.line.dconChecksum = true;
            else if (value == "off")
                o.line.dconChecksum = false;
            else {
                error = "bad DCON checksum setting '" + value + "': expected on or off";
                return ParseOutcome::Error;
            }
        } else if (arg == "--device" || arg == "--link" || arg == "--state-file" || arg == "--script") {
            if (!next()) return ParseOutcome::Error;
            if (value.empty()) {
                error = "option " + arg + " needs a path";
                return ParseOutcome::Error;
            }
            (arg == "--device"       ? o.device
             : arg == "--link"       ? o.link
             : arg == "--state-file" ? o.stateFile
                                     : o.script) = value;
        } else if (arg == "--inputs") {
            if (!next()) return ParseOutcome::Error;
            if (value == "walk")
                o.inputs = InputPattern::Walk;
            else if (value == "count")
                o.inputs = InputPattern::Count;
            else if (ParseLong(value, 0, 0xFFFF, n)) {
                o.inputs = InputPattern::Fixed;
                o.fixedInputs = static_cast<std::uint16_t>(n);
            } else {
                error = "bad input pattern '" + value +
                        "': expected walk, count or a value 0..65535 (0x.. for hex)";
                return ParseOutcome::Error;
            }
        } else if (arg == "--input-period") {
            if (!number(10, 3600000, n, "input period")) return ParseOutcome::Error;
            o.inputPeriodMs = static_cast<int>(n);
        } else if (arg == "--realtime") {
            if (!flag()) return ParseOutcome::Error;
            o.realtime = true;
        } else if (arg == "--log") {
            if (!flag()) return ParseOutcome::Error;
            o.log = true;
        } else if (arg == "--drop-every") {
            if (!number(1, 1000000, n, "--drop-every count")) return ParseOutcome::Error;
            o.faults.dropEvery = static_cast<int>(n);
        } else if (arg == "--drop-rate") {
            if (!next()) return ParseOutcome::Error;
            if (!ParseRate(value, o.faults.dropRate)) {
                error = "bad drop rate '" + value + "': expected a share from 0 to 1";
                return ParseOutcome::Error;
            }
        } else if (arg == "--seed") {
            if (!number(0, 0xFFFFFFFFL, n, "seed")) return ParseOutcome::Error;
            o.faults.seed = static_cast<unsigned>(n);
        } else if (arg == "--bad-crc") {
            if (!flag()) return ParseOutcome::Error;
            o.faults.badCrc = true;
        } else if (arg == "--wrong-address") {
            if (!number(0, 255, n, "wrong address")) return ParseOutcome::Error;
            o.faults.wrongAddress = static_cast<int>(n);
        } else if (arg == "--noise") {
            if (!number(1, 200, n, "noise byte count")) return ParseOutcome::Error;
            o.faults.noise = static_cast<int>(n);
        } else if (arg == "--split-gap") {
            if (!number(1, 60000, n, "split gap")) return ParseOutcome::Error;
            o.faults.splitGapMs = static_cast<int>(n);
        } else if (arg == "--late") {
            if (!number(1, 60000, n, "delay")) return ParseOutcome::Error;
            o.faults.lateMs = static_cast<int>(n);
        } else if (arg == "--exception") {
            if (!number(1, 255, n, "exception code")) return ParseOutcome::Error;
            o.faults.exception = static_cast<int>(n);
        } else if (arg == "--fault-count") {
            if (!number(0, 1000000000, n, "fault count")) return ParseOutcome::Error;
            o.faults.count = n;
        } else {
            error = "unknown option '" + arg + "' (see --help)";
            return ParseOutcome::Error;
        }
    }
    if (!o.device.empty() && !o.link.empty()) {
        error = "--device and --link exclude each other: a link names the pseudo-terminal kvr-sim creates";
        return ParseOutcome::Error;
    }
    if (!o.nameGiven) o.name = std::string(ReportedNameOf(o.type));
    return ParseOutcome::Run;
}

const char* HelpText() {
    return R"(Usage: kvr-sim [options]

A simulated KVR module on a pseudo-terminal or a real serial port. Without --device
it creates a pseudo-terminal and prints the path of the master's end as the first
line of standard output; with --device it prints that device's path once it is
ready. It runs until SIGINT or SIGTERM.

Module:
  --type 0|1|10|11|20|21   module type (default 0); decides inputs and outputs
  --name TEXT              reported name, up to 12 characters (default: the type's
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
  --realtime               reply after the request's transmission time and send
                           at the speed's character rate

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

Faults (each applies to every reply, or to the first K with --fault-count K):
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
  --fault-count K          faults touch only the first K replies

  --help                   this text
  --version                the program's version

Exit status: 0 after SIGINT/SIGTERM, 2 for a bad option, 1 when the port or a
file cannot be set up.
)";
}
