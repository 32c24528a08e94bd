#include "QrtApp.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QTranslator>
#include <QWidget>

#include "AboutDlg.h"
#include "CommandIds.h"

namespace {
constexpr const char* kLanguageKey = "Settings/Language";
// Where the build puts the English translation among the application's resources.
constexpr const char* kEnglishQm = ":/i18n/qrt_en.qm";

QTranslator*& QtRussian() {
    static QTranslator* translator = nullptr;
    return translator;
}

QTranslator*& OwnEnglish() {
    static QTranslator* translator = nullptr;
    return translator;
}

void Uninstall(QTranslator*& translator) {
    if (!translator) return;
    QCoreApplication::removeTranslator(translator);
    delete translator;
    translator = nullptr;
}

QSettings AppSettings() {
    return QSettings(QString::fromLatin1(app::kOrganization), QString::fromLatin1(app::kApplication));
}
}  // namespace

bool app::LoadQtTranslations() {
    QTranslator*& installed = QtRussian();
    if (installed) return true;
    auto* t = new QTranslator(QCoreApplication::instance());
    if (!t->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    installed = t;
    return true;
}

std::optional<Lang> app::SavedLanguage() {
    // The settings file is the person's: anything but a language code counts as no choice.
    return ParseLang(AppSettings().value(QString::fromLatin1(kLanguageKey)).toString().toStdString());
}

void app::SaveLanguage(Lang lang) {
    AppSettings().setValue(QString::fromLatin1(kLanguageKey), QString::fromLatin1(LangCode(lang).data()));
}

Lang app::StartLanguage(std::optional<Lang> fromCommandLine) {
    if (fromCommandLine) return *fromCommandLine;
    if (const std::optional<Lang> saved = SavedLanguage()) return *saved;
    return SystemLang();
}

bool app::ApplyLanguage(Lang lang) {
    SetLang(lang);
    if (lang == Lang::Ru) {
        // What Qt formats by itself (dates, numbers in spin boxes, file type names) in Russian,
        // whatever language the system speaks.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        Uninstall(OwnEnglish());
        return LoadQtTranslations();
    }
    // An English window on a system set to Russian shows no Russian month names either.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Qt's own texts are English already.
    Uninstall(QtRussian());
    if (OwnEnglish()) return true;
    auto* t = new QTranslator(QCoreApplication::instance());
    if (!t->load(QString::fromLatin1(kEnglishQm))) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    OwnEnglish() = t;
    return true;
}

QString app::TextIn(Lang lang, const char* context, const char* source) {
    if (lang == Lang::Ru) return QString::fromUtf8(source);
    static QTranslator* english = [] {
        auto* t = new QTranslator(QCoreApplication::instance());
        if (!t->load(QString::fromLatin1(kEnglishQm))) {
            delete t;
            return static_cast<QTranslator*>(nullptr);
        }
        return t;
    }();
    const QString text = english ? english->translate(context, source) : QString();
    return text.isEmpty() ? QString::fromUtf8(source) : text;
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
