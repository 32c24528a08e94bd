// Property grid items edited through their in-place editors, and the form's
// reactions to changed values in both grids and to the two factory-value boxes.
#include <QCheckBox>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <memory>

#include "CNumberComProp.h"
#include "ComGrid.h"
#include "CommandIds.h"
#include "MainFrame.h"
#include "MainView.h"
#include "PropertyGrid1Digits.h"
#include "PropertyGridCtrls.h"
#include "UiTestSupport.h"
#include "ValueText.h"
#include "file/ParamFile.h"

namespace {
// Drives the property grids of a real main frame through their in-place editors and checks what
// follows: stored values, shown texts, bold marks, enabled items, change signals and the two
// factory boxes. Each test gets its own frame with a new document of module type 0, so the
// defaults expected here (address 1, Modbus RTU, timeout 10.0) are those of that type. Positions
// are group and item, both counted from zero, which is why comments below call the protocol 0.4.
// Edits reach the grid items at once, while the document's record stays as it was until the grid
// is collected.
constexpr GridPos kAddress{0, 0}, kSpeed{0, 1}, kProtocol{0, 4}, kChecksum{0, 5}, kTimeout{1, 1},
    kFilterZero{2, 0};
}

class GridTest : public MainFrameTest {
    Q_OBJECT
  private slots:
    // Test mode sends QStandardPaths to separate folders, so it has to be on before the first
    // frame opens or the run could touch the user's own files.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Qt Test runs this before every test and every data row. A failed check here skips the test
    // body, so no test works on a form of another module type.
    void init() {
        openFrame();
        // The command goes in as a callback, so the type dialog it raises can be answered with
        // choice 0 while the command is still running.
        AnswerTypeDialog(0, [this] { frame_->routeCommand(cmd::kFileNew); });
        QCOMPARE(view_->builtModuleType(), 0);
    }
    void cleanup() { closeFrame(); }

    void textConversions_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("integer");
        QTest::addColumn<double>("real");
        QTest::newRow("plain") << "255" << 255 << 255.0;
        QTest::newRow("fraction") << "12.7" << 12 << 12.7;
        QTest::newRow("point only") << "." << 0 << 0.0;
        // Leading blanks are skipped, the sign is kept and reading stops at the first character
        // that does not belong to the number.
        QTest::newRow("blanks and sign") << "  -7x" << -7 << -7.0;
        // The integer reading stops at the largest 32-bit value instead of wrapping; the real
        // reading keeps the full number.
        QTest::newRow("beyond 32 bits") << "99999999999" << 2147483647 << 99999999999.0;
        QTest::newRow("trailing point") << "5." << 5 << 5.0;
        QTest::newRow("empty") << "" << 0 << 0.0;
    }
    void textConversions() {
        QFETCH(QString, text);
        QFETCH(int, integer);
        QFETCH(double, real);
        QCOMPARE(LeadingInteger(text), integer);
        QCOMPARE(LeadingReal(text), real);
    }

    void formats() {
        QCOMPARE(FormatNumber("%.1f", 10.0f), QStringLiteral("10.0"));
        QCOMPARE(FormatNumber("%d", std::int32_t{-3}), QStringLiteral("-3"));
        QCOMPARE(FormatNumber("%u", std::int32_t{15}), QStringLiteral("15"));
        QCOMPARE(FormatNumber("%s", std::int32_t{15}), QString());  // no f, d or u: empty
        // Two conversions are refused as well: only one argument is passed, so a second one would
        // have nothing to print.
        QCOMPARE(FormatNumber("%d %d", std::int32_t{15}), QString());
        QCOMPARE(FormatNumber("x", std::int32_t{15}), QString());
    }

    void addressOutsideRangeIsRefused() {
        MessageRecorder messages;
        CPropertyItem* address = view_->moduleItem(kAddress);
        QSignalSpy changed(view_->moduleGrid(), &CPropertyGrid::propertyChanged);
        // Both sides of 1..255, and a lone point, which reads as 0 and so falls below the range.
        // From the second round on, the text is typed while the editor is still open from the
        // refusal before.
        for (const QString& typed : {QStringLiteral("0"), QStringLiteral("256"), QStringLiteral(".")}) {
            TypeIntoItem(view_->moduleGrid(), address, typed);
            // The refused text keeps the editor open.
            QCOMPARE(view_->moduleGrid()->editingItem(), address);
        }
        // Exactly one message per refused text; a repeated message, for instance on loss of focus,
        // would make the list longer.
        QCOMPARE(messages.texts, QStringList(3, QStringLiteral("Значение должно быть от 1 до 255.")));
        QCOMPARE(address->value(), ParamValue(std::int32_t{1}));
        QCOMPARE(changed.count(), 0);
        // The flag is static, so if it stayed set after the message closed it would carry over to
        // later edits.
        QVERIFY(!PropertyGrid1Digits::rangeMessageShown);

        TypeIntoItem(view_->moduleGrid(), address, QStringLiteral("255"));
        QCOMPARE(view_->moduleGrid()->editingItem(), nullptr);
        QCOMPARE(address->value(), ParamValue(std::int32_t{255}));
        QCOMPARE(address->formatProperty(), QStringLiteral("255"));
        // Column 1 is drawn bold once the value differs from its reference, here 255 against 1.
        QVERIFY(address->font(1).bold());
        // Once for the item, once for its group.
        QCOMPARE(changed.count(), 2);
        // The order matters too: the item is reported first, then its parent group, so a listener
        // gets two signals for one edit.
        QCOMPARE(changed.at(0).at(0).value<CPropertyItem*>(), address);
        QCOMPARE(changed.at(1).at(0).value<CPropertyItem*>(), address->parentGroup());
        QCOMPARE(messages.texts.size(), 3);
    }

    void numberEditorTakesOnlyDigitsAndPoint() {
        QLineEdit* editor = OpenLineEditor(view_->moduleGrid(), view_->moduleItem(kFilterZero));
        QVERIFY(editor);
        editor->clear();
        // Keys are sent one by one so that the editor can judge each of them. The letters, the
        // minus and the comma are dropped, which leaves 1234 and the point.
        QTest::keyClicks(editor, QStringLiteral("1a2-3,4.x"));
        QCOMPARE(editor->text(), QStringLiteral("1234."));
    }

    void timeoutTenthsMustFitTheModule_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<float>("value");
        QTest::newRow("25.5 is the largest") << "25.5" << true << 25.5f;
        QTest::newRow("0 is the smallest") << "0" << true << 0.0f;
        QTest::newRow("point only is 0") << "." << true << 0.0f;
        // The module takes tenths in one byte: 25.5 s is 255 and still fits, but 25.9 s is 259,
        // which would wrap to 259 - 256 = 3, or 0.3 s. A refused row expects the default 10.0 to
        // remain.
        QTest::newRow("25.9 would reach the module as 0.3 s") << "25.9" << false << 10.0f;
        QTest::newRow("26") << "26" << false << 10.0f;
    }
    void timeoutTenthsMustFitTheModule() {
        QFETCH(QString, typed);
        QFETCH(bool, taken);
        QFETCH(float, value);
        MessageRecorder messages;
        CPropertyItem* timeout = view_->moduleItem(kTimeout);
        TypeIntoItem(view_->moduleGrid(), timeout, typed);
        QCOMPARE(timeout->value(), ParamValue(value));
        // A message appears exactly when the value is refused.
        QCOMPARE(messages.texts.isEmpty(), taken);
        if (!taken) QCOMPARE(messages.texts.front(), QStringLiteral("Значение должно быть от 0 до 25."));
    }

    void typingTheShownTextChangesNothing() {
        MessageRecorder messages;
        CPropertyItem* timeout = view_->moduleItem(kTimeout);
        QSignalSpy changed(view_->moduleGrid(), &CPropertyGrid::propertyChanged);
        QCOMPARE(timeout->formatProperty(), QStringLiteral("10.0"));
        // The edit is really committed, but with the text already shown, so it must count as no
        // change at all.
        TypeIntoItem(view_->moduleGrid(), timeout, QStringLiteral("10.0"));
        QCOMPARE(changed.count(), 0);
        QVERIFY(!timeout->isModified());
        QVERIFY(!timeout->font(1).bold());
        QVERIFY(messages.texts.isEmpty());
    }

    void listItemsOfferOnlyTheirOptions() {
        QComboBox* combo = OpenListEditor(view_->moduleGrid(), view_->moduleItem(kSpeed));
        QVERIFY(combo);
        QVERIFY(!combo->isEditable());
        QCOMPARE(combo->count(), 9);
        QCOMPARE(combo->currentText(), QStringLiteral("115200"));
    }

    void dconInTheComGridEnablesItem7() {
        CPropertyGridCtrlCom* grid = view_->comGrid().grid();
        // setChecked() ticks the box without the clicked() signal a mouse click gives, so the test
        // gets the ticked state alone.
        view_->comGrid().factoryBox()->setChecked(true);
        PickOption(grid, view_->comGrid().item(ComItem::Protocol), QStringLiteral("DCON"));
        QVERIFY(view_->comGrid().item(ComItem::DconChecksum)->isEnabled());
        QVERIFY(!view_->comGrid().factoryBox()->isChecked());
        PickOption(grid, view_->comGrid().item(ComItem::Protocol), QStringLiteral("Modbus RTU"));
        QVERIFY(!view_->comGrid().item(ComItem::DconChecksum)->isEnabled());
        // Any other item unticks box 1037 too.
        view_->comGrid().factoryBox()->setChecked(true);
        // 300 is taken here, although the address in the module grid ends at 255.
        TypeIntoItem(grid, view_->comGrid().item(ComItem::Address), QStringLiteral("300"));
        QCOMPARE(view_->comGrid().item(ComItem::Address)->value(), ParamValue(std::int32_t{300}));
        QVERIFY(!view_->comGrid().factoryBox()->isChecked());
    }

    void dconInTheModuleGridEnablesItem05() {
        view_->factoryModuleBox()->setChecked(true);
        PickOption(view_->moduleGrid(), view_->moduleItem(kProtocol), QStringLiteral("DCON"));
        QVERIFY(view_->moduleItem(kChecksum)->isEnabled());
        QVERIFY(!view_->factoryModuleBox()->isChecked());
        // Changing some other item must not recompute the checksum item to disabled while the
        // protocol is still DCON.
        TypeIntoItem(view_->moduleGrid(), view_->moduleItem(kAddress), QStringLiteral("9"));
        QVERIFY(view_->moduleItem(kChecksum)->isEnabled());
        PickOption(view_->moduleGrid(), view_->moduleItem(kProtocol), QStringLiteral("Modbus RTU"));
        QVERIFY(!view_->moduleItem(kChecksum)->isEnabled());
    }

    void factoryModuleBoxPutsDefaultsAndStaysTicked() {
        CPropertyGrid* grid = view_->moduleGrid();
        // DCON comes first because the checksum item is enabled only under it. Every edit here
        // moves an item off its default, so the click has something to restore.
        PickOption(grid, view_->moduleItem(kProtocol), QStringLiteral("DCON"));
        PickOption(grid, view_->moduleItem(kChecksum), QStringLiteral("Включен"));
        TypeIntoItem(grid, view_->moduleItem(kAddress), QStringLiteral("77"));
        TypeIntoItem(grid, view_->moduleItem(kTimeout), QStringLiteral("2.5"));
        PickOption(grid, view_->moduleItem({3, 2}), QStringLiteral("Включен"));
        // Taken after the edits and before the click, to show that the click leaves the record
        // alone.
        const auto before = SerializeRecord(view_->record());

        QTest::mouseClick(view_->factoryModuleBox(), Qt::LeftButton);
        QVERIFY(view_->factoryModuleBox()->isChecked());
        QCOMPARE(view_->moduleItem(kAddress)->value(), ParamValue(std::int32_t{1}));
        QCOMPARE(view_->moduleItem(kProtocol)->formatProperty(), QStringLiteral("Modbus RTU"));
        QCOMPARE(view_->moduleItem(kTimeout)->value(), ParamValue(10.0f));
        QCOMPARE(view_->moduleItem({3, 2})->formatProperty(), QStringLiteral("Отключен"));
        // 0.5 keeps its value and its enabled state although 0.4 is Modbus now.
        QCOMPARE(view_->moduleItem(kChecksum)->formatProperty(), QStringLiteral("Включен"));
        QVERIFY(view_->moduleItem(kChecksum)->isEnabled());
        // The record takes the defaults only when the grid is collected.
        QCOMPARE(SerializeRecord(view_->record()), before);

        // Clicking again (unticking) puts the defaults the same way.
        TypeIntoItem(grid, view_->moduleItem(kAddress), QStringLiteral("5"));
        // Typing the address has already unticked the box, so the next click ticks it again and
        // turns 5 back into 1.
        QVERIFY(!view_->factoryModuleBox()->isChecked());
        QTest::mouseClick(view_->factoryModuleBox(), Qt::LeftButton);
        QVERIFY(view_->factoryModuleBox()->isChecked());
        QCOMPARE(view_->moduleItem(kAddress)->value(), ParamValue(std::int32_t{1}));
    }

    void factoryComBoxTwice() {
        CPropertyGridCtrlCom* grid = view_->comGrid().grid();
        // A made-up port gives the list a known entry on machines without serial ports. The list
        // is static, hence the reset at the end of the test.
        CNumberComProp::SetExtraPorts({"/tmp/qrt-test-port-a"});
        view_->comGrid().portItem()->RefreshPorts();
        const QString port = view_->comGrid().text(ComItem::Port);
        PickOption(grid, view_->comGrid().item(ComItem::Speed), QStringLiteral("9600"));
        PickOption(grid, view_->comGrid().item(ComItem::DataBits), QStringLiteral("7"));
        PickOption(grid, view_->comGrid().item(ComItem::Parity), QStringLiteral("Четность"));
        PickOption(grid, view_->comGrid().item(ComItem::StopBits), QStringLiteral("2"));
        TypeIntoItem(grid, view_->comGrid().item(ComItem::Address), QStringLiteral("42"));
        PickOption(grid, view_->comGrid().item(ComItem::Protocol), QStringLiteral("DCON"));
        PickOption(grid, view_->comGrid().item(ComItem::DconChecksum), QStringLiteral("Включен"));
        const auto before = SerializeRecord(view_->record());

        // The first click ticks the box and the second unticks it; both must put the factory
        // values.
        for (bool ticked : {true, false}) {
            QTest::mouseClick(view_->comGrid().factoryBox(), Qt::LeftButton);
            QCOMPARE(view_->comGrid().factoryBox()->isChecked(), ticked);
            // Listed in the numeric order of ComItem, as the cast below relies on it. Port,
            // protocol and checksum keep what was chosen; unlike the module grid, this one does
            // not go back to Modbus RTU.
            const QStringList expected = {port, "115200", "8", "Отсутствует", "1", "1", "DCON", "Включен"};
            for (int i = 0; i < 8; ++i) QCOMPARE(view_->comGrid().text(static_cast<ComItem>(i)), expected[i]);
            QCOMPARE(view_->comGrid().address(), 1);
            QVERIFY(view_->comGrid().item(ComItem::DconChecksum)->isEnabled());
            if (ticked) {
                // Moves the speed off 115200 and ticks the box again, so the second click is an
                // untick that still has a value to restore.
                PickOption(grid, view_->comGrid().item(ComItem::Speed), QStringLiteral("2400"));
                QVERIFY(!view_->comGrid().factoryBox()->isChecked());
                view_->comGrid().factoryBox()->setChecked(true);
            }
        }
        QCOMPARE(SerializeRecord(view_->record()), before);
        CNumberComProp::SetExtraPorts({});
    }

    void referenceValuesClearTheBoldMark() {
        CPropertyItem* filter = view_->moduleItem(kFilterZero);
        TypeIntoItem(view_->moduleGrid(), filter, QStringLiteral("200"));
        QVERIFY(filter->font(1).bold());
        // The current 200 becomes the reference, so the item counts as unmodified without its
        // value changing; the 3 set below then differs from 200.
        view_->makeModuleValuesReference();
        QVERIFY(!filter->font(1).bold());
        QVERIFY(!filter->isModified());
        QVERIFY(view_->setModuleItemValue(kFilterZero, std::int32_t{3}));
        QVERIFY(filter->isModified());
        // There is no such position, and the call reports that by returning false.
        QVERIFY(!view_->setModuleItemValue({7, 0}, std::int32_t{3}));
    }

    void endEditWithUpdateKeepsTheTypedValue() {
        QLineEdit* editor = OpenLineEditor(view_->comGrid().grid(), view_->comGrid().item(ComItem::Address));
        QVERIFY(editor);
        editor->clear();
        // No Enter follows: the text is still only in the open editor when the link settings are
        // read.
        QTest::keyClicks(editor, QStringLiteral("17"));
        // Reading the settings must first end the edit and take its text; otherwise the address
        // would still be the old one and the editor would stay open.
        const LinkSettings s = view_->comGrid().comLinkSettings();
        QCOMPARE(s.address, 17);
        QCOMPARE(s.speed, 115200);
        QVERIFY(s.protocol == Protocol::ModbusRtu);
        QVERIFY(!view_->comGrid().grid()->inplaceEditor());
    }

  private:
};

QTEST_MAIN(GridTest)
#include "test_ui_grid.moc"
