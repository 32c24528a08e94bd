// Takes pictures of the two bus dialogs of the real application against kvr-sim: "Модули на
// линии" after a scan of a line of several modules, and "Пакетная настройка" after a batch of
// new modules, one of them of another type.
//   qrt-ui-bus-screenshot [--lang ru|en] INVENTORY.png COMMISSION.png [INVENTORY-RUNNING.png]
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableWidget>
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
#include "SimModule.h"
#include "UiTestSupport.h"
#include "ValueText.h"
#include "file/ParamFile.h"

namespace {
constexpr int kRunMs = 120000;

// Makes the simulator's path selectable and selects it. The result is true only if the port item
// then shows exactly that path, so a failed pick is caught before a dialog opens.
bool UsePort(CMainView* view, const QString& path) {
    CNumberComProp::SetExtraPorts({ToStd(path)});
    view->comGrid().portItem()->RefreshPorts();
    PickOption(view->comGrid().grid(), view->comGrid().item(ComItem::Port), path);
    return view->comGrid().text(ComItem::Port) == path;
}
}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    // Two paths are required, which with the program name makes argc 3; an argc of 4 means that
    // the mid-scan picture is wanted too.
    if (!TakeLanguageArgument(argc, argv) || argc < 3) return 2;
    const QString inventoryOut = QString::fromLocal8Bit(argv[1]);
    const QString commissionOut = QString::fromLocal8Bit(argv[2]);

    CMainFrame frame;
    frame.show();
    CMainView* view = frame.mainView();
    MessageRecorder messages;
    // Without a third path the mid-scan picture counts as done from the start and cannot fail the
    // exit code; with argc 4 it starts false and has to be saved.
    bool inventoryShot = false, commissionShot = false, midScanShot = argc <= 3;
    {
        SimModule sim(LineOfThreeArgs());
        if (!sim.started() || !UsePort(view, sim.path())) {
            std::fprintf(stderr, "kvr-sim did not start\n");
            return 1;
        }
        // The handler refers to locals of main and runs while routeCommand below is still
        // executing, so they are all alive when it uses them.
        const auto watch = WhenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<BusInventoryDlg*>(modal);
            if (!dialog) return;
            for (QCheckBox* box : dialog->speedBoxes())
                box->setChecked(box->text() == QStringLiteral("230400") ||
                                box->text() == QStringLiteral("115200"));
            dialog->startButton()->click();
            // With a third path: the dialog in the middle of the scan, a module listed already.
            if (argc > 3 &&
                QTest::qWaitFor([&] { return dialog->list()->topLevelItemCount() > 0; }, kRunMs)) {
                // Keeps the event loop running for another 1.5 seconds, so the scan moves on past
                // the moment its first row appeared.
                QTest::qWait(1500);
                midScanShot = dialog->grab().save(QString::fromLocal8Bit(argv[3]));
            }
            if (!QTest::qWaitFor([&] { return !dialog->scanActive(); }, kRunMs))
                std::fprintf(stderr, "the scan did not end\n");
            // Index 1 is the second module listed. With fewer than two, topLevelItem gives null
            // and no row is current in the picture.
            dialog->list()->setCurrentItem(dialog->list()->topLevelItem(1));
            QApplication::processEvents();
            inventoryShot = dialog->grab().save(inventoryOut);
            dialog->closeButton()->click();
        });
        frame.routeCommand(cmd::kBusInventory);
    }
    {
        QTemporaryDir dir;
        const QString setPath = dir.filePath(QStringLiteral("линия-3.qrt"));
        ModuleParamRecord set;
        set.at(field::moduleType) = std::int32_t{0};
        set.at(field::address) = std::int32_t{10};
        // The set must be on disk before the dialog opens, as the dialog gets it by path through
        // its file button.
        if (!SaveParamFile(ToStd(setPath), set).ok) return 1;
        SimModule sim(StreamOfThreeArgs());
        if (!sim.started() || !UsePort(view, sim.path())) {
            std::fprintf(stderr, "kvr-sim did not start\n");
            return 1;
        }
        FileChooser files;
        files.openPath = setPath;
        const auto watch = WhenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<CommissionDlg*>(modal);
            if (!dialog) return;
            dialog->fileButton()->click();
            dialog->countBox()->setValue(3);
            // The wait after this click ends at 3 rows or when the run stops by itself, so a run
            // that breaks off early does not use up the two minutes.
            dialog->startButton()->click();
            // Shown while it waits for the last module: the progress line asks for it.
            if (!QTest::qWaitFor([&] { return dialog->table()->rowCount() >= 3 || !dialog->runActive(); },
                                 kRunMs))
                std::fprintf(stderr, "the batch did not end\n");
            // The third row may appear before the progress line has changed; these 300 ms give it
            // time to catch up.
            QTest::qWait(300);
            QApplication::processEvents();
            commissionShot = dialog->grab().save(commissionOut);
            // The run may still be active when the dialog is closed, so the answer to a question
            // about that is chosen beforehand.
            messages.answer = MessageAnswer::Discard;
            dialog->closeButton()->click();
        });
        frame.routeCommand(cmd::kCommissioning);
    }
    if (!messages.texts.isEmpty())
        std::fprintf(stderr, "messages: %s\n", qPrintable(messages.texts.join(QLatin1Char('\n'))));
    // A wait that ran out or a recorded message is only printed; a picture that was not saved is
    // what gives 1.
    return inventoryShot && commissionShot && midScanShot ? 0 : 1;
}
