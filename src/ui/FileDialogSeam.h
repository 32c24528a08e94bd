// The open and save file dialogs of the parameter files and of the commissioning report,
// behind one seam so tests choose the file without a window system.
#pragma once

#include <QString>
#include <functional>

class QWidget;

enum class FileDialogMode { Open, Save, SaveReport, BackupFolder };

// The chosen full path, empty when the dialog was not ended with OK.
using FileDialogHandler = std::function<QString(FileDialogMode mode)>;

QString ChooseParamFile(QWidget* parent, FileDialogMode mode);
// Where a commissioning report (CSV) goes; asks before it replaces a file.
QString ChooseReportFile(QWidget* parent);

// The folder a line's backup goes into (an existing one).
QString ChooseBackupFolder(QWidget* parent);

// Replaces the real dialogs (an empty handler restores them); returns the previous handler.
FileDialogHandler SetFileDialogHandler(FileDialogHandler handler);
