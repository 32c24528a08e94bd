// Takes a picture of the real main window with a parameter set of type 0 open.
#include <QApplication>
#include <QPixmap>
#include <QTimer>

#include "CommandIds.h"
#include "MainFrame.h"
#include "MainView.h"
#include "PropertyGridCtrls.h"
#include "UiTestSupport.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    if (argc < 2) return 2;
    const QString out = QString::fromLocal8Bit(argv[1]);
    CMainFrame frame;
    frame.show();
    AnswerTypeDialog(0, [&] { frame.routeCommand(cmd::kFileNew); });
    CMainView* view = frame.mainView();
    TypeIntoItem(view->moduleGrid(), view->moduleItem({0, 0}), QStringLiteral("17"));
    view->moduleGrid()->setCurrentItem(nullptr);
    QApplication::processEvents();
    return frame.grab().save(out) ? 0 : 1;
}
