// "Сравнить с файлом...": the values the module grid shows (the module connected or read, or a
// set opened) against a parameter file, item by item as the grid shows them. Each item that
// differs is marked, with the file's value in its tooltip; the status bar says how many. The
// marks go with the next Read, Write, or edit of the item.
#include <QFile>

#include "FileDialogSeam.h"
#include "MainView.h"
#include "MessageSeam.h"
#include "PropertyGridCtrls.h"
#include "ValueText.h"
#include "file/ParamFile.h"
#include "model/RegisterMap.h"
#include "ops/ParamCompare.h"

void CMainView::clearFileMarks() {
    for (int g = 0; g < moduleGrid_->propertyCount(); ++g) {
        const CPropertyItem* group = moduleGrid_->property(g);
        for (int i = 0; i < group->subItemCount(); ++i) group->subItem(i)->clearFileDifference();
    }
}

void CMainView::onCompareFile() {
    if (!moduleGrid_->endEditWithUpdate()) return;
    const QString path = ChooseParamFile(this, FileDialogMode::Open);
    if (path.isEmpty()) return;
    ModuleParamRecord file;
    const FileResult loaded = LoadParamFile(QFile::encodeName(path).toStdString(), file);
    if (!loaded.ok) {
        ShowMessage(ToQ(loaded.error));
        return;
    }
    if (builtType_ < 0 || file.moduleTypeCode() != builtType_) {
        ShowMessage(ToQ(TypeMismatchText(builtType_, file.moduleTypeCode())));
        return;
    }
    // What the grid shows, as a record: the record itself is left to Write and Save.
    ModuleParamRecord shown = record_;
    shown.at(field::moduleType) = std::int32_t{builtType_};
    std::vector<DecodedItem> items;
    for (int g = 0; g < moduleGrid_->propertyCount(); ++g) {
        const CPropertyItem* group = moduleGrid_->property(g);
        for (int i = 0; i < group->subItemCount(); ++i) {
            const CPropertyItem* item = group->subItem(i);
            if (item->field()) items.push_back({{g, i}, *item->field(), item->value()});
        }
    }
    ApplyShownValues(shown, items, builtType_);

    clearFileMarks();
    const std::vector<ParamDifference> differences = CompareParams(file, shown);
    for (const ParamDifference& d : differences) {
        // The difference carries the record's value; the tooltip shows it as the grid would.
        if (CPropertyItem* item = moduleItem(d.pos))
            item->markFileDifference(ToQ(std::string(ShownValue(d.fileValue))));
    }
    moduleGrid_->viewport()->update();
    setStatusText(ToQ(DifferencesSummary(differences)));
}
