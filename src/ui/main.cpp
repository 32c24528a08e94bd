#include <QApplication>
#include <QCommandLineParser>
#include <clocale>
#include <cstdio>
#include <cstring>

#include "CNumberComProp.h"
#include "MainFrame.h"
#include "QrtApp.h"
#include "QrtVersion.h"

namespace {

QCommandLineOption ExtraPortOption() {
    return {QStringLiteral("extra-port"), QStringLiteral("List PATH as a serial port as well (repeatable)."),
            QStringLiteral("PATH")};
}

bool AsksForHelp(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i)
        for (const char* h : {"--help", "-h", "-?", "--help-all"})
            if (std::strcmp(argv[i], h) == 0) return true;
    return false;
}

}  // namespace

int main(int argc, char* argv[]) {
    // Answered before the application object exists: they need no display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("qrt-utility %s\n", kQrtVersion);
            return 0;
        }
    }
    if (AsksForHelp(argc, argv)) {
        QCoreApplication core(argc, argv);
        QCommandLineParser parser;
        parser.addOption(ExtraPortOption());
        parser.addHelpOption();
        parser.process(core);  // prints the help and ends the program
        return 0;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationVersion(QString::fromLatin1(kQrtVersion));
    QApplication::setOrganizationName(QString::fromLatin1(app::kOrganization));
    QApplication::setApplicationName(QString::fromLatin1(app::kApplication));
    app::LoadQtTranslations();
    // Numbers in the grids and in files always use the point.
    std::setlocale(LC_NUMERIC, "C");

    QCommandLineParser parser;
    const QCommandLineOption extraPort = ExtraPortOption();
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
