// An English run of the real application, walked window by window: the main window before and
// after connecting to a simulated module, both grids and every list they open, the type dialog,
// the test dialog, the traffic monitor, the two bus dialogs, the About box, the file dialogs,
// the message boxes, the status texts and the messages of typical errors. Every text a widget,
// an action, a list or a table holds is looked at; none may hold Cyrillic, module data aside.
// A choice made in an English list still stores the record's Russian value.
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMetaProperty>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <functional>

#include "BusInventoryDlg.h"
#include "BusSimArgs.h"
#include "CNumberComProp.h"
#include "ChooseView.h"
#include "ComGrid.h"
#include "CommandIds.h"
#include "CommissionDlg.h"
#include "FakeSerialTree.h"
#include "MainFrame.h"
#include "MainView.h"
#include "PropertyGridCtrls.h"
#include "QrtApp.h"
#include "SearchPanel.h"
#include "SimModule.h"
#include "TestView.h"
#include "TracePane.h"
#include "UiTestSupport.h"
#include "ValueText.h"
#include "file/ParamFile.h"

namespace {
constexpr int kRunMs = 90000;
constexpr GridPos kParityItem{0, 2};

// Where an object sits under the root it was found from, by object names and class names.
QString PathOf(const QObject* o) {
    QStringList parts;
    for (; o; o = o->parent())
        parts.prepend(o->objectName().isEmpty() ? QString::fromLatin1(o->metaObject()->className())
                                                : o->objectName());
    return parts.join(QLatin1Char('/'));
}

// Every text of an item model: each cell's display, tooltip and status tip, through every level,
// and the headers.
void ModelTexts(const QAbstractItemModel* model, const QModelIndex& parent, const QString& where,
                QStringList& out) {
    if (!model) return;
    const int rows = model->rowCount(parent);
    const int columns = model->columnCount(parent);
    if (!parent.isValid()) {
        for (int c = 0; c < columns; ++c)
            for (int role : {Qt::DisplayRole, Qt::ToolTipRole})
                out << where + QStringLiteral(" header %1: ").arg(c) +
                           model->headerData(c, Qt::Horizontal, role).toString();
    }
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const QModelIndex index = model->index(r, c, parent);
            for (int role : {Qt::DisplayRole, Qt::ToolTipRole, Qt::StatusTipRole})
                out << where + QStringLiteral(" [%1,%2]: ").arg(r).arg(c) +
                           model->data(index, role).toString();
            if (c == 0 && model->hasChildren(index)) ModelTexts(model, index, where, out);
        }
    }
}

// Every text `root` and everything under it holds: each string property of each object (texts,
// titles, tooltips, status tips, placeholders, name filters...), the actions of each widget (menus
// and toolbars), and the contents of each list, table and drop-down list.
QStringList TextsUnder(QObject* root) {
    QList<QObject*> objects = root->findChildren<QObject*>();
    objects.prepend(root);
    QStringList out;
    for (QObject* o : objects) {
        const QString where = PathOf(o);
        const QMetaObject* meta = o->metaObject();
        for (int i = 0; i < meta->propertyCount(); ++i) {
            const QMetaProperty p = meta->property(i);
            // A list's current data is the value behind the shown option, not a text.
            if (!p.isReadable() || qstrcmp(p.name(), "objectName") == 0 ||
                qstrcmp(p.name(), "currentData") == 0)
                continue;
            const QVariant v = p.read(o);
            if (v.typeId() == QMetaType::QString)
                out << where + QLatin1Char('.') + QLatin1String(p.name()) + QStringLiteral(": ") +
                           v.toString();
            else if (v.typeId() == QMetaType::QStringList)
                out << where + QLatin1Char('.') + QLatin1String(p.name()) + QStringLiteral(": ") +
                           v.toStringList().join(QLatin1Char('|'));
        }
        if (auto* w = qobject_cast<QWidget*>(o))
            for (QAction* a : w->actions())
                out << where + QStringLiteral(" action: ") + a->text() + QLatin1Char('|') + a->toolTip() +
                           QLatin1Char('|') + a->statusTip() + QLatin1Char('|') + a->iconText();
        if (auto* view = qobject_cast<QAbstractItemView*>(o)) ModelTexts(view->model(), {}, where, out);
        if (auto* combo = qobject_cast<QComboBox*>(o)) ModelTexts(combo->model(), {}, where, out);
    }
    return out;
}

// The texts that hold Cyrillic, but for those `allowed` lets through.
QStringList CyrillicUnder(QObject* root, const std::function<bool(const QString&)>& allowed = {}) {
    QStringList found;
    for (const QString& t : TextsUnder(root))
        if (HasCyrillic(t) && !(allowed && allowed(t))) found << t;
    return found;
}

// Each language is named in its own words in the language menu: "Русский" is the one Cyrillic
// text an English window has by design.
bool LanguageName(const QString& text) {
    return text.endsWith(QStringLiteral(": Русский")) || text.contains(QStringLiteral(" action: Русский|"));
}

#define QVERIFY_NO_CYRILLIC(list)                                                               \
    do {                                                                                        \
        const QStringList found_ = (list);                                                      \
        QVERIFY2(found_.isEmpty(), qPrintable(QStringLiteral("Cyrillic in an English run:\n") + \
                                              found_.join(QLatin1Char('\n'))));                 \
    } while (false)

QStringList CyrillicIn(const QStringList& texts) {
    QStringList found;
    for (const QString& t : texts)
        if (HasCyrillic(t)) found << t;
    return found;
}

}  // namespace

class EnglishTest : public MainFrameTest {
    Q_OBJECT
  private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir_.path());
        QVERIFY(app::ApplyLanguage(Lang::En));
    }
    void init() { openFrame(); }
    void cleanup() { closeFrame(); }

    // Before any module: menus, toolbar, status bar, both group frames, the COM grid with every
    // list it opens, the search panel and its status texts, the traffic monitor, the About box.
    void mainWindowAtStart() {
        QCOMPARE(frame_->statusText(), QStringLiteral("Ready"));
        QCOMPARE(view_->infoText(1), QStringLiteral("Not connected"));
        QVERIFY_NO_CYRILLIC(CyrillicUnder(frame_.get(), LanguageName));
        // The language menu is there, with the running language ticked.
        auto* english = frame_->findChild<QAction*>(QStringLiteral("lang_en"));
        QVERIFY(english && english->isChecked());

        QStringList opened;
        for (int i = 0; i < 8; ++i) {
            CPropertyItem* item = view_->comGrid().item(static_cast<ComItem>(i));
            if (item->options().empty() || !item->isEnabled()) continue;
            QComboBox* combo = OpenListEditor(view_->comGrid().grid(), item);
            QVERIFY(combo);
            opened << CyrillicUnder(combo);
            view_->comGrid().grid()->endEditWithUpdate();
        }
        QVERIFY_NO_CYRILLIC(opened);

        QStringList statuses;
        view_->searchPanel().modeBox()->click();
        statuses << frame_->statusText();
        view_->searchPanel().modeBox()->click();
        statuses << frame_->statusText();
        QVERIFY_NO_CYRILLIC(CyrillicIn(statuses));

        QStringList about;
        QString aboutTitle;
        const auto watch = WhenModal([&](QWidget* modal) {
            about = CyrillicUnder(modal);
            aboutTitle = modal->windowTitle();
            modal->close();
        });
        frame_->routeCommand(cmd::kAppAbout);
        QCOMPARE(aboutTitle, QStringLiteral("About QRT Utility"));
        QVERIFY_NO_CYRILLIC(about);
    }

    // No port at all: the port item says so in English, and Connect's message is English too;
    // its value stays the one the line refuses.
    void noPort() {
        FakeSerialTree none;
        CNumberComProp::SetPortRoots({none.sysClassTty(), none.dev()});
        CNumberComProp::SetExtraPorts({});
        view_->comGrid().portItem()->RefreshPorts();
        QCOMPARE(view_->comGrid().text(ComItem::Port), QString::fromUtf8(CNumberComProp::kNoPorts));
        QCOMPARE(view_->comGrid().item(ComItem::Port)->text(1), QStringLiteral("No ports"));
        QVERIFY_NO_CYRILLIC(CyrillicUnder(view_->comGrid().grid()));
        MessageRecorder messages;
        frame_->routeCommand(cmd::kConnect);
        QCOMPARE(messages.texts.size(), 1);
        QVERIFY_NO_CYRILLIC(CyrillicIn(messages.texts));
        // A port typed that is not there, and a line address that is not one.
        view_->comGrid().portItem()->onUpdateValue(QStringLiteral("/dev/ttyNONE"));
        QStringList statuses{frame_->statusText()};
        view_->comGrid().portItem()->onUpdateValue(QStringLiteral("tcp://"));
        statuses << frame_->statusText();
        QVERIFY_NO_CYRILLIC(CyrillicIn(statuses));
    }

    // A line on the network typed into the port item: the tooltips of the port, of the speed the
    // server keeps and of the protocol a gateway fixes, in the grid and in the port's list.
    void networkLine() {
        for (const QString& url :
             {QStringLiteral("tcp://127.0.0.1:4001"), QStringLiteral("rfc2217://127.0.0.1:4002"),
              QStringLiteral("modbus-tcp://127.0.0.1:5020")}) {
            QVERIFY(view_->comGrid().portItem()->onUpdateValue(url));
            QCOMPARE(view_->comGrid().text(ComItem::Port), url);
            QVERIFY_NO_CYRILLIC(CyrillicUnder(view_->comGrid().grid()));
            QComboBox* combo = OpenListEditor(view_->comGrid().grid(), view_->comGrid().item(ComItem::Port));
            QVERIFY(combo);
            QVERIFY_NO_CYRILLIC(CyrillicUnder(combo));
            view_->comGrid().grid()->endEditWithUpdate();
        }
        const QString speedTip = view_->comGrid().item(ComItem::Speed)->toolTip(1);
        const QString protocolTip = view_->comGrid().item(ComItem::Protocol)->toolTip(1);
        QVERIFY(speedTip.contains(QStringLiteral("gateway")));
        QVERIFY(protocolTip.contains(QStringLiteral("Modbus only")));
    }

    // New: the type dialog (asked for OK without a row, then a row chosen), the module grid with
    // every list it opens, a number out of range, Close's question and the question before
    // modified values are let go.
    void newParameterSet() {
        MessageRecorder messages(MessageAnswer::Cancel);
        QStringList dialog;
        const auto watch = WhenModal([&](QWidget* modal) {
            auto* choose = qobject_cast<CChooseView*>(modal);
            if (!choose) {
                modal->close();
                return;
            }
            dialog = CyrillicUnder(choose);
            QTest::mouseClick(choose->okButton(), Qt::LeftButton);  // nothing chosen yet
            choose->list()->setCurrentItem(choose->list()->topLevelItem(0));
            QTest::mouseClick(choose->okButton(), Qt::LeftButton);
        });
        frame_->routeCommand(cmd::kFileNew);
        QVERIFY_NO_CYRILLIC(dialog);
        QCOMPARE(view_->builtModuleType(), 0);
        QCOMPARE(messages.texts, QStringList{QStringLiteral("Choose a module")});

        QVERIFY_NO_CYRILLIC(CyrillicUnder(frame_.get(), LanguageName));
        QStringList opened;
        CPropertyGridCtrlOption* grid = view_->moduleGrid();
        for (int g = 0; g < grid->propertyCount(); ++g) {
            for (int i = 0; i < grid->property(g)->subItemCount(); ++i) {
                CPropertyItem* item = grid->property(g)->subItem(i);
                if (item->options().empty() || !item->isEnabled()) continue;
                QComboBox* combo = OpenListEditor(grid, item);
                QVERIFY(combo);
                opened << CyrillicUnder(combo);
                grid->endEditWithUpdate();
            }
        }
        QVERIFY_NO_CYRILLIC(opened);

        // Out of range: told, and the editor stays open until Escape.
        TypeIntoItem(grid, view_->moduleItem({0, 0}), QStringLiteral("300"));
        QVERIFY(grid->inplaceEditor());
        QTest::keyClick(grid->inplaceEditor(), Qt::Key_Escape);
        // Modified, then New (asked, cancelled), then Close (asked whether to save; not saved).
        TypeIntoItem(grid, view_->moduleItem({0, 0}), QStringLiteral("17"));
        frame_->routeCommand(cmd::kFileNew);
        QCOMPARE(view_->builtModuleType(), 0);
        frame_->routeCommand(cmd::kFileClose);
        QCOMPARE(messages.texts.size(), 4);
        QVERIFY_NO_CYRILLIC(CyrillicIn(messages.texts));
    }

    // The real message boxes: the three-button question and a plain message with Qt's own OK.
    void messageBoxes() {
        QStringList seen;
        for (MessageButtons buttons :
             {MessageButtons::SaveDiscardCancel, MessageButtons::OkCancel, MessageButtons::Ok}) {
            const auto watch = WhenModal([&](QWidget* modal) {
                seen << CyrillicUnder(modal);
                QStringList texts;
                for (QPushButton* b : modal->findChildren<QPushButton*>()) texts << b->text();
                seen << CyrillicIn(texts);
                modal->close();
            });
            ShowMessageBox(QStringLiteral("Question"), buttons);
        }
        QVERIFY_NO_CYRILLIC(seen);
    }

    // Qt's own file dialogs (no Russian translation in an English run) and the titles and filters
    // the program gives them: parameter files, the report, the backup folder, the traffic log.
    void fileDialogs() {
        QStringList seen;
        int dialogs = 0;
        const auto watch = [&] {
            return WhenModal([&](QWidget* modal) {
                if (qobject_cast<QFileDialog*>(modal)) ++dialogs;
                seen << CyrillicUnder(modal);
                modal->close();
            });
        };
        {
            const auto w = watch();
            ChooseParamFile(view_, FileDialogMode::Open);
        }
        {
            const auto w = watch();
            ChooseParamFile(view_, FileDialogMode::Save);
        }
        {
            const auto w = watch();
            ChooseReportFile(view_);
        }
        {
            const auto w = watch();
            ChooseBackupFolder(view_);
        }
        {
            const auto w = watch();
            frame_->tracePane()->findChild<QAction*>(QStringLiteral("traceSave"))->trigger();
        }
        QCOMPARE(dialogs, 5);
        QVERIFY_NO_CYRILLIC(seen);
    }

    // Connected to a simulated module, read, its traffic shown; a parity picked as "Even" goes to
    // the module and into a saved file as the record's "Четность"; compared with a file; tested.
    void connectedModule() {
        SimModule sim({"--type", "0", "--inputs", "5"});
        QVERIFY(sim.started());
        usePort(sim.path());
        MessageRecorder messages;
        frame_->routeCommand(cmd::kConnect);
        QVERIFY(frame_->connected());
        QCOMPARE(view_->infoText(1), QStringLiteral("Connected"));
        QStringList statuses{frame_->statusText()};
        frame_->routeCommand(cmd::kRead);
        statuses << frame_->statusText();
        frame_->tracePane()->show();
        frame_->tracePane()->flush();
        QVERIFY(frame_->tracePane()->model()->rowCount() > 0);
        QVERIFY_NO_CYRILLIC(CyrillicUnder(frame_.get(), LanguageName));

        // The list shows "Even"; the record, the module and the file take "Четность".
        CPropertyItem* parity = view_->moduleItem(kParityItem);
        QComboBox* combo = OpenListEditor(view_->moduleGrid(), parity);
        QVERIFY(combo);
        const int even = combo->findText(QStringLiteral("Even"));
        QVERIFY(even >= 0);
        combo->showPopup();
        combo->view()->setCurrentIndex(combo->model()->index(even, 0));
        QTest::keyClick(combo->view(), Qt::Key_Return);
        QCOMPARE(parity->formatProperty(), QStringLiteral("Четность"));
        QCOMPARE(parity->text(1), QStringLiteral("Even"));
        frame_->routeCommand(cmd::kWrite);
        statuses << frame_->statusText();
        QCOMPARE(messages.texts, QStringList());
        QCOMPARE(view_->record().text(field::parity), std::string("Четность"));
        QVERIFY(sim.waitForState([](const QJsonObject& s) { return s["parity"].toString() == "even"; }));
        // The port followed the module: its parity item holds the value and shows the English.
        QCOMPARE(view_->comGrid().text(ComItem::Parity), QStringLiteral("Четность"));
        QCOMPARE(view_->comGrid().item(ComItem::Parity)->text(1), QStringLiteral("Even"));

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("set.qrt"));
        {
            FileChooser files;
            files.savePath = path;
            frame_->routeCommand(cmd::kFileSave);
        }
        ModuleParamRecord saved;
        QVERIFY(LoadParamFile(ToStd(path), saved).ok);
        QCOMPARE(saved.text(field::parity), std::string("Четность"));

        // Compared with a file that differs: the marks' tooltips and the status line.
        saved.at(field::filterZero) = std::int32_t{77};
        saved.at(field::out1Safe) = std::string(opt::kOn);
        QVERIFY(SaveParamFile(ToStd(path), saved).ok);
        {
            FileChooser files;
            files.openPath = path;
            frame_->routeCommand(cmd::kCompareFile);
        }
        statuses << frame_->statusText();
        QVERIFY_NO_CYRILLIC(CyrillicUnder(view_->moduleGrid()));

        // The test dialog once a poll has answered, and the status it leaves.
        QStringList testDialog;
        bool polled = false;
        const auto watch = WhenModal([&](QWidget* modal) {
            auto* test = qobject_cast<CTestView*>(modal);
            if (!test) {
                modal->close();
                return;
            }
            polled = QTest::qWaitFor(
                [&] { return test->inputsList()->item(0, 2)->text() != QStringLiteral("No data"); }, kRunMs);
            // The I/O checkout beside it: its timeline, checklist and progress, in English too.
            test->openCheckout();
            testDialog = CyrillicUnder(test);
            test->close();
        });
        frame_->routeCommand(cmd::kTesting);
        statuses << frame_->statusText();
        QVERIFY(polled);
        QVERIFY_NO_CYRILLIC(testDialog);
        QCOMPARE(messages.texts, QStringList());
        QVERIFY_NO_CYRILLIC(CyrillicIn(statuses));
    }

    // A module that does not answer, a damaged file, a file of another module type.
    void typicalErrors() {
        MessageRecorder messages;
        SilentLine line;
        QVERIFY(line.ok());
        usePort(line.path());
        frame_->routeCommand(cmd::kConnect);
        QVERIFY(!frame_->connected());
        QStringList statuses{frame_->statusText()};
        QVERIFY(!messages.texts.isEmpty());

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString bad = dir.filePath(QStringLiteral("bad.qrt"));
        {
            QFile f(bad);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a parameter file");
        }
        const QString other = dir.filePath(QStringLiteral("type20.qrt"));
        ModuleParamRecord set;
        set.at(field::moduleType) = std::int32_t{20};
        QVERIFY(SaveParamFile(ToStd(other), set).ok);
        FileChooser files;
        files.openPath = bad;
        const int before = messages.texts.size();
        frame_->routeCommand(cmd::kFileOpen);
        QCOMPARE(messages.texts.size(), before + 1);
        AnswerTypeDialog(0, [&] { frame_->routeCommand(cmd::kFileNew); });
        files.openPath = other;
        frame_->routeCommand(cmd::kCompareFile);
        QCOMPARE(messages.texts.size(), before + 2);
        QVERIFY_NO_CYRILLIC(CyrillicIn(messages.texts + statuses));
    }

    // A search that finds the module, and one that is stopped on a silent line.
    void search() {
        QStringList seen;
        MessageRecorder messages;
        {
            SimModule sim({"--speed", "230400", "--address", "2"});
            QVERIFY(sim.started());
            usePort(sim.path());
            view_->searchPanel().modeBox()->click();
            view_->searchPanel().searchButton()->click();
            QVERIFY(view_->searchPanel().scanActive());
            seen << CyrillicUnder(&view_->searchPanel());
            QTRY_VERIFY_WITH_TIMEOUT(!view_->searchPanel().scanActive(), kRunMs);
            seen << CyrillicUnder(&view_->searchPanel()) << CyrillicIn({frame_->statusText()});
        }
        SilentLine line;
        QVERIFY(line.ok());
        usePort(line.path());
        view_->searchPanel().modeBox()->click();
        view_->searchPanel().searchButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!view_->searchPanel().progressLine()->text().isEmpty(), kRunMs);
        seen << CyrillicUnder(&view_->searchPanel());
        QTest::mouseClick(view_->searchPanel().cancelButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!view_->searchPanel().scanActive(), kRunMs);
        seen << CyrillicUnder(&view_->searchPanel()) << CyrillicIn({frame_->statusText()});
        QCOMPARE(messages.texts.size(), 1);  // not found
        seen << CyrillicIn(messages.texts);
        QVERIFY_NO_CYRILLIC(seen);
    }

    // "Modules on the line": before, during and after a scan, a backup of every module and the
    // question before a backup is overwritten.
    void busInventory() {
        SimModule sim(LineOfThreeArgs());
        QVERIFY(sim.started());
        usePort(sim.path());
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        MessageRecorder messages(MessageAnswer::Cancel);
        FileChooser files;
        files.folderPath = dir.path();
        QStringList seen;
        int rows = 0;
        const auto watch = WhenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<BusInventoryDlg*>(modal);
            if (!dialog) {
                modal->close();
                return;
            }
            seen << CyrillicUnder(dialog);
            for (QCheckBox* box : dialog->speedBoxes())
                box->setChecked(box->text() == QLatin1String("230400"));
            dialog->startButton()->click();
            seen << CyrillicUnder(dialog);
            (void)QTest::qWaitFor([&] { return !dialog->scanActive(); }, kRunMs);
            rows = dialog->list()->topLevelItemCount();
            seen << CyrillicUnder(dialog);
            dialog->backupButton()->click();
            (void)QTest::qWaitFor([&] { return !dialog->scanActive(); }, kRunMs);
            seen << CyrillicUnder(dialog);
            dialog->backupButton()->click();  // the folder holds a backup now: asked, and cancelled
            dialog->closeButton()->click();
        });
        frame_->routeCommand(cmd::kBusInventory);
        QCOMPARE(rows, 2);
        QVERIFY(!messages.texts.isEmpty());
        QVERIFY_NO_CYRILLIC(seen + CyrillicIn(messages.texts));
    }

    // "Batch commissioning": before and after a run of two modules and a module of another type,
    // the question about the unsaved report, and the dialog set to restore from a backup.
    void commissioning() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString setPath = dir.filePath(QStringLiteral("set.qrt"));
        ModuleParamRecord set;
        set.at(field::moduleType) = std::int32_t{0};
        set.at(field::address) = std::int32_t{10};
        QVERIFY(SaveParamFile(ToStd(setPath), set).ok);
        SimModule sim(StreamOfThreeArgs());
        QVERIFY(sim.started());
        usePort(sim.path());
        MessageRecorder messages(MessageAnswer::Discard);
        FileChooser files;
        files.openPath = setPath;
        files.folderPath = dir.path();
        QStringList seen;
        int rows = 0;
        const auto watch = WhenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<CommissionDlg*>(modal);
            if (!dialog) {
                modal->close();
                return;
            }
            seen << CyrillicUnder(dialog);
            dialog->start();  // no file yet: refused with a message
            dialog->fileButton()->click();
            dialog->countBox()->setValue(2);
            dialog->startButton()->click();
            seen << CyrillicUnder(dialog);
            (void)QTest::qWaitFor([&] { return !dialog->runActive(); }, kRunMs);
            rows = dialog->table()->rowCount();
            seen << CyrillicUnder(dialog);
            dialog->countBox()->setValue(0);
            seen << CyrillicUnder(dialog);  // "no limit"
            dialog->fromBackupBox()->setChecked(true);
            dialog->backupFolderButton()->click();
            seen << CyrillicUnder(dialog);
            dialog->closeButton()->click();
        });
        frame_->routeCommand(cmd::kCommissioning);
        QCOMPARE(rows, 3);
        QCOMPARE(messages.texts.size(), 2);  // no file chosen; the report not saved
        QVERIFY_NO_CYRILLIC(seen + CyrillicIn(messages.texts));
    }

  private:
    void usePort(const QString& path) {
        CNumberComProp::SetExtraPorts({ToStd(path)});
        view_->comGrid().portItem()->RefreshPorts();
        PickOption(view_->comGrid().grid(), view_->comGrid().item(ComItem::Port), path);
        QCOMPARE(view_->comGrid().text(ComItem::Port), path);
    }

    QTemporaryDir settingsDir_;
};

QTEST_MAIN(EnglishTest)
#include "test_ui_english.moc"
