/*
 * Turns module types, exception codes and grid positions into Russian catalogue texts, falling
 * back to a general text or layout for a type without its own.
 */
#include "cli/DataTexts.h"

#include <cstdio>

#include "model/ModuleCatalogue.h"
#include "text/ModelMsg.h"
#include "text/OpsMsg.h"

std::string_view TypeDescriptionData(int moduleType) {
    const ModuleTypeInfo* type = FindModuleType(moduleType);
    return Lookup(type ? type->description.id : ModelMsg::TypeUnknown).ru;
}

std::string_view UnidentifiedDescriptionData() {
    return Lookup(OpsMsg::InventoryUnidentified).ru;
}

std::string DeviceExceptionDescriptionData(int exception) {
    char code[8];
    // Two upper-case hex digits of the low byte: 11 becomes 0B.
    std::snprintf(code, sizeof code, "%02X", static_cast<unsigned>(exception & 0xFF));
    return TextIn(Lang::Ru, OpsMsg::InventoryDeviceException, code);
}

std::pair<std::string, std::string> GridNamesData(int moduleType, GridPos pos) {
    const GridLayout* own = GridLayoutFor(moduleType, Lang::Ru);
    const GridLayout& layout = own ? *own : CommonGridLayout(Lang::Ru);
    // Checked before indexing, as a position may not fit the chosen layout. A bad group gives two
    // empty names, a bad item only an empty item name.
    if (pos.group < 0 || static_cast<std::size_t>(pos.group) >= layout.size()) return {};
    const GridGroupSpec& group = layout[static_cast<std::size_t>(pos.group)];
    if (pos.item < 0 || static_cast<std::size_t>(pos.item) >= group.items.size()) return {group.name, {}};
    return {group.name, group.items[static_cast<std::size_t>(pos.item)].name};
}
