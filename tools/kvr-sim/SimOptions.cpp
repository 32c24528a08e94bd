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

// A module's name register may hold bytes of its code page (Windows-1251) past ASCII, and a
// faulty or hostile module any byte at all: the master must cope with control bytes too. Only
// the zero byte is left out, since it ends the text.
bool ValidName(const std::string& s) {
    return s.size() <= 12 && s.find('\0') == std::string::npos;
}

bool ValidFirmware(const std::string& s) {
    return s.size() == 5 && s[2] == '.' && s.find('\0') == std::string::npos;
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
            if (!ValidName(value)) {
                error = "bad module name: at most 12 bytes";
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
            if (!ParseLong(value, 1, 1000000, n) || FindSpeedIndex(static_cast<int>(n)) < 0) {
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
        } else if (arg == "--echo") {
            if (!flag()) return ParseOutcome::Error;
            o.echo = true;
        } else if (arg == "--close-after") {
            if (!number(0, 1000000000, n, "--close-after reply count")) return ParseOutcome::Error;
            o.closeAfter = n;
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
        } else if (arg == "--exception-on") {
            // FN, FN:START or FN:START:COUNT, e.g. 3:0:1 for the read of holding register 0 alone.
            if (!next()) return ParseOutcome::Error;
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
                return ParseOutcome::Error;
            }
            o.faults.exceptionOn.push_back(
                {static_cast<int>(parts[0]), static_cast<int>(parts[1]), static_cast<int>(parts[2])});
        } else if (arg == "--short-read") {
            if (!number(1, 125, n, "short read count")) return ParseOutcome::Error;
            o.faults.shortRead = static_cast<int>(n);
        } else if (arg == "--drop-line-reply") {
            if (!flag()) return ParseOutcome::Error;
            o.faults.dropLineReply = true;
        } else if (arg == "--ignore-line-write") {
            if (!flag()) return ParseOutcome::Error;
            o.faults.ignoreLineWrite = true;
        } else if (arg == "--module") {
            // ADDRESS:TYPE[:SPEED[:PROTOCOL]], the rest of its settings as the main module's.
            if (!next()) return ParseOutcome::Error;
            ExtraModule m;
            m.line = o.line;
            std::vector<std::string> parts;
            for (std::size_t from = 0;;) {
                const auto colon = value.find(':', from);
                parts.push_back(
                    value.substr(from, colon == std::string::npos ? std::string::npos : colon - from));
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
                error = "bad module '" + value +
                        "': expected ADDRESS:TYPE[:SPEED[:PROTOCOL]], e.g. 17:10:9600:modbus";
                return ParseOutcome::Error;
            }
            m.line.address = static_cast<int>(address);
            m.type = static_cast<int>(type);
            o.modules.push_back(m);
        } else if (arg == "--stream") {
            if (!number(1, 1000000, n, "stream module count")) return ParseOutcome::Error;
            o.stream = static_cast<int>(n);
        } else if (arg == "--stream-wrong") {
            if (!number(1, 1000000, n, "stream position")) return ParseOutcome::Error;
            o.streamWrong.push_back(static_cast<int>(n));
        } else if (arg == "--stream-wrong-type") {
            if (!next()) return ParseOutcome::Error;
            if (!ParseLong(value, 0, 100, n) || !IsKnownModuleType(static_cast<int>(n))) {
                error = "unknown module type '" + value + "': expected 0, 1, 10, 11, 20 or 21";
                return ParseOutcome::Error;
            }
            o.streamWrongType = static_cast<int>(n);
        } else if (arg == "--stream-gap") {
            if (!number(0, 600000, n, "stream gap")) return ParseOutcome::Error;
            o.streamGapMs = static_cast<int>(n);
        } else if (arg == "--stream-hold") {
            if (!number(1, 600000, n, "stream hold")) return ParseOutcome::Error;
            o.streamHoldMs = static_cast<int>(n);
        } else if (arg == "--fault-count") {
            if (!number(0, 1000000000, n, "fault count")) return ParseOutcome::Error;
            o.faults.count = n;
        } else if (arg == "--fault-skip") {
            if (!number(0, 1000000000, n, "fault skip count")) return ParseOutcome::Error;
            o.faults.skip = n;
        } else {
            error = "unknown option '" + arg + "' (see --help)";
            return ParseOutcome::Error;
        }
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
