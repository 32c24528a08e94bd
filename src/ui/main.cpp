#include <QApplication>
#include <QCommandLineParser>
#include <clocale>
#include <cstdio>
#include <cstring>

#include "CNumberComProp.h"
#include "MainFrame.h"
#include "QrtApp.h"
#include "QrtVersion.h"

int main(int argc, char* argv[]) {
    // Answered before the application object exists: it needs no display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("qrt-utility %s\n", kQrtVersion);
            return 0;
        }
    }
    QApplication application(argc, argv);
    QApplication::setApplicationVersion(QString::fromLatin1(kQrtVersion));
    QApplication::setOrganizationName(QString::fromLatin1(app::kOrganization));
    QApplication::setApplicationName(QString::fromLatin1(app::kApplication));
    // Numbers in the grids and in files always use the point.
    std::setlocale(LC_NUMERIC, "C");

    QCommandLineParser parser;
    const QCommandLineOption extraPort(QStringLiteral("extra-port"),
                                       QStringLiteral("List PATH as a serial port as well (repeatable)."),
                                       QStringLiteral("PATH"));
    parser.addOption(extraPort);
    parser.addHelpOption();
    parser.process(application);
    std::vector<std::string> extra;
    for (const QString& p : parser.values(extraPort)) extra.push_back(p.toStdString());
    CNumberComProp::SetExtraPorts(std::move(extra));

    CMainFrame frame;
    frame.show();
    return application.exec();
}
