#include "QrtApp.h"

#include <QWidget>

#include "AboutDlg.h"
#include "CommandIds.h"

bool app::HandlesCommand(int id) {
    return id == cmd::kAppAbout || id == cmd::kAppExit;
}

bool app::OnCmdMsg(int id, QWidget* frame) {
    if (id == cmd::kAppAbout) {
        CAboutDlg about(frame);
        about.exec();
        return true;
    }
    if (id == cmd::kAppExit) {
        if (frame) frame->close();
        return true;
    }
    return false;
}
