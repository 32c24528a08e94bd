/*
 * Pins down the grid that shows a module's parameters: which groups and items a module type has,
 * their captions, options and limits, and the record field behind each position. GridLayoutFor
 * yields a layout or null by type code, GridItemAt resolves a group and item pair, and
 * FactoryDefaultsOrder lists positions for filling in defaults. Positions are the link between
 * them, so moving an item in a layout changes what the other two mean. Types without a layout of
 * their own still get the two common groups through GridItemAt and FactoryDefaultsOrder.
 */
#include <gtest/gtest.h>

#include "model/GridLayout.h"

namespace {

// Reduces a layout to its item counts in group order, so one comparison checks both the number of
// groups and the size of each.
std::vector<std::size_t> GroupSizes(const GridLayout& l) {
    std::vector<std::size_t> v;
    for (const auto& g : l) v.push_back(g.items.size());
    return v;
}

TEST(GridLayout, GroupSizesByType) {
    using V = std::vector<std::size_t>;
    // Types come in pairs with equal shapes. The first two groups stay 6 and 3 throughout; types 0
    // and 1 add 2 inputs and 4 output settings, 10 and 11 add the inputs alone, and 20 and 21 add
    // two groups of 16.
    const struct {
        int type;
        V sizes;
    } cases[] = {{0, {6, 3, 2, 4}}, {1, {6, 3, 2, 4}},    {10, {6, 3, 2}},
                 {11, {6, 3, 2}},   {20, {6, 3, 16, 16}}, {21, {6, 3, 16, 16}}};
    for (const auto& c : cases) {
        const GridLayout* l = GridLayoutFor(c.type);
        // A fatal assertion, because the next line dereferences the pointer.
        ASSERT_NE(l, nullptr) << c.type;
        EXPECT_EQ(GroupSizes(*l), c.sizes) << c.type;
    }
    // These include the codes just past each known pair, so a range test such as "20 and above" in
    // the lookup would be caught.
    for (int type : {-1, 2, 12, 22, 100}) EXPECT_EQ(GridLayoutFor(type), nullptr) << type;
    // The parentheses around the braced list keep the macro from splitting its argument at the
    // comma.
    EXPECT_EQ(GroupSizes(CommonGridLayout()), (V{6, 3}));
}

TEST(GridLayout, CommonGroupsAsSpecified) {
    const GridLayout& l = *GridLayoutFor(0);
    EXPECT_EQ(l[0].name, "Параметры интерфейса RS485");
    EXPECT_EQ(l[1].name, "Системные параметры");
    const GridItemSpec& address = l[0].items[0];
    EXPECT_EQ(address.name, "Адрес");
    EXPECT_EQ(address.kind, GridItemKind::Number);
    EXPECT_EQ(address.minValue, 1);
    EXPECT_EQ(address.maxValue, 255);
    EXPECT_EQ(address.format, "%d");
    EXPECT_EQ(address.field, field::address);
    // The order is part of the contract, since an option's place in the list is the code sent to
    // the module: "1200" is 0 and "115200" is 7.
    EXPECT_EQ(l[0].items[1].options, (std::vector<std::string>{"1200", "2400", "4800", "9600", "19200",
                                                               "38400", "57600", "115200", "230400"}));
    EXPECT_EQ(l[0].items[2].name, "Четность");
    EXPECT_EQ(l[0].items[2].options, (std::vector<std::string>{"Отсутствует", "Четность", "Нечетность"}));
    EXPECT_EQ(l[0].items[3].name, "Количество стоп-бит");
    EXPECT_EQ(l[0].items[3].options, (std::vector<std::string>{"1", "1.5", "2"}));
    EXPECT_EQ(l[0].items[4].options, (std::vector<std::string>{"Modbus RTU", "DCON"}));
    EXPECT_EQ(l[0].items[5].name, "Контрольная сумма DCON (только для протокола DCON)");
    EXPECT_EQ(l[0].items[5].field, field::dconChecksum);
    EXPECT_EQ(l[1].items[0].name, "Системный строжевой таймер");
    const GridItemSpec& timeout = l[1].items[1];
    EXPECT_EQ(timeout.name, "Тайм-аут системного строжевого таймера, сек");
    EXPECT_EQ(timeout.kind, GridItemKind::Number);
    EXPECT_EQ(timeout.minValue, 0);
    // The grid's limit is 25, while ValidateFieldValue accepts up to 25.5, so neither limit can
    // stand in for the other.
    EXPECT_EQ(timeout.maxValue, 25);
    EXPECT_EQ(timeout.format, "%.1f");
    EXPECT_EQ(l[1].items[2].name, "Сброс системного строжевого таймера");
    EXPECT_EQ(l[1].items[2].options, (std::vector<std::string>{"Отключен", "Включен"}));
}

TEST(GridLayout, MixedModuleGroups) {
    const GridLayout& l = *GridLayoutFor(1);
    EXPECT_EQ(l[2].name, "Параметры дискретных входов");
    EXPECT_EQ(l[2].items[0].name, "Значение фильтра логического нуля, мсек");
    EXPECT_EQ(l[2].items[0].format, "%d");
    EXPECT_EQ(l[2].items[1].name, "Значение фильтра логической единицы, мсек");
    EXPECT_EQ(l[2].items[1].format, "%u");
    EXPECT_EQ(l[2].items[1].maxValue, 255);
    EXPECT_EQ(l[3].name, "Параметры дискретных выходов");
    // Captions here count outputs from 1, unlike the sixteen-output modules, whose captions start
    // at 0.
    EXPECT_EQ(l[3].items[0].name, "Состояние выхода 1 после включения (Power On Value)");
    EXPECT_EQ(l[3].items[3].name, "Состояние выхода 2 после срабатывания сторожевого таймера (Safe Value)");
    // Both power-on items come first, then both safe items. Grouping them by output would attach
    // values to the wrong fields.
    const FieldRef fields[] = {field::out1PowerOn, field::out2PowerOn, field::out1Safe, field::out2Safe};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(l[3].items[static_cast<std::size_t>(i)].field, fields[i]);
}

TEST(GridLayout, OutputModuleItemsAreNumberedFromZero) {
    const GridLayout& l = *GridLayoutFor(20);
    EXPECT_EQ(l[2].name, "Параметры дискретного выхода Power On Value");
    EXPECT_EQ(l[3].name, "Параметры дискретного выхода Safe Value");
    EXPECT_EQ(l[2].items[0].name, "Состояние выхода 0 после включения (Power On Value)");
    EXPECT_EQ(l[2].items[15].name, "Состояние выхода 15 после включения (Power On Value)");
    EXPECT_EQ(l[3].items[0].name, "Состояние выхода 0 после срабатывания сторожевого таймера (Safe Value)");
    EXPECT_EQ(l[3].items[15].name, "Состояние выхода 15 после срабатывания сторожевого таймера (Safe Value)");
    // Caption number, item index and field index agree: item 15 is output 15 and maps to
    // powerOn(15) or safe(15).
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(l[2].items[static_cast<std::size_t>(i)].field, field::powerOn(i));
        EXPECT_EQ(l[3].items[static_cast<std::size_t>(i)].field, field::safe(i));
        EXPECT_EQ(l[3].items[static_cast<std::size_t>(i)].options, opt::kOnOff);
    }
}

TEST(GridLayout, ItemAtFallsBackToTheCommonGroups) {
    ASSERT_NE(GridItemAt(100, {1, 1}), nullptr);
    EXPECT_EQ(GridItemAt(100, {1, 1})->field, field::watchdogTimeout);
    // Falling back covers the two common groups and nothing after them, so group 2 has no item for
    // type 100. The next lines try one group too many, one item too many and a negative group, and
    // expect null each time.
    EXPECT_EQ(GridItemAt(100, {2, 0}), nullptr);
    EXPECT_EQ(GridItemAt(10, {3, 0}), nullptr);
    EXPECT_EQ(GridItemAt(0, {0, 6}), nullptr);
    EXPECT_EQ(GridItemAt(0, {-1, 0}), nullptr);
    ASSERT_NE(GridItemAt(21, {3, 15}), nullptr);
    EXPECT_EQ(GridItemAt(21, {3, 15})->field, field::safe(15));
}

TEST(GridLayout, FactoryDefaultsOrder) {
    using P = std::vector<GridPos>;
    // Position {0, 5}, the DCON checksum, is left out, so there are eight entries although the
    // common groups hold nine items.
    const P common = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 0}, {1, 1}, {1, 2}};
    EXPECT_EQ(FactoryDefaultsOrder(100), common);
    P mixed = common;
    mixed.insert(mixed.end(), {{2, 0}, {2, 1}, {3, 0}, {3, 1}, {3, 2}, {3, 3}});
    EXPECT_EQ(FactoryDefaultsOrder(0), mixed);
    P input = common;
    input.insert(input.end(), {{2, 0}, {2, 1}});
    EXPECT_EQ(FactoryDefaultsOrder(11), input);
    // Output modules interleave their two groups: {2, 0}, {3, 0} and so on to {3, 15}. That makes
    // 8 + 32 = 40 entries, with output 0 at indexes 8 and 9. Mixed modules instead finish group 2
    // before group 3.
    const P out = FactoryDefaultsOrder(21);
    ASSERT_EQ(out.size(), common.size() + 32);
    EXPECT_EQ(out[8], (GridPos{2, 0}));
    EXPECT_EQ(out[9], (GridPos{3, 0}));
    EXPECT_EQ(out.back(), (GridPos{3, 15}));
    // Every position named exists in the layout.
    for (int type : {0, 1, 10, 11, 20, 21}) {
        for (GridPos p : FactoryDefaultsOrder(type)) EXPECT_NE(GridItemAt(type, p), nullptr);
    }
}

}  // namespace
