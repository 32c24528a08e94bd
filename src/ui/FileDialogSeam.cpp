#include "FileDialogSeam.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>

namespace {
// The file dialog's list in the run's language: Qt's own model writes the dates in the system's
// locale and "Folder" untranslated; these two columns are written here with the application's
// locale and texts.
class RunLanguageColumns : public QIdentityProxyModel {
  public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid())
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        if (index.column() == 3) return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
        if (index.column() == 2 && files->isDir(source))
            return QCoreApplication::translate("FileDialogSeam", "Папка");
        return QIdentityProxyModel::data(index, role);
    }
};

// Every file dialog of the application shows its list in the run's language (a native dialog
// speaks the system's and takes no proxy).
void SpeakRunLanguage(QFileDialog& dialog) {
    dialog.setProxyModel(new RunLanguageColumns(&dialog));
}
FileDialogHandler& Handler() {
    static FileDialogHandler handler;
    return handler;
}
}  // namespace

QString ChooseParamFile(QWidget* parent, FileDialogMode mode) {
    if (Handler()) return Handler()(mode);
    QFileDialog dialog(parent);
    SpeakRunLanguage(dialog);
    // The filter texts stay as they are in every language: people know the file type by them.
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
    SpeakRunLanguage(dialog);
    dialog.setNameFilters(
        {QStringLiteral("CSV (*.csv)"), QCoreApplication::translate("FileDialogSeam", "Все файлы (*.*)")});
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
    QFileDialog dialog(parent, QCoreApplication::translate("FileDialogSeam", "Папка резервной копии"));
    SpeakRunLanguage(dialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front();
}

FileDialogHandler SetFileDialogHandler(FileDialogHandler handler) {
    FileDialogHandler previous = std::move(Handler());
    Handler() = std::move(handler);
    return previous;
}
