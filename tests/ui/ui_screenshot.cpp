// Takes a picture of the real main window connected to a simulated module (kvr-sim on a
// pseudo-terminal), its parameters read into the grid.
#include <QApplication>
#include <QPixmap>
#include <QStandardPaths>
#include <cstdio>

#include "CNumberComProp.h"
#include "ComGrid.h"
#include "CommandIds.h"
#include "MainFrame.h"
#include "MainView.h"
#include "PropertyGridCtrls.h"
#include "SimModule.h"
#include "UiTestSupport.h"
#include "ValueText.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    // Choosing the simulated port must not replace the port the person chose last.
    QStandardPaths::setTestModeEnabled(true);
    if (argc < 2) return 2;
    const QString out = QString::fromLocal8Bit(argv[1]);
    SimModule sim({"--type", "0", "--inputs", "5"});
    if (!sim.started()) {
        std::fprintf(stderr, "kvr-sim did not start\n");
        return 1;
    }
    CNumberComProp::SetExtraPorts({ToStd(sim.path())});
    CMainFrame frame;
    frame.show();
    CMainView* view = frame.mainView();
    PickOption(view->comGrid().grid(), view->comGrid().item(ComItem::Port), sim.path());
    // Any message box would mean the connection failed: no picture then.
    MessageRecorder messages;
    frame.routeCommand(cmd::kConnect);
    if (!messages.texts.isEmpty() || !frame.connected()) {
        std::fprintf(stderr, "Connect failed: %s\n", qPrintable(messages.texts.join(QLatin1Char('\n'))));
        return 1;
    }
    view->comGrid().grid()->setCurrentItem(nullptr);
    view->moduleGrid()->setCurrentItem(nullptr);
    QApplication::processEvents();
    return frame.grab().save(out) ? 0 : 1;
}
