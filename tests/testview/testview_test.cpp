// The test dialog on the offscreen platform: its rows and lists for each module type, the
// real buttons in the lists, the display of poll results and closing during a cycle.
#include "TestView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <functional>

#include "CListCtrlBtn.h"
#include "ConnectedLine.h"
#include "SimProcess.h"
#include "TestDataEvent.h"
#include "model/ModuleParamRecord.h"

namespace {

class TestViewTest : public ::testing::Test {
  protected:
    // Runs the event loop until `done` holds; false after a generous wait.
    static bool ProcessUntil(const std::function<bool()>& done) {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > 60000) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        return true;
    }
};

QString Cell(const CListCtrlBtn* list, int row, int column) {
    const QTableWidgetItem* item = list->item(row, column);
    return item ? item->text() : QString();
}

QStringList Headers(const CListCtrlBtn* list) {
    QStringList out;
    for (int c = 0; c < list->columnCount(); ++c) out << list->horizontalHeaderItem(c)->text();
    return out;
}

TEST_F(TestViewTest, RowsListsAndButtonsFollowTheModuleType) {
    struct Case {
        int type;
        int inputs;
        int outputs;
        bool inputsEnabled;
        bool outputsEnabled;
    };
    for (const Case c : {Case{1, 12, 2, true, true}, Case{10, 16, 0, true, false},
                         Case{20, 0, 16, false, true}, Case{100, 0, 0, true, true}}) {
        SCOPED_TRACE(c.type);
        ModuleLine line;
        CTestView dlg(line, c.type);
        EXPECT_EQ(dlg.windowTitle(), "Тестирование модуля");
        CListCtrlBtn* in = dlg.inputsList();
        CListCtrlBtn* out = dlg.outputsList();
        EXPECT_EQ(in->objectName(), "ctl1015");
        EXPECT_EQ(out->objectName(), "ctl1017");
        EXPECT_EQ(in->mode(), 1);
        EXPECT_EQ(out->mode(), 2);
        EXPECT_EQ(Headers(in), QStringList({"№ входа", "Состояние", "Счетчик", "Сброс счетчика"}));
        EXPECT_EQ(Headers(out), QStringList({"№ выхода", "Состояние", "Команда"}));
        ASSERT_EQ(in->rowCount(), c.inputs);
        ASSERT_EQ(out->rowCount(), c.outputs);
        EXPECT_EQ(in->isEnabled(), c.inputsEnabled);
        EXPECT_EQ(out->isEnabled(), c.outputsEnabled);
        EXPECT_EQ(in->buttonCount(), c.inputs);
        EXPECT_EQ(out->buttonCount(), c.outputs);
        for (int i = 0; i < c.inputs; ++i) {
            EXPECT_EQ(Cell(in, i, 0), QStringLiteral("Вход %1").arg(i));
            EXPECT_EQ(Cell(in, i, 1), "Нет данных");
            EXPECT_EQ(Cell(in, i, 2), "Нет данных");
            ASSERT_NE(in->button(i), nullptr);
            EXPECT_EQ(in->button(i)->text(), QStringLiteral("Сброс сч. %1").arg(i));
            EXPECT_EQ(in->indexWidget(in->model()->index(i, 3)), in->button(i));
        }
        for (int i = 0; i < c.outputs; ++i) {
            EXPECT_EQ(Cell(out, i, 0), QStringLiteral("Выход %1").arg(i));
            EXPECT_EQ(Cell(out, i, 1), "Нет данных");
            ASSERT_NE(out->button(i), nullptr);
            EXPECT_EQ(out->button(i)->text(), QStringLiteral("Вкл/Откл вых. %1").arg(i));
            EXPECT_EQ(out->indexWidget(out->model()->index(i, 2)), out->button(i));
        }
        EXPECT_EQ(in->hotItem(), 1);
        EXPECT_EQ(dlg.pollTimer()->interval(), 1000);
    }
}

// At its default size the dialog shows every row of a 16-input (or 16-output) module, each
// button whole in its cell, and no column title is cut; the highlight running through the rows
// neither selects nor scrolls.
TEST_F(TestViewTest, EveryRowAndTitleShowsAtTheDefaultSize) {
    for (const int type : {0, 10, 20}) {
        SCOPED_TRACE(type);
        ModuleLine line;
        CTestView dlg(line, type);
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        for (CListCtrlBtn* list : {dlg.inputsList(), dlg.outputsList()}) {
            const QRect view = list->viewport()->rect();
            for (int r = 0; r < list->rowCount(); ++r) {
                EXPECT_TRUE(view.contains(list->visualRect(list->model()->index(r, 0)))) << "row " << r;
                EXPECT_TRUE(view.contains(list->button(r)->geometry())) << "button " << r;
            }
            EXPECT_EQ(list->verticalScrollBar()->maximum(), 0);
            const QFontMetrics fm(list->horizontalHeader()->font());
            for (int c = 0; c < list->columnCount(); ++c)
                EXPECT_LE(fm.horizontalAdvance(list->horizontalHeaderItem(c)->text()), list->columnWidth(c))
                    << list->horizontalHeaderItem(c)->text().toStdString();
        }
        CListCtrlBtn* in = dlg.inputsList();
        for (int step = 0; step < 20; ++step) {
            in->setHotItem(step % 16);
            EXPECT_TRUE(in->selectionModel()->selectedRows().isEmpty());
            EXPECT_EQ(in->verticalScrollBar()->value(), 0);
        }
        dlg.done(0);
    }
}

TEST_F(TestViewTest, AListWithFewerRowsThanButtonsGetsNone) {
    CListCtrlBtn list(1);
    list.setColumnCount(2);
    list.setRowCount(3);
    list.createButtons(4, 1, "Сброс сч.");
    EXPECT_EQ(list.buttonCount(), 0);
    EXPECT_EQ(list.button(0), nullptr);
    list.createButtons(3, 1, "Сброс сч.");
    EXPECT_EQ(list.buttonCount(), 3);
}

TEST_F(TestViewTest, ClickingTheRealButtonsSetsTheRequests) {
    ModuleLine line;
    CTestView dlg(line, 0);
    dlg.show();
    QTest::mouseClick(dlg.inputsList()->button(5), Qt::LeftButton);
    EXPECT_EQ(dlg.poll().resetRequests(), 1u << 5);
    QTest::mouseClick(dlg.inputsList()->button(0), Qt::LeftButton);
    EXPECT_EQ(dlg.poll().resetRequests(), (1u << 5) | 1u);
    QTest::mouseClick(dlg.outputsList()->button(1), Qt::LeftButton);
    EXPECT_EQ(dlg.poll().outputCommand(), 0x0002);
    QTest::mouseClick(dlg.outputsList()->button(1), Qt::LeftButton);
    EXPECT_EQ(dlg.poll().outputCommand(), 0x0000);
    dlg.reject();
}

TEST_F(TestViewTest, EveryResultAdvancesTheHighlightThroughRowsOneToNMinusOne) {
    ModuleLine line;
    CTestView dlg(line, 0);  // 16 inputs, 2 outputs
    std::vector<int> inputHot;
    std::vector<int> outputHot;
    TestSample failed;
    for (int i = 0; i < 18; ++i) {
        TestDataEvent e(failed);
        QCoreApplication::sendEvent(&dlg, &e);
        inputHot.push_back(dlg.inputsList()->hotItem());
        outputHot.push_back(dlg.outputsList()->hotItem());
    }
    const std::vector<int> expectedIn{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 1, 2};
    const std::vector<int> expectedOut{0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(inputHot, expectedIn);
    EXPECT_EQ(outputHot, expectedOut);
    EXPECT_EQ(Cell(dlg.inputsList(), 3, 1), "Нет данных");
}

TEST_F(TestViewTest, ShowsTheModulesInputsCountersAndOutputs) {
    OpenedModule m({"--type", "0", "--inputs", "0x0005"});
    ASSERT_TRUE(m.opened);
    auto& [sim, line, opened] = m;
    CTestView dlg(line, 0);
    dlg.show();
    CListCtrlBtn* in = dlg.inputsList();
    ASSERT_TRUE(ProcessUntil([&] { return Cell(in, 0, 1) != "Нет данных"; }));
    EXPECT_EQ(Cell(in, 0, 1), "Включен");
    EXPECT_EQ(Cell(in, 1, 1), "Отключен");
    EXPECT_EQ(Cell(in, 2, 1), "Включен");
    EXPECT_EQ(Cell(in, 0, 2), "1");  // the rising edge when the inputs came on
    EXPECT_EQ(Cell(in, 1, 2), "0");
    EXPECT_EQ(Cell(dlg.outputsList(), 0, 1), "Отключен");

    // Output 1 by its button: the next cycle writes it, a later one reads it back.
    QTest::mouseClick(dlg.outputsList()->button(1), Qt::LeftButton);
    ASSERT_TRUE(ProcessUntil([&] { return Cell(dlg.outputsList(), 1, 1) == "Включен"; }));
    EXPECT_EQ(sim.requestsStartingWith("01 06 00 00 00 02"), 1);
    // A reset by its button writes 0 to the counter's register.
    QTest::mouseClick(in->button(2), Qt::LeftButton);
    ASSERT_TRUE(ProcessUntil([&] { return sim.requestsStartingWith("01 06 00 23 00 00") == 1; }));
    ASSERT_TRUE(ProcessUntil([&] { return dlg.poll().resetRequests() == 0; }));
    dlg.reject();
}

TEST_F(TestViewTest, ASilentModuleLeavesNoDataWhileTheHighlightAdvances) {
    // A shorter total time-out, so that the silent module fails its cycles quickly.
    OpenedModule m({"--type", "1", "--drop-every", "1"}, 100);
    ASSERT_TRUE(m.opened);
    auto& [sim, line, opened] = m;
    CTestView dlg(line, 1);
    dlg.show();
    ASSERT_TRUE(ProcessUntil([&] { return dlg.inputHotRow() >= 3; }));
    EXPECT_EQ(dlg.inputsList()->hotItem(), dlg.inputHotRow() - 1);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(Cell(dlg.inputsList(), i, 1), "Нет данных");
        EXPECT_EQ(Cell(dlg.inputsList(), i, 2), "Нет данных");
    }
    EXPECT_EQ(Cell(dlg.outputsList(), 0, 1), "Нет данных");
    dlg.reject();
}

TEST_F(TestViewTest, ClosingWhileACycleRunsWaitsForIt) {
    OpenedModule m({"--type", "0", "--late", "700"});
    ASSERT_TRUE(m.opened);
    auto& [sim, line, opened] = m;
    auto* dlg = new CTestView(line, 0);
    dlg->show();
    ASSERT_TRUE(ProcessUntil([&] { return dlg->poll().cycleRunning(); }));
    dlg->reject();
    EXPECT_FALSE(dlg->poll().cycleRunning());
    EXPECT_FALSE(dlg->pollTimer()->isActive());
    delete dlg;
    // Whatever the worker posted went with the dialog.
    QCoreApplication::processEvents();
    // The line is free for the next user.
    TestPoll poll(line, 0);
    EXPECT_TRUE(poll.runCycle().ok);
}

TEST_F(TestViewTest, PortLostStopsPollingAndTellsWhichPort) {
    // Two good cycles of a type 20 module (one read of the outputs each), then the adapter goes.
    OpenedModule m({"--type", "20", "--close-after", "2"});
    ASSERT_TRUE(m.opened);
    auto& [sim, line, opened] = m;
    CTestView dlg(line, 20);
    QStringList told;
    QObject::connect(&dlg, &CTestView::portLost, [&](const QString& text) { told << text; });
    dlg.show();
    ASSERT_TRUE(ProcessUntil([&] { return !told.isEmpty(); }));
    EXPECT_TRUE(told.front().startsWith(QString::fromStdString("Потеряна связь с COM портом " + sim.path())))
        << told.front().toStdString();
    EXPECT_FALSE(dlg.pollTimer()->isActive());
    EXPECT_TRUE(line.port.Lost());
    EXPECT_EQ(Cell(dlg.outputsList(), 0, 1), "Нет данных");
    // No further cycle, so no second message.
    const int row = dlg.outputHotRow();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 2500) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(told.size(), 1);
    EXPECT_EQ(dlg.outputHotRow(), row);
    dlg.reject();
}

// The output read is refused with exception 04 while the inputs are read: no cycle is good, so
// the dialog shows no data and no output word is ever written, whatever is clicked.
TEST_F(TestViewTest, AnExceptionToTheOutputReadShowsNoDataAndWritesNothing) {
    OpenedModule m({"--type", "0", "--inputs", "0x0005", "--exception", "4", "--exception-on", "3:0:1"});
    ASSERT_TRUE(m.opened);
    auto& [sim, line, opened] = m;
    CTestView dlg(line, 0);
    dlg.show();
    QTest::mouseClick(dlg.outputsList()->button(1), Qt::LeftButton);
    ASSERT_TRUE(ProcessUntil([&] { return sim.requestsStartingWith("01 03 00 00 00 01") >= 3; }));
    QTest::mouseClick(dlg.outputsList()->button(0), Qt::LeftButton);
    ASSERT_TRUE(ProcessUntil([&] { return sim.requestsStartingWith("01 03 00 00 00 01") >= 4; }));
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(Cell(dlg.inputsList(), i, 1), "Нет данных");
        EXPECT_EQ(Cell(dlg.inputsList(), i, 2), "Нет данных");
    }
    EXPECT_EQ(Cell(dlg.outputsList(), 0, 1), "Нет данных");
    EXPECT_EQ(Cell(dlg.outputsList(), 1, 1), "Нет данных");
    EXPECT_EQ(sim.requestsStartingWith("01 06"), 0);
    dlg.reject();
}

}  // namespace

// The application object lives on main's stack, so that it and the devices Qt hangs under
// it are gone before the exit handlers run.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
