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
const char* const kNoGridText =
    "Параметры модуля не показаны: создайте набор параметров командой \"Создать\" или откройте файл "
    "параметров";

std::string LocalPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}
}  // namespace

void CMainView::onFileNew() {
    record_.resetForNew();
    emptyModuleGrid();
    if (typeDialog_.exec() != QDialog::Accepted) return;
    record_.at(field::moduleType) = static_cast<std::int32_t>(typeDialog_.chosenType());
    buildModuleGrid(typeDialog_.chosenType());
    setParamsOpen(true);
    factoryModuleBox_->setEnabled(true);
}

void CMainView::onFileOpen() {
    const QString path = ChooseParamFile(this, FileDialogMode::Open);
    if (path.isEmpty()) return;
    // The record changes only when the whole file was read and checked.
    const FileResult result = LoadParamFile(LocalPath(path), record_);
    if (!result.ok) {
        ShowMessage(ToQ(result.error));
        return;
    }
    buildModuleGrid(record_.moduleTypeCode());
    setParamsOpen(true);
    factoryModuleBox_->setEnabled(true);
}

void CMainView::onFileSave() {
    // A toolbar button does not take the focus, so a value still being typed is ended here.
    moduleGrid_->endEditWithUpdate();
    if (!collectModuleGrid()) {
        ShowMessage(QString::fromUtf8(kNoGridText));
        return;
    }
    const QString path = ChooseParamFile(this, FileDialogMode::Save);
    if (path.isEmpty()) return;
    const FileResult result = SaveParamFile(LocalPath(path), record_);
    if (!result.ok) ShowMessage(ToQ(result.error));
}

void CMainView::onFileClose() {
    if (ShowMessageBox(QStringLiteral("Сохранить файл"), MessageButtons::OkCancel) == MessageAnswer::Ok)
        onFileSave();
    emptyModuleGrid();
    setParamsOpen(false);
    setConnected(false);
    factoryModuleBox_->setEnabled(false);
    setInfoText(0, QStringLiteral("Модуль не определен"));
    setInfoText(1, QStringLiteral("Нет соединения"));
    setInfoText(2, QString());
    if (line_->port.IsOpen()) line_->port.Close();
}
