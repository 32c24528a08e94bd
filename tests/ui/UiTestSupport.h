// Helpers of the GUI tests: answering message boxes and file dialogs, running the
// type dialog, and editing grid items through their real in-place editors.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "FileDialogSeam.h"
#include "MessageSeam.h"

class CMainFrame;
class CMainView;
class CPropertyGrid;
class CPropertyItem;
class CChooseView;
class QTimer;

// The base of the test classes whose every test runs on a main window of its own: openFrame()
// in init() makes and shows it; closeFrame() in cleanup() ends it and clears the port lists a
// test may have set.
class MainFrameTest : public QObject {
  protected:
    MainFrameTest();
    ~MainFrameTest() override;
    void openFrame();
    void closeFrame();

    std::unique_ptr<CMainFrame> frame_;
    CMainView* view_ = nullptr;
};

// Keeps every message box text and answers with `answer`.
class MessageRecorder {
  public:
    explicit MessageRecorder(MessageAnswer answer = MessageAnswer::Ok);
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    MessageAnswer answer;
    QStringList texts;
    std::vector<MessageButtons> buttons;

  private:
    MessageHandler previous_;
};

// Answers the file dialogs with the given paths (empty = cancelled) and counts them.
class FileChooser {
  public:
    FileChooser();
    ~FileChooser();
    FileChooser(const FileChooser&) = delete;
    FileChooser& operator=(const FileChooser&) = delete;

    QString openPath;
    QString savePath;
    QString reportPath;
    QString folderPath;
    std::vector<FileDialogMode> asked;

  private:
    FileDialogHandler previous_;
};

// While it lives, watches for the next modal dialog and calls `act` with it once.
class ModalWatch {
  public:
    explicit ModalWatch(std::function<void(QWidget*)> act);
    ~ModalWatch();
    ModalWatch(const ModalWatch&) = delete;
    ModalWatch& operator=(const ModalWatch&) = delete;

  private:
    QTimer* timer_;
};

[[nodiscard]] inline std::unique_ptr<ModalWatch> WhenModal(std::function<void(QWidget*)> act) {
    return std::make_unique<ModalWatch>(std::move(act));
}
// Runs `trigger`, which opens the type dialog, and chooses row `row` with "OK"
// (row -1: presses "Отмена").
void AnswerTypeDialog(int row, const std::function<void()>& trigger);

// Opens the in-place editor of an item.
QLineEdit* OpenLineEditor(CPropertyGrid* grid, CPropertyItem* item);
QComboBox* OpenListEditor(CPropertyGrid* grid, CPropertyItem* item);
// Types `text` into the item's editor (replacing what it shows) and presses Enter.
void TypeIntoItem(CPropertyGrid* grid, CPropertyItem* item, const QString& text);
// Picks an option of a list item in its drop-down list.
void PickOption(CPropertyGrid* grid, CPropertyItem* item, const QString& option);

// A picture tool's leading `--lang ru|en`: the language its pictures are taken in. Taken off the
// arguments (argv[0] stays the program); false for a language it does not know.
bool TakeLanguageArgument(int& argc, char** argv);

// A text with a letter of U+0400..U+04FF in it: what the language tests look for.
inline bool HasCyrillic(const QString& s) {
    for (const QChar c : s)
        if (c.unicode() >= 0x0400 && c.unicode() <= 0x04FF) return true;
    return false;
}
