// New, Open, Save and Close of parameter sets.
#include <QCheckBox>
#include <QFile>

#include "FileDialogSeam.h"
#include "MainView.h"
#include "MessageSeam.h"
#include "PropertyGridCtrls.h"
#include "ValueText.h"
#include "file/ParamFile.h"

namespace {
// After a cancelled New the grid is empty while the record keeps its type: saving then
// would store values nobody has seen.
const char* const kNoGridText = QT_TRANSLATE_NOOP(
    "CMainView",
    "Параметры модуля не показаны: создайте набор параметров командой \"Создать\" или откройте файл "
    "параметров");

const char* const kSaveModifiedText =
    QT_TRANSLATE_NOOP("CMainView", "Параметры модуля изменены и не сохранены. Сохранить их в файл?");

std::string LocalPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}
}  // namespace

bool CMainView::querySaveModified() {
    // A value still being typed is part of the work; one the item refuses keeps its editor open.
    if (!moduleGrid_->endEditWithUpdate()) return false;
    if (!isModified()) return true;
    switch (ShowMessageBox(tr(kSaveModifiedText), MessageButtons::SaveDiscardCancel)) {
        case MessageAnswer::Save:
            return saveParamSet();
        case MessageAnswer::Discard:
            return true;
        default:
            return false;
    }
}

void CMainView::onFileNew() {
    if (!querySaveModified()) return;
    record_.resetForNew();
    emptyModuleGrid();
    if (typeDialog_.exec() != QDialog::Accepted) return;
    record_.at(field::moduleType) = static_cast<std::int32_t>(typeDialog_.chosenType());
    buildModuleGrid(typeDialog_.chosenType());
    setParamsOpen(true);
    factoryModuleBox_->setEnabled(true);
}

void CMainView::onFileOpen() {
    if (!querySaveModified()) return;
    const QString path = ChooseParamFile(this, FileDialogMode::Open);
    if (path.isEmpty()) return;
    // The record changes only when the whole file was read and checked.
    const FileResult result = LoadParamFile(LocalPath(path), record_);
    if (!result.ok) {
        ShowMessage(ToQ(result.error));
        return;
    }
    // A type without a layout still shows the file's common groups: the grid never keeps
    // the previous set's values for a Save to write over this file's own.
    buildModuleGrid(record_.moduleTypeCode(), true);
    setParamsOpen(true);
    factoryModuleBox_->setEnabled(true);
    // A value read other than the file says is told once the set is shown.
    for (const std::string& notice : result.notices) ShowMessage(ToQ(notice));
}

void CMainView::onFileSave() {
    saveParamSet();
}

bool CMainView::saveParamSet() {
    // A toolbar button does not take the focus, so a value still being typed is ended here.
    moduleGrid_->endEditWithUpdate();
    if (!collectModuleGrid()) {
        ShowMessage(tr(kNoGridText));
        return false;
    }
    const QString path = ChooseParamFile(this, FileDialogMode::Save);
    if (path.isEmpty()) return false;
    const FileResult result = SaveParamFile(LocalPath(path), record_);
    if (!result.ok) {
        ShowMessage(ToQ(result.error));
        return false;
    }
    // What is on disk now is what the values are measured against.
    makeModuleValuesReference();
    return true;
}

void CMainView::onFileClose() {
    // The set is ended only once it is saved: a cancelled or failed save keeps it open.
    if (ShowMessageBox(tr("Сохранить файл"), MessageButtons::OkCancel) == MessageAnswer::Ok &&
        !saveParamSet())
        return;
    emptyModuleGrid();
    setParamsOpen(false);
    setConnected(false);
    factoryModuleBox_->setEnabled(false);
    setInfoText(0, tr("Модуль не определен"));
    setInfoText(1, tr("Нет соединения"));
    setInfoText(2, QString());
    if (line_->port.IsOpen()) line_->port.Close();
}
