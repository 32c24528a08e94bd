// The "Журнал обмена" pane in the real main window: it is toggled from the Вид menu, receives
// the rows of a Connect and a Read as the module saw them, filters errors, keeps its bound
// when a worker floods it, pauses, copies, clears and saves.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMenuBar>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <thread>

#include "CNumberComProp.h"
#include "ComGrid.h"
#include "CommandIds.h"
#include "MainFrame.h"
#include "MainView.h"
#include "PropertyGridCtrls.h"
#include "SimModule.h"
#include "TracePane.h"
#include "UiTestSupport.h"
#include "ValueText.h"
#include "ops/TraceFormat.h"

namespace {

// A request-looking entry numbered n in its bytes, so that a row tells which entry it is.
ExchangeEntry Numbered(std::uint32_t n, TraceOutcome outcome = TraceOutcome::Ok) {
    ExchangeEntry e;
    // A failed outcome belongs to the reply side of an exchange, so it makes a received entry; the
    // default Ok makes a sent one.
    e.direction = outcome == TraceOutcome::Ok ? TraceDirection::Sent : TraceDirection::Received;
    e.outcome = outcome;
    // High byte first: 500 becomes 00 00 01 F4, and NumberOf turns it back into 1 * 256 + 244 =
    // 500.
    e.bytes = {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
               static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
    return e;
}

// Reads four bytes with no length check, so it is meant for entries made by Numbered. The widening
// comes before the shift, as a byte shifted left by 24 would otherwise be computed in a signed
// int.
std::uint32_t NumberOf(const ExchangeEntry& e) {
    return std::uint32_t{e.bytes[0]} << 24 | std::uint32_t{e.bytes[1]} << 16 |
           std::uint32_t{e.bytes[2]} << 8 | e.bytes[3];
}

}  // namespace

// Qt Test runs init before and cleanup after each test slot, so pane_ is fetched from the current
// frame_ every time and must not be carried from one test to the next.
class TraceTest : public MainFrameTest {
    Q_OBJECT
  private slots:
    void init() {
        openFrame();
        pane_ = frame_->tracePane();
    }
    void cleanup() { closeFrame(); }

    void viewMenuTogglesThePane() {
        QVERIFY(pane_);
        QAction* toggle = frame_->findChild<QAction*>(QStringLiteral("viewTrace"));
        QVERIFY(toggle);
        QVERIFY(toggle->text().contains(QStringLiteral("Журнал обмена")));
        // findChild finds the action anywhere under the window, so its place in the menu is
        // checked separately.
        bool inViewMenu = false;
        for (QAction* menu : frame_->menuBar()->actions()) {
            if (menu->text() == QStringLiteral("&Вид")) inViewMenu = menu->menu()->actions().contains(toggle);
        }
        QVERIFY(inViewMenu);
        // No starting visibility is assumed: one trigger must flip it and a second must bring it
        // back.
        const bool before = pane_->isVisible();
        toggle->trigger();
        QCOMPARE(pane_->isVisible(), !before);
        toggle->trigger();
        QCOMPARE(pane_->isVisible(), before);
    }

    void connectAndReadGiveTheirRowsAsTheModuleSawThem() {
        SimModule sim({"--type", "0"});
        QVERIFY(sim.started());
        MessageRecorder messages;
        connectTo(sim.path());
        QVERIFY(frame_->connected());
        frame_->routeCommand(cmd::kRead);
        QCOMPARE(messages.texts, QStringList());
        pane_->flush();

        TraceModel* model = pane_->model();
        // Connect and Read make one exchange each, a request row and a reply row: 2 * 2 = 4 rows,
        // with the sent ones at even indexes.
        QCOMPARE(model->rowCount(), 4);
        for (int row = 0; row < 4; ++row) {
            QCOMPARE(model->entry(row).direction,
                     row % 2 == 0 ? TraceDirection::Sent : TraceDirection::Received);
            QCOMPARE(model->entry(row).outcome, TraceOutcome::Ok);
            QVERIFY(!model->index(row, 0).data(TraceModel::kErrorRole).toBool());
        }
        QCOMPARE(model->index(0, TraceModel::Bytes).data().toString(),
                 QStringLiteral("01 03 00 00 00 1A C4 01"));
        // The simulator's own count confirms the row: the same request, function 03 for 0x1A = 26
        // registers from 0 at address 1, came once for Connect and once for Read.
        QCOMPARE(sim.requestsStartingWith(QStringLiteral("01 03 00 00 00 1A C4 01")), 2);
        QVERIFY(model->index(1, TraceModel::Meaning)
                    .data()
                    .toString()
                    .contains(QStringLiteral("21 Скорость = 7 (115200)")));
        QCOMPARE(model->index(1, TraceModel::Outcome).data().toString(), QStringLiteral("норма"));
        QVERIFY(!model->index(1, TraceModel::Latency).data().toString().isEmpty());

        // Errors only: a Connect to the wrong address adds a time-out, and only it is shown.
        pane_->setErrorsOnly(true);
        QCOMPARE(pane_->shown()->rowCount(), 0);
        // The requests so far went to address 1, and nothing answers at 9. The request adds a row
        // without an error and the missing reply adds the time-out: 4 + 2 = 6 rows in the model, 1
        // through the filter.
        view_->comGrid().setValue(ComItem::Address, std::int32_t{9});
        frame_->routeCommand(cmd::kConnect);
        QCOMPARE(messages.texts.size(), 1);
        pane_->flush();
        QCOMPARE(model->rowCount(), 6);
        QCOMPARE(pane_->shown()->rowCount(), 1);
        QVERIFY(pane_->shown()
                    ->index(0, TraceModel::Outcome)
                    .data()
                    .toString()
                    .startsWith(QStringLiteral("тайм-аут через")));
        pane_->setErrorsOnly(false);
        QCOMPARE(pane_->shown()->rowCount(), 6);

        // Copy: the selected row as a text line.
        pane_->table()->selectRow(0);
        pane_->copySelection();
        const QString copied = QApplication::clipboard()->text();
        QCOMPARE(copied.count(QLatin1Char('\n')), 1);
        QVERIFY(copied.contains(QStringLiteral("01 03 00 00 00 1A C4 01")));

        // Save as CSV and as text.
        QTemporaryDir dir;
        const QString csvPath = dir.filePath(QStringLiteral("log.csv"));
        QVERIFY(pane_->saveTo(csvPath, true));
        QFile csv(csvPath);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QStringList csvLines =
            QString::fromUtf8(csv.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        // A header and 6 rows make 7 lines; SkipEmptyParts drops the empty piece after a closing
        // line break. The text file below has 6 line breaks, one per row and none for a header.
        QCOMPARE(csvLines.size(), 7);
        QVERIFY(csvLines[0].startsWith(QStringLiteral("Время;")));
        QVERIFY(csvLines[1].contains(QStringLiteral("\"01 03 00 00 00 1A C4 01\"")));
        const QString textPath = dir.filePath(QStringLiteral("log.txt"));
        QVERIFY(pane_->saveTo(textPath, false));
        QFile text(textPath);
        QVERIFY(text.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(text.readAll()).count(QLatin1Char('\n')), 6);

        pane_->clear();
        QCOMPARE(model->rowCount(), 0);
    }

    void aWorkersFloodKeepsTheBoundAndTheNewestRows() {
        // Must exceed kTraceHistory, or no old row would be pushed out and the checks below would
        // say nothing about the bound.
        const std::uint32_t total = 25000;
        // OnExchange is called off the GUI thread here. The wait loop below calls no flush(), so
        // it ends only when the pane takes in entries by itself while qWait runs the event loop.
        std::thread worker([this, total] {
            for (std::uint32_t n = 0; n < total; ++n) pane_->observer()->OnExchange(Numbered(n));
        });
        // The GUI keeps draining while the worker writes.
        while (pane_->model()->rowCount() == 0) QTest::qWait(50);
        // Joined before the last flush(), so that entry 24999 has been handed over by the time the
        // end of the model is checked.
        worker.join();
        pane_->flush();
        TraceModel* model = pane_->model();
        QCOMPARE(model->rowCount(), static_cast<int>(kTraceHistory));
        QCOMPARE(NumberOf(model->entry(model->rowCount() - 1)), total - 1);
        QCOMPARE(NumberOf(model->entry(0)), total - static_cast<std::uint32_t>(kTraceHistory));
        // The count and both ends could still match with one entry lost and another doubled, so
        // neighbours are compared too.
        for (int row = 1; row < model->rowCount(); ++row)
            QCOMPARE(NumberOf(model->entry(row)), NumberOf(model->entry(row - 1)) + 1);
    }

    void followsNewRowsUnlessScrolledUp() {
        pane_->show();
        QTest::qWait(20);
        for (std::uint32_t n = 0; n < 500; ++n) pane_->observer()->OnExchange(Numbered(n));
        pane_->flush();
        QScrollBar* bar = pane_->table()->verticalScrollBar();
        // Without a scroll range, value and maximum would both be 0 and the next check would pass
        // with no following at all.
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());
        // Stands for the user scrolling up: the next 100 rows must not move the view, and a return
        // to the bottom must start the following again.
        bar->setValue(0);
        for (std::uint32_t n = 500; n < 600; ++n) pane_->observer()->OnExchange(Numbered(n));
        pane_->flush();
        QCOMPARE(bar->value(), 0);
        bar->setValue(bar->maximum());
        for (std::uint32_t n = 600; n < 700; ++n) pane_->observer()->OnExchange(Numbered(n));
        pane_->flush();
        QCOMPARE(bar->value(), bar->maximum());
    }

    void pauseDropsWhatComesMeanwhile() {
        pane_->observer()->OnExchange(Numbered(1));
        pane_->flush();
        pane_->setPaused(true);
        pane_->observer()->OnExchange(Numbered(2, TraceOutcome::Timeout));
        pane_->flush();
        QCOMPARE(pane_->model()->rowCount(), 1);
        pane_->setPaused(false);
        pane_->observer()->OnExchange(Numbered(3));
        pane_->flush();
        // Entry 2 was dropped, not held back for later: once the pause ends the rows are 1 and 3.
        QCOMPARE(pane_->model()->rowCount(), 2);
        QCOMPARE(NumberOf(pane_->model()->entry(1)), 3u);
    }

  private:
    // The list is refreshed after the extra port is set, so that the path is among the options
    // when it is picked.
    void connectTo(const QString& path) {
        CNumberComProp::SetExtraPorts({ToStd(path)});
        view_->comGrid().portItem()->RefreshPorts();
        PickOption(view_->comGrid().grid(), view_->comGrid().item(ComItem::Port), path);
        frame_->routeCommand(cmd::kConnect);
    }

    TracePane* pane_ = nullptr;
};

QTEST_MAIN(TraceTest)
#include "test_ui_trace.moc"
