// Takes pictures of a line's backup in the real application against kvr-sim: the inventory
// dialog after "Сохранить параметры всех модулей...", the main window after "Сравнить с
// файлом..." with two items marked, and the commissioning dialog set to restore from a backup.
//   qrt-ui-backup-screenshot [--lang ru|en] INVENTORY.png COMPARE.png COMMISSION.png
#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <cstdio>

#include "BusInventoryDlg.h"
#include "BusSimArgs.h"
#include "CNumberComProp.h"
#include "ComGrid.h"
#include "CommandIds.h"
#include "CommissionDlg.h"
#include "MainFrame.h"
#include "MainView.h"
#include "PropertyGridCtrls.h"
#include "PropertyItem.h"
#include "SimModule.h"
#include "UiTestSupport.h"
#include "ValueText.h"
#include "file/ParamFile.h"

namespace {
// Two minutes at most for one backup or restore; the waits below end sooner, once the dialog is no
// longer active.
constexpr int kRunMs = 120000;

bool UsePort(CMainView* view, const QString& path) {
    CNumberComProp::SetExtraPorts({ToStd(path)});
    view->comGrid().portItem()->RefreshPorts();
    PickOption(view->comGrid().grid(), view->comGrid().item(ComItem::Port), path);
    // Reads the port item back, so a path that could not be picked gives false and main stops with
    // 1.
    return view->comGrid().text(ComItem::Port) == path;
}
}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    // Test mode points the standard paths away from the user's own folders, so it is set before
    // the frame is made.
    QStandardPaths::setTestModeEnabled(true);
    // The language option is taken out first; the program name and three paths then make argc 4,
    // and the paths are argv[1] to argv[3].
    if (!TakeLanguageArgument(argc, argv) || argc < 4) return 2;
    CMainFrame frame;
    frame.resize(1100, 760);
    frame.show();
    CMainView* view = frame.mainView();
    MessageRecorder messages;
    // Outlives all three blocks: the backup saved into it by the first is what the third restores
    // from.
    QTemporaryDir dir;
    bool shots[3] = {false, false, false};
    {
        // Each block has its own simulator, which is gone at the closing brace, so the next block
        // has to pick a port again.
        SimModule sim(LineOfThreeArgs());
        if (!sim.started() || !UsePort(view, sim.path())) return 1;
        FileChooser files;
        files.folderPath = dir.path();
        // Set up before the command, because a modal dialog holds routeCommand until it is closed.
        // The handler therefore plays the whole scene and has to end with the click on the close
        // button.
        const auto watch = WhenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<BusInventoryDlg*>(modal);
            if (!dialog) return;
            // Sets every box one way or the other, so a speed ticked beforehand is cleared unless
            // it is one of these two.
            for (QCheckBox* box : dialog->speedBoxes())
                box->setChecked(box->text() == QStringLiteral("230400") ||
                                box->text() == QStringLiteral("115200"));
            dialog->backupButton()->click();
            if (!QTest::qWaitFor([&] { return !dialog->scanActive(); }, kRunMs))
                std::fprintf(stderr, "the backup did not end\n");
            QApplication::processEvents();
            shots[0] = dialog->grab().save(QString::fromLocal8Bit(argv[1]));
            dialog->closeButton()->click();
        });
        frame.routeCommand(cmd::kBusInventory);
    }
    {
        SimModule sim({"--type", "0"});
        if (!sim.started() || !UsePort(view, sim.path())) return 1;
        frame.routeCommand(cmd::kConnect);
        ModuleParamRecord set;
        // The same type as the simulator's --type 0, so the set and the connected module are of
        // one type.
        set.at(field::moduleType) = std::int32_t{0};
        set.at(field::filterZero) = std::int32_t{10};
        set.at(field::filterOne) = std::int32_t{20};
        set.at(field::out1Safe) = std::string(opt::kOn);
        const QString path = dir.filePath(QStringLiteral("набор.qrt"));
        if (!SaveParamFile(ToStd(path), set).ok) return 1;
        FileChooser files;
        // Has to be in place before the command, which gets the file to compare from the chooser.
        files.openPath = path;
        frame.routeCommand(cmd::kCompareFile);
        QApplication::processEvents();
        shots[1] = frame.grab().save(QString::fromLocal8Bit(argv[2]));
    }
    {
        SimModule sim({"--type", "20"});
        if (!sim.started() || !UsePort(view, sim.path())) return 1;
        FileChooser files;
        files.folderPath = dir.path();
        const auto watch = WhenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<CommissionDlg*>(modal);
            if (!dialog) return;
            // The source is switched to a backup first; the folder and address 7 then say which
            // saved module to restore, and the run is started last.
            dialog->fromBackupBox()->setChecked(true);
            dialog->backupFolderButton()->click();
            dialog->backupAddressBox()->setValue(7);
            dialog->startButton()->click();
            if (!QTest::qWaitFor([&] { return !dialog->runActive(); }, kRunMs))
                std::fprintf(stderr, "the restore did not end\n");
            QApplication::processEvents();
            shots[2] = dialog->grab().save(QString::fromLocal8Bit(argv[3]));
            // Set before the close click, so that a question asked on closing is answered at once.
            messages.answer = MessageAnswer::Discard;
            dialog->closeButton()->click();
        });
        frame.routeCommand(cmd::kCommissioning);
    }
    // Messages are printed but do not change the exit code, which depends on the three pictures
    // alone.
    if (!messages.texts.isEmpty())
        std::fprintf(stderr, "messages: %s\n", qPrintable(messages.texts.join(QLatin1Char('\n'))));
    return shots[0] && shots[1] && shots[2] ? 0 : 1;
}
