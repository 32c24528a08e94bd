// The main window and the test dialog on a real X display with a window manager
// (run-desktop.sh), driven by real pointer events through xdotool: the list editors of both
// grids, the test dialog's inputs list under a resting pointer, and its counter reset buttons;
// the checkout's timeline under the wheel and a drag.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTreeWidget>

#include "CNumberComProp.h"
#include "CheckoutView.h"
#include "ComGrid.h"
#include "CommandIds.h"
#include "MainFrame.h"
#include "MainView.h"
#include "PropertyGridCtrls.h"
#include "SimModule.h"
#include "TestView.h"
#include "TracePane.h"
#include "UiTestSupport.h"
#include "ValueText.h"
#include "model/GridLayout.h"

namespace {

constexpr GridPos kModuleSpeedItem{0, 1};
// The window manager and the machine may both be slow.
constexpr int kUiMs = 10000;

// The real pointer: the X server moves it and delivers the events to whatever window is there.
bool Xdotool(const QStringList& args) {
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

bool MoveTo(const QWidget* w, QPoint local) {
    const QPoint g = w->mapToGlobal(local);
    return Xdotool({"mousemove", "--sync", QString::number(g.x()), QString::number(g.y())});
}

bool ClickAt(const QWidget* w, QPoint local) {
    if (!MoveTo(w, local)) return false;
    // The application sees the move before the button.
    QTest::qWait(50);
    return Xdotool({"click", "1"});
}

bool Key(const QString& key) {
    return Xdotool({"key", key});
}

bool ListOpen(const QComboBox* combo) {
    return combo && combo->view()->isVisible();
}

QRect ValueCell(const CPropertyGrid* grid, const CPropertyItem* item) {
    const QRect row = grid->visualItemRect(item);
    const int x = grid->header()->sectionPosition(1);
    return {x, row.top(), grid->header()->sectionSize(1), row.height()};
}

QPoint ArrowOf(const QComboBox* combo) {
    QStyleOptionComboBox opt;
    opt.initFrom(combo);
    opt.editable = combo->isEditable();
    return combo->style()
        ->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, combo)
        .center();
}

}  // namespace

class DesktopTest : public MainFrameTest {
    Q_OBJECT
  private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() {
        openFrame();
        frame_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame_.get(), kUiMs));
    }
    void cleanup() { closeFrame(); }

    // One click opens the list, one more takes a value; the value comes back in the item.
    void listEditorsByMouse_data() {
        QTest::addColumn<bool>("moduleGrid");
        QTest::addColumn<QString>("how");
        for (const bool module : {false, true})
            for (const char* how : {"value", "name", "arrow"})
                QTest::addRow("%s grid, %s", module ? "module" : "COM", how)
                    << module << QString::fromLatin1(how);
    }
    void listEditorsByMouse() {
        QFETCH(bool, moduleGrid);
        QFETCH(QString, how);
        SimModule sim({"--type", "0"});
        QVERIFY(sim.started());
        CPropertyGrid* grid = view_->comGrid().grid();
        CPropertyItem* item = view_->comGrid().item(ComItem::Speed);
        if (moduleGrid) {
            connectTo(sim.path());
            QVERIFY(frame_->connected());
            grid = view_->moduleGrid();
            item = view_->moduleItem(kModuleSpeedItem);
        }
        QVERIFY(item);
        QCOMPARE(item->formatProperty(), QStringLiteral("115200"));

        const QRect cell = ValueCell(grid, item);
        if (how == QLatin1String("value")) {
            QVERIFY(ClickAt(grid->viewport(), cell.center()));
        } else if (how == QLatin1String("name")) {
            QVERIFY(ClickAt(grid->viewport(), QPoint(cell.left() / 2, cell.center().y())));
        } else {
            // The editor is open already (the keyboard's way in); its arrow opens the list.
            QVERIFY(grid->startEdit(item));
            auto* combo = qobject_cast<QComboBox*>(grid->inplaceEditor());
            QVERIFY(combo);
            QTest::qWait(100);
            QVERIFY(!ListOpen(combo));
            QVERIFY(ClickAt(combo, ArrowOf(combo)));
        }
        QTRY_VERIFY_WITH_TIMEOUT(ListOpen(qobject_cast<QComboBox*>(grid->inplaceEditor())), kUiMs);
        QPointer<QComboBox> combo = qobject_cast<QComboBox*>(grid->inplaceEditor());
        QCOMPARE(grid->editingItem(), item);

        const int row = combo->findText(QStringLiteral("9600"));
        QVERIFY(row >= 0);
        QAbstractItemView* list = combo->view();
        const QModelIndex index = list->model()->index(row, combo->modelColumn());
        list->scrollTo(index);
        QVERIFY(ClickAt(list->viewport(), list->visualRect(index).center()));

        QTRY_COMPARE_WITH_TIMEOUT(item->formatProperty(), QStringLiteral("9600"), kUiMs);
        QTRY_VERIFY_WITH_TIMEOUT(!grid->inplaceEditor(), kUiMs);
        QVERIFY(!ListOpen(combo));
    }

    // The keyboard keeps its way: an open editor steps through the options with the arrows.
    void listEditorByKeyboard() {
        CPropertyGrid* grid = view_->comGrid().grid();
        CPropertyItem* item = view_->comGrid().item(ComItem::Speed);
        QVERIFY(grid->startEdit(item));
        auto* combo = qobject_cast<QComboBox*>(grid->inplaceEditor());
        QVERIFY(combo);
        QTRY_VERIFY_WITH_TIMEOUT(combo->hasFocus(), kUiMs);
        const QString before = item->formatProperty();
        const QString next = combo->itemData(combo->currentIndex() + 1).toString();
        QVERIFY(!next.isEmpty());
        QVERIFY(Key(QStringLiteral("Down")));
        QTRY_COMPARE_WITH_TIMEOUT(item->formatProperty(), next, kUiMs);
        QVERIFY(before != next);
    }

    // The editor ends when the focus goes elsewhere in the window, its value unchanged.
    void listEditorClosesWhenFocusLeaves() {
        CPropertyGrid* grid = view_->comGrid().grid();
        CPropertyItem* item = view_->comGrid().item(ComItem::Speed);
        QVERIFY(ClickAt(grid->viewport(), ValueCell(grid, item).center()));
        QTRY_VERIFY_WITH_TIMEOUT(ListOpen(qobject_cast<QComboBox*>(grid->inplaceEditor())), kUiMs);
        // The first click outside closes the list, the second lands on the other control.
        QTreeWidget* info = view_->infoList();
        QVERIFY(ClickAt(info->viewport(), info->viewport()->rect().center()));
        QTRY_VERIFY_WITH_TIMEOUT(!ListOpen(qobject_cast<QComboBox*>(grid->inplaceEditor())), kUiMs);
        QVERIFY(ClickAt(info->viewport(), info->viewport()->rect().center()));
        QTRY_VERIFY_WITH_TIMEOUT(!grid->inplaceEditor(), kUiMs);
        QCOMPARE(item->formatProperty(), QStringLiteral("115200"));
    }

    // The pointer rests on the inputs list: the row under it is the selected one, and nothing
    // moves while the module is polled; then the reset button of input 2 resets counter 2.
    void testDialogUnderARestingPointer() {
        SimModule sim({"--type", "0"});
        QVERIFY(sim.started());
        connectTo(sim.path());
        QVERIFY(frame_->connected());

        bool ran = false;
        int scrollBefore = -1, scrollAfter = -2;
        QList<int> selectedRested, selectedAfter, selectedAtButton;
        int counter2 = -1;
        int hoveredRow = 3;
        bool buttonVisible = false;
        const auto watch = WhenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<CTestView*>(modal);
            if (!dialog) {
                modal->close();
                return;
            }
            ran = true;
            if (!QTest::qWaitForWindowExposed(dialog)) return;
            CListCtrlBtn* inputs = dialog->inputsList();
            const auto selected = [inputs] {
                QList<int> rows;
                for (const QModelIndex& i : inputs->selectionModel()->selectedRows()) rows << i.row();
                return rows;
            };
            const QRect rowRect = inputs->visualRect(inputs->model()->index(hoveredRow, 0));
            MoveTo(inputs->viewport(), rowRect.center());
            // Counter 2 counts the walking bit's edges: wait until it has one to reset.
            sim.waitForState([](const QJsonObject& s) { return s["holding"].toArray().at(35).toInt() > 0; });
            QTest::qWait(300);
            scrollBefore = inputs->verticalScrollBar()->value();
            selectedRested = selected();
            QTest::qWait(3000);
            scrollAfter = inputs->verticalScrollBar()->value();
            selectedAfter = selected();

            QPushButton* reset = inputs->button(2);
            buttonVisible =
                reset && reset->isVisible() && inputs->viewport()->rect().contains(reset->geometry());
            if (reset) {
                ClickAt(reset, reset->rect().center());
                sim.waitForState(
                    [&](const QJsonObject&) { return sim.requestsStartingWith("01 06 00 23") > 0; });
                counter2 = sim.requestsStartingWith("01 06 00 23");
                // The pointer on a row's button is on that row.
                selectedAtButton = selected();
            }
            modal->close();
        });
        MessageRecorder messages;
        frame_->routeCommand(cmd::kTesting);
        QVERIFY(ran);
        QCOMPARE(scrollAfter, scrollBefore);
        QCOMPARE(selectedRested, QList<int>{hoveredRow});
        QCOMPARE(selectedAfter, QList<int>{hoveredRow});
        QVERIFY(buttonVisible);
        QCOMPARE(selectedAtButton, QList<int>{2});
        // One reset, of counter 2 (register 35), and no other write at all.
        QCOMPARE(counter2, 1);
        QCOMPARE(sim.requestsStartingWith("01 06"), 1);
        QCOMPARE(messages.texts, QStringList());
    }

    // The module's line dies while the window is idle under a window manager: the window shows no
    // connection by itself, and the message says why, as after a failed Read.
    void lineKilledWhileIdle() {
        auto sim = std::make_unique<SimModule>(QStringList{"--type", "0"});
        QVERIFY(sim->started());
        const QString device = sim->path();
        connectTo(device);
        QVERIFY(frame_->connected());
        QTest::qWait(500);
        QVERIFY(frame_->connected());
        MessageRecorder messages;
        sim.reset();
        // The window asks the port four times a second; the wait here is only the test's patience.
        QTRY_VERIFY_WITH_TIMEOUT(!frame_->connected(), 10000);
        QCOMPARE(view_->infoText(1), QStringLiteral("Нет соединения"));
        QVERIFY(!frame_->action(cmd::kRead)->isEnabled());
        QCOMPARE(messages.texts.size(), 1);
        QVERIFY(messages.texts.front().contains(device));
    }

    // Under a window manager too the window fits its form once the traffic pane is hidden again.
    void windowFitsItsFormAfterThePaneIsHidden() {
        const auto fits = [this] { return frame_->centralWidget()->size() == view_->size(); };
        QTRY_VERIFY_WITH_TIMEOUT(fits(), kUiMs);
        QAction* pane = frame_->tracePane()->toggleViewAction();
        pane->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(frame_->tracePane()->isVisible(), kUiMs);
        QTRY_VERIFY_WITH_TIMEOUT(fits(), kUiMs);
        pane->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!frame_->tracePane()->isVisible(), kUiMs);
        QTRY_VERIFY_WITH_TIMEOUT(fits(), kUiMs);
    }

    // The checkout beside the test dialog, opened by a real click: its timeline zooms in under
    // the real wheel and scrolls to later cycles under a real drag to the left.
    void checkoutTimelineByTheMouse() {
        SimModule sim({"--type", "0"});
        QVERIFY(sim.started());
        connectTo(sim.path());
        QVERIFY(frame_->connected());

        bool ran = false;
        bool opened = false;
        double allPerPixel = 0, zoomedPerPixel = 0, firstBefore = 0, firstAfter = 0;
        bool followingAfterZoom = true;
        const auto watch = WhenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<CTestView*>(modal);
            if (!dialog) {
                modal->close();
                return;
            }
            ran = true;
            if (!QTest::qWaitForWindowExposed(dialog)) return;
            ClickAt(dialog->checkoutButton(), dialog->checkoutButton()->rect().center());
            if (!QTest::qWaitFor(
                    [&] { return dialog->checkoutDialog() && dialog->checkoutDialog()->isVisible(); }, kUiMs))
                return;
            CCheckoutDialog* checkout = dialog->checkoutDialog();
            opened = QTest::qWaitForWindowExposed(checkout);
            // A narrow timeline, so that a few cycles already fill more than its width when zoomed.
            CTimelineView* timeline = checkout->timeline();
            timeline->setFixedWidth(320);
            (void)QTest::qWaitFor([&] { return dialog->recording().cycles() >= 8 && timeline->width() == 320; },
                            20000);
            timeline->showAll();
            allPerPixel = timeline->cyclesPerPixel();
            const QPoint middle(timeline->labelWidth() + (timeline->width() - timeline->labelWidth()) / 2,
                                timeline->height() / 3);
            MoveTo(timeline, middle);
            QTest::qWait(100);
            for (int i = 0; i < 4; ++i) Xdotool({"click", "4"});  // the wheel forward
            (void)QTest::qWaitFor([&] { return timeline->cyclesPerPixel() < allPerPixel / 2; }, kUiMs);
            zoomedPerPixel = timeline->cyclesPerPixel();
            followingAfterZoom = timeline->following();
            firstBefore = timeline->firstCycle();
            Xdotool({"mousedown", "1"});
            QTest::qWait(50);
            const QPoint left = timeline->mapToGlobal(middle - QPoint(80, 0));
            Xdotool({"mousemove", "--sync", QString::number(left.x()), QString::number(left.y())});
            QTest::qWait(50);
            Xdotool({"mouseup", "1"});
            (void)QTest::qWaitFor([&] { return timeline->firstCycle() > firstBefore; }, kUiMs);
            firstAfter = timeline->firstCycle();
            modal->close();
        });
        frame_->routeCommand(cmd::kTesting);
        QVERIFY(ran);
        QVERIFY(opened);
        QVERIFY2(zoomedPerPixel < allPerPixel / 2,
                 qPrintable(QStringLiteral("%1 -> %2").arg(allPerPixel).arg(zoomedPerPixel)));
        QVERIFY(!followingAfterZoom);
        QVERIFY2(firstAfter > firstBefore,
                 qPrintable(QStringLiteral("%1 -> %2").arg(firstBefore).arg(firstAfter)));
    }

  private:
    void connectTo(const QString& path) {
        CNumberComProp::SetExtraPorts({ToStd(path)});
        view_->comGrid().portItem()->RefreshPorts();
        PickOption(view_->comGrid().grid(), view_->comGrid().item(ComItem::Port), path);
        QCOMPARE(view_->comGrid().text(ComItem::Port), path);
        frame_->routeCommand(cmd::kConnect);
    }
};

QTEST_MAIN(DesktopTest)
#include "test_ui_desktop.moc"
