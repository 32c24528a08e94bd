/*
 * Turns --set arguments into changes of a record and checks a record field by field. TakeSets only
 * separates the texts; ApplySets splits, parses and stores them. ApplySets and CheckRecord both
 * take the permitted fields from ShownFields for the record's type code, and both stop at the
 * first error.
 */
#include "cli/RecordEdit.h"

#include <algorithm>

#include "cli/RecordOutput.h"
#include "model/FieldValue.h"
#include "text/CliMsg.h"

bool TakeSets(const CliArgs& args, std::vector<std::string>& sets, CliArgs& rest, std::string& error) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i].starts_with("--set=")) {
            // Six characters are "--set=" itself: "--set=a=5" leaves "a=5".
            sets.push_back(args[i].substr(6));
        } else if (args[i] == "--set") {
            if (i + 1 >= args.size()) {
                error = Text(CliMsg::NoSetValue);
                return false;
            }
            sets.push_back(args[++i]);
        } else {
            rest.push_back(args[i]);
        }
    }
    return true;
}

bool ApplySets(ModuleParamRecord& record, const std::vector<std::string>& sets, std::string& error) {
    // All edits go to a copy that replaces the record only after the last set succeeds, so a bad
    // third set also discards the first two.
    ModuleParamRecord edited = record;
    const auto shown = ShownFields(record.moduleTypeCode());
    for (const auto& set : sets) {
        // The first '=' ends the field name; later ones belong to the value.
        const auto eq = set.find('=');
        if (eq == std::string::npos) {
            error = Text(CliMsg::SetNeedsFieldValue, set);
            return false;
        }
        const std::string name = set.substr(0, eq);
        const auto f = FieldFromName(name);
        if (!f || std::find(shown.begin(), shown.end(), *f) == shown.end()) {
            error = Text(CliMsg::FieldNotSettable, name, record.moduleTypeCode());
            return false;
        }
        std::string why;
        ParamValue value;
        if (!ParseFieldValue(*f, std::string_view(set).substr(eq + 1), value, why)) {
            error = name + ": " + why;
            return false;
        }
        // A field set twice ends up with the later value.
        edited.at(*f) = value;
    }
    record = edited;
    return true;
}

bool CheckRecord(const ModuleParamRecord& record, std::string& error) {
    for (const FieldRef f : ShownFields(record.moduleTypeCode())) {
        std::string why;
        if (!ValidateFieldValue(f, record.at(f), why)) {
            error = FieldName(f) + ": " + why;
            return false;
        }
    }
    return true;
}
