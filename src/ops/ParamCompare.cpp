/*
 * Compares two parameter records as the grid would show them and lists the items whose texts
 * differ. The module's type picks the layout, and the layout decides which fields are compared and
 * in what order.
 */
#include "ops/ParamCompare.h"

#include <cstdio>

#include "model/FieldValue.h"
#include "model/ModuleCatalogue.h"

namespace {

// An unknown type code is shown as its number.
std::string TypeName(int code) {
    const ModuleTypeInfo* info = FindModuleType(code);
    return info ? std::string(info->designation) : std::to_string(code);
}

}  // namespace

std::string ShownValueText(const GridItemSpec& item, const ParamValue& value) {
    if (item.kind != GridItemKind::Number) return ValueAsText(value);
    double number = 0.0;
    if (const auto* i = std::get_if<std::int32_t>(&value))
        number = *i;
    else if (const auto* f = std::get_if<float>(&value))
        number = *f;
    else
        return std::get<std::string>(value);
    char text[48];
    // The argument's type must match the conversion in the item's format: a double for f, an
    // unsigned for u, an int otherwise.
    if (item.format.find('f') != std::string::npos)
        std::snprintf(text, sizeof text, item.format.c_str(), number);
    else if (item.format.find('u') != std::string::npos)
        std::snprintf(text, sizeof text, item.format.c_str(),
                      static_cast<unsigned>(static_cast<long long>(number)));
    else
        std::snprintf(text, sizeof text, item.format.c_str(), static_cast<int>(number));
    return text;
}

bool ComparedItem(const GridItemSpec& item) {
    return !(item.field == field::watchdogReset) && !(item.field == field::dconChecksum);
}

std::vector<ParamDifference> CompareParams(const ModuleParamRecord& file, const ModuleParamRecord& module) {
    const GridLayout* layout = GridLayoutFor(module.moduleTypeCode());
    // A module type without its own layout is compared over the common groups.
    const GridLayout& groups = layout ? *layout : CommonGridLayout();
    std::vector<ParamDifference> out;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        for (std::size_t i = 0; i < groups[g].items.size(); ++i) {
            const GridItemSpec& item = groups[g].items[i];
            if (!ComparedItem(item)) continue;
            std::string fromFile = ShownValueText(item, file.at(item.field));
            std::string fromModule = ShownValueText(item, module.at(item.field));
            // Shown texts decide, not stored values: under a format of "%.1f", 1.01 and 1.04 both
            // read 1.0 and count as equal.
            if (fromFile == fromModule) continue;
            // The position keeps the group and item indexes, so a difference can be traced back to
            // its grid row.
            out.push_back({GridPos{static_cast<int>(g), static_cast<int>(i)}, groups[g].name, item.name,
                           std::move(fromFile), std::move(fromModule)});
        }
    }
    return out;
}

std::string TypeMismatchText(int moduleType, int fileType) {
    return Text(OpsMsg::TypeMismatch, TypeName(moduleType), TypeName(fileType));
}

std::string DifferencesSummary(const std::vector<ParamDifference>& differences) {
    if (differences.empty()) return Text(OpsMsg::NoDifferences);
    return Text(OpsMsg::DifferencesSummary, differences.size());
}
