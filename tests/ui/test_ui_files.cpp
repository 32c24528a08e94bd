// New, Open, Save and Close of parameter sets, through the real form, the real type
// dialog and the file layer; file dialogs and message boxes answered by the seams.
#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <memory>

#include "ChooseView.h"
#include "CommandIds.h"
#include "MainFrame.h"
#include "MainView.h"
#include "PropertyGridCtrls.h"
#include "UiTestSupport.h"
#include "ValueText.h"
#include "file/ParamFile.h"
#include "model/ModuleCatalogue.h"

namespace {
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

bool WriteAll(const QString& path, const std::vector<std::uint8_t>& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    return f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) ==
           static_cast<qint64>(bytes.size());
}

QByteArray Bytes(const std::vector<std::uint8_t>& v) {
    return QByteArray(reinterpret_cast<const char*>(v.data()), static_cast<qsizetype>(v.size()));
}

// Group sizes and every item's text, to compare a grid before and after.
QStringList Snapshot(const CPropertyGrid* grid) {
    QStringList out;
    for (int g = 0; g < grid->propertyCount(); ++g) {
        const CPropertyItem* group = grid->property(g);
        out << group->name();
        for (int i = 0; i < group->subItemCount(); ++i)
            out << group->subItem(i)->name() + '=' + group->subItem(i)->formatProperty();
    }
    return out;
}

int RowOf(int type) {
    for (int r = 0; r < 6; ++r)
        if (CChooseView::kRowTypes[r] == type) return r;
    return -1;
}
}  // namespace

class FilesTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() {
        QVERIFY(dir_.isValid());
        frame_ = std::make_unique<CMainFrame>();
        frame_->show();
        view_ = frame_->mainView();
    }
    void cleanup() { frame_.reset(); }

    void newBuildsTheLayoutOfEachType_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QList<int>>("counts");
        QTest::newRow("0") << 0 << QList<int>{6, 3, 2, 4};
        QTest::newRow("1") << 1 << QList<int>{6, 3, 2, 4};
        QTest::newRow("10") << 10 << QList<int>{6, 3, 2};
        QTest::newRow("11") << 11 << QList<int>{6, 3, 2};
        QTest::newRow("20") << 20 << QList<int>{6, 3, 16, 16};
        QTest::newRow("21") << 21 << QList<int>{6, 3, 16, 16};
    }
    void newBuildsTheLayoutOfEachType() {
        QFETCH(int, type);
        QFETCH(QList<int>, counts);
        AnswerTypeDialog(RowOf(type), [this] { frame_->routeCommand(cmd::kFileNew); });
        QCOMPARE(view_->record().moduleTypeCode(), type);
        const CPropertyGrid* grid = view_->moduleGrid();
        QCOMPARE(grid->propertyCount(), counts.size());
        for (int g = 0; g < counts.size(); ++g) QCOMPARE(grid->property(g)->subItemCount(), counts[g]);
        QCOMPARE(grid->property(0)->name(), QStringLiteral("Параметры интерфейса RS485"));
        QCOMPARE(grid->itemAt(1, 1)->name(), QStringLiteral("Тайм-аут системного строжевого таймера, сек"));
        QCOMPARE(grid->itemAt(1, 1)->formatProperty(), QStringLiteral("10.0"));
        if (counts.size() == 4 && counts[2] == 16) {
            QCOMPARE(grid->itemAt(2, 0)->name(),
                     QStringLiteral("Состояние выхода 0 после включения (Power On Value)"));
            QCOMPARE(
                grid->itemAt(3, 15)->name(),
                QStringLiteral("Состояние выхода 15 после срабатывания сторожевого таймера (Safe Value)"));
        } else if (counts.size() == 4) {
            QCOMPARE(grid->itemAt(3, 1)->name(),
                     QStringLiteral("Состояние выхода 2 после включения (Power On Value)"));
        }
        QCOMPARE(view_->infoText(0), ToQ(std::string(ModuleTypeText(type))));
        QCOMPARE(view_->infoText(1), QStringLiteral("Нет соединения"));
        QVERIFY(view_->factoryModuleBox()->isEnabled());
        QVERIFY(frame_->action(cmd::kFileSave)->isEnabled());
        QVERIFY(frame_->action(cmd::kFileClose)->isEnabled());
        QVERIFY(!frame_->action(cmd::kRead)->isEnabled());
        // Every build starts from an empty grid.
        AnswerTypeDialog(RowOf(type == 1 ? 21 : 1), [this] { frame_->routeCommand(cmd::kFileNew); });
        QCOMPARE(grid->propertyCount(), 4);
        QCOMPARE(grid->property(2)->subItemCount(), type == 1 ? 16 : 2);
    }

    void typeDialogOkWithoutSelectionAndEnter() {
        MessageRecorder messages;
        AnswerTypeDialog(RowOf(11), [this] { frame_->routeCommand(cmd::kFileNew); });
        QStringList seen;
        int selectedAtStart = -1;
        QString row3;
        bool openAfterOk = false;
        const auto watch = WhenModal([&](QWidget* w) {
            auto* dialog = qobject_cast<CChooseView*>(w);
            if (!dialog) return w->close(), void();
            selectedAtStart = static_cast<int>(dialog->list()->selectedItems().size());
            row3 = dialog->list()->topLevelItem(3)->text(0);
            QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
            seen = messages.texts;
            openAfterOk = dialog->isVisible();
            // Enter in the list accepts with the code of the last "OK".
            dialog->list()->setFocus();
            QTest::keyClick(dialog->list(), Qt::Key_Return);
            if (dialog->isVisible()) dialog->reject();
        });
        frame_->routeCommand(cmd::kFileNew);
        QCOMPARE(seen, QStringList{QStringLiteral("Выберите модуль")});
        QCOMPARE(selectedAtStart, 0);
        QCOMPARE(row3, QStringLiteral("KVR-V12I2O-485"));
        QVERIFY(openAfterOk);
        QCOMPARE(view_->record().moduleTypeCode(), 11);
        QCOMPARE(view_->moduleGrid()->propertyCount(), 3);
    }

    void enterAtOnceTakesTheCodeNeverChosen() {
        const auto watch = WhenModal([](QWidget* w) {
            auto* dialog = qobject_cast<CChooseView*>(w);
            if (dialog) QTest::keyClick(dialog->list(), Qt::Key_Enter);
            if (w->isVisible()) w->close();
        });
        frame_->routeCommand(cmd::kFileNew);
        QCOMPARE(view_->record().moduleTypeCode(), 0);
        QCOMPARE(view_->moduleGrid()->propertyCount(), 4);
        QVERIFY(frame_->paramSetOpen());
    }

    void cancelledNewLeavesAnEmptyGridThatSaveRefuses() {
        AnswerTypeDialog(RowOf(0), [this] { frame_->routeCommand(cmd::kFileNew); });
        TypeIntoItem(view_->moduleGrid(), view_->moduleItem({0, 0}), QStringLiteral("9"));
        AnswerTypeDialog(-1, [this] { frame_->routeCommand(cmd::kFileNew); });
        QCOMPARE(view_->moduleGrid()->propertyCount(), 0);
        QCOMPARE(view_->record().integer(field::address), 1);  // reset before the dialog
        QVERIFY(frame_->action(cmd::kFileSave)->isEnabled());

        MessageRecorder messages;
        FileChooser files;
        files.savePath = dir_.filePath("hidden.qrt");
        frame_->routeCommand(cmd::kFileSave);
        QCOMPARE(messages.texts.size(), 1);
        QVERIFY(files.asked.empty());
        QVERIFY(!QFile::exists(files.savePath));
    }

    void saveWritesTheFileLayersBytes() {
        AnswerTypeDialog(RowOf(11), [this] { frame_->routeCommand(cmd::kFileNew); });
        TypeIntoItem(view_->moduleGrid(), view_->moduleItem({2, 1}), QStringLiteral("200"));
        TypeIntoItem(view_->moduleGrid(), view_->moduleItem({1, 1}), QStringLiteral("2.5"));
        PickOption(view_->moduleGrid(), view_->moduleItem({0, 2}), QStringLiteral("Нечетность"));
        FileChooser files;
        files.savePath = dir_.filePath("set11.qrt");
        frame_->routeCommand(cmd::kFileSave);
        QCOMPARE(files.asked, std::vector<FileDialogMode>{FileDialogMode::Save});
        QCOMPARE(view_->record().integer(field::filterOne), 200);
        QCOMPARE(view_->record().text(field::parity), std::string("Нечетность"));
        QCOMPARE(ReadAll(files.savePath), Bytes(SerializeRecord(view_->record())));

        // Opening it again restores the values into a fresh grid.
        AnswerTypeDialog(RowOf(20), [this] { frame_->routeCommand(cmd::kFileNew); });
        files.openPath = files.savePath;
        frame_->routeCommand(cmd::kFileOpen);
        QCOMPARE(view_->moduleGrid()->propertyCount(), 3);
        QCOMPARE(view_->moduleItem({2, 1})->formatProperty(), QStringLiteral("200"));
        QCOMPARE(view_->moduleItem({1, 1})->formatProperty(), QStringLiteral("2.5"));
        QCOMPARE(view_->moduleItem({0, 2})->formatProperty(), QStringLiteral("Нечетность"));
    }

    void saveCancelledWritesNothing() {
        AnswerTypeDialog(RowOf(0), [this] { frame_->routeCommand(cmd::kFileNew); });
        const QStringList before = QDir(dir_.path()).entryList(QDir::Files);
        FileChooser files;  // empty path: the dialog was cancelled
        frame_->routeCommand(cmd::kFileSave);
        QCOMPARE(files.asked.size(), std::size_t{1});
        QCOMPARE(QDir(dir_.path()).entryList(QDir::Files), before);
    }

    void openRebuildsTheGridFromAFixture() {
        ModuleParamRecord fixture;
        fixture.at(field::moduleType) = std::int32_t{21};
        fixture.at(field::address) = std::int32_t{200};
        fixture.at(field::speed) = std::string("9600");
        fixture.at(field::watchdogTimeout) = 25.5f;
        fixture.at(field::powerOn(0)) = std::string("Включен");
        fixture.at(field::safe(15)) = std::string("Включен");
        const QString path = dir_.filePath("fixture21.qrt");
        QVERIFY(WriteAll(path, SerializeRecord(fixture)));

        FileChooser files;
        files.openPath = path;
        frame_->routeCommand(cmd::kFileOpen);
        const CPropertyGrid* grid = view_->moduleGrid();
        QCOMPARE(grid->propertyCount(), 4);
        QCOMPARE(grid->property(2)->subItemCount(), 16);
        QCOMPARE(view_->moduleItem({0, 0})->formatProperty(), QStringLiteral("200"));
        QCOMPARE(view_->moduleItem({0, 1})->formatProperty(), QStringLiteral("9600"));
        QCOMPARE(view_->moduleItem({1, 1})->formatProperty(), QStringLiteral("25.5"));
        QCOMPARE(view_->moduleItem({2, 0})->formatProperty(), QStringLiteral("Включен"));
        QCOMPARE(view_->moduleItem({2, 1})->formatProperty(), QStringLiteral("Отключен"));
        QCOMPARE(view_->moduleItem({3, 15})->formatProperty(), QStringLiteral("Включен"));
        QCOMPARE(view_->infoText(0), ToQ(std::string(ModuleTypeText(21))));
        QVERIFY(frame_->paramSetOpen());
        QVERIFY(view_->factoryModuleBox()->isEnabled());
    }

    void damagedFileChangesNothingAndNamesTheFile() {
        AnswerTypeDialog(RowOf(0), [this] { frame_->routeCommand(cmd::kFileNew); });
        TypeIntoItem(view_->moduleGrid(), view_->moduleItem({0, 0}), QStringLiteral("33"));
        const QStringList gridBefore = Snapshot(view_->moduleGrid());
        const auto recordBefore = SerializeRecord(view_->record());

        ModuleParamRecord other;
        other.at(field::moduleType) = std::int32_t{20};
        auto bytes = SerializeRecord(other);
        bytes.resize(bytes.size() - 3);  // cut inside the last text
        const QString path = dir_.filePath("damaged-set.qrt");
        QVERIFY(WriteAll(path, bytes));

        MessageRecorder messages;
        FileChooser files;
        files.openPath = path;
        frame_->routeCommand(cmd::kFileOpen);
        QCOMPARE(messages.texts.size(), 1);
        QVERIFY2(messages.texts.front().contains(QStringLiteral("damaged-set.qrt")),
                 qPrintable(messages.texts.front()));
        QCOMPARE(Snapshot(view_->moduleGrid()), gridBefore);
        QCOMPARE(SerializeRecord(view_->record()), recordBefore);
        QCOMPARE(view_->builtModuleType(), 0);

        // A file that is not there at all.
        messages.texts.clear();
        files.openPath = dir_.filePath("missing.qrt");
        frame_->routeCommand(cmd::kFileOpen);
        QCOMPARE(messages.texts.size(), 1);
        QVERIFY(messages.texts.front().contains(QStringLiteral("missing.qrt")));
        QCOMPARE(Snapshot(view_->moduleGrid()), gridBefore);
    }

    void openOfAnUnknownTypeBuildsNothingButOpensTheSet() {
        ModuleParamRecord fixture;
        fixture.at(field::moduleType) = std::int32_t{kUnknownModuleType};
        fixture.at(field::address) = std::int32_t{12};
        const QString path = dir_.filePath("unknown.qrt");
        QVERIFY(WriteAll(path, SerializeRecord(fixture)));
        FileChooser files;
        files.openPath = path;
        frame_->routeCommand(cmd::kFileOpen);
        QCOMPARE(view_->moduleGrid()->propertyCount(), 0);
        QCOMPARE(view_->record().integer(field::address), 12);
        QVERIFY(frame_->paramSetOpen());
        QCOMPARE(view_->infoText(0), QStringLiteral("Модуль не определен"));
        // Nothing was shown, so nothing is collected: the set is saved as it was read.
        files.savePath = dir_.filePath("unknown-again.qrt");
        frame_->routeCommand(cmd::kFileSave);
        QCOMPARE(ReadAll(files.savePath), ReadAll(path));
    }

    void closeAsksClearsAndDisables_data() {
        QTest::addColumn<bool>("save");
        QTest::newRow("Cancel only skips saving") << false;
        QTest::newRow("OK saves first") << true;
    }
    void closeAsksClearsAndDisables() {
        QFETCH(bool, save);
        AnswerTypeDialog(RowOf(10), [this] { frame_->routeCommand(cmd::kFileNew); });
        frame_->setConnected(true);
        view_->setInfoText(2, QStringLiteral("01.02"));
        MessageRecorder messages(save ? MessageAnswer::Ok : MessageAnswer::Cancel);
        FileChooser files;
        files.savePath = dir_.filePath("closed.qrt");
        frame_->routeCommand(cmd::kFileClose);
        QCOMPARE(messages.texts, QStringList{QStringLiteral("Сохранить файл")});
        QCOMPARE(messages.buttons, std::vector<MessageButtons>{MessageButtons::OkCancel});
        QCOMPARE(files.asked.size(), std::size_t(save ? 1 : 0));
        QCOMPARE(QFile::exists(files.savePath), save);
        QCOMPARE(view_->moduleGrid()->propertyCount(), 0);
        for (int id : {cmd::kFileSave, cmd::kFileClose, cmd::kRead, cmd::kWrite})
            QVERIFY(!frame_->action(id)->isEnabled());
        QVERIFY(!view_->factoryModuleBox()->isEnabled());
        QCOMPARE(view_->infoText(0), QStringLiteral("Модуль не определен"));
        QCOMPARE(view_->infoText(1), QStringLiteral("Нет соединения"));
        QCOMPARE(view_->infoText(2), QString());
    }

  private:
    QTemporaryDir dir_;
    std::unique_ptr<CMainFrame> frame_;
    CMainView* view_ = nullptr;
};

QTEST_MAIN(FilesTest)
#include "test_ui_files.moc"
