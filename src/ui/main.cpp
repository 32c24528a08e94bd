#include <QApplication>
#include <QCommandLineParser>
#include <clocale>
#include <cstdio>

#include "CNumberComProp.h"
#include "MainFrame.h"
#include "QrtApp.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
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
