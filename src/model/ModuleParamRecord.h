// One module's configuration: four groups of tagged values, the factory values,
// and the option texts of every choice field.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// Text (UTF-8), 32-bit integer or single float: the same form a grid item holds.
using ParamValue = std::variant<std::string, std::int32_t, float>;

enum class ParamGroup { Com = 0, System = 1, Io = 2, Out16 = 3 };

// A field of the record: group and index within it.
struct FieldRef {
    ParamGroup group;
    int index;
    friend bool operator==(const FieldRef&, const FieldRef&) = default;
};

namespace field {
// ComSettings
inline constexpr FieldRef speed{ParamGroup::Com, 0};
inline constexpr FieldRef dataBits{ParamGroup::Com, 1};
inline constexpr FieldRef parity{ParamGroup::Com, 2};
inline constexpr FieldRef stopBits{ParamGroup::Com, 3};
inline constexpr FieldRef address{ParamGroup::Com, 4};
inline constexpr FieldRef protocol{ParamGroup::Com, 5};
inline constexpr FieldRef dconChecksum{ParamGroup::Com, 6};
// SystemParams
inline constexpr FieldRef moduleType{ParamGroup::System, 0};
inline constexpr FieldRef watchdog{ParamGroup::System, 1};
inline constexpr FieldRef watchdogTimeout{ParamGroup::System, 2};
inline constexpr FieldRef watchdogReset{ParamGroup::System, 3};
// IoParams
inline constexpr FieldRef filterZero{ParamGroup::Io, 0};
inline constexpr FieldRef filterOne{ParamGroup::Io, 1};
inline constexpr FieldRef out1PowerOn{ParamGroup::Io, 2};
inline constexpr FieldRef out2PowerOn{ParamGroup::Io, 3};
inline constexpr FieldRef out1Safe{ParamGroup::Io, 4};
inline constexpr FieldRef out2Safe{ParamGroup::Io, 5};
// OutputParams16
constexpr FieldRef powerOn(int n) {
    return {ParamGroup::Out16, n};
}
constexpr FieldRef safe(int n) {
    return {ParamGroup::Out16, 16 + n};
}
}  // namespace field

// Option texts.
namespace opt {
inline constexpr std::string_view kOff = "Отключен";
inline constexpr std::string_view kOn = "Включен";
inline constexpr std::string_view kParityNone = "Отсутствует";
inline constexpr std::string_view kParityEven = "Четность";
inline constexpr std::string_view kParityOdd = "Нечетность";
inline constexpr std::string_view kModbus = "Modbus RTU";
inline constexpr std::string_view kDcon = "DCON";
extern const std::vector<std::string> kSpeeds;     // "1200" .. "230400"
extern const std::vector<std::string> kParities;   // none, even, odd
extern const std::vector<std::string> kStopBits;   // "1", "1.5", "2"
extern const std::vector<std::string> kProtocols;  // "Modbus RTU", "DCON"
extern const std::vector<std::string> kOnOff;      // off, on
extern const std::vector<std::string> kDataBits;   // "8", "7" (the COM side only)
}  // namespace opt

using ComSettings = std::array<ParamValue, 7>;
using SystemParams = std::array<ParamValue, 4>;
using IoParams = std::array<ParamValue, 6>;
using OutputParams16 = std::array<ParamValue, 32>;

struct ModuleParamRecord {
    ComSettings com;
    SystemParams system;
    IoParams io;
    OutputParams16 out;

    ModuleParamRecord();  // every field at its factory value

    // Link and I/O groups back to factory values; the watchdog settings stay.
    void resetForNew();
    // A free-standing set of factory values (the two factory-value check boxes).
    static ModuleParamRecord makeDefaults();

    ParamValue& at(FieldRef f);
    const ParamValue& at(FieldRef f) const;

    // Typed reads: the text of a text value ("" otherwise), the integer, the float.
    std::string text(FieldRef f) const;
    std::int32_t integer(FieldRef f) const;
    float real(FieldRef f) const;
    int moduleTypeCode() const { return integer(field::moduleType); }
};

// Record field names as scripts and files name them: "address", "watchdogTimeout",
// "powerOn[3]", "safe[15]", ...
std::string FieldName(FieldRef f);
std::optional<FieldRef> FieldFromName(std::string_view name);
// Every field of the record, group by group, in record order.
const std::vector<FieldRef>& AllFields();
