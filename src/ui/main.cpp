#include <QApplication>
#include <QCommandLineParser>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "CNumberComProp.h"
#include "MainFrame.h"
#include "QrtApp.h"
#include "QrtVersion.h"

namespace {

QCommandLineOption ExtraPortOption() {
    return {QStringLiteral("extra-port"), QStringLiteral("List PATH as a serial port as well (repeatable)."),
            QStringLiteral("PATH")};
}

QCommandLineOption LangOption() {
    return {QStringLiteral("lang"),
            QStringLiteral("The language of this run: ru or en (instead of the one chosen in the menu or "
                           "the system's)."),
            QStringLiteral("ru|en")};
}

bool AsksForHelp(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i)
        for (const char* h : {"--help", "-h", "-?", "--help-all"})
            if (std::strcmp(argv[i], h) == 0) return true;
    return false;
}

// The value of --lang (as "--lang en" or "--lang=en"), read before there is an application, so
// that a wrong one is told about without a display. Nothing when the option is not there.
std::optional<std::string_view> LangArgument(int argc, char* argv[]) {
    std::optional<std::string_view> value;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--lang")
            value = i + 1 < argc ? std::string_view(argv[++i]) : std::string_view();
        else if (arg.substr(0, 7) == "--lang=")
            value = arg.substr(7);
    }
    return value;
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
        parser.addOption(LangOption());
        parser.addHelpOption();
        parser.process(core);  // prints the help and ends the program
        return 0;
    }
    std::optional<Lang> asked;
    if (const auto value = LangArgument(argc, argv)) {
        asked = (*value == "ru" || *value == "en") ? ParseLang(*value) : std::nullopt;
        if (!asked) {
            std::fprintf(stderr, "qrt-utility: unknown language '%.*s' for --lang: ru or en\n",
                         static_cast<int>(value->size()), value->data());
            return 2;
        }
    }
    QApplication application(argc, argv);
    QApplication::setApplicationVersion(QString::fromLatin1(kQrtVersion));
    QApplication::setOrganizationName(QString::fromLatin1(app::kOrganization));
    QApplication::setApplicationName(QString::fromLatin1(app::kApplication));
    const Lang lang = app::StartLanguage(asked);
    app::ApplyLanguage(lang);
    // The system's own words that reach the person (why a port cannot be opened) follow the
    // language as well: in English the C library's, whatever language the system speaks.
    if (lang == Lang::En) std::setlocale(LC_MESSAGES, "C");
    // Numbers in the grids and in files always use the point.
    std::setlocale(LC_NUMERIC, "C");

    QCommandLineParser parser;
    const QCommandLineOption extraPort = ExtraPortOption();
    parser.addOption(extraPort);
    parser.addOption(LangOption());
    parser.addHelpOption();
    parser.process(application);
    std::vector<std::string> extra;
    for (const QString& p : parser.values(extraPort)) extra.push_back(p.toStdString());
    CNumberComProp::SetExtraPorts(std::move(extra));

    CMainFrame frame;
    frame.show();
    return application.exec();
}
