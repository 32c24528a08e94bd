// The module parameter grid of the main form: build from the layout tables, collect
// into the record, the factory values and the reaction to a changed item.
#include <QCheckBox>

#include "MainView.h"
#include "PropertyGrid1Digits.h"
#include "PropertyGridCtrls.h"
#include "ValueText.h"
#include "model/ModuleCatalogue.h"
#include "model/RegisterMap.h"

namespace {
// Positions are zero-based group and item, as itemAt takes them: {0, 4} is the fifth item of the
// first group.
constexpr GridPos kProtocolItem{0, 4};
constexpr GridPos kChecksumItem{0, 5};
}  // namespace

// A type without a layout returns false before anything is removed, so the old grid and builtType_
// stay. With commonWithoutLayout it gets the common groups instead, and builtType_ still takes the
// type given.
bool CMainView::buildModuleGrid(int moduleType, bool commonWithoutLayout) {
    const GridLayout* layout = GridLayoutFor(moduleType);
    if (!layout && commonWithoutLayout) layout = &CommonGridLayout();
    if (!layout) return false;
    moduleGrid_->removeAll();
    for (const GridGroupSpec& groupSpec : *layout) {
        auto* group = new CPropertyItem(ToQ(groupSpec.name));
        for (const GridItemSpec& spec : groupSpec.items) {
            // Items start from the record's values, so record_ has to be filled before the build.
            const ParamValue& value = record_.at(spec.field);
            CPropertyItem* item = nullptr;
            if (spec.kind == GridItemKind::Number) {
                item = new PropertyGrid1Digits(spec, value);
            } else {
                item = new CPropertyItem(ToQ(spec.name), value, false);
                for (const auto& o : spec.options) item->addOption(o);
            }
            item->setField(spec.field);
            group->addSubItem(item);
        }
        moduleGrid_->addProperty(group);
    }
    builtType_ = moduleType;
    setInfoText(0, ToQ(std::string(ModuleTypeText(moduleType))));
    // A build overwrites this column, so onConnect has to write its connected text after building.
    setInfoText(1, tr("Нет соединения"));
    return true;
}

// The record keeps its type and values; -1 in builtType_ is what tells Compare and Write that no
// grid is shown.
void CMainView::emptyModuleGrid() {
    moduleGrid_->removeAll();
    builtType_ = -1;
}

// False makes Save and Write stop with a message. Callers end an open edit first, since only
// values already in the items are collected.
bool CMainView::collectModuleGrid() {
    // The grid's items carry the positions and fields a read decodes, so they go into the
    // record by the same rule as the values qrt-cli reads.
    std::vector<DecodedItem> shown;
    for (int g = 0; g < moduleGrid_->propertyCount(); ++g) {
        const CPropertyItem* group = moduleGrid_->property(g);
        for (int i = 0; i < group->subItemCount(); ++i) {
            const CPropertyItem* item = group->subItem(i);
            // Items without a field are skipped but still counted in i, so the positions of those
            // after them hold.
            if (item->field()) shown.push_back({{g, i}, *item->field(), item->value()});
        }
    }
    return ApplyShownValues(record_, shown, builtType_);
}

CPropertyItem* CMainView::moduleItem(GridPos pos) const {
    return moduleGrid_->itemAt(pos.group, pos.item);
}

bool CMainView::setModuleItemValue(GridPos pos, const ParamValue& value) {
    CPropertyItem* item = moduleItem(pos);
    if (!item) return false;
    item->setValue(value);
    return true;
}

void CMainView::setModuleItemEnabled(GridPos pos, bool enabled) {
    if (CPropertyItem* item = moduleItem(pos)) item->enable(enabled);
}

// Modified means changed since the last makeModuleValuesReference, which follows a read, a write
// or a save.
bool CMainView::isModified() const {
    for (int g = 0; g < moduleGrid_->propertyCount(); ++g) {
        const CPropertyItem* group = moduleGrid_->property(g);
        for (int i = 0; i < group->subItemCount(); ++i)
            if (group->subItem(i)->isModified()) return true;
    }
    return false;
}

void CMainView::makeModuleValuesReference() {
    moduleGrid_->makeValuesReference();
}

// Puts the defaults into the grid only; record_ takes them at the next collect.
void CMainView::onFactoryModuleClicked() {
    const ModuleParamRecord defaults = ModuleParamRecord::makeDefaults();
    // While this is set, onModulePropertyChanged returns before it unticks the factory box, so
    // filling in defaults does not count as a hand edit.
    applyingDefaults_ = true;
    for (const GridPos pos : FactoryDefaultsOrder(record_.moduleTypeCode())) {
        CPropertyItem* item = moduleItem(pos);
        if (!item || !item->field()) continue;
        item->setValue(defaults.at(*item->field()));
        moduleGrid_->onPropertyChanged(item);
    }
    applyingDefaults_ = false;
}

void CMainView::onModulePropertyChanged(CPropertyItem* changed) {
    // An edited item is no longer what was compared.
    if (changed) changed->clearFileDifference();
    if (applyingDefaults_) return;
    if (factoryModuleBox_->isChecked()) factoryModuleBox_->setChecked(false);
    const CPropertyItem* protocol = moduleItem(kProtocolItem);
    // The checksum item follows the protocol text: "DCON" enables it, any other text disables it.
    if (protocol) setModuleItemEnabled(kChecksumItem, protocol->formatProperty() == QLatin1String("DCON"));
}
