// The open and save file dialogs of the parameter files, behind one seam so tests
// choose the file without a window system.
#pragma once

#include <QString>
#include <functional>

class QWidget;

enum class FileDialogMode { Open, Save };

// The chosen full path, empty when the dialog was not ended with OK.
using FileDialogHandler = std::function<QString(FileDialogMode mode)>;

QString ChooseParamFile(QWidget* parent, FileDialogMode mode);

// Replaces the real dialogs (an empty handler restores them); returns the previous handler.
FileDialogHandler SetFileDialogHandler(FileDialogHandler handler);
