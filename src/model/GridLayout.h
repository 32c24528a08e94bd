// The module parameter grid of each module type as data: groups, items, kinds,
// options, ranges, formats and the record field each item shows. The application
// builds its grid from these tables and qrt-cli names parameters by them.
#pragma once

#include <string>
#include <vector>

#include "model/ModuleParamRecord.h"

enum class GridItemKind { List, Number };

struct GridItemSpec {
    std::string name;
    GridItemKind kind;
    std::vector<std::string> options;  // List items, in order
    int minValue = 0;                  // Number items
    int maxValue = 0;
    std::string format;  // Number items: "%d", "%u", "%.1f"
    FieldRef field;
};

struct GridGroupSpec {
    std::string name;
    std::vector<GridItemSpec> items;
};

using GridLayout = std::vector<GridGroupSpec>;

// The layout for a type code, nullptr for a code without one.
const GridLayout* GridLayoutFor(int moduleType);

// A position g.i in the module grid.
struct GridPos {
    int group;
    int item;
    friend bool operator==(const GridPos&, const GridPos&) = default;
};

// Groups 0 and 1 alone: what every type shares, and all a code without a layout has.
const GridLayout& CommonGridLayout();
// Whether g.i lies in one of those shared groups; the groups after them belong to one type.
constexpr bool InCommonGroups(GridPos pos) {
    return pos.group < 2;
}
// The item at g.i of a type's layout (the common groups for a code without one); nullptr
// when there is no such item.
const GridItemSpec* GridItemAt(int moduleType, GridPos pos);

// The order in which the factory-values box puts defaults into the grid for a type
// (item 0.5 is never among them). Without a layout only groups 0 and 1.
std::vector<GridPos> FactoryDefaultsOrder(int moduleType);
