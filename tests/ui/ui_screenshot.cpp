// Takes a picture of the real main window connected to a simulated module (kvr-sim on a
// pseudo-terminal), its parameters read into the grid. With --trace as the second argument,
// a Read follows the Connect and the "Журнал обмена" pane is shown with their rows. With
// --line URL as the second and third arguments, the module is reached through that line on the
// network (typed into the port item) instead of a simulator of its own. `--lang en` (or ru)
// before the arguments takes the picture in that language (docs/screenshot-en.png).
#include <QApplication>
#include <QPixmap>
#include <QPushButton>
#include <QStandardPaths>
#include <cstdio>
#include <optional>

#include "CNumberComProp.h"
#include "ComGrid.h"
#include "CommandIds.h"
#include "MainFrame.h"
#include "MainView.h"
#include "PropertyGridCtrls.h"
#include "SimModule.h"
#include "TracePane.h"
#include "UiTestSupport.h"
#include "ValueText.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    // Choosing the simulated port must not replace the port the person chose last.
    QStandardPaths::setTestModeEnabled(true);
    if (!TakeLanguageArgument(argc, argv) || argc < 2) return 2;
    const QString out = QString::fromLocal8Bit(argv[1]);
    const bool viaLine = argc > 3 && QString::fromLatin1(argv[2]) == QStringLiteral("--line");
    std::optional<SimModule> sim;
    if (!viaLine) {
        sim.emplace(QStringList{"--type", "0", "--inputs", "5"});
        if (!sim->started()) {
            std::fprintf(stderr, "kvr-sim did not start\n");
            return 1;
        }
        CNumberComProp::SetExtraPorts({ToStd(sim->path())});
    }
    CMainFrame frame;
    frame.show();
    CMainView* view = frame.mainView();
    if (viaLine)
        view->comGrid().portItem()->onUpdateValue(QString::fromLocal8Bit(argv[3]));
    else
        PickOption(view->comGrid().grid(), view->comGrid().item(ComItem::Port), sim->path());
    {
        // Any message box would mean the connection failed: no picture then.
        MessageRecorder messages;
        frame.routeCommand(cmd::kConnect);
        if (!messages.texts.isEmpty() || !frame.connected()) {
            std::fprintf(stderr, "Connect failed: %s\n", qPrintable(messages.texts.join(QLatin1Char('\n'))));
            return 1;
        }
    }
    const bool withTrace = argc > 2 && QString::fromLatin1(argv[2]) == QStringLiteral("--trace");
    if (withTrace) {
        frame.routeCommand(cmd::kRead);
        frame.tracePane()->show();
        frame.tracePane()->flush();
        QApplication::processEvents();
    }
    view->comGrid().grid()->setCurrentItem(nullptr);
    view->moduleGrid()->setCurrentItem(nullptr);
    QApplication::processEvents();
    if (!frame.grab().save(out)) return 1;
    if (argc < 3 || viaLine) return 0;

    // With a second path: the question asked before modified values would be lost, as the
    // real box shows it on Exit (answered with its Cancel button once taken).
    TypeIntoItem(view->moduleGrid(), view->moduleItem({0, 0}), QStringLiteral("17"));
    const QString questionOut = QString::fromLocal8Bit(argv[2]);
    bool saved = false;
    const auto watch = WhenModal([&](QWidget* box) {
        QApplication::processEvents();
        saved = box->grab().save(questionOut);
        for (QPushButton* b : box->findChildren<QPushButton*>())
            if (b->text() == QCoreApplication::translate("MessageSeam", "Отмена")) b->click();
    });
    frame.routeCommand(cmd::kAppExit);
    return saved && frame.isVisible() ? 0 : 1;
}
