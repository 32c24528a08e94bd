/*
 * Puts a test in the place of the person at the window. Message boxes and file dialogs are
 * answered by handlers swapped in for an object's lifetime, modal dialogs by a timer that fires
 * inside their own event loop, and grid items by real key and mouse events. The recorder, the
 * chooser and the watch must exist before the action that opens a dialog and outlive it. Objects
 * that replace the same handler must end in reverse order of creation, because each puts back the
 * one it found.
 */
#include "UiTestSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "CNumberComProp.h"
#include "ChooseView.h"
#include "MainFrame.h"
#include "PropertyGrid.h"
#include "QrtApp.h"

MessageRecorder::MessageRecorder(MessageAnswer a) : answer(a) {
    // `answer` is read at each call, so a test may change it between two boxes.
    previous_ = SetMessageHandler([this](const QString& text, MessageButtons b) {
        texts << text;
        buttons.push_back(b);
        return answer;
    });
}

MessageRecorder::~MessageRecorder() {
    SetMessageHandler(std::move(previous_));
}

FileChooser::FileChooser() {
    previous_ = SetFileDialogHandler([this](FileDialogMode mode) {
        asked.push_back(mode);
        switch (mode) {
            case FileDialogMode::Open:
                return openPath;
            case FileDialogMode::Save:
                return savePath;
            case FileDialogMode::BackupFolder:
                return folderPath;
            case FileDialogMode::SaveReport:
                break;
        }
        // Past the switch, so the lambda returns a path even for a mode without a case.
        return reportPath;
    });
}

FileChooser::~FileChooser() {
    SetFileDialogHandler(std::move(previous_));
}

ModalWatch::ModalWatch(std::function<void(QWidget*)> act) : timer_(new QTimer) {
    timer_->setInterval(5);
    QObject::connect(timer_, &QTimer::timeout, [this, act = std::move(act)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        // Stopped before `act`, which may turn the event loop itself: another tick would call it
        // again for the same dialog.
        timer_->stop();
        act(modal);
    });
    timer_->start();
}

ModalWatch::~ModalWatch() {
    delete timer_;
}

void AnswerTypeDialog(int row, const std::function<void()>& trigger) {
    const auto watch = WhenModal([row](QWidget* modal) {
        auto* dialog = qobject_cast<CChooseView*>(modal);
        if (!dialog) {
            // Some other dialog came up: closing it lets the blocked `trigger` return.
            modal->close();
            return;
        }
        if (row < 0) {
            QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
            return;
        }
        QTreeWidget* list = dialog->list();
        const QRect r = list->visualItemRect(list->topLevelItem(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    });
    trigger();
}

QLineEdit* OpenLineEditor(CPropertyGrid* grid, CPropertyItem* item) {
    if (!grid->startEdit(item)) return nullptr;
    return qobject_cast<QLineEdit*>(grid->inplaceEditor());
}

QComboBox* OpenListEditor(CPropertyGrid* grid, CPropertyItem* item) {
    if (!grid->startEdit(item)) return nullptr;
    return qobject_cast<QComboBox*>(grid->inplaceEditor());
}

void TypeIntoItem(CPropertyGrid* grid, CPropertyItem* item, const QString& text) {
    QLineEdit* editor = qobject_cast<QLineEdit*>(grid->inplaceEditor());
    // An editor already open on this item is used as it stands; one open on another item is not.
    if (!editor || grid->editingItem() != item) editor = OpenLineEditor(grid, item);
    // A failed check returns from this helper only; the caller runs on.
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
}

void PickOption(CPropertyGrid* grid, CPropertyItem* item, const QString& option) {
    QComboBox* combo = OpenListEditor(grid, item);
    QVERIFY(combo);
    // Options are found by their value; the list may show more than that.
    const int index = combo->findData(option);
    QVERIFY2(index >= 0, qPrintable(option));
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    // Moving the view's current row chooses nothing yet; Return on the opened list does.
    view->setCurrentIndex(view->model()->index(index, 0));
    QTest::keyClick(view, Qt::Key_Return);
}

MainFrameTest::MainFrameTest() = default;
MainFrameTest::~MainFrameTest() = default;

void MainFrameTest::openFrame() {
    frame_ = std::make_unique<CMainFrame>();
    frame_->show();
    view_ = frame_->mainView();
}

void MainFrameTest::closeFrame() {
    frame_.reset();
    view_ = nullptr;
    // These lists are static and would otherwise reach the next test's window.
    CNumberComProp::SetExtraPorts({});
    CNumberComProp::SetPortRoots({});
}

bool TakeLanguageArgument(int& argc, char** argv) {
    if (argc < 3 || QString::fromLocal8Bit(argv[1]) != QStringLiteral("--lang")) return true;
    const std::optional<Lang> lang = ParseLang(argv[2]);
    if (!lang || !app::ApplyLanguage(*lang)) return false;
    // With {prog, --lang, en, out}, argv[3] moves to argv[1] and argc drops from 4 to 2.
    for (int i = 3; i < argc; ++i) argv[i - 2] = argv[i];
    argc -= 2;
    return true;
}
