// New, Open, Save and Close of parameter sets, through the real form, the real type
// dialog and the file layer; file dialogs and message boxes answered by the seams.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QHeaderView>
#include <QTreeWidget>
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "ChooseView.h"
#include "CommandIds.h"
#include "FileDialogSeam.h"
#include "MainFrame.h"
#include "MainView.h"
#include "PropertyGridCtrls.h"
#include "QrtApp.h"
#include "UiTestSupport.h"
#include "ValueText.h"
#include "file/ParamFile.h"
#include "file_fixture.h"
#include "model/ModuleCatalogue.h"

namespace {
// An unopenable file reads as an empty array, just like an empty file. The comparisons below stay
// meaningful because their expected side comes from a serialized record or from a file already
// written successfully.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// WriteOnly truncates, so a file left under the same name by an earlier test is replaced. A short
// write returns false, so a test stops at its QVERIFY instead of opening a half-written fixture.
bool WriteAll(const QString& path, const std::vector<std::uint8_t>& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    return f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) ==
           static_cast<qint64>(bytes.size());
}

// Passing the size explicitly keeps zero bytes inside the data. A constructor that stopped at the
// first zero would cut a binary record short and compare only its head.
QByteArray Bytes(const std::vector<std::uint8_t>& v) {
    return QByteArray(reinterpret_cast<const char*>(v.data()), static_cast<qsizetype>(v.size()));
}

// Group sizes and every item's text, to compare a grid before and after.
QStringList Snapshot(const CPropertyGrid* grid) {
    // The list is flat: a group's name, then one "name=value" entry per item. An added, removed or
    // reordered item shifts the entries, so comparing two lists catches structural changes as well
    // as changed values.
    QStringList out;
    for (int g = 0; g < grid->propertyCount(); ++g) {
        const CPropertyItem* group = grid->property(g);
        out << group->name();
        for (int i = 0; i < group->subItemCount(); ++i)
            out << group->subItem(i)->name() + '=' + group->subItem(i)->formatProperty();
    }
    return out;
}

// Tests name a module type by its code, while the dialog is answered by row. The result is -1 for
// a code absent from the six rows, the same number the cancel test passes to AnswerTypeDialog, so
// check the table before using a new code here.
int RowOf(int type) {
    for (int r = 0; r < 6; ++r)
        if (CChooseView::kRowTypes[r] == type) return r;
    return -1;
}
}  // namespace

// Each test starts with a newly opened frame, but dir_ lives as long as the test object. Files
// written by one test or data row are still there for the next, so a test that expects a file to
// be absent needs a name that nothing earlier has written.
class FilesTest : public MainFrameTest {
    Q_OBJECT
  private slots:
    // Runs once, before the first frame is opened, so that standard paths looked up from then on
    // point to Qt's test locations and not to the user's own directories.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() {
        // Without a temporary directory the paths below would mean nothing. A failure here leaves
        // init before the frame is opened, and Qt Test then skips the test function.
        QVERIFY(dir_.isValid());
        openFrame();
    }
    // A failed QVERIFY or QCOMPARE returns from the test function at once, so closing the frame
    // here rather than at the end of each test also covers failed tests.
    void cleanup() { closeFrame(); }

    // The program's save dialog is Qt's own: with Qt's translations loaded it speaks Russian,
    // its buttons too.
    void saveDialogSpeaksRussian() {
        // The translations have to be in place before the dialog is built, because its widgets
        // take their texts at construction.
        QVERIFY(app::LoadQtTranslations());
        QStringList texts;
        QString title;
        // The handler is set up before the dialog opens because the call that opens it does not
        // return until the dialog is closed. The texts are therefore collected from inside, into
        // locals captured by reference, and compared afterwards.
        const auto watch = WhenModal([&](QWidget* modal) {
            if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                title = dialog->windowTitle();
                // These are the object names of the labels inside Qt's own file dialog; a native
                // platform dialog has no such child widgets. A label that is not found adds
                // nothing, so the list comes out shorter and the comparison fails.
                for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
                    if (auto* label = dialog->findChild<QLabel*>(QString::fromLatin1(name)))
                        texts << label->text();
                if (auto* box = dialog->findChild<QDialogButtonBox*>())
                    for (QAbstractButton* b : box->buttons()) texts << b->text();
            }
            // Closing is outside the type check, so an unexpected modal window is dismissed too
            // and cannot leave the test waiting. For the file dialog it counts as a cancel, hence
            // the empty path expected below.
            modal->close();
        });
        QCOMPARE(ChooseParamFile(view_, FileDialogMode::Save), QString());
        QCOMPARE(title, QStringLiteral("Сохранить как"));
        QCOMPARE(texts, (QStringList{QStringLiteral("Перейти к:"), QStringLiteral("&Имя файла:"),
                                     QStringLiteral("Типы файлов:"), QStringLiteral("Сохранить"),
                                     QStringLiteral("Отмена")}));
    }

    void newBuildsTheLayoutOfEachType_data() {
        // The length of counts is the number of groups, and each entry is the number of items in
        // that group. {6, 3, 2} means three groups with six, three and two items. The first two
        // groups have the same sizes for every type in the table.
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
        // The group count is checked first, since a mismatch returns here and the loop below then
        // never asks for a group that does not exist.
        QCOMPARE(grid->propertyCount(), counts.size());
        for (int g = 0; g < counts.size(); ++g) QCOMPARE(grid->property(g)->subItemCount(), counts[g]);
        QCOMPARE(grid->property(0)->name(), QStringLiteral("Параметры интерфейса RS485"));
        QCOMPARE(grid->itemAt(1, 1)->name(), QStringLiteral("Тайм-аут системного строжевого таймера, сек"));
        QCOMPARE(grid->itemAt(1, 1)->formatProperty(), QStringLiteral("10.0"));
        // Four groups alone do not tell the layouts apart: types 0 and 1 have {6, 3, 2, 4}, types
        // 20 and 21 have {6, 3, 16, 16}. The size of the third group decides. Types 10 and 11 have
        // three groups and take neither branch.
        if (counts.size() == 4 && counts[2] == 16) {
            // In this layout outputs count from 0 and each of the last two groups covers 16
            // outputs, so item 0 of one and item 15 of the other check both ends of the numbering
            // and which group holds which kind of value.
            QCOMPARE(grid->itemAt(2, 0)->name(),
                     QStringLiteral("Состояние выхода 0 после включения (Power On Value)"));
            QCOMPARE(
                grid->itemAt(3, 15)->name(),
                QStringLiteral("Состояние выхода 15 после срабатывания сторожевого таймера (Safe Value)"));
        } else if (counts.size() == 4) {
            // Here outputs count from 1: the item at index 1 is output 2, unlike the 16-output
            // layout, where the index and the output number agree.
            QCOMPARE(grid->itemAt(3, 1)->name(),
                     QStringLiteral("Состояние выхода 2 после включения (Power On Value)"));
        }
        QCOMPARE(view_->infoText(0), ToQ(std::string(ModuleTypeText(type))));
        QCOMPARE(view_->infoText(1), QStringLiteral("Нет соединения"));
        QVERIFY(view_->factoryModuleBox()->isEnabled());
        QVERIFY(frame_->action(cmd::kFileSave)->isEnabled());
        QVERIFY(frame_->action(cmd::kFileClose)->isEnabled());
        // A new set can be saved and closed straight away, but reading stays off because there is
        // no connection yet, as the status text checked above says.
        QVERIFY(!frame_->action(cmd::kRead)->isEnabled());
        // Every build starts from an empty grid.
        AnswerTypeDialog(RowOf(type == 1 ? 21 : 1), [this] { frame_->routeCommand(cmd::kFileNew); });
        // Both builds of a row end in a four-group layout, so groups left from the first build
        // would raise the count above 4. For type 1 the second build is type 21 with 16 items in
        // the third group; for every other row it is type 1 with 2. The same grid pointer stays in
        // use across the rebuild.
        QCOMPARE(grid->propertyCount(), 4);
        QCOMPARE(grid->property(2)->subItemCount(), type == 1 ? 16 : 2);
    }

    void typeDialogOkWithoutSelectionAndEnter() {
        MessageRecorder messages;
        // This first New gives the dialog a previous choice, 11. The second dialog below must open
        // with nothing selected and still fall back on that code when Enter is pressed.
        AnswerTypeDialog(RowOf(11), [this] { frame_->routeCommand(cmd::kFileNew); });
        QStringList seen;
        int selectedAtStart = -1;
        QString row3;
        bool openAfterOk = false;
        const auto watch = WhenModal([&](QWidget* w) {
            auto* dialog = qobject_cast<CChooseView*>(w);
            // The comma with void() discards the bool returned by close(), so the lambda's return
            // type stays void. Any other modal window is closed here so that it cannot block the
            // test.
            if (!dialog) return w->close(), void();
            selectedAtStart = static_cast<int>(dialog->list()->selectedItems().size());
            row3 = dialog->list()->topLevelItem(3)->text(0);
            QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
            // Copied between the click and the Enter key, so the recorded message can only be the
            // answer to OK without a selection.
            seen = messages.texts;
            openAfterOk = dialog->isVisible();
            // Enter in the list accepts with the code of the last "OK".
            dialog->list()->setFocus();
            QTest::keyClick(dialog->list(), Qt::Key_Return);
            // If Enter did not accept, the dialog is rejected so the test can finish. It still
            // fails then, because a cancelled New leaves an empty grid and three groups are
            // expected at the end.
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

    // The type column is a quarter of the list, the description the rest, at the first New as at
    // any later one, and every designation reads whole in it.
    void typeDialogColumnsFitTheirTexts() {
        // The second pass opens the dialog again in the same frame, which catches a column width
        // that is right only the first time.
        for (int time = 0; time < 2; ++time) {
            // Zeros make a dialog that never appeared fail: the quarter check would pass with 0
            // against 0, but the text check would compare 0 + 8 with a width of 0.
            int typeWidth = 0, listWidth = 0, widest = 0;
            const auto watch = WhenModal([&](QWidget* w) {
                auto* dialog = qobject_cast<CChooseView*>(w);
                if (!dialog) return w->close(), void();
                QTreeWidget* list = dialog->list();
                typeWidth = list->header()->sectionSize(0);
                // The viewport is the area the columns share, without the list's frame or a
                // vertical scroll bar, so it is the right base for the quarter.
                listWidth = list->viewport()->width();
                for (int row = 0; row < list->topLevelItemCount(); ++row)
                    widest = std::max(
                        widest, list->fontMetrics().horizontalAdvance(list->topLevelItem(row)->text(0)));
                dialog->reject();
            });
            frame_->routeCommand(cmd::kFileNew);
            // The tolerance absorbs rounding. A viewport of 402 pixels gives 402 / 4 = 100 in
            // integer division, and widths from 98 to 102 are accepted.
            QVERIFY2(std::abs(typeWidth - listWidth / 4) <= 2,
                     qPrintable(QStringLiteral("%1 of %2").arg(typeWidth).arg(listWidth)));
            // The 8 extra pixels stand for the cell's margins around the text. A column exactly as
            // wide as the longest designation could still show it cut off.
            QVERIFY2(widest + 8 <= typeWidth,
                     qPrintable(QStringLiteral("%1 in %2").arg(widest).arg(typeWidth)));
        }
    }

    // The dialog's own caption; the row under the mouse is the selected one (track select).
    void typeDialogCaptionAndTrackSelect() {
        MessageRecorder messages;  // "Выберите модуль" if hovering did not select
        QString caption;
        int selectedRow = -1;
        const auto watch = WhenModal([&](QWidget* w) {
            auto* dialog = qobject_cast<CChooseView*>(w);
            if (!dialog) return w->close(), void();
            caption = dialog->windowTitle();
            QTreeWidget* list = dialog->list();
            // Two rows are visited so that the selection has to follow the mouse, not just appear
            // once. Ending on row 2 after row 4 would expose a selection that sticks to the first
            // row touched.
            for (int row : {4, 2}) {
                const QRect r = list->visualItemRect(list->topLevelItem(row));
                // The event is built by hand with no button pressed, so hovering alone has to
                // select. Item views take mouse events on the viewport, and visualItemRect gives
                // viewport coordinates, so the centre of the row needs no conversion for the local
                // position.
                QMouseEvent move(QEvent::MouseMove, r.center(), list->viewport()->mapToGlobal(r.center()),
                                 Qt::NoButton, Qt::NoButton, Qt::NoModifier);
                // sendEvent delivers synchronously, so the selection is already updated when it is
                // read below.
                QApplication::sendEvent(list->viewport(), &move);
            }
            const QList<QTreeWidgetItem*> selected = list->selectedItems();
            // With no row or several rows selected the index stays -1, so the later comparison
            // with 2 also proves that exactly one row was selected.
            if (selected.size() == 1) selectedRow = list->indexOfTopLevelItem(selected.front());
            QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
            if (dialog->isVisible()) dialog->reject();
        });
        frame_->routeCommand(cmd::kFileNew);
        QCOMPARE(caption, QStringLiteral("Выбор типа модуля"));
        QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join('|')));
        QCOMPARE(selectedRow, 2);
        // OK was pressed with only the hovered row selected, so type 20 can come only from row 2.
        QCOMPARE(view_->record().moduleTypeCode(), 20);
    }

    // With no earlier OK in this frame, Enter accepts code 0, which is a real type with four
    // groups. Earlier tests have chosen other types by now, so the remembered code must not
    // outlive the frame.
    void enterAtOnceTakesTheCodeNeverChosen() {
        const auto watch = WhenModal([](QWidget* w) {
            auto* dialog = qobject_cast<CChooseView*>(w);
            if (dialog) QTest::keyClick(dialog->list(), Qt::Key_Enter);
            // If the key had no effect, or the window is some other one, closing it lets the test
            // go on to its checks.
            if (w->isVisible()) w->close();
        });
        frame_->routeCommand(cmd::kFileNew);
        QCOMPARE(view_->record().moduleTypeCode(), 0);
        QCOMPARE(view_->moduleGrid()->propertyCount(), 4);
        QVERIFY(frame_->paramSetOpen());
    }

    // Cancelling the type dialog is not the same as never choosing New: by then the old set has
    // been let go and the record reset. Save remains enabled, so the refusal has to come from the
    // command itself.
    void cancelledNewLeavesAnEmptyGridThatSaveRefuses() {
        AnswerTypeDialog(RowOf(0), [this] { frame_->routeCommand(cmd::kFileNew); });
        // The address is moved away from 1 so that the later check for 1 proves a reset and not an
        // untouched default.
        TypeIntoItem(view_->moduleGrid(), view_->moduleItem({0, 0}), QStringLiteral("9"));
        {
            // The inner block ends this recorder before the next one is created, so the question
            // about the modified address is not counted with the messages of the save.
            MessageRecorder discard(MessageAnswer::Discard);  // the modified address is let go
            AnswerTypeDialog(-1, [this] { frame_->routeCommand(cmd::kFileNew); });
        }
        QCOMPARE(view_->moduleGrid()->propertyCount(), 0);
        QCOMPARE(view_->record().integer(field::address), 1);  // reset before the dialog
        QVERIFY(frame_->action(cmd::kFileSave)->isEnabled());

        MessageRecorder messages;
        FileChooser files;
        files.savePath = dir_.filePath("hidden.qrt");
        frame_->routeCommand(cmd::kFileSave);
        QCOMPARE(messages.texts.size(), 1);
        // Exactly one message and no file dialog: the refusal comes before a path is asked for.
        QVERIFY(files.asked.empty());
        QVERIFY(!QFile::exists(files.savePath));
    }

    void saveWritesTheFileLayersBytes() {
        AnswerTypeDialog(RowOf(11), [this] { frame_->routeCommand(cmd::kFileNew); });
        // The braces hold the group and the item index. For type 11, {2, 1} is the second filter
        // value, {1, 1} the time-out and {0, 2} the parity, so the edits cover an integer, a
        // fraction and a picked text.
        TypeIntoItem(view_->moduleGrid(), view_->moduleItem({2, 1}), QStringLiteral("200"));
        TypeIntoItem(view_->moduleGrid(), view_->moduleItem({1, 1}), QStringLiteral("2.5"));
        PickOption(view_->moduleGrid(), view_->moduleItem({0, 2}), QStringLiteral("Нечетность"));
        FileChooser files;
        files.savePath = dir_.filePath("set11.qrt");
        frame_->routeCommand(cmd::kFileSave);
        QCOMPARE(files.asked, std::vector<FileDialogMode>{FileDialogMode::Save});
        QCOMPARE(view_->record().integer(field::filterOne), 200);
        QCOMPARE(view_->record().text(field::parity), std::string("Нечетность"));
        // The two checks above show that the edits reached the record. This one shows that the
        // form adds nothing of its own to the file: its bytes are exactly the serialized record.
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
        // The directory is shared and may already hold files from earlier tests, so the listing is
        // compared with its earlier state rather than expected to be empty.
        const QStringList before = QDir(dir_.path()).entryList(QDir::Files);
        FileChooser files;  // empty path: the dialog was cancelled
        frame_->routeCommand(cmd::kFileSave);
        // One request shows that Save got as far as the file dialog, so the unchanged directory
        // results from the cancel and not from a refusal beforehand.
        QCOMPARE(files.asked.size(), std::size_t{1});
        QCOMPARE(QDir(dir_.path()).entryList(QDir::Files), before);
    }

    void openRebuildsTheGridFromAFixture() {
        // Only the fields to be recognised later are set; the rest keep the record's defaults.
        // That is why item {2, 1}, the second output, must read as switched off next to the first
        // one, which is switched on.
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
        // Indices in the record map straight to items here: powerOn(0) appears at {2, 0} and
        // safe(15) at {3, 15}, the first and the last of the 32 outputs' values.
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
        // Grid and record are both captured, since a failed Open could leave one of them changed
        // while the other still looks right.
        const auto recordBefore = SerializeRecord(view_->record());

        ModuleParamRecord other;
        // The damaged file holds type 20 while type 0 is open, so anything taken over from its
        // intact beginning before the error is found would show up in the grid, the record or the
        // built type.
        other.at(field::moduleType) = std::int32_t{20};
        auto bytes = SerializeRecord(other);
        bytes.resize(bytes.size() - 3);  // cut inside the last text
        const QString path = dir_.filePath("damaged-set.qrt");
        QVERIFY(WriteAll(path, bytes));

        // The modified address is not saved first; the question is asked, then the error shown.
        MessageRecorder messages(MessageAnswer::Discard);
        FileChooser files;
        files.openPath = path;
        frame_->routeCommand(cmd::kFileOpen);
        QCOMPARE(messages.texts.size(), 2);
        // The question about the modified address comes first, so the error is the last of the two
        // messages.
        QVERIFY2(messages.texts.back().contains(QStringLiteral("damaged-set.qrt")),
                 qPrintable(messages.texts.back()));
        QCOMPARE(Snapshot(view_->moduleGrid()), gridBefore);
        QCOMPARE(SerializeRecord(view_->record()), recordBefore);
        QCOMPARE(view_->builtModuleType(), 0);

        // A file that is not there at all.
        messages.texts.clear();
        files.openPath = dir_.filePath("missing.qrt");
        frame_->routeCommand(cmd::kFileOpen);
        QCOMPARE(messages.texts.size(), 2);
        QVERIFY(messages.texts.back().contains(QStringLiteral("missing.qrt")));
        QCOMPARE(Snapshot(view_->moduleGrid()), gridBefore);
    }

    // A module type without a layout: the file's common groups are shown (not the values of
    // the set shown before), and an unchanged set saves back byte for byte.
    void openOfAnUnknownTypeShowsTheCommonGroupsAndSavesBackByteForByte() {
        // Opening a type 20 set first puts other values and four groups on screen, so leftovers
        // would be noticed.
        AnswerTypeDialog(RowOf(20), [this] { frame_->routeCommand(cmd::kFileNew); });
        ModuleParamRecord fixture;
        fixture.at(field::moduleType) = std::int32_t{kUnknownModuleType};
        fixture.at(field::address) = std::int32_t{12};
        fixture.at(field::parity) = std::string("Четность");
        fixture.at(field::watchdogTimeout) = 2.5f;
        const QString path = dir_.filePath("unknown.qrt");
        QVERIFY(WriteAll(path, SerializeRecord(fixture)));
        FileChooser files;
        files.openPath = path;
        frame_->routeCommand(cmd::kFileOpen);
        QCOMPARE(view_->moduleGrid()->propertyCount(), 2);
        QCOMPARE(view_->moduleGrid()->property(0)->subItemCount(), 6);
        QCOMPARE(view_->moduleGrid()->property(1)->subItemCount(), 3);
        QCOMPARE(view_->moduleItem({0, 0})->formatProperty(), QStringLiteral("12"));
        QCOMPARE(view_->moduleItem({0, 2})->formatProperty(), QStringLiteral("Четность"));
        QCOMPARE(view_->moduleItem({1, 1})->formatProperty(), QStringLiteral("2.5"));
        QVERIFY(frame_->paramSetOpen());
        QCOMPARE(view_->infoText(0), ToQ(std::string(ModuleTypeText(kUnknownModuleType))));
        // Showing only part of the layout must not count as an edit, or the user would be asked to
        // save a file that was merely opened.
        QVERIFY(!view_->isModified());
        files.savePath = dir_.filePath("unknown-again.qrt");
        frame_->routeCommand(cmd::kFileSave);
        // The type code has no layout and many fields have no item, so the save has to take them
        // from the loaded record and not rebuild them from the grid.
        QCOMPARE(ReadAll(files.savePath), ReadAll(path));
        // An edit of a shown value is what the next save stores.
        TypeIntoItem(view_->moduleGrid(), view_->moduleItem({0, 0}), QStringLiteral("13"));
        // Saves over the same path. Loading it back shows the edited address beside the unchanged
        // type code, so an edit does not replace the unknown type with a known one.
        frame_->routeCommand(cmd::kFileSave);
        ModuleParamRecord back;
        QVERIFY(LoadParamFile(files.savePath.toStdString(), back).ok);
        QCOMPARE(back.integer(field::address), 13);
        QCOMPARE(back.moduleTypeCode(), kUnknownModuleType);
    }

    // A file of the other tool with a time-out of 25.9 s (its item checks only the integer
    // part): opened as 25.5 s with a notice naming the field and the file; saved, it opens as is.
    void otherToolTimeoutOpensAsTheLargestWithANotice() {
        // The bytes are put together by hand because the time-out goes in raw, which allows a
        // value that the form's own item would refuse.
        const auto bytes = FileBytes()
                               .common(9, u"19200", u"Четность", u"2", u"Modbus RTU", u"Отключен", u"Включен",
                                       {0x33, 0x33, 0xCF, 0x41}, u"Включен", 11)
                               .i32(3)
                               .i32(4)
                               .bytes;
        const QString path = dir_.filePath("other-tool.qrt");
        QVERIFY(WriteAll(path, bytes));
        MessageRecorder messages;
        FileChooser files;
        files.openPath = path;
        frame_->routeCommand(cmd::kFileOpen);
        QCOMPARE(view_->moduleGrid()->propertyCount(), 3);
        QCOMPARE(view_->moduleItem({1, 1})->formatProperty(), QStringLiteral("25.5"));
        // Compares the stored value as well as the text, because the stored one is what the next
        // save writes.
        QCOMPARE(view_->moduleItem({1, 1})->value(), ParamValue(25.5f));
        QCOMPARE(view_->moduleItem({0, 0})->formatProperty(), QStringLiteral("9"));
        QCOMPARE(messages.texts.size(), 1);
        QVERIFY2(messages.texts.front().contains(QStringLiteral("other-tool.qrt")),
                 qPrintable(messages.texts.front()));
        QVERIFY2(
            messages.texts.front().contains(QStringLiteral("«Тайм-аут системного строжевого таймера, сек»")),
            qPrintable(messages.texts.front()));
        // Lowering the time-out while opening does not mark the set as modified; the notice is the
        // only sign of it.
        QVERIFY(!view_->isModified());

        files.savePath = dir_.filePath("ours.qrt");
        frame_->routeCommand(cmd::kFileSave);
        // Cleared after the save so that the check below concerns only the second Open. The saved
        // file now holds 25.5, so no notice is due.
        messages.texts.clear();
        files.openPath = files.savePath;
        frame_->routeCommand(cmd::kFileOpen);
        QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join('|')));
        QCOMPARE(view_->moduleItem({1, 1})->value(), ParamValue(25.5f));
    }

    // What the time-out item takes is what it shows: rounded to tenths, or refused.
    void aTypedTimeoutIsKeptAsShownAndSavedAsOpened_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<float>("value");
        // The limit applies to the rounded value: 25.54 becomes 25.5 and is taken, while 25.56
        // would become 25.6 and is refused, leaving the item at its initial 10.0.
        QTest::newRow("25.54 is 25.5") << "25.54" << true << 25.5f;
        QTest::newRow("25.56 would be 25.6") << "25.56" << false << 10.0f;
        QTest::newRow("12.34 is 12.3") << "12.34" << true << 12.3f;
    }
    void aTypedTimeoutIsKeptAsShownAndSavedAsOpened() {
        QFETCH(QString, typed);
        QFETCH(bool, taken);
        QFETCH(float, value);
        AnswerTypeDialog(RowOf(0), [this] { frame_->routeCommand(cmd::kFileNew); });
        MessageRecorder messages;
        TypeIntoItem(view_->moduleGrid(), view_->moduleItem({1, 1}), typed);
        // An item that showed 12.3 but kept 12.34 would fail here, because the stored float has to
        // equal the literal 12.3f.
        QCOMPARE(view_->moduleItem({1, 1})->value(), ParamValue(value));
        QCOMPARE(messages.texts.isEmpty(), taken);
        // After a refusal the item still holds its old value, so there is nothing further to save
        // and reopen.
        if (!taken) return;
        FileChooser files;
        files.savePath = dir_.filePath("typed.qrt");
        frame_->routeCommand(cmd::kFileSave);
        QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join('|')));
        // A new set puts the time-out back to 10.0, so the typed value can come back only from the
        // file. The recorder is still active, so the check further down also proves that this New
        // asked nothing after the save.
        AnswerTypeDialog(RowOf(20), [this] { frame_->routeCommand(cmd::kFileNew); });
        files.openPath = files.savePath;
        frame_->routeCommand(cmd::kFileOpen);
        QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join('|')));
        QCOMPARE(view_->moduleItem({1, 1})->value(), ParamValue(value));
        QCOMPARE(view_->moduleItem({1, 1})->formatProperty(), QString::number(value, 'f', 1));
    }

    // Exit (the window's close), New and Open ask before modified values are let go.
    void unsavedWorkIsAskedAbout_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<bool>("modified");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("save");  // 0 written, 1 save dialog cancelled, 2 save fails
        // The enum values are kept as ints to fit the table's int column and are cast back when
        // the recorder is created.
        const int answers[] = {int(MessageAnswer::Save), int(MessageAnswer::Discard),
                               int(MessageAnswer::Cancel)};
        const char* answerNames[] = {"Save", "Don't save", "Cancel"};
        const char* saveNames[] = {"saved", "dialog cancelled", "save fails"};
        for (int command : {cmd::kFileNew, cmd::kFileOpen, cmd::kAppExit}) {
            const char* commandName = command == cmd::kFileNew    ? "New"
                                      : command == cmd::kFileOpen ? "Open"
                                                                  : "Exit";
            // Cancel is the telling answer for an unmodified set: if the question were asked by
            // mistake, it would stop the command and the row would fail.
            QTest::addRow("%s, not modified", commandName)
                << command << false << int(MessageAnswer::Cancel) << 0;
            for (int a = 0; a < 3; ++a)
                for (int sv = 0; sv < (a == 0 ? 3 : 1); ++sv)
                    QTest::addRow("%s, modified, %s%s%s", commandName, answerNames[a], a == 0 ? ", " : "",
                                  a == 0 ? saveNames[sv] : "")
                        << command << true << answers[a] << sv;
        }
    }
    void unsavedWorkIsAskedAbout() {
        QFETCH(int, command);
        QFETCH(bool, modified);
        QFETCH(int, answer);
        QFETCH(int, save);
        // Three different types tell the outcomes apart: 11 is the set at risk, 20 the one New
        // creates and 21 the one Open loads.
        AnswerTypeDialog(RowOf(11), [this] { frame_->routeCommand(cmd::kFileNew); });
        if (modified) TypeIntoItem(view_->moduleGrid(), view_->moduleItem({2, 0}), QStringLiteral("77"));
        QCOMPARE(view_->isModified(), modified);
        const QStringList gridBefore = Snapshot(view_->moduleGrid());

        ModuleParamRecord other;
        other.at(field::moduleType) = std::int32_t{21};
        const QString otherPath = dir_.filePath("other.qrt");
        QVERIFY(WriteAll(otherPath, SerializeRecord(other)));

        MessageRecorder messages(static_cast<MessageAnswer>(answer));
        FileChooser files;
        files.openPath = otherPath;
        // An empty path plays the cancelled dialog. The last path lies in a folder that is never
        // created, so the file cannot be opened for writing.
        files.savePath = save == 0   ? dir_.filePath("kept.qrt")
                         : save == 1 ? QString()
                                     : dir_.filePath("no-such-folder/kept.qrt");
        if (command == cmd::kFileNew)
            AnswerTypeDialog(RowOf(20), [&] { frame_->routeCommand(command); });
        else
            frame_->routeCommand(command);

        const bool asked = modified;
        // The command continues when nothing is at risk, when the changes are discarded, or when
        // they were really written. Save followed by a cancelled dialog (save == 1) gives false,
        // the same as Cancel.
        const bool goesOn = !modified || answer == int(MessageAnswer::Discard) ||
                            (answer == int(MessageAnswer::Save) && save == 0);
        if (asked) {
            QVERIFY(!messages.texts.isEmpty());
            QCOMPARE(messages.texts.front(),
                     QStringLiteral("Параметры модуля изменены и не сохранены. Сохранить их в файл?"));
            QCOMPARE(messages.buttons.front(), MessageButtons::SaveDiscardCancel);
        } else {
            QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join('|')));
        }
        const bool saveAsked = asked && answer == int(MessageAnswer::Save);
        // Open also records its own request in files.asked, so only the Save entries are counted.
        QCOMPARE(std::count(files.asked.begin(), files.asked.end(), FileDialogMode::Save), saveAsked ? 1 : 0);
        if (saveAsked && save == 2) {
            // The question comes first and the failure second, and the failure has to name the
            // path that could not be written.
            QCOMPARE(messages.texts.size(), 2);
            QVERIFY(messages.texts.back().contains(QStringLiteral("no-such-folder")));
        }
        if (saveAsked && save == 0) {
            ModuleParamRecord saved;
            QVERIFY(LoadParamFile(files.savePath.toStdString(), saved).ok);
            QCOMPARE(saved.integer(field::filterZero), 77);
        }
        if (!goesOn) {
            // Nothing changed: the set, its values and their modified mark stay.
            QCOMPARE(Snapshot(view_->moduleGrid()), gridBefore);
            QVERIFY(view_->isModified());
            QCOMPARE(view_->record().moduleTypeCode(), 11);
            QVERIFY(frame_->isVisible());
            // When Open is stopped it must not go on to ask for a file, so the last request, if
            // there is one, has to be the save.
            QVERIFY(files.asked.empty() || files.asked.back() == FileDialogMode::Save);
            return;
        }
        if (command == cmd::kAppExit) {
            QVERIFY(!frame_->isVisible());
        } else {
            QVERIFY(frame_->isVisible());
            QCOMPARE(view_->record().moduleTypeCode(), command == cmd::kFileNew ? 20 : 21);
            // Both new sets have four groups and the old type 11 set has three, so this also shows
            // that the grid was rebuilt.
            QCOMPARE(view_->moduleGrid()->propertyCount(), 4);
            QVERIFY(!view_->isModified());
        }
    }

    // Close keeps its own question; a save that does not happen leaves the set open.
    void closeKeepsTheSetWhenTheSaveDoesNotHappen_data() {
        QTest::addColumn<QString>("savePath");
        QTest::newRow("save dialog cancelled") << QString();
        QTest::newRow("save fails") << QStringLiteral("no-such-folder/closed.qrt");
    }
    void closeKeepsTheSetWhenTheSaveDoesNotHappen() {
        QFETCH(QString, savePath);
        AnswerTypeDialog(RowOf(10), [this] { frame_->routeCommand(cmd::kFileNew); });
        TypeIntoItem(view_->moduleGrid(), view_->moduleItem({0, 0}), QStringLiteral("44"));
        const QStringList before = Snapshot(view_->moduleGrid());
        // In the question asked by Close, Ok means save first, so both rows reach the save dialog
        // and differ only in how the save then fails to happen.
        MessageRecorder messages(MessageAnswer::Ok);
        FileChooser files;
        // An empty name has to stay empty: filePath would turn it into the path of the directory
        // itself, which is no longer a cancelled dialog.
        files.savePath = savePath.isEmpty() ? QString() : dir_.filePath(savePath);
        frame_->routeCommand(cmd::kFileClose);
        // Only the first message is compared, as a failing save can add its own message after the
        // question.
        QCOMPARE(messages.texts.front(), QStringLiteral("Сохранить файл"));
        QCOMPARE(files.asked.size(), std::size_t{1});
        QCOMPARE(Snapshot(view_->moduleGrid()), before);
        QVERIFY(frame_->paramSetOpen());
        QVERIFY(view_->factoryModuleBox()->isEnabled());
        QCOMPARE(view_->infoText(0), ToQ(std::string(ModuleTypeText(10))));
    }

    void closeAsksClearsAndDisables_data() {
        QTest::addColumn<bool>("save");
        // This row has to stay first. Both rows use closed.qrt in the shared directory, and this
        // one expects the file to be absent, which would no longer hold after the saving row.
        QTest::newRow("Cancel only skips saving") << false;
        QTest::newRow("OK saves first") << true;
    }
    void closeAsksClearsAndDisables() {
        QFETCH(bool, save);
        AnswerTypeDialog(RowOf(10), [this] { frame_->routeCommand(cmd::kFileNew); });
        // Connection and a third info text are set so that the checks below see Close undo
        // something. On a newly opened frame those values could already be in their cleared state.
        frame_->setConnected(true);
        view_->setInfoText(2, QStringLiteral("01.02"));
        MessageRecorder messages(save ? MessageAnswer::Ok : MessageAnswer::Cancel);
        FileChooser files;
        files.savePath = dir_.filePath("closed.qrt");
        frame_->routeCommand(cmd::kFileClose);
        // The set was never edited, yet the question is asked: Close does not depend on the
        // modified mark, unlike New, Open and Exit. Cancel here still closes the set.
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
    // Qt removes the directory and its contents when the test object is destroyed, so the files
    // need no separate cleanup.
    QTemporaryDir dir_;
};

// Creates the application object before the tests and runs the private slots in the order they are
// declared. The class has Q_OBJECT in a source file, so the generated moc code has to be included
// after it.
QTEST_MAIN(FilesTest)
#include "test_ui_files.moc"
