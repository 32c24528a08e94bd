// The application's language: the English translation file complete and up to date with the
// sources, the translation built into the program, the language a run starts in, and the menu
// that chooses it.
#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include "MainFrame.h"
#include "QrtApp.h"
#include "UiTestSupport.h"
#include "text/Lang.h"

namespace {

QStringList Placeholders(const QString& s) {
    QStringList found;
    for (const auto& m : QRegularExpression(QStringLiteral("%[1-9]")).globalMatch(s)) found << m.captured();
    found.sort();
    found.removeDuplicates();
    return found;
}

// What is wrong with a translation file, one line per entry: an entry without its English, an
// entry whose text has gone from the sources, an English that is empty, keeps Cyrillic or does
// not place the source's arguments.
QStringList TsProblems(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {QStringLiteral("cannot read %1").arg(path)};
    QStringList problems;
    QXmlStreamReader xml(&file);
    QString context, source, translation, type;
    int messages = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == u"name") context = xml.readElementText();
            if (xml.name() == u"source") source = xml.readElementText();
            if (xml.name() == u"translation") {
                type = xml.attributes().value(QStringLiteral("type")).toString();
                translation = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            }
            if (xml.name() == u"message") source.clear(), translation.clear(), type.clear();
        } else if (xml.isEndElement() && xml.name() == u"message") {
            ++messages;
            const QString where = context + QStringLiteral(": ") + source;
            if (type == u"unfinished")
                problems << QStringLiteral("no English: ") + where;
            else if (type == u"vanished" || type == u"obsolete")
                problems << QStringLiteral("no longer in the sources: ") + where;
            else if (translation.isEmpty())
                problems << QStringLiteral("empty English: ") + where;
            else if (HasCyrillic(translation))
                problems << QStringLiteral("Cyrillic in the English: ") + where;
            else if (Placeholders(source) != Placeholders(translation))
                problems << QStringLiteral("arguments differ: ") + where;
        }
    }
    if (xml.hasError()) problems << QStringLiteral("%1: %2").arg(path, xml.errorString());
    if (messages == 0) problems << QStringLiteral("%1 holds no texts").arg(path);
    return problems;
}

// The problems of the translation file once lupdate has taken the texts of `sources` into a copy
// of it, as `update_translations` does: a text the sources have and the file lacks comes in
// unfinished; one the file has and the sources lack is marked vanished.
QStringList ProblemsAfterUpdate(const QString& ts, const QString& sources) {
    QTemporaryDir work;
    const QString copy = work.filePath(QFileInfo(ts).fileName());
    if (!QFile::copy(ts, copy)) return {QStringLiteral("cannot copy %1").arg(ts)};
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    QProcess lupdate;
    QStringList args = QStringLiteral(QRT_LUPDATE_OPTIONS).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    args << sources << QStringLiteral("-ts") << copy;
    lupdate.start(QStringLiteral(QRT_LUPDATE), args);
    if (!lupdate.waitForFinished(120000) || lupdate.exitStatus() != QProcess::NormalExit ||
        lupdate.exitCode() != 0)
        return {QStringLiteral("lupdate failed: ") + QString::fromLocal8Bit(lupdate.readAllStandardError())};
    return TsProblems(copy);
}

QString TsFile(const QList<std::pair<QString, QString>>& messages, const QString& unfinished = {}) {
    QString out = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n"
        "<TS version=\"2.1\" language=\"en_US\" sourcelanguage=\"ru_RU\">\n<context>\n    "
        "<name>Probe</name>\n");
    for (const auto& [source, english] : messages)
        out += QStringLiteral(
                   "    <message>\n        <source>%1</source>\n        <translation>%2</translation>\n"
                   "    </message>\n")
                   .arg(source, english);
    if (!unfinished.isEmpty())
        out += QStringLiteral(
                   "    <message>\n        <source>%1</source>\n"
                   "        <translation type=\"unfinished\"></translation>\n    </message>\n")
                   .arg(unfinished);
    return out + QStringLiteral("</context>\n</TS>\n");
}

bool WriteText(const QString& path, const QString& text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text.toUtf8()) >= 0;
}

// The source texts a translation file holds, whatever their context.
QSet<QString> TsSources(const QString& path) {
    QFile file(path);
    QSet<QString> sources;
    if (!file.open(QIODevice::ReadOnly)) return sources;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"source")
            sources.insert(xml.readElementText());
    return sources;
}

// The string literals of a C++ source with Cyrillic in them, comments left out, literals that
// follow each other joined as the compiler joins them, escapes read: {line, text}.
QList<std::pair<int, QString>> CyrillicLiterals(const QString& src) {
    QList<std::pair<int, QString>> out;
    int line = 1;
    QString joined;
    int joinedLine = 0;
    qsizetype joinedEnd = -1;
    auto flush = [&] {
        if (HasCyrillic(joined)) out.append({joinedLine, joined});
        joined.clear();
        joinedEnd = -1;
    };
    for (qsizetype i = 0; i < src.size(); ++i) {
        const QChar c = src[i];
        if (c == u'\n') {
            ++line;
        } else if (c == u'/' && i + 1 < src.size() && src[i + 1] == u'/') {
            while (i + 1 < src.size() && src[i + 1] != u'\n') ++i;
        } else if (c == u'/' && i + 1 < src.size() && src[i + 1] == u'*') {
            for (i += 2; i + 1 < src.size() && !(src[i] == u'*' && src[i + 1] == u'/'); ++i)
                if (src[i] == u'\n') ++line;
            ++i;
        } else if (c == u'\'') {
            for (++i; i < src.size() && src[i] != u'\''; ++i)
                if (src[i] == u'\\') ++i;
        } else if (c == u'"') {
            // Only blanks since the last literal: the compiler makes one string of them.
            if (joinedEnd < 0 || !src.mid(joinedEnd, i - joinedEnd).trimmed().isEmpty()) {
                flush();
                joinedLine = line;
            }
            for (++i; i < src.size() && src[i] != u'"'; ++i) {
                if (src[i] != u'\\') {
                    joined += src[i];
                    continue;
                }
                const QChar e = src[++i];
                joined += e == u'n' ? QChar(u'\n') : e == u't' ? QChar(u'\t') : e;
            }
            joinedEnd = i + 1;
        }
    }
    flush();
    return out;
}
}  // namespace

class LanguageTest : public MainFrameTest {
    Q_OBJECT
  private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir_.path());
    }
    void init() { AppSettings().remove(QStringLiteral("Settings")); }
    void cleanup() {
        closeFrame();
        app::ApplyLanguage(Lang::Ru);
    }

    // Every text of the application has its English, and lupdate run over today's sources
    // finds nothing to add to the file nor anything in it the sources no longer have.
    void translationIsCompleteAndUpToDate() {
        const QStringList problems =
            ProblemsAfterUpdate(QStringLiteral(QRT_UI_TS), QStringLiteral(QRT_UI_SOURCES));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // No Russian text of the application escapes translation: every Cyrillic literal of src/ui is a
    // source text of the translation file. The one exception names the Russian language in its own
    // words in the language menu.
    void everyRussianTextIsMarked() {
        const QSet<QString> sources = TsSources(QStringLiteral(QRT_UI_TS));
        QVERIFY(!sources.isEmpty());
        const QDir root(QStringLiteral(QRT_UI_SOURCES));
        QStringList unmarked;
        int seen = 0;
        QDirIterator it(root.path(), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            for (const auto& [line, text] : CyrillicLiterals(QString::fromUtf8(file.readAll()))) {
                ++seen;
                if (!sources.contains(text) && text != QStringLiteral("Русский"))
                    unmarked << QStringLiteral("%1:%2: %3")
                                    .arg(root.relativeFilePath(file.fileName()))
                                    .arg(line)
                                    .arg(text);
            }
        }
        QVERIFY(seen > 100);
        QVERIFY2(unmarked.isEmpty(), qPrintable(unmarked.join(QLatin1Char('\n'))));
        // The scanner itself: comments are no texts, joined literals are one.
        const auto found = CyrillicLiterals(QStringLiteral(
            "// \"коммент\"\nchar c = '\"'; /* \"нет\" */\nf(\"да \\\"в\\\" \"\n  \"кавычках\", \"b\");\n"));
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].first, 3);
        QCOMPARE(found[0].second, QStringLiteral("да \"в\" кавычках"));
    }

    // The check above on a source folder and translation files of its own: each fault it is
    // there for is found.
    void updateCheckFindsEachFault_data() {
        QTest::addColumn<QString>("ts");
        QTest::addColumn<QString>("expected");
        const std::pair<QString, QString> known{QStringLiteral("Старый текст %1"),
                                                QStringLiteral("Old text %1")};
        const std::pair<QString, QString> added{QStringLiteral("Новый текст"), QStringLiteral("New text")};
        QTest::newRow("complete") << TsFile({known, added}) << QString();
        QTest::newRow("a text the file lacks")
            << TsFile({known}) << QStringLiteral("no English: Probe: Новый текст");
        QTest::newRow("left unfinished")
            << TsFile({known}, added.first) << QStringLiteral("no English: Probe: Новый текст");
        QTest::newRow("a text gone from the sources")
            << TsFile({known, added, {QStringLiteral("Убранный текст"), QStringLiteral("Removed text")}})
            << QStringLiteral("no longer in the sources: Probe: Убранный текст");
        QTest::newRow("Cyrillic left in the English")
            << TsFile({known, {added.first, QStringLiteral("New текст")}})
            << QStringLiteral("Cyrillic in the English: Probe: Новый текст");
        QTest::newRow("an argument lost") << TsFile({{known.first, QStringLiteral("Old text")}, added})
                                          << QStringLiteral("arguments differ: Probe: Старый текст %1");
    }
    void updateCheckFindsEachFault() {
        QFETCH(QString, ts);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("src")));
        QVERIFY(WriteText(
            dir.filePath(QStringLiteral("src/probe.cpp")),
            QStringLiteral(
                "#include <QCoreApplication>\n"
                "QString A() { return QCoreApplication::translate(\"Probe\", \"Старый текст %1\"); }\n"
                "QString B() { return QCoreApplication::translate(\"Probe\", \"Новый текст\"); }\n")));
        QVERIFY(WriteText(dir.filePath(QStringLiteral("probe_en.ts")), ts));
        const QStringList problems = ProblemsAfterUpdate(dir.filePath(QStringLiteral("probe_en.ts")),
                                                         dir.filePath(QStringLiteral("src")));
        QCOMPARE(problems, expected.isEmpty() ? QStringList() : QStringList{expected});
    }

    // The .qm made from the file is among the program's resources; the language switches the
    // application's texts, the core's and the application's locale alike.
    void theTranslationIsBuiltIn() {
        QVERIFY(QFile::exists(QStringLiteral(":/i18n/qrt_en.qm")));
        QVERIFY(app::ApplyLanguage(Lang::En));
        QCOMPARE(CurrentLang(), Lang::En);
        QCOMPARE(CMainFrame::tr("Готово"), QStringLiteral("Ready"));
        QCOMPARE(QLocale().language(), QLocale::English);
        QVERIFY(app::ApplyLanguage(Lang::Ru));
        QCOMPARE(CurrentLang(), Lang::Ru);
        QCOMPARE(CMainFrame::tr("Готово"), QStringLiteral("Готово"));
        // What Qt formats by itself follows the run's language, not the system's.
        QCOMPARE(QLocale().language(), QLocale::Russian);
        QVERIFY(QLocale().monthName(1).startsWith(QStringLiteral("янв")));
        // A text in a language other than the run's, for the menu's notice.
        QCOMPARE(app::TextIn(Lang::En, "CMainFrame", "Готово"), QStringLiteral("Ready"));
        QCOMPARE(app::TextIn(Lang::Ru, "CMainFrame", "Готово"), QStringLiteral("Готово"));
    }

    // --lang wins; then what the menu chose last; then the system's language. A setting that is
    // not a language code is no choice.
    void startLanguage() {
        const QByteArray lcAll = qgetenv("LC_ALL");
        qputenv("LC_ALL", "en_GB.UTF-8");
        QCOMPARE(SystemLang(), Lang::En);
        QCOMPARE(app::StartLanguage(std::nullopt), Lang::En);
        QCOMPARE(app::StartLanguage(Lang::Ru), Lang::Ru);
        app::SaveLanguage(Lang::Ru);
        QCOMPARE(app::SavedLanguage(), Lang::Ru);
        QCOMPARE(app::StartLanguage(std::nullopt), Lang::Ru);
        QCOMPARE(app::StartLanguage(Lang::En), Lang::En);
        AppSettings().setValue(QStringLiteral("Settings/Language"), QStringLiteral("Klingon"));
        QCOMPARE(app::SavedLanguage(), std::nullopt);
        QCOMPARE(app::StartLanguage(std::nullopt), Lang::En);
        qputenv("LC_ALL", "ru_RU.UTF-8");
        QCOMPARE(app::StartLanguage(std::nullopt), Lang::Ru);
        qputenv("LC_ALL", lcAll);
    }

    // View → Language: the running language checked; choosing the other keeps it for the next
    // start and says so in both languages, the run's first; choosing the running one says nothing.
    void languageMenu_data() {
        QTest::addColumn<int>("running");
        QTest::addColumn<QString>("viewMenu");
        QTest::addColumn<QString>("menuTitle");
        QTest::addColumn<QString>("notice");
        const QString ru = QStringLiteral("Язык программы будет изменен при следующем запуске");
        const QString en = QStringLiteral("The program's language will change at the next start");
        QTest::newRow("Russian run") << int(Lang::Ru) << QStringLiteral("&Вид") << QStringLiteral("&Язык")
                                     << ru + QStringLiteral("\n\n") + en;
        QTest::newRow("English run") << int(Lang::En) << QStringLiteral("&View")
                                     << QStringLiteral("&Language") << en + QStringLiteral("\n\n") + ru;
    }
    void languageMenu() {
        QFETCH(int, running);
        QFETCH(QString, viewMenu);
        QFETCH(QString, menuTitle);
        QFETCH(QString, notice);
        const Lang lang = static_cast<Lang>(running);
        const Lang other = lang == Lang::Ru ? Lang::En : Lang::Ru;
        QVERIFY(app::ApplyLanguage(lang));
        openFrame();
        QMenu* menu = frame_->findChild<QMenu*>(QStringLiteral("languageMenu"));
        QVERIFY(menu);
        QCOMPARE(menu->title(), menuTitle);
        bool inViewMenu = false;
        for (QAction* m : frame_->menuBar()->actions())
            if (m->text() == viewMenu) inViewMenu = m->menu()->actions().contains(menu->menuAction());
        QVERIFY(inViewMenu);
        QStringList names;
        for (QAction* a : menu->actions())
            names << a->text() + (a->isChecked() ? QStringLiteral(" *") : QString());
        QCOMPARE(names, (QStringList{QStringLiteral("Русский") + (lang == Lang::Ru ? " *" : ""),
                                     QStringLiteral("English") + (lang == Lang::En ? " *" : "")}));

        auto action = [this](Lang l) {
            return frame_->findChild<QAction*>(
                QStringLiteral("lang_%1").arg(QLatin1String(LangCode(l).data())));
        };
        MessageRecorder messages;
        action(other)->trigger();
        QCOMPARE(messages.texts, QStringList{notice});
        QCOMPARE(app::SavedLanguage(), other);
        QVERIFY(action(other)->isChecked());
        QVERIFY(!action(lang)->isChecked());
        // The windows keep their language until the next start.
        QCOMPARE(CurrentLang(), lang);
        action(lang)->trigger();
        QCOMPARE(messages.texts.size(), 1);
        QCOMPARE(app::SavedLanguage(), lang);
    }

  private:
    static QSettings AppSettings() {
        return QSettings(QString::fromLatin1(app::kOrganization), QString::fromLatin1(app::kApplication));
    }
    QTemporaryDir settingsDir_;
};

QTEST_MAIN(LanguageTest)
#include "test_ui_language.moc"
