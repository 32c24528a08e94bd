// The six module types of the family and the identification of a module.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "text/ModelMsg.h"

using ModuleTypeCode = int;
constexpr ModuleTypeCode kUnknownModuleType = 100;

// What a type has beyond the common part, and so its registers, its grid, its part of a
// parameter file and its test: inputs and two outputs, inputs only, outputs only. A switch on it
// names every family, so that the compiler points at a place a new family has not reached.
enum class ModuleFamily { Mixed, InputOnly, OutputOnly };

// A shown text of the type table: the catalogue's message in the language current when it is
// read, so that one constant table serves every language. Reads as a std::string_view.
struct TypeTableText {
    ModelMsg id;
    operator std::string_view() const { return Lookup(id).in(CurrentLang()); }
    friend bool operator==(TypeTableText a, std::string_view b) { return std::string_view(a) == b; }
};

struct ModuleTypeInfo {
    ModuleTypeCode code;
    std::string_view designation;    // "KVR-H16I2O-485", the same in every language
    TypeTableText description;       // shown when identified
    TypeTableText shortDescription;  // the type list of New
    ModuleFamily family;
    int inputs;
    int outputs;
};

// The six known types, in code order 0, 1, 10, 11, 20, 21.
std::span<const ModuleTypeInfo> ModuleTypes();
// nullptr for a code outside the six.
const ModuleTypeInfo* FindModuleType(ModuleTypeCode code);
bool IsKnownModuleType(ModuleTypeCode code);
// The family of a known type; nothing for a code outside the six.
std::optional<ModuleFamily> ModuleFamilyOf(ModuleTypeCode code);

// Name registers 10..15 (6 values) -> trimmed name; a zero byte ends the text. The module's
// bytes are Windows-1251; the result is UTF-8, decoded here once for every view and report.
std::string DecodeModuleName(const std::uint16_t* registers);
// Registers 16, 17 -> "01.02" (UTF-8, as the name).
std::string DecodeFirmwareVersion(const std::uint16_t* registers);
ModuleTypeCode ModuleTypeFromName(std::string_view name);
// The description of a known type, the unknown-type text otherwise; in the current language.
std::string_view ModuleTypeText(ModuleTypeCode code);

// The name a module of this type reports (the first of the table for the code), for the simulator.
std::string_view ReportedNameOf(ModuleTypeCode code);
