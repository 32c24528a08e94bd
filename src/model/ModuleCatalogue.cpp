/*
 * Looks modules up in two constant tables: one describes each module type, the other pairs the
 * names modules report with type codes. Identification registers pass through DecodeModuleName to
 * become trimmed UTF-8 text, ModuleTypeFromName turns that text into a code, and the code then
 * leads to a family or description through FindModuleType. A name without an entry gives
 * kUnknownModuleType, which has no row in the type table, so the later lookups take their
 * fallback.
 */
#include "model/ModuleCatalogue.h"

#include <algorithm>

#include "model/TextCodec.h"

namespace {

constexpr ModuleTypeInfo kModuleTypes[] = {
    {0, "KVR-H16I2O-485", {ModelMsg::Type0}, {ModelMsg::Type0Short}, ModuleFamily::Mixed, 16, 2},
    {1, "KVR-V12I2O-485", {ModelMsg::Type1}, {ModelMsg::Type1Short}, ModuleFamily::Mixed, 12, 2},
    {10, "KVR-H16I-485", {ModelMsg::Type10}, {ModelMsg::Type10Short}, ModuleFamily::InputOnly, 16, 0},
    {11, "KVR-V16I-485", {ModelMsg::Type11}, {ModelMsg::Type11Short}, ModuleFamily::InputOnly, 16, 0},
    {20, "KVR-H16O-485", {ModelMsg::Type20}, {ModelMsg::Type20Short}, ModuleFamily::OutputOnly, 0, 16},
    {21, "KVR-V16O-485", {ModelMsg::Type21}, {ModelMsg::Type21Short}, ModuleFamily::OutputOnly, 0, 16},
};

// Several names may share one code, so order matters in the reverse direction: ReportedNameOf
// gives "H16AIN42UNIV" for 0 and "H16UNIV" for 20, because those entries come first.
struct NameEntry {
    std::string_view name;
    ModuleTypeCode code;
};

// Compared whole and case-sensitively, first match wins.
constexpr NameEntry kNames[] = {
    {"H16AIN42UNIV", 0}, {"H16IN2OU", 0}, {"KVRV12I2OUT", 1}, {"H16IN", 10},
    {"KVRV16IN", 11},    {"H16UNIV", 20}, {"H16OU", 20},      {"KVRV16OU", 21},
};

// The low byte holds the earlier character: 0x3148 appends "H" (0x48), then "1" (0x31).
void AppendRegisterChars(std::string& out, std::uint16_t reg) {
    out.push_back(static_cast<char>(reg & 0xFF));
    out.push_back(static_cast<char>(reg >> 8));
}

}  // namespace

std::span<const ModuleTypeInfo> ModuleTypes() {
    return kModuleTypes;
}

const ModuleTypeInfo* FindModuleType(ModuleTypeCode code) {
    for (const auto& t : kModuleTypes) {
        if (t.code == code) return &t;
    }
    return nullptr;
}

bool IsKnownModuleType(ModuleTypeCode code) {
    return FindModuleType(code) != nullptr;
}

std::optional<ModuleFamily> ModuleFamilyOf(ModuleTypeCode code) {
    const ModuleTypeInfo* info = FindModuleType(code);
    if (!info) return std::nullopt;
    return info->family;
}

std::string DecodeModuleName(const std::uint16_t* registers) {
    std::string name;
    for (int i = 0; i < 6; ++i) AppendRegisterChars(name, registers[i]);
    // A zero byte ends the text, as it does for display and comparison.
    if (auto nul = name.find('\0'); nul != std::string::npos) name.resize(nul);
    const auto first = name.find_first_not_of(' ');
    // A name of blanks alone has no first character to cut from; the empty result matches no entry
    // of kNames.
    if (first == std::string::npos) return {};
    const auto last = name.find_last_not_of(' ');
    return Cp1251TextToUtf8(name.substr(first, last - first + 1));
}

// Each register gives two characters around the dot: 0x3130 and 0x3230 become "01.02".
std::string DecodeFirmwareVersion(const std::uint16_t* registers) {
    std::string version;
    AppendRegisterChars(version, registers[0]);
    version.push_back('.');
    AppendRegisterChars(version, registers[1]);
    return Cp1251TextToUtf8(version);
}

ModuleTypeCode ModuleTypeFromName(std::string_view name) {
    for (const auto& e : kNames) {
        if (e.name == name) return e.code;
    }
    return kUnknownModuleType;
}

std::string_view ModuleTypeText(ModuleTypeCode code) {
    const ModuleTypeInfo* t = FindModuleType(code);
    return t ? std::string_view(t->description) : Lookup(ModelMsg::TypeUnknown).in(CurrentLang());
}

std::string_view ReportedNameOf(ModuleTypeCode code) {
    for (const auto& e : kNames) {
        if (e.code == code) return e.name;
    }
    return {};
}
