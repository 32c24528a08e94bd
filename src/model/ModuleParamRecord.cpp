/*
 * Holds the factory values, the option lists and the field names of a module's parameter record,
 * and gives access to its values by field reference. Every access by reference goes through the
 * const at(), which picks the group and checks the index; text(), integer() and real() then
 * convert or fall back according to the type the value holds. The option lists, factory arrays and
 * name tables are all positional, so their order has to agree with the field indexes and with the
 * codes the register encoders derive from list positions.
 */
#include "model/ModuleParamRecord.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace opt {
// An option's position in these lists doubles as its register code, so inserting or reordering
// entries changes what is written to a module: "9600" stands at 3 and "1.5" at 1. The first entry
// is also the fallback for unknown text or codes.
const std::vector<std::string> kSpeeds = {"1200",  "2400",  "4800",   "9600",  "19200",
                                          "38400", "57600", "115200", "230400"};
const std::vector<std::string> kParities = {std::string(kParityNone), std::string(kParityEven),
                                            std::string(kParityOdd)};
const std::vector<std::string> kStopBits = {"1", "1.5", "2"};
const std::vector<std::string> kProtocols = {std::string(kModbus), std::string(kDcon)};
const std::vector<std::string> kOnOff = {std::string(kOff), std::string(kOn)};
const std::vector<std::string> kDataBits = {"8", "7"};
}  // namespace opt

namespace {

// Values stand in the index order of the field constants. The explicit types choose the variant
// alternative: speed is held as text, the address as an integer, and a typed read of the wrong
// kind would return a fallback instead.
ComSettings DefaultCom() {
    return {std::string("115200"), std::string("8"),          std::string(opt::kParityNone), std::string("1"),
            std::int32_t{1},       std::string(opt::kModbus), std::string(opt::kOff)};
}

SystemParams DefaultSystem() {
    return {std::int32_t{0}, std::string(opt::kOff), 10.0f, std::string(opt::kOn)};
}

IoParams DefaultIo() {
    return {std::int32_t{1},        std::int32_t{15},       std::string(opt::kOff),
            std::string(opt::kOff), std::string(opt::kOff), std::string(opt::kOff)};
}

OutputParams16 DefaultOut() {
    OutputParams16 out;
    out.fill(std::string(opt::kOff));
    return out;
}

// Each table is indexed by FieldRef::index, so a name's position must equal the index of its field
// constant.
constexpr const char* kComNames[] = {"speed",   "dataBits", "parity",      "stopBits",
                                     "address", "protocol", "dconChecksum"};
constexpr const char* kSystemNames[] = {"moduleType", "watchdog", "watchdogTimeout", "watchdogReset"};
constexpr const char* kIoNames[] = {"filterZero",  "filterOne", "out1PowerOn",
                                    "out2PowerOn", "out1Safe",  "out2Safe"};

}  // namespace

ModuleParamRecord::ModuleParamRecord()
    : com(DefaultCom()), system(DefaultSystem()), io(DefaultIo()), out(DefaultOut()) {}

// The whole system group is left alone, so the module type code survives along with the watchdog
// settings.
void ModuleParamRecord::resetForNew() {
    com = DefaultCom();
    io = DefaultIo();
    out = DefaultOut();
}

ModuleParamRecord ModuleParamRecord::makeDefaults() {
    return ModuleParamRecord();
}

ParamValue& ModuleParamRecord::at(FieldRef f) {
    // Casting const away is valid because this overload runs only on a non-const record; sharing
    // the lookup keeps both overloads in step.
    return const_cast<ParamValue&>(static_cast<const ModuleParamRecord&>(*this).at(f));
}

const ParamValue& ModuleParamRecord::at(FieldRef f) const {
    // A field reference that names no field is a programming error; std::array::at reports it.
    const auto i = static_cast<std::size_t>(f.index);
    switch (f.group) {
        case ParamGroup::Com:
            return com.at(i);
        case ParamGroup::System:
            return system.at(i);
        case ParamGroup::Io:
            return io.at(i);
        case ParamGroup::Out16:
            break;
    }
    return out.at(i);
}

std::string ModuleParamRecord::text(FieldRef f) const {
    const auto* s = std::get_if<std::string>(&at(f));
    return s ? *s : std::string();
}

// A text value gives 0 here; its digits are not parsed. A float loses its fraction, so 2.9 gives 2
// and -2.9 gives -2.
std::int32_t ModuleParamRecord::integer(FieldRef f) const {
    const ParamValue& v = at(f);
    if (const auto* i = std::get_if<std::int32_t>(&v)) return *i;
    if (const auto* r = std::get_if<float>(&v)) {
        // Truncate toward zero like the variant conversion, but never into undefined behaviour.
        if (std::isnan(*r)) return 0;
        // The float literal rounds to 2147483648, the first value that no longer fits, so >=
        // catches exactly the floats that are too large. The NaN test has to come first because
        // NaN fails both range comparisons and would reach the cast.
        if (*r >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
        if (*r <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
        return static_cast<std::int32_t>(*r);
    }
    return 0;
}

float ModuleParamRecord::real(FieldRef f) const {
    const ParamValue& v = at(f);
    if (const auto* r = std::get_if<float>(&v)) return *r;
    if (const auto* i = std::get_if<std::int32_t>(&v)) return static_cast<float>(*i);
    return 0.0f;
}

// A reference outside its group gives an empty name rather than an exception. The 32 output fields
// are numbered per half: index 17 is "safe[1]".
std::string FieldName(FieldRef f) {
    const auto i = static_cast<std::size_t>(f.index);
    switch (f.group) {
        case ParamGroup::Com:
            if (i < std::size(kComNames)) return kComNames[i];
            break;
        case ParamGroup::System:
            if (i < std::size(kSystemNames)) return kSystemNames[i];
            break;
        case ParamGroup::Io:
            if (i < std::size(kIoNames)) return kIoNames[i];
            break;
        case ParamGroup::Out16:
            if (i < 16) return "powerOn[" + std::to_string(i) + "]";
            if (i < 32) return "safe[" + std::to_string(i - 16) + "]";
            break;
    }
    return {};
}

// Fields with a fixed name are found by comparing against FieldName; the indexed output names are
// parsed below, so they are skipped in this loop.
std::optional<FieldRef> FieldFromName(std::string_view name) {
    for (const FieldRef& f : AllFields()) {
        if (f.group != ParamGroup::Out16 && FieldName(f) == name) return f;
    }
    for (std::string_view prefix : {std::string_view("powerOn["), std::string_view("safe[")}) {
        // The extra two characters are at least one digit and the closing bracket, so "safe[]" is
        // passed over.
        if (name.substr(0, prefix.size()) != prefix || name.size() < prefix.size() + 2 ||
            name.back() != ']') {
            continue;
        }
        std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - 1);
        // One spelling per element: "3", never "03" or "+3".
        if (digits.size() > 2 || (digits.size() == 2 && digits[0] == '0')) return std::nullopt;
        int n = -1;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        // Parsing must use up all the digits: "3x" stops early and is refused, as is "16", which
        // lies past the last output.
        if (ec != std::errc() || end != digits.data() + digits.size() || n < 0 || n > 15) return std::nullopt;
        return prefix[0] == 'p' ? field::powerOn(n) : field::safe(n);
    }
    return std::nullopt;
}

// Built once, on the first call, and shared by reference afterwards. The loop bounds repeat the
// array sizes of the record (7, 4, 6 and 32, so 49 fields); a field added to a group is not listed
// until its bound grows as well.
const std::vector<FieldRef>& AllFields() {
    static const std::vector<FieldRef> all = [] {
        std::vector<FieldRef> v;
        for (int i = 0; i < 7; ++i) v.push_back({ParamGroup::Com, i});
        for (int i = 0; i < 4; ++i) v.push_back({ParamGroup::System, i});
        for (int i = 0; i < 6; ++i) v.push_back({ParamGroup::Io, i});
        for (int i = 0; i < 32; ++i) v.push_back({ParamGroup::Out16, i});
        return v;
    }();
    return all;
}
