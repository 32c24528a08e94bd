/*
 * Decides which fields of a record are shown and renders them as JSON or as an aligned text table.
 * The grid layout of the module type drives the choice and order of fields in ShownFields, and
 * callers pass such a list on to RecordJson or RecordText. JSON follows the order of that list,
 * while the text follows the layout and uses the list only as a filter.
 */
#include "cli/RecordOutput.h"

#include <algorithm>

#include "cli/Json.h"
#include "cli/TextTable.h"
#include "model/FieldValue.h"
#include "model/LinkTexts.h"

namespace {

// A type without a layout of its own gets the common one, so callers need no null check.
const GridLayout& LayoutOf(int moduleType) {
    const GridLayout* layout = GridLayoutFor(moduleType);
    return layout ? *layout : CommonGridLayout();
}

}  // namespace

std::vector<FieldRef> ShownFields(int moduleType, const std::vector<FieldRef>& skip) {
    std::vector<FieldRef> fields;
    for (const auto& group : LayoutOf(moduleType))
        for (const auto& item : group.items)
            if (std::find(skip.begin(), skip.end(), item.field) == skip.end()) fields.push_back(item.field);
    return fields;
}

JsonObject RecordJson(const ModuleParamRecord& record, const std::vector<FieldRef>& fields) {
    JsonObject json;
    json.add("moduleType", record.moduleTypeCode());
    for (const FieldRef f : fields) {
        const ParamValue& v = record.at(f);
        const std::string name = FieldName(f);
        // The value's held type picks the add overload, which keeps numbers unquoted in the JSON.
        // The last branch relies on text being the one remaining kind, as std::get throws on a
        // mismatch.
        if (const auto* i = std::get_if<std::int32_t>(&v))
            json.add(name, static_cast<std::int64_t>(*i));
        else if (const auto* x = std::get_if<float>(&v))
            json.add(name, *x);
        else
            json.add(name, std::get<std::string>(v));
    }
    return json;
}

std::string RecordText(const ModuleParamRecord& record, const std::vector<FieldRef>& fields,
                       const std::vector<std::pair<std::string, std::string>>& header) {
    TextTable table;
    for (const auto& [name, value] : header) table.row(name, value);
    for (const auto& group : LayoutOf(record.moduleTypeCode())) {
        // The heading waits for the group's first chosen field, so a group with none leaves no
        // empty heading behind.
        bool headed = false;
        for (const auto& item : group.items) {
            if (std::find(fields.begin(), fields.end(), item.field) == fields.end()) continue;
            if (!headed) table.heading(group.name);
            headed = true;
            // The record keeps the option texts; the person reads them in the chosen language.
            table.row(item.name, GridItemText(record, item));
        }
    }
    return table.str();
}
