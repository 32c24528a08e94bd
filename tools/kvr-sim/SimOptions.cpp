/*
 * Turns the command line into a filled SimOptions, or into an error message in the language the
 * line asks for. A static table pairs each option name with a function that checks the value and
 * stores it; the helpers above the table build the common kinds of entry. Parsing walks the
 * arguments twice: first for the language alone, then to look up each option and run its function.
 * Checks that involve several options wait until the second walk is over, so they see final values
 * whatever the order of the arguments. On an error the options may already be partly filled, so
 * they are fit to use only when the outcome is Run.
 */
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
#include "text/SimMsg.h"

namespace {

// Strict whole-number reader behind the numeric options. `out` is written only on success, so a
// caller's default survives a refused value. A leading zero does not mean octal: "010" is ten, and
// "0x10" is sixteen.
bool ParseLong(std::string_view text, long min, long max, long& out) {
    int base = 10;
    // The prefix counts only when something follows it. A bare "0x" stays decimal, where reading
    // stops at the "x" and the end check below refuses it.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // Three refusals: no text, no digits or a number too large for long (`ec`), and trailing
    // characters. The end check is what keeps "12ms" from passing as 12.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return false;
    if (value < min || value > max) return false;
    out = value;
    return true;
}

// Accepts a share from 0 to 1, both ends included, and leaves `out` alone otherwise. The text is
// copied first because strtod needs a terminating zero, which a string_view does not promise.
bool ParseRate(std::string_view text, double& out) {
    // from_chars for double is not everywhere yet; the share is simple enough to read by hand.
    std::string copy(text);
    char* end = nullptr;
    const double v = std::strtod(copy.c_str(), &end);
    // Empty text needs its own test, since strtod then stops at the terminating zero just as it
    // does after a full number. The range is written as a negated "inside" test so that "nan", for
    // which both comparisons are false, is refused too.
    if (copy.empty() || *end != '\0' || !(v >= 0.0 && v <= 1.0)) return false;
    out = v;
    return true;
}

// A module's name register may hold bytes of its code page (Windows-1251) past ASCII, and a
// faulty or hostile module any byte at all: the master must cope with control bytes too. Only
// the zero byte is left out, since it ends the text.
bool ValidName(const std::string& s) {
    // The limit counts bytes, not characters, so a name typed in UTF-8 Cyrillic uses two for each
    // letter and reaches it after six. An empty name is accepted.
    return s.size() <= 12 && s.find('\0') == std::string::npos;
}

// Checks the shape only: five bytes with a dot in the middle, such as "01.20". The other four
// bytes need not be digits.
bool ValidFirmware(const std::string& s) {
    return s.size() == 5 && s[2] == '.' && s.find('\0') == std::string::npos;
}

// "a, b or c" in the run's language.
std::string OneOf(const std::vector<std::string>& words) {
    // All words but the last are joined with commas, then the last is attached by the translated
    // "or": for 1, 1.5 and 2 the head becomes "1, 1.5". A single word leaves the head empty and is
    // returned as it is, and an empty list gives empty text.
    if (words.empty()) return {};
    std::string head;
    for (std::size_t i = 0; i + 1 < words.size(); ++i) head += (i ? ", " : "") + words[i];
    return head.empty() ? words.back() : Text(SimMsg::Or, head, words.back());
}

// What an option does with its value (empty for a flag): false, with `error` set, for a value
// it does not take.
using Apply = std::function<bool(const std::string& value, SimOptions& o, std::string& error)>;

// One row of the option table. `takesValue` decides whether the parser takes the next argument as
// the value, so it must agree with what `apply` expects. The name is only a view and needs text
// that outlives the table, as string literals do.
struct OptionSpec {
    std::string_view name;
    bool takesValue;
    Apply apply;
};

template <class Set>
OptionSpec Flag(std::string_view name, Set set) {
    // The value parameter is ignored here because ParseOptions refuses a flag written with
    // "=value" before calling this.
    return {name, false, [set](const std::string&, SimOptions& o, std::string&) {
                set(o);
                return true;
            }};
}

// A whole number from min to max (decimal, or 0x hex).
template <class Set>
OptionSpec Number(std::string_view name, long min, long max, SimMsg what, Set set) {
    // The lambda outlives this call inside the table, so it captures the limits and the setter by
    // copy; capturing by reference would leave it dangling. The setters narrow the number to int
    // or unsigned without a check of their own and rely on the range given here.
    return {name, true, [=](const std::string& value, SimOptions& o, std::string& error) {
                long n = 0;
                if (!ParseLong(value, min, max, n)) {
                    error = Text(SimMsg::BadNumber, Text(what), value, min, max);
                    return false;
                }
                set(o, n);
                return true;
            }};
}

// One of a few words.
template <class T, class Set>
OptionSpec Choice(std::string_view name, SimMsg what, std::vector<std::pair<std::string, T>> words, Set set) {
    return {name, true, [=](const std::string& value, SimOptions& o, std::string& error) {
                // The accepted words are gathered while searching, so after a failed search the
                // list is complete for the message. Matching is exact, including case: "Even" is
                // refused where "even" is taken.
                std::vector<std::string> expected;
                for (const auto& [word, meaning] : words) {
                    if (value == word) {
                        set(o, meaning);
                        return true;
                    }
                    expected.push_back(word);
                }
                error = Text(SimMsg::BadValue, Text(what), value, OneOf(expected));
                return false;
            }};
}

// Shares one check among the options that store plain text, with the member pointer choosing the
// field to fill. Only emptiness is tested, as in "--link="; whether the path exists or can be
// opened is not looked at here.
OptionSpec Path(std::string_view name, std::string SimOptions::*field) {
    return {name, true, [name, field](const std::string& value, SimOptions& o, std::string& error) {
                if (value.empty()) {
                    error = Text(SimMsg::NeedsPath, name);
                    return false;
                }
                o.*field = value;
                return true;
            }};
}

// A type of the catalogue.
bool ParseType(const std::string& value, int& type, std::string& error) {
    long n = 0;
    // The range check comes first so that the cast to int cannot change the number before the
    // catalogue is asked. `type` keeps its former value when either test fails.
    if (!ParseLong(value, 0, 100, n) || !IsKnownModuleType(static_cast<int>(n))) {
        error = Text(SimMsg::UnknownType, value);
        return false;
    }
    type = static_cast<int>(n);
    return true;
}

// FN, FN:START or FN:START:COUNT, e.g. 3:0:1 for the read of holding register 0 alone.
bool ParseExceptionOn(const std::string& value, SimOptions& o, std::string& error) {
    // Parts that are not given stay at -1, which no parsed value can equal because the lowest
    // accepted is 0. So "3" gives {3, -1, -1} and "3:0:1" gives {3, 0, 1}.
    long parts[3] = {0, -1, -1};
    const long limits[3] = {127, 0xFFFF, 0xFFFF};
    std::string_view rest = value;
    bool ok = true;
    for (int k = 0; k < 3 && ok; ++k) {
        const auto colon = rest.find(':');
        // With no colon left, substr takes the whole rest. An empty part fails in ParseLong, so
        // "3:" and "3::1" are refused. The function code starts at 1 and ends at 127 because
        // Modbus uses the high bit of that byte to mark an exception reply.
        ok = ParseLong(rest.substr(0, colon), k == 0 ? 1 : 0, limits[k], parts[k]);
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
        if (k == 2) ok = false;  // a fourth part
    }
    if (!ok) {
        error = Text(SimMsg::BadRequest, value);
        return false;
    }
    // Each use of the option adds an entry instead of replacing the last, so several requests can
    // be picked out by repeating it.
    o.faults.exceptionOn.push_back(
        {static_cast<int>(parts[0]), static_cast<int>(parts[1]), static_cast<int>(parts[2])});
    return true;
}

// ADDRESS:TYPE[:SPEED[:PROTOCOL]], the rest of its settings as the main module's (as they stand
// when the option comes).
bool ParseModule(const std::string& value, SimOptions& o, std::string& error) {
    ExtraModule m;
    // A copy taken at this moment: "--parity even --module 2:10" gives the extra module even
    // parity, while the same two options in the reverse order leave it with the earlier setting.
    m.line = o.line;
    std::vector<std::string> parts;
    // Splits at every colon and keeps empty pieces, so "2::9600" yields three parts and fails on
    // the empty type instead of shifting the speed into its place. The loop ends after the piece
    // that has no colon behind it.
    for (std::size_t from = 0;;) {
        const auto colon = value.find(':', from);
        parts.push_back(value.substr(from, colon == std::string::npos ? std::string::npos : colon - from));
        if (colon == std::string::npos) break;
        from = colon + 1;
    }
    long address = 0, type = 0, speed = 0;
    // The count is tested first and && stops at the first failure, so parts[0] and parts[1] are
    // read only when they exist.
    bool ok = parts.size() >= 2 && parts.size() <= 4 && ParseLong(parts[0], 1, 255, address) &&
              ParseLong(parts[1], 0, 100, type) && IsKnownModuleType(static_cast<int>(type));
    if (ok && parts.size() >= 3) {
        // A number in range is not enough: the speed must be one the table knows. The index is
        // looked up only after that, since the line settings hold an index and not a rate.
        ok = ParseLong(parts[2], 1, 1000000, speed) && FindSpeedIndex(static_cast<int>(speed)) >= 0;
        if (ok) m.line.speedIndex = SpeedIndexOf(static_cast<int>(speed));
    }
    if (ok && parts.size() == 4) {
        ok = parts[3] == "modbus" || parts[3] == "dcon";
        // An unknown word lands on Modbus here, but `ok` is already false then and the whole
        // module is dropped below.
        m.line.protocol = parts[3] == "dcon" ? Protocol::Dcon : Protocol::Modbus;
    }
    if (!ok) {
        error = Text(SimMsg::BadModule, value);
        return false;
    }
    m.line.address = static_cast<int>(address);
    m.type = static_cast<int>(type);
    // Clashes with other modules are not checked yet, because a later option may still change the
    // main module's address, speed or protocol. ParseOptions compares them at the end.
    o.modules.push_back(m);
    return true;
}

// Every option but --help and --version, in the order of the help text.
const std::vector<OptionSpec>& Options() {
    // Built once, on the first call, and never changed afterwards, so the pointers FindOption
    // hands out stay valid for the rest of the run.
    static const std::vector<OptionSpec> options = {
        // Module
        {"--type", true,
         [](const std::string& v, SimOptions& o, std::string& e) { return ParseType(v, o.type, e); }},
        {"--name", true,
         [](const std::string& v, SimOptions& o, std::string& e) {
             if (!ValidName(v)) {
                 e = Text(SimMsg::BadName);
                 return false;
             }
             o.name = v;
             // Recorded apart from the text because an empty name is a valid choice: without the
             // flag, "--name=" would look like no name and be replaced by the type's own.
             o.nameGiven = true;
             return true;
         }},
        {"--firmware", true,
         [](const std::string& v, SimOptions& o, std::string& e) {
             if (!ValidFirmware(v)) {
                 e = Text(SimMsg::BadFirmware, v);
                 return false;
             }
             o.firmware = v;
             return true;
         }},
        Number("--address", 1, 255, SimMsg::WhatAddress,
               [](SimOptions& o, long n) { o.line.address = static_cast<int>(n); }),
        {"--speed", true,
         [](const std::string& v, SimOptions& o, std::string& e) {
             long n = 0;
             // The wide range only guards the cast; the speed table decides. A refused speed is
             // answered with the full list of table speeds, built only in that case.
             if (!ParseLong(v, 1, 1000000, n) || FindSpeedIndex(static_cast<int>(n)) < 0) {
                 std::vector<std::string> speeds;
                 for (int i = 0; i < kSpeedCount; ++i) speeds.push_back(std::to_string(SpeedOfIndex(i)));
                 e = Text(SimMsg::BadValue, Text(SimMsg::WhatSpeed), v, OneOf(speeds));
                 return false;
             }
             o.line.speedIndex = SpeedIndexOf(static_cast<int>(n));
             return true;
         }},
        Choice<int>("--parity", SimMsg::WhatParity, {{"none", 0}, {"even", 1}, {"odd", 2}},
                    [](SimOptions& o, int code) { o.line.parity = code; }),
        Choice<int>("--stop-bits", SimMsg::WhatStopBits, {{"1", 0}, {"1.5", 1}, {"2", 2}},
                    [](SimOptions& o, int code) { o.line.stopBits = code; }),
        Choice<Protocol>("--protocol", SimMsg::WhatProtocol,
                         {{"modbus", Protocol::Modbus}, {"dcon", Protocol::Dcon}},
                         [](SimOptions& o, Protocol p) { o.line.protocol = p; }),
        Choice<bool>("--dcon-checksum", SimMsg::WhatDconChecksum, {{"on", true}, {"off", false}},
                     [](SimOptions& o, bool on) { o.line.dconChecksum = on; }),
        // Port
        Path("--device", &SimOptions::device),
        Path("--link", &SimOptions::link),
        {"--listen", true,
         [](const std::string& v, SimOptions& o, std::string& e) { return ParseListen(v, o.listen, e); }},
        {"--listen-address", true,
         [](const std::string& v, SimOptions& o, std::string& e) {
             if (v.empty()) {
                 e = Text(SimMsg::NeedsAddress, "--listen-address");
                 return false;
             }
             o.listen.address = v;
             return true;
         }},
        Number("--gateway-silence", 1, 60000, SimMsg::WhatGatewaySilence,
               [](SimOptions& o, long n) { o.listen.gatewaySilenceMs = static_cast<int>(n); }),
        Number("--gateway-busy", 0, 255, SimMsg::WhatGatewayBusy,
               [](SimOptions& o, long n) { o.listen.gatewayBusyUnit = static_cast<int>(n); }),
        Flag("--server-fixed-speed", [](SimOptions& o) { o.listen.fixedSpeed = true; }),
        Flag("--realtime", [](SimOptions& o) { o.realtime = true; }),
        Flag("--echo", [](SimOptions& o) { o.echo = true; }),
        Number("--close-after", 0, 1000000000, SimMsg::WhatCloseAfter,
               [](SimOptions& o, long n) { o.closeAfter = n; }),
        // Inputs
        {"--inputs", true,
         [](const std::string& v, SimOptions& o, std::string& e) {
             long n = 0;
             // The words are tried before the number, and neither can be read as one. A value such
             // as 0x0F selects the fixed pattern with 15, and the upper limit of 0xFFFF makes the
             // 16-bit cast lossless.
             if (v == "walk") {
                 o.inputs = InputPattern::Walk;
             } else if (v == "count") {
                 o.inputs = InputPattern::Count;
             } else if (ParseLong(v, 0, 0xFFFF, n)) {
                 o.inputs = InputPattern::Fixed;
                 o.fixedInputs = static_cast<std::uint16_t>(n);
             } else {
                 e = Text(SimMsg::BadInputPattern, v);
                 return false;
             }
             return true;
         }},
        Number("--input-period", 10, 3600000, SimMsg::WhatInputPeriod,
               [](SimOptions& o, long n) { o.inputPeriodMs = static_cast<int>(n); }),
        Path("--script", &SimOptions::script),
        // State
        Flag("--log", [](SimOptions& o) { o.log = true; }),
        Path("--state-file", &SimOptions::stateFile),
        // Faults
        Number("--drop-every", 1, 1000000, SimMsg::WhatDropEvery,
               [](SimOptions& o, long n) { o.faults.dropEvery = static_cast<int>(n); }),
        {"--drop-rate", true,
         [](const std::string& v, SimOptions& o, std::string& e) {
             if (!ParseRate(v, o.faults.dropRate)) {
                 e = Text(SimMsg::BadDropRate, v);
                 return false;
             }
             return true;
         }},
        Number("--seed", 0, 0xFFFFFFFFL, SimMsg::WhatSeed,
               [](SimOptions& o, long n) { o.faults.seed = static_cast<unsigned>(n); }),
        Flag("--bad-crc", [](SimOptions& o) { o.faults.badCrc = true; }),
        Number("--wrong-address", 0, 255, SimMsg::WhatWrongAddress,
               [](SimOptions& o, long n) { o.faults.wrongAddress = static_cast<int>(n); }),
        Number("--noise", 1, 200, SimMsg::WhatNoise,
               [](SimOptions& o, long n) { o.faults.noise = static_cast<int>(n); }),
        Number("--split-gap", 1, 60000, SimMsg::WhatSplitGap,
               [](SimOptions& o, long n) { o.faults.splitGapMs = static_cast<int>(n); }),
        Number("--late", 1, 60000, SimMsg::WhatLate,
               [](SimOptions& o, long n) { o.faults.lateMs = static_cast<int>(n); }),
        Number("--jitter", 1, 60000, SimMsg::WhatJitter,
               [](SimOptions& o, long n) { o.faults.jitterMs = static_cast<int>(n); }),
        Number("--exception", 1, 255, SimMsg::WhatExceptionCode,
               [](SimOptions& o, long n) { o.faults.exception = static_cast<int>(n); }),
        {"--exception-on", true, ParseExceptionOn},
        Number("--short-read", 1, 125, SimMsg::WhatShortRead,
               [](SimOptions& o, long n) { o.faults.shortRead = static_cast<int>(n); }),
        Flag("--drop-line-reply", [](SimOptions& o) { o.faults.dropLineReply = true; }),
        Flag("--ignore-line-write", [](SimOptions& o) { o.faults.ignoreLineWrite = true; }),
        Number("--fault-count", 0, 1000000000, SimMsg::WhatFaultCount,
               [](SimOptions& o, long n) { o.faults.count = n; }),
        Number("--fault-skip", 0, 1000000000, SimMsg::WhatFaultSkip,
               [](SimOptions& o, long n) { o.faults.skip = n; }),
        Flag("--count-requests", [](SimOptions& o) { o.countRequests = true; }),
        // Several modules, a stream of modules
        {"--module", true, ParseModule},
        Number("--stream", 1, 1000000, SimMsg::WhatStreamCount,
               [](SimOptions& o, long n) { o.stream = static_cast<int>(n); }),
        Number("--stream-wrong", 1, 1000000, SimMsg::WhatStreamPosition,
               [](SimOptions& o, long n) { o.streamWrong.push_back(static_cast<int>(n)); }),
        {"--stream-wrong-type", true,
         [](const std::string& v, SimOptions& o,
            std::string& e) { return ParseType(v, o.streamWrongType, e); }},
        Number("--stream-gap", 0, 600000, SimMsg::WhatStreamGap,
               [](SimOptions& o, long n) { o.streamGapMs = static_cast<int>(n); }),
        Number("--stream-hold", 1, 600000, SimMsg::WhatStreamHold,
               [](SimOptions& o, long n) { o.streamHoldMs = static_cast<int>(n); }),
        // Language
        Choice<Lang>("--lang", SimMsg::WhatLanguage, {{"ru", Lang::Ru}, {"en", Lang::En}},
                     [](SimOptions&, Lang lang) { SetLang(lang); }),
    };
    return options;
}

// Exact match over the table, null when there is none. --help, -h and --version are not in the
// table, so ParseOptions has to handle them before it treats null as an unknown option.
const OptionSpec* FindOption(const std::string& name) {
    const auto& options = Options();
    const auto spec =
        std::find_if(options.begin(), options.end(), [&](const OptionSpec& s) { return s.name == name; });
    return spec == options.end() ? nullptr : &*spec;
}

// One argument: "--name=value" split, anything else as it is.
struct Arg {
    std::string name;
    std::string value;
    bool hasValue = false;
};

Arg SplitArg(const std::string& text) {
    Arg arg{text, {}, false};
    // Only the first "=" splits, so "--link=/tmp/a=b" keeps "/tmp/a=b" as its value. `hasValue`
    // tells "--name=" (an empty value was given) from "--name" (the value is the next argument).
    if (const auto eq = text.find('='); text.rfind("--", 0) == 0 && eq != std::string::npos) {
        arg.value = text.substr(eq + 1);
        arg.name.resize(eq);
        arg.hasValue = true;
    }
    return arg;
}

// The language the line asks for, taken before anything else, so that every message of the
// parse (a refused option before --lang too) is in it. A value it does not take is left for
// the parse to refuse, in the system's language.
void TakeLanguageFirst(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        Arg arg = SplitArg(argv[i]);
        const OptionSpec* spec = FindOption(arg.name);
        // Values are skipped by the same rule as in ParseOptions; otherwise "--name --lang en"
        // would be taken as a language choice, though "--lang" is the name there. A value missing
        // at the end is passed over silently and reported by the real parse.
        if (!arg.hasValue && spec && spec->takesValue && i + 1 < argc) arg.value = argv[++i];
        if (arg.name == "--lang" && (arg.value == "ru" || arg.value == "en"))
            SetLang(arg.value == "en" ? Lang::En : Lang::Ru);
    }
}

}  // namespace

// Help and Version return at once, leaving later arguments unread and the checks after the loop
// undone. An invalid option that comes before them is still reported as an error.
ParseOutcome ParseOptions(int argc, char** argv, SimOptions& o, std::string& error) {
    TakeLanguageFirst(argc, argv);
    for (int i = 1; i < argc; ++i) {
        const Arg split = SplitArg(argv[i]);
        const std::string& arg = split.name;
        std::string value = split.value;
        const bool hasValue = split.hasValue;
        if (arg == "--help" || arg == "-h") return ParseOutcome::Help;
        if (arg == "--version") return ParseOutcome::Version;
        const OptionSpec* spec = FindOption(arg);
        if (!spec) {
            error = Text(SimMsg::UnknownOption, arg);
            return ParseOutcome::Error;
        }
        if (!spec->takesValue && hasValue) {
            error = Text(SimMsg::TakesNoValue, arg);
            return ParseOutcome::Error;
        }
        if (spec->takesValue && !hasValue) {
            if (i + 1 >= argc) {
                error = Text(SimMsg::NeedsValue, arg);
                return ParseOutcome::Error;
            }
            // The next argument is taken whatever it looks like, so "--name --log" names the
            // module "--log" and does not turn logging on. The increment keeps the loop from
            // reading it again as an option.
            value = argv[++i];
        }
        if (!spec->apply(value, o, error)) return ParseOutcome::Error;
    }
    // Each of the two is valid alone, so the conflict can be seen only once both are known.
    if (!o.device.empty() && !o.link.empty()) {
        error = Text(SimMsg::DeviceAndLink);
        return ParseOutcome::Error;
    }
    // An exception code of 0 means none was chosen, as --exception itself accepts nothing below 1.
    // Without a code, the selected requests would have no exception to be answered with.
    if (!o.faults.exceptionOn.empty() && o.faults.exception == 0) {
        error = Text(SimMsg::ExceptionOnNeedsCode);
        return ParseOutcome::Error;
    }
    // Done after the loop because --type may follow other options, and the default name has to
    // match the final type.
    if (!o.nameGiven) o.name = std::string(ReportedNameOf(o.type));
    if (o.listen.port != 0 && !o.device.empty()) {
        // The server stands on the pseudo-terminal's master end; a real device has no second end.
        error = Text(SimMsg::ListenWithDevice);
        return ParseOutcome::Error;
    }
    // Two modules answering the same request would garble each other's replies on a real line.
    const auto same = [](const LineSettings& a, const LineSettings& b) {
        return a.address == b.address && a.speedIndex == b.speedIndex && a.protocol == b.protocol;
    };
    for (std::size_t i = 0; i < o.modules.size(); ++i) {
        bool clash = same(o.modules[i].line, o.line);
        // Comparing only with earlier extras covers each pair once. The third extra, for example,
        // is checked against the main module and then against the first two.
        for (std::size_t k = 0; k < i && !clash; ++k) clash = same(o.modules[i].line, o.modules[k].line);
        if (clash) {
            error = Text(SimMsg::TwoModules, o.modules[i].line.address,
                         SpeedOfIndex(o.modules[i].line.speedIndex));
            return ParseOutcome::Error;
        }
    }
    for (const ExtraModule& m : o.modules) {
        // A real device runs at one speed: the others would hear every request as their own.
        if (!o.device.empty() &&
            (m.line.speedIndex != o.line.speedIndex || m.line.protocol != o.line.protocol)) {
            // Applies only with --device; on the pseudo-terminal, extra modules may keep a speed
            // or protocol of their own.
            error = Text(SimMsg::ModuleOffDeviceLine);
            return ParseOutcome::Error;
        }
    }
    // A negative value means --stream-wrong-type was not given. The default is chosen to differ
    // from the main type: 10 for any type but 10 itself, which gets 0.
    if (o.streamWrongType < 0) o.streamWrongType = o.type == 10 ? 0 : 10;
    // Positions of wrong modules have a meaning only within a stream, and a count of 0 means there
    // is none, since --stream starts at 1.
    if (!o.streamWrong.empty() && o.stream == 0) {
        error = Text(SimMsg::StreamWrongNeedsStream);
        return ParseOutcome::Error;
    }
    return ParseOutcome::Run;
}

std::string HelpText() {
    // Looked up at the time of the call, so after ParseOptions returns Help the text follows a
    // --lang found anywhere on the line, even behind --help.
    return Text(SimMsg::Help);
}
