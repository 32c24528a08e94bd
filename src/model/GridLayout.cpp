#include "model/GridLayout.h"

#include <cmath>
#include <cstdlib>

#include "model/FieldValue.h"
#include "model/ModuleCatalogue.h"

namespace {

GridItemSpec ListItem(std::string name, const std::vector<std::string>& options, FieldRef f) {
    GridItemSpec s{std::move(name), GridItemKind::List, options, 0, 0, {}, f, 0};
    return s;
}

GridItemSpec NumberItem(std::string name, int minValue, int maxValue, std::string format, FieldRef f,
                        double highest) {
    GridItemSpec s{std::move(name), GridItemKind::Number, {}, minValue,
                   maxValue,        std::move(format),    f,  highest};
    return s;
}

GridItemSpec NumberItem(std::string name, int minValue, int maxValue, std::string format, FieldRef f) {
    return NumberItem(std::move(name), minValue, maxValue, std::move(format), f, maxValue);
}

// The decimals a printf format shows: "%.1f" 1, "%f" 6, "%d" and "%u" none.
int DecimalsOf(const std::string& format) {
    if (format.find('f') == std::string::npos) return 0;
    const auto point = format.find('.');
    if (point == std::string::npos) return 6;
    return std::atoi(format.c_str() + point + 1);
}

GridGroupSpec InterfaceGroup() {
    return {
        "Параметры интерфейса RS485",
        {NumberItem("Адрес", 1, 255, "%d", field::address), ListItem("Скорость", opt::kSpeeds, field::speed),
         ListItem("Четность", opt::kParities, field::parity),
         ListItem("Количество стоп-бит", opt::kStopBits, field::stopBits),
         ListItem("Протокол", opt::kProtocols, field::protocol),
         ListItem("Контрольная сумма DCON (только для протокола DCON)", opt::kOnOff, field::dconChecksum)}};
}

GridGroupSpec SystemGroup() {
    return {"Системные параметры",
            {ListItem("Системный строжевой таймер", opt::kOnOff, field::watchdog),
             NumberItem("Тайм-аут системного строжевого таймера, сек", 0, 25, "%.1f", field::watchdogTimeout,
                        kMaxWatchdogTimeout),
             ListItem("Сброс системного строжевого таймера", opt::kOnOff, field::watchdogReset)}};
}

GridGroupSpec InputsGroup() {
    return {"Параметры дискретных входов",
            {NumberItem("Значение фильтра логического нуля, мсек", 0, 255, "%d", field::filterZero),
             NumberItem("Значение фильтра логической единицы, мсек", 0, 255, "%u", field::filterOne)}};
}

GridGroupSpec TwoOutputsGroup() {
    return {"Параметры дискретных выходов",
            {ListItem("Состояние выхода 1 после включения (Power On Value)", opt::kOnOff, field::out1PowerOn),
             ListItem("Состояние выхода 2 после включения (Power On Value)", opt::kOnOff, field::out2PowerOn),
             ListItem("Состояние выхода 1 после срабатывания сторожевого таймера (Safe Value)", opt::kOnOff,
                      field::out1Safe),
             ListItem("Состояние выхода 2 после срабатывания сторожевого таймера (Safe Value)", opt::kOnOff,
                      field::out2Safe)}};
}

// The sixteen outputs are named from 0, unlike the two outputs of the mixed modules.
GridGroupSpec SixteenOutputsGroup(const char* groupName, const char* suffix, FieldRef (*fieldOf)(int)) {
    GridGroupSpec g{groupName, {}};
    for (int i = 0; i < 16; ++i) {
        g.items.push_back(
            ListItem("Состояние выхода " + std::to_string(i) + suffix, opt::kOnOff, fieldOf(i)));
    }
    return g;
}

FieldRef PowerOnField(int n) {
    return field::powerOn(n);
}
FieldRef SafeField(int n) {
    return field::safe(n);
}

const GridLayout& MixedLayout() {
    static const GridLayout l = {InterfaceGroup(), SystemGroup(), InputsGroup(), TwoOutputsGroup()};
    return l;
}

const GridLayout& InputLayout() {
    static const GridLayout l = {InterfaceGroup(), SystemGroup(), InputsGroup()};
    return l;
}

const GridLayout& OutputLayout() {
    static const GridLayout l = {
        InterfaceGroup(), SystemGroup(),
        SixteenOutputsGroup("Параметры дискретного выхода Power On Value",
                            " после включения (Power On Value)", &PowerOnField),
        SixteenOutputsGroup("Параметры дискретного выхода Safe Value",
                            " после срабатывания сторожевого таймера (Safe Value)", &SafeField)};
    return l;
}

}  // namespace

const GridLayout& CommonGridLayout() {
    static const GridLayout l = {InterfaceGroup(), SystemGroup()};
    return l;
}

const GridLayout* GridLayoutFor(int moduleType) {
    const std::optional<ModuleFamily> family = ModuleFamilyOf(moduleType);
    if (!family) return nullptr;
    switch (*family) {
        case ModuleFamily::Mixed:
            return &MixedLayout();
        case ModuleFamily::InputOnly:
            return &InputLayout();
        case ModuleFamily::OutputOnly:
            return &OutputLayout();
    }
    return nullptr;
}

const GridItemSpec* GridItemAt(int moduleType, GridPos pos) {
    const GridLayout* layout = GridLayoutFor(moduleType);
    if (!layout) layout = &CommonGridLayout();
    if (pos.group < 0 || pos.group >= static_cast<int>(layout->size())) return nullptr;
    const auto& items = (*layout)[static_cast<std::size_t>(pos.group)].items;
    if (pos.item < 0 || pos.item >= static_cast<int>(items.size())) return nullptr;
    return &items[static_cast<std::size_t>(pos.item)];
}

std::optional<double> FitNumber(const GridItemSpec& item, double value) {
    if (!std::isfinite(value)) return std::nullopt;
    const double scale = std::pow(10.0, DecimalsOf(item.format));
    const double rounded = std::round(value * scale) / scale;
    // Compared in the record's own precision: 25.5 is exact, 0.1 is not.
    const float stored = static_cast<float>(rounded);
    if (stored < static_cast<float>(item.minValue) || stored > static_cast<float>(item.highest))
        return std::nullopt;
    return rounded;
}

const GridItemSpec* NumberItemOf(FieldRef f) {
    // Between them the two layouts hold every number item.
    for (const GridLayout* layout : {&MixedLayout(), &OutputLayout()}) {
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
            order.insert(order.end(), {{2, 0}, {2, 1}, {3, 0}, {3, 1}, {3, 2}, {3, 3}});
            break;
        case ModuleFamily::InputOnly:
            order.insert(order.end(), {{2, 0}, {2, 1}});
            break;
        case ModuleFamily::OutputOnly:
            for (int n = 0; n < 16; ++n) {
                order.push_back({2, n});
                order.push_back({3, n});
            }
            break;
    }
    return order;
}
