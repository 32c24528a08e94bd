#include "FileDialogSeam.h"

#include <QCoreApplication>
#include <QFileDialog>

namespace {
FileDialogHandler& Handler() {
    static FileDialogHandler handler;
    return handler;
}
}  // namespace

QString ChooseParamFile(QWidget* parent, FileDialogMode mode) {
    if (Handler()) return Handler()(mode);
    QFileDialog dialog(parent);
    dialog.setNameFilters({QStringLiteral("QRT config files (*.qrt)"), QStringLiteral("All files (*.*)")});
    dialog.setDefaultSuffix(QStringLiteral("qrt"));
    dialog.selectFile(QStringLiteral("qrtconfig"));
    if (mode == FileDialogMode::Open) {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front();
}

QString ChooseReportFile(QWidget* parent) {
    if (Handler()) return Handler()(FileDialogMode::SaveReport);
    QFileDialog dialog(parent);
    dialog.setNameFilters({QStringLiteral("CSV (*.csv)"), QStringLiteral("All files (*.*)")});
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    dialog.selectFile(QStringLiteral("commissioning"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front();
}

QString ChooseBackupFolder(QWidget* parent) {
    if (Handler()) return Handler()(FileDialogMode::BackupFolder);
    return QFileDialog::getExistingDirectory(
        parent, QCoreApplication::translate("FileDialogSeam", "Папка резервной копии"));
}

FileDialogHandler SetFileDialogHandler(FileDialogHandler handler) {
    FileDialogHandler previous = std::move(Handler());
    Handler() = std::move(handler);
    return previous;
}
