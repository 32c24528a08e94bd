/*
 * Builds the parameter grid of each module family as tables and answers lookups on them. The Make
 * functions assemble groups of list and number items, and each family's layout is kept in a static
 * array with one entry per language. GridLayoutFor goes from type code to family to layout, and
 * GridItemAt indexes into the result. Positions are plain group and item indices, so moving a
 * group or item also means changing FactoryDefaultsOrder, which spells them out. FitNumber applies
 * a number item's format and limits to a value.
 */
#include "model/GridLayout.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "model/FieldValue.h"
#include "model/LinkTexts.h"
#include "model/ModuleCatalogue.h"
#include "text/ModelMsg.h"

namespace {

GridItemSpec ListItem(std::string name, const std::vector<std::string>& options, FieldRef f) {
    // The braces fill GridItemSpec by position, so the order here has to follow the member order
    // in the header.
    GridItemSpec s{std::move(name), GridItemKind::List, options, 0, 0, {}, f, 0};
    return s;
}

GridItemSpec NumberItem(std::string name, int minValue, int maxValue, std::string format, FieldRef f,
                        double highest) {
    GridItemSpec s{std::move(name), GridItemKind::Number, {}, minValue,
                   maxValue,        std::move(format),    f,  highest};
    return s;
}

// For items whose largest value is maxValue itself; the time-out needs the other overload because
// 25.5 does not fit an int.
GridItemSpec NumberItem(std::string name, int minValue, int maxValue, std::string format, FieldRef f) {
    return NumberItem(std::move(name), minValue, maxValue, std::move(format), f, maxValue);
}

// The decimals a printf format shows: "%.1f" 1, "%f" 6, "%d" and "%u" none.
int DecimalsOf(const std::string& format) {
    if (format.find('f') == std::string::npos) return 0;
    const auto point = format.find('.');
    if (point == std::string::npos) return 6;
    // atoi stops at the letter: for "%.1f" it reads "1f" and gives 1.
    return std::atoi(format.c_str() + point + 1);
}

// Group and item names in one language; the ranges, options and fields are the same in both.
GridGroupSpec InterfaceGroup(Lang lang) {
    return {TextIn(lang, ModelMsg::GroupInterface),
            {NumberItem(TextIn(lang, ModelMsg::ItemAddress), 1, 255, "%d", field::address),
             ListItem(TextIn(lang, ModelMsg::ItemSpeed), opt::kSpeeds, field::speed),
             ListItem(TextIn(lang, ModelMsg::ItemParity), opt::kParities, field::parity),
             ListItem(TextIn(lang, ModelMsg::ItemStopBits), opt::kStopBits, field::stopBits),
             ListItem(TextIn(lang, ModelMsg::ItemProtocol), opt::kProtocols, field::protocol),
             ListItem(TextIn(lang, ModelMsg::ItemDconChecksum), opt::kOnOff, field::dconChecksum)}};
}

// The time-out carries two upper limits: the whole number 25 in maxValue and kMaxWatchdogTimeout
// in highest. FitNumber compares with highest, so 25.5 is accepted although it exceeds maxValue.
GridGroupSpec SystemGroup(Lang lang) {
    return {TextIn(lang, ModelMsg::GroupSystem),
            {ListItem(TextIn(lang, ModelMsg::ItemWatchdog), opt::kOnOff, field::watchdog),
             NumberItem(TextIn(lang, ModelMsg::ItemWatchdogTimeout), 0, 25, "%.1f", field::watchdogTimeout,
                        kMaxWatchdogTimeout),
             ListItem(TextIn(lang, ModelMsg::ItemWatchdogReset), opt::kOnOff, field::watchdogReset)}};
}

GridGroupSpec InputsGroup(Lang lang) {
    return {TextIn(lang, ModelMsg::GroupInputs),
            {NumberItem(TextIn(lang, ModelMsg::ItemFilterZero), 0, 255, "%d", field::filterZero),
             NumberItem(TextIn(lang, ModelMsg::ItemFilterOne), 0, 255, "%u", field::filterOne)}};
}

GridGroupSpec TwoOutputsGroup(Lang lang) {
    return {TextIn(lang, ModelMsg::GroupOutputs),
            {ListItem(TextIn(lang, ModelMsg::ItemOutputPowerOn, 1), opt::kOnOff, field::out1PowerOn),
             ListItem(TextIn(lang, ModelMsg::ItemOutputPowerOn, 2), opt::kOnOff, field::out2PowerOn),
             ListItem(TextIn(lang, ModelMsg::ItemOutputSafe, 1), opt::kOnOff, field::out1Safe),
             ListItem(TextIn(lang, ModelMsg::ItemOutputSafe, 2), opt::kOnOff, field::out2Safe)}};
}

// The sixteen outputs are named from 0, unlike the two outputs of the mixed modules.
GridGroupSpec SixteenOutputsGroup(Lang lang, ModelMsg group, ModelMsg item, FieldRef (*fieldOf)(int)) {
    GridGroupSpec g{TextIn(lang, group), {}};
    // Item i shows output i, so in the output layout 2.n and 3.n are the power-on and safe states
    // of the same output.
    for (int i = 0; i < 16; ++i) g.items.push_back(ListItem(TextIn(lang, item, i), opt::kOnOff, fieldOf(i)));
    return g;
}

FieldRef PowerOnField(int n) {
    return field::powerOn(n);
}
FieldRef SafeField(int n) {
    return field::safe(n);
}

GridLayout MakeMixedLayout(Lang lang) {
    return {InterfaceGroup(lang), SystemGroup(lang), InputsGroup(lang), TwoOutputsGroup(lang)};
}

GridLayout MakeInputLayout(Lang lang) {
    return {InterfaceGroup(lang), SystemGroup(lang), InputsGroup(lang)};
}

GridLayout MakeOutputLayout(Lang lang) {
    return {InterfaceGroup(lang), SystemGroup(lang),
            SixteenOutputsGroup(lang, ModelMsg::GroupPowerOn, ModelMsg::ItemOutputPowerOn, &PowerOnField),
            SixteenOutputsGroup(lang, ModelMsg::GroupSafe, ModelMsg::ItemOutputSafe, &SafeField)};
}

GridLayout MakeCommonLayout(Lang lang) {
    return {InterfaceGroup(lang), SystemGroup(lang)};
}

// Each layout is built once per language and never changes, so a pointer to it or to one of
// its items stays valid however often the language is switched.
std::size_t Slot(Lang lang) {
    // The arrays below must list Russian first and English second to match this index.
    return lang == Lang::En ? 1 : 0;
}

const GridLayout& MixedLayout(Lang lang) {
    // Both languages are built together on the first call; later calls only pick an entry.
    static const GridLayout l[] = {MakeMixedLayout(Lang::Ru), MakeMixedLayout(Lang::En)};
    return l[Slot(lang)];
}

const GridLayout& InputLayout(Lang lang) {
    static const GridLayout l[] = {MakeInputLayout(Lang::Ru), MakeInputLayout(Lang::En)};
    return l[Slot(lang)];
}

const GridLayout& OutputLayout(Lang lang) {
    static const GridLayout l[] = {MakeOutputLayout(Lang::Ru), MakeOutputLayout(Lang::En)};
    return l[Slot(lang)];
}

}  // namespace

const GridLayout& CommonGridLayout(Lang lang) {
    static const GridLayout l[] = {MakeCommonLayout(Lang::Ru), MakeCommonLayout(Lang::En)};
    return l[Slot(lang)];
}

const GridLayout& CommonGridLayout() {
    return CommonGridLayout(CurrentLang());
}

const GridLayout* GridLayoutFor(int moduleType) {
    return GridLayoutFor(moduleType, CurrentLang());
}

const GridLayout* GridLayoutFor(int moduleType, Lang lang) {
    const std::optional<ModuleFamily> family = ModuleFamilyOf(moduleType);
    if (!family) return nullptr;
    switch (*family) {
        case ModuleFamily::Mixed:
            return &MixedLayout(lang);
        case ModuleFamily::InputOnly:
            return &InputLayout(lang);
        case ModuleFamily::OutputOnly:
            return &OutputLayout(lang);
    }
    return nullptr;
}

const GridItemSpec* GridItemAt(int moduleType, GridPos pos) {
    const GridLayout* layout = GridLayoutFor(moduleType);
    // For a code without a layout, positions in groups 0 and 1 still resolve, while 2.0 falls
    // outside and gives nullptr.
    if (!layout) layout = &CommonGridLayout();
    if (pos.group < 0 || pos.group >= static_cast<int>(layout->size())) return nullptr;
    const auto& items = (*layout)[static_cast<std::size_t>(pos.group)].items;
    // The negative test comes before the cast below, which would turn -1 into a huge index.
    if (pos.item < 0 || pos.item >= static_cast<int>(items.size())) return nullptr;
    return &items[static_cast<std::size_t>(pos.item)];
}

std::optional<double> FitNumber(const GridItemSpec& item, double value) {
    // NaN has to be stopped here: both range comparisons below are false for it, so it would come
    // back as accepted.
    if (!std::isfinite(value)) return std::nullopt;
    const double scale = std::pow(10.0, DecimalsOf(item.format));
    // With "%.1f" the scale is 10: 25.54 becomes 255.4, then 255, then 25.5 and passes, while
    // 25.56 becomes 25.6 and is refused. Rounding before the range check is what lets 25.54 in.
    const double rounded = std::round(value * scale) / scale;
    // Compared in the record's own precision: 25.5 is exact, 0.1 is not.
    const float stored = static_cast<float>(rounded);
    if (stored < static_cast<float>(item.minValue) || stored > static_cast<float>(item.highest))
        return std::nullopt;
    return rounded;
}

const GridItemSpec* NumberItemOf(FieldRef f) {
    // Between them the two layouts hold every number item.
    for (const GridLayout* layout : {&MixedLayout(CurrentLang()), &OutputLayout(CurrentLang())}) {
        // The first match is returned. Address and time-out stand in both layouts with equal
        // limits, so the search order does not affect them; the filters are found in the mixed
        // layout only.
        for (const GridGroupSpec& group : *layout)
            for (const GridItemSpec& item : group.items)
                if (item.kind == GridItemKind::Number && item.field == f) return &item;
    }
    return nullptr;
}

std::vector<GridPos> FactoryDefaultsOrder(int moduleType) {
    // Item 0.5 (the DCON checksum) is left as the user set it.
    std::vector<GridPos> order = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 0}, {1, 1}, {1, 2}};
    const std::optional<ModuleFamily> family = ModuleFamilyOf(moduleType);
    if (!family) return order;
    switch (*family) {
        case ModuleFamily::Mixed:
            // These indices mirror MakeMixedLayout: group 2 holds the two filters, group 3 the
            // power-on states of both outputs and then their safe states.
            order.insert(order.end(), {{2, 0}, {2, 1}, {3, 0}, {3, 1}, {3, 2}, {3, 3}});
            break;
        case ModuleFamily::InputOnly:
            order.insert(order.end(), {{2, 0}, {2, 1}});
            break;
        case ModuleFamily::OutputOnly:
            for (int n = 0; n < 16; ++n) {
                // Each output gets its power-on and safe state together: 2.0, 3.0, 2.1, 3.1 and so
                // on, 32 positions after the 8 common ones.
                order.push_back({2, n});
                order.push_back({3, n});
            }
            break;
    }
    return order;
}

std::string GridItemText(const ModuleParamRecord& record, const GridItemSpec& item) {
    // ValueAsText would give "10" for a time-out of ten seconds; the grid shows "10.0".
    if (item.field == field::watchdogTimeout) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(record.real(item.field)));
        return buf;
    }
    // ShownValue may return a view of the temporary made by ValueAsText, so the text is copied
    // into a string before that temporary ends with the statement.
    return std::string(ShownValue(ValueAsText(record.at(item.field))));
}
