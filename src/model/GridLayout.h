// The module parameter grid of each module type as data: groups, items, kinds,
// options, ranges, formats and the record field each item shows. The application
// builds its grid from these tables and qrt-cli names parameters by them.
// Group and item names are shown texts, in the current language (or the one asked for); the
// options are the record's values (model/LinkTexts.h ShownValue gives what to show for one).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/ModuleParamRecord.h"
#include "text/Lang.h"

enum class GridItemKind { List, Number };

struct GridItemSpec {
    std::string name;
    GridItemKind kind;
    std::vector<std::string> options;  // List items, in order
    int minValue = 0;                  // Number items: the range the out-of-range message names
    int maxValue = 0;
    std::string format;  // Number items: "%d", "%u", "%.1f"
    FieldRef field;
    // Number items: the largest value itself. maxValue, unless the format shows decimals and
    // the module takes more (the watchdog time-out reaches it as tenths in one byte: 25.5).
    double highest = 0;
};

struct GridGroupSpec {
    std::string name;
    std::vector<GridItemSpec> items;
};

using GridLayout = std::vector<GridGroupSpec>;

// The layout for a type code, nullptr for a code without one. Names in the current language,
// or in `lang`; each language's layouts live as long as the program.
const GridLayout* GridLayoutFor(int moduleType);
const GridLayout* GridLayoutFor(int moduleType, Lang lang);

// A position g.i in the module grid.
struct GridPos {
    int group;
    int item;
    friend bool operator==(const GridPos&, const GridPos&) = default;
};

// Groups 0 and 1 alone: what every type shares, and all a code without a layout has.
const GridLayout& CommonGridLayout();
const GridLayout& CommonGridLayout(Lang lang);
// Whether g.i lies in one of those shared groups; the groups after them belong to one type.
constexpr bool InCommonGroups(GridPos pos) {
    return pos.group < 2;
}
// The item at g.i of a type's layout (the common groups for a code without one); nullptr
// when there is no such item.
const GridItemSpec* GridItemAt(int moduleType, GridPos pos);

// The one rule for number values, asked by the grid's number items and by the parameter
// files alike: a value is rounded to the decimals its display format shows, and the
// rounded value must lie from minValue to highest. The rounded value, or nothing when it
// lies outside (or is not a number).
std::optional<double> FitNumber(const GridItemSpec& item, double value);
// The number item that shows field `f` (the same in every layout); nullptr for other fields.
const GridItemSpec* NumberItemOf(FieldRef f);

// The order in which the factory-values box puts defaults into the grid for a type
// (item 0.5 is never among them). Without a layout only groups 0 and 1.
std::vector<GridPos> FactoryDefaultsOrder(int moduleType);

// The item's value in `record` as the grid shows it: an option in the run's language, the
// watchdog time-out with its one decimal.
std::string GridItemText(const ModuleParamRecord& record, const GridItemSpec& item);
