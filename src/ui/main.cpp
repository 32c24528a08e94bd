#include <QApplication>
#include <QCommandLineParser>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include "CNumberComProp.h"
#include "MainFrame.h"
#include "QrtApp.h"
#include "QrtVersion.h"

namespace {

// The texts of the command line, in the run's language (the "main" context of the translations).
constexpr const char* kUsageText = QT_TRANSLATE_NOOP("main", "Использование: %1 [параметры]");
constexpr const char* kAboutText =
    QT_TRANSLATE_NOOP("main", "QRT Utility: настройка и проверка модулей ввода-вывода KVR по линии RS-485.");
constexpr const char* kOptionsText = QT_TRANSLATE_NOOP("main", "Параметры:");
constexpr const char* kHelpOptionText = QT_TRANSLATE_NOOP("main", "Показать эту справку.");
constexpr const char* kVersionOptionText = QT_TRANSLATE_NOOP("main", "Показать версию программы.");
constexpr const char* kPathValue = QT_TRANSLATE_NOOP("main", "ПУТЬ");
constexpr const char* kExtraPortText =
    QT_TRANSLATE_NOOP("main", "Показывать ПУТЬ в списке последовательных портов (можно повторять).");
constexpr const char* kLangText =
    QT_TRANSLATE_NOOP("main", "Язык этого запуска: ru или en (вместо выбранного в меню или языка системы).");
constexpr const char* kUnknownLangText =
    QT_TRANSLATE_NOOP("main", "qrt-utility: неизвестный язык «%1» для --lang: ru или en");

QString In(Lang lang, const char* source) {
    return app::TextIn(lang, "main", source);
}

QCommandLineOption ExtraPortOption() {
    return {QStringLiteral("extra-port"), QString(), QStringLiteral("PATH")};
}

QCommandLineOption LangOption() {
    return {QStringLiteral("lang"), QString(), QStringLiteral("ru|en")};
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

void Print(std::FILE* to, const QString& text) {
#ifdef Q_OS_WIN
    // A window program started without a console and without its output redirected has nowhere
    // to print: the text is shown in a message box, as Qt's own command-line parser shows it.
    if (!GetConsoleWindow() && !GetStdHandle(to == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE)) {
        MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(text.utf16()), L"QRT Utility",
                    MB_OK | (to == stderr ? MB_ICONERROR : MB_ICONINFORMATION));
        return;
    }
#endif
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), to);
}

// --help, in the language of the run.
QString HelpText(Lang lang, const QString& program) {
    const QString path = In(lang, kPathValue);
    const std::pair<QString, QString> options[] = {
        {QStringLiteral("-h, --help"), In(lang, kHelpOptionText)},
        {QStringLiteral("--version"), In(lang, kVersionOptionText)},
        {QStringLiteral("--extra-port <%1>").arg(path), In(lang, kExtraPortText)},
        {QStringLiteral("--lang <ru|en>"), In(lang, kLangText)},
    };
    qsizetype width = 0;
    for (const auto& o : options) width = std::max(width, o.first.size());
    QString text = In(lang, kUsageText).arg(program) + QLatin1Char('\n') + In(lang, kAboutText) +
                   QStringLiteral("\n\n") + In(lang, kOptionsText) + QLatin1Char('\n');
    for (const auto& [name, what] : options)
        text += QStringLiteral("  ") + name.leftJustified(width + 2) + what + QLatin1Char('\n');
    return text;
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
    std::optional<Lang> asked;
    const auto langValue = LangArgument(argc, argv);
    if (langValue) asked = (*langValue == "ru" || *langValue == "en") ? ParseLang(*langValue) : std::nullopt;
    const bool badLang = langValue && !asked;
    if (badLang || AsksForHelp(argc, argv)) {
        // Answered in the language the run would have, without a display.
        QCoreApplication core(argc, argv);
        const Lang lang = app::StartLanguage(asked);
        if (badLang) {
            Print(stderr, In(lang, kUnknownLangText)
                                  .arg(QString::fromUtf8(langValue->data(),
                                                         static_cast<qsizetype>(langValue->size()))) +
                              QLatin1Char('\n'));
            return 2;
        }
        Print(stdout, HelpText(lang, QStringLiteral("qrt-utility")));
        return 0;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationVersion(QString::fromLatin1(kQrtVersion));
    QApplication::setOrganizationName(QString::fromLatin1(app::kOrganization));
    QApplication::setApplicationName(QString::fromLatin1(app::kApplication));
    const Lang lang = app::StartLanguage(asked);
    app::ApplyLanguage(lang);
    // The system's own words that reach the person (why a port cannot be opened) follow the
    // language as well: in English the C library's, whatever language the system speaks; in
    // Russian the system's Russian where it has it (else the catalogue's words, SystemReasonText).
    if (lang == Lang::En) {
        std::setlocale(LC_MESSAGES, "C");
    } else if (const char* now = std::setlocale(LC_MESSAGES, nullptr);
               !now || std::strncmp(now, "ru", 2) != 0) {
        std::setlocale(LC_MESSAGES, "ru_RU.UTF-8");  // left as it was when the system has no Russian
    }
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
