#include "QrtApp.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QWidget>

#include "AboutDlg.h"
#include "CommandIds.h"

bool app::LoadQtTranslations() {
    static QTranslator* translator = nullptr;
    if (translator) return true;
    auto* t = new QTranslator(QCoreApplication::instance());
    if (!t->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    translator = t;
    return true;
}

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
