// The module search and the Testing command through the real main window against kvr-sim:
// workers report only through posted events, so the tests wait for what the window shows.
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <filesystem>
#include <memory>

#include "CNumberComProp.h"
#include "ComGrid.h"
#include "CommandIds.h"
#include "FakeSerialTree.h"
#include "MainFrame.h"
#include "MainView.h"
#include "PortSharer.h"
#include "PropertyGridCtrls.h"
#include "SearchPanel.h"
#include "SimModule.h"
#include "TestView.h"
#include "UiTestSupport.h"
#include "ValueText.h"
#include "ops/Connect.h"
#include "ops/ModuleSearch.h"
#include "ops/OpFailure.h"
#include "ops/PortLost.h"

namespace {
// Generous: the CI machine runs tests side by side on two cores.
constexpr int kScanMs = 60000;
constexpr int kPollMs = 20000;

QString Q(const char* s) {
    return QString::fromUtf8(s);
}

QString Cell(CListCtrlBtn* list, int row, int column) {
    const QTableWidgetItem* item = list->item(row, column);
    return item ? item->text() : QString();
}
}  // namespace

class SearchTest : public MainFrameTest {
    Q_OBJECT
  private slots:
    // Choosing a port is remembered: not in the settings of whoever runs the tests.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() { openFrame(); }
    void cleanup() { closeFrame(); }

    void searchFindsTheModule() {
        SimModule sim({"--speed", "230400", "--address", "2"});
        QVERIFY(sim.started());
        AnswerTypeDialog(0, [&] { frame_->routeCommand(cmd::kFileNew); });
        QVERIFY(frame_->paramSetOpen());
        usePort(sim.path());
        arm();
        MessageRecorder messages;
        // click() runs the handler without letting the scan's first events in.
        view_->searchPanel().searchButton()->click();

        // The scan owns the line: nothing that uses the port or the record is offered.
        QVERIFY(view_->searchPanel().scanActive());
        QCOMPARE(view_->searchPanel().statusLine()->text(), Q(Text(OpsMsg::SearchingModbus).c_str()));
        QCOMPARE(view_->moduleGrid()->propertyCount(), 0);
        QVERIFY(!frame_->connected());
        QVERIFY(!frame_->paramSetOpen());
        for (const int id : {cmd::kConnect, cmd::kTesting, cmd::kFileNew, cmd::kFileOpen, cmd::kFileSave,
                             cmd::kFileClose, cmd::kRead, cmd::kWrite, cmd::kSearch})
            QVERIFY2(!frame_->action(id)->isEnabled(), qPrintable(QString::number(id)));
        QVERIFY(frame_->action(cmd::kCancelSearch)->isEnabled());
        QVERIFY(!view_->comGrid().grid()->isEnabled());
        QVERIFY(!view_->comGrid().factoryBox()->isEnabled());
        QVERIFY(!view_->searchPanel().modeBox()->isEnabled());
        QVERIFY(!view_->searchPanel().searchButton()->isEnabled());
        QVERIFY(view_->searchPanel().cancelButton()->isEnabled());
        // A second start, or a Connect, by any route is refused without touching the port.
        view_->onCmdMsg(cmd::kSearch);
        view_->onCmdMsg(cmd::kConnect);
        QVERIFY(messages.texts.isEmpty());

        QTRY_VERIFY_WITH_TIMEOUT(!view_->searchPanel().scanActive(), kScanMs);
        QCOMPARE(messages.texts, QStringList());
        QCOMPARE(view_->comGrid().text(ComItem::Speed), QStringLiteral("230400"));
        QCOMPARE(view_->comGrid().text(ComItem::Address), QStringLiteral("2"));
        QCOMPARE(view_->record().text(field::speed), std::string("230400"));
        QCOMPARE(view_->record().integer(field::address), 2);
        QCOMPARE(view_->searchPanel().statusLine()->text(), Q(kFoundLine1Text));
        QCOMPARE(view_->searchPanel().progressLine()->text(), Q(kFoundLine2Text));
        QVERIFY(!view_->searchPanel().modeBox()->isChecked());
        QVERIFY(view_->comGrid().item(ComItem::Speed)->isEnabled());
        QVERIFY(view_->comGrid().item(ComItem::Address)->isEnabled());
        QVERIFY(!view_->searchPanel().searchButton()->isEnabled());
        QVERIFY(!view_->searchPanel().cancelButton()->isEnabled());
        QVERIFY(view_->comGrid().grid()->isEnabled());
        QCOMPARE(frame_->statusText(), Q(Text(OpsMsg::FoundStatus).c_str()));
        QVERIFY(frame_->action(cmd::kConnect)->isEnabled());

        // What the search found is what Connect then uses.
        frame_->routeCommand(cmd::kConnect);
        QCOMPARE(messages.texts, QStringList());
        QVERIFY(frame_->connected());
        QCOMPARE(view_->infoText(1), QStringLiteral("Соединен"));
        // The search's result lines were news until the module was connected.
        QCOMPARE(view_->searchPanel().statusLine()->text(), QString());
        QCOMPARE(view_->searchPanel().progressLine()->text(), QString());
        QVERIFY(!view_->searchPanel().statusLine()->hasSelectedText());
    }

    // The information row tells the truth around a scan: the connected module goes when the scan
    // takes the line, and what the scan found is shown once it has.
    void informationRowFollowsTheSearch() {
        SimModule sim({"--type", "0", "--speed", "230400", "--address", "2", "--firmware", "03.07"});
        QVERIFY(sim.started());
        usePort(sim.path());
        view_->comGrid().setValue(ComItem::Speed, std::string("230400"));
        view_->comGrid().setValue(ComItem::Address, 2);
        MessageRecorder messages;
        frame_->routeCommand(cmd::kConnect);
        QVERIFY(frame_->connected());
        QCOMPARE(view_->infoText(1), QStringLiteral("Соединен"));
        QCOMPARE(view_->infoText(2), QStringLiteral("03.07"));

        arm();
        view_->searchPanel().searchButton()->click();
        QVERIFY(view_->searchPanel().scanActive());
        QCOMPARE(view_->infoText(0), QStringLiteral("Модуль не определен"));
        QCOMPARE(view_->infoText(1), QStringLiteral("Нет соединения"));
        QCOMPARE(view_->infoText(2), QString());

        QTRY_VERIFY_WITH_TIMEOUT(!view_->searchPanel().scanActive(), kScanMs);
        QCOMPARE(messages.texts, QStringList());
        QCOMPARE(view_->infoText(0), QStringLiteral("Найден модуль: адрес 2, 230400 бит/с"));
        QCOMPARE(view_->infoText(1), QStringLiteral("Нет соединения"));
        QVERIFY(!frame_->connected());
    }

    void cancelEndsTheScanAsNotFound() {
        SilentLine line;
        QVERIFY(line.ok());
        usePort(line.path());
        arm();
        MessageRecorder messages;
        view_->searchPanel().searchButton()->click();
        QVERIFY(view_->searchPanel().scanActive());
        QTRY_VERIFY_WITH_TIMEOUT(!view_->searchPanel().progressLine()->text().isEmpty(), kScanMs);
        QVERIFY(view_->searchPanel().progressLine()->text().startsWith(
            QStringLiteral("Скорость-230400 б/сек    Адрес-")));
        QTest::mouseClick(view_->searchPanel().cancelButton(), Qt::LeftButton);

        QTRY_VERIFY_WITH_TIMEOUT(!view_->searchPanel().scanActive(), kScanMs);
        QCOMPARE(messages.texts, QStringList{Q(Text(OpsMsg::NotFoundMessage).c_str())});
        QCOMPARE(view_->searchPanel().statusLine()->text(), Q(kNotFoundLineText));
        QCOMPARE(view_->searchPanel().progressLine()->text(), QString());
        QCOMPARE(frame_->statusText(), Q(kNotFoundStatusText));
        // The panel stays armed for another try.
        QVERIFY(view_->searchPanel().modeBox()->isChecked());
        QVERIFY(view_->searchPanel().searchButton()->isEnabled());
        QVERIFY(view_->searchPanel().cancelButton()->isEnabled());
        QVERIFY(!view_->comGrid().item(ComItem::Speed)->isEnabled());
        QVERIFY(frame_->action(cmd::kConnect)->isEnabled());
        QVERIFY(frame_->action(cmd::kSearch)->isEnabled());
    }

    // Closing (or just destroying) the window during a scan stops it and waits for the
    // worker; nothing of the scan comes afterwards.
    void closingTheWindowStopsTheScan_data() {
        QTest::addColumn<bool>("close");
        QTest::newRow("close") << true;
        QTest::newRow("destroy") << false;
    }
    void closingTheWindowStopsTheScan() {
        QFETCH(bool, close);
        SilentLine line;
        QVERIFY(line.ok());
        usePort(line.path());
        arm();
        MessageRecorder messages;
        frame_->routeCommand(cmd::kSearch);
        QVERIFY(view_->searchPanel().scanActive());
        QTRY_VERIFY_WITH_TIMEOUT(!view_->searchPanel().progressLine()->text().isEmpty(), kScanMs);
        if (close) {
            QVERIFY(frame_->close());
            QVERIFY(!view_->searchPanel().scanActive());
            QVERIFY(!view_->searchPanel().search().running());
            // Events the worker posted before it ended are dropped.
            QTest::qWait(100);
            QCOMPARE(view_->searchPanel().statusLine()->text(), Q(Text(OpsMsg::SearchingModbus).c_str()));
        }
        frame_.reset();
        QCOMPARE(messages.texts, QStringList());
    }

    // The adapter goes away mid-scan: the worker's message is shown by the window while the
    // worker waits, and the scan ends without a result, the panel armed again.
    void lineLostDuringTheScan() {
        auto line = std::make_unique<SilentLine>();
        QVERIFY(line->ok());
        usePort(line->path());
        arm();
        MessageRecorder messages;
        view_->searchPanel().searchButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!view_->searchPanel().progressLine()->text().isEmpty(), kScanMs);
        const std::string device = line->path().toStdString();
        line.reset();

        QTRY_VERIFY_WITH_TIMEOUT(!view_->searchPanel().scanActive(), kScanMs);
        // A port lost under the scan is named as such, not taken for a module that stays silent.
        QCOMPARE(messages.texts, QStringList{QString::fromStdString(PortLostText(device))});
        QCOMPARE(view_->searchPanel().statusLine()->text(), Q(Text(OpsMsg::SearchingModbus).c_str()));
        QVERIFY(view_->searchPanel().modeBox()->isChecked());
        QVERIFY(view_->searchPanel().searchButton()->isEnabled());
        QVERIFY(view_->comGrid().grid()->isEnabled());
        QVERIFY(frame_->action(cmd::kConnect)->isEnabled());
    }

    // Adapters come and go while the scan owns the line: the port list and the chosen port
    // wait for its end, then the list follows what is there.
    void portsWaitWhileTheScanHasTheLine() {
        SilentLine line;
        QVERIFY(line.ok());
        FakeSerialTree tree;
        const QString module = plugBehind(tree, line.path());
        const QStringList listed = Options(view_->comGrid().portItem());
        arm();
        MessageRecorder messages;
        view_->searchPanel().searchButton()->click();
        QVERIFY(view_->searchPanel().scanActive());

        tree.Remove("ttyUSB1");
        tree.AddUsbSerial("ttyUSB2", fake_usb::kFtdiB, fake_usb::kFtdiBLink);
        frame_->onDeviceChange();
        QTRY_VERIFY_WITH_TIMEOUT(!view_->searchPanel().progressLine()->text().isEmpty(), kScanMs);
        QCOMPARE(Options(view_->comGrid().portItem()), listed);
        QCOMPARE(view_->comGrid().text(ComItem::Port), module);

        QTest::mouseClick(view_->searchPanel().cancelButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!view_->searchPanel().scanActive(), kScanMs);
        QCOMPARE(messages.texts, QStringList{Q(Text(OpsMsg::NotFoundMessage).c_str())});
        const QString first = ToQ(tree.node("ttyUSB0"));
        QTRY_COMPARE(view_->comGrid().text(ComItem::Port), first);
        QVERIFY(Options(view_->comGrid().portItem()).contains(ToQ(tree.node("ttyUSB2"))));
        QCOMPARE(frame_->statusText(), QStringLiteral("COM порт %1 отключен, выбран %2").arg(module, first));
    }

    void portsWaitWhileTheTestHasTheLine() {
        SimModule sim({"--type", "0"});
        QVERIFY(sim.started());
        FakeSerialTree tree;
        const QString module = plugBehind(tree, sim.path());
        frame_->routeCommand(cmd::kConnect);
        QVERIFY(frame_->connected());

        QString chosenWhileOpen;
        bool listedWhileOpen = false;
        const auto watch = WhenModal([&](QWidget* modal) {
            tree.Remove("ttyUSB1");
            frame_->onDeviceChange();
            QApplication::processEvents();
            chosenWhileOpen = view_->comGrid().text(ComItem::Port);
            listedWhileOpen = Options(view_->comGrid().portItem()).contains(module);
            modal->close();
        });
        MessageRecorder messages;
        frame_->routeCommand(cmd::kTesting);
        QCOMPARE(chosenWhileOpen, module);
        QVERIFY(listedWhileOpen);
        QTRY_COMPARE(view_->comGrid().text(ComItem::Port), ToQ(tree.node("ttyUSB0")));
        QCOMPARE(messages.texts, QStringList());
    }

    // The test dialog's cycles lose replies to a second program on the port ("Нет данных" and
    // nothing more, otherwise): the status bar names it at the first lost cycle, and keeps it.
    void testingNamesASecondProgramWhenCyclesLoseReplies() {
        SimModule sim({"--type", "0", "--drop-every", "3"});
        QVERIFY(sim.started());
        PortSharer sharer(ToStd(sim.path()), "port-logger");
        QVERIFY(sharer.holding());
        const QString note =
            QStringLiteral("порт открыт также программой port-logger (pid %1)").arg(sharer.pid());
        usePort(sim.path());
        frame_->routeCommand(cmd::kConnect);
        QVERIFY(frame_->connected());

        bool named = false;
        bool noData = false;
        const auto watch = WhenModal([&](QWidget* modal) {
            if (auto* dialog = qobject_cast<CTestView*>(modal)) {
                named = QTest::qWaitFor([&] { return frame_->statusText() == note; }, kPollMs);
                noData = Cell(dialog->inputsList(), 0, 1) == QStringLiteral("Нет данных");
            }
            modal->close();
        });
        MessageRecorder messages;
        frame_->routeCommand(cmd::kTesting);

        QVERIFY(named);
        QVERIFY(noData);
        QCOMPARE(messages.texts, QStringList());
        QCOMPARE(frame_->statusText(), note);
    }

    void testingShowsTheConnectedModule() {
        SimModule sim({"--type", "0", "--inputs", "5"});
        QVERIFY(sim.started());
        usePort(sim.path());
        frame_->routeCommand(cmd::kConnect);
        QVERIFY(frame_->connected());

        int type = -1, inputs = -1, outputs = -1;
        bool live = false;
        QString statusWhileOpen;
        const auto watch = WhenModal([&](QWidget* modal) {
            if (auto* dialog = qobject_cast<CTestView*>(modal)) {
                type = dialog->moduleType();
                inputs = dialog->inputCount();
                outputs = dialog->outputCount();
                statusWhileOpen = frame_->statusText();
                live = QTest::qWaitFor(
                    [&] {
                        return Cell(dialog->inputsList(), 0, 1) == QStringLiteral("Включен") &&
                               Cell(dialog->inputsList(), 1, 1) == QStringLiteral("Отключен") &&
                               Cell(dialog->inputsList(), 2, 1) == QStringLiteral("Включен") &&
                               Cell(dialog->outputsList(), 0, 1) == QStringLiteral("Отключен");
                    },
                    kPollMs);
            }
            modal->close();
        });
        MessageRecorder messages;
        frame_->routeCommand(cmd::kTesting);

        QCOMPARE(type, 0);
        QCOMPARE(inputs, 16);
        QCOMPARE(outputs, 2);
        QCOMPARE(statusWhileOpen, Q(kTestingStatusText));
        QVERIFY(live);
        QCOMPARE(messages.texts, QStringList());
        // The text stays; the connection is still there for the next command.
        QCOMPARE(frame_->statusText(), Q(kTestingStatusText));
        frame_->routeCommand(cmd::kRead);
        QCOMPARE(messages.texts, QStringList());
        QCOMPARE(frame_->statusText(), Q(Text(OpsMsg::ReadDone).c_str()));
    }

  private:
    // A converter without a module at ttyUSB0, and at ttyUSB1 an adapter whose node leads to
    // `line`; ttyUSB1 is chosen. Its path.
    QString plugBehind(FakeSerialTree& tree, const QString& line) {
        tree.AddUsbSerial("ttyUSB0", fake_usb::kCh340, fake_usb::kCh340Link);
        tree.AddUsbSerial("ttyUSB1", fake_usb::kFtdiA, fake_usb::kFtdiALink);
        const std::string node = tree.node("ttyUSB1");
        std::filesystem::remove(node);
        std::filesystem::create_symlink(ToStd(line), node);
        CNumberComProp::SetPortRoots({tree.sysClassTty(), tree.dev()});
        view_->comGrid().portItem()->RefreshPorts();
        PickOption(view_->comGrid().grid(), view_->comGrid().item(ComItem::Port), ToQ(node));
        return ToQ(node);
    }
    static QStringList Options(const CPropertyItem* item) {
        QStringList out;
        for (const auto& o : item->options()) out << ToQ(o);
        return out;
    }
    void usePort(const QString& path) {
        CNumberComProp::SetExtraPorts({ToStd(path)});
        view_->comGrid().portItem()->RefreshPorts();
        PickOption(view_->comGrid().grid(), view_->comGrid().item(ComItem::Port), path);
        QCOMPARE(view_->comGrid().text(ComItem::Port), path);
    }
    // Box 1041 ticked: the panel's buttons come alive.
    void arm() {
        QTest::mouseClick(view_->searchPanel().modeBox(), Qt::LeftButton);
        QVERIFY(view_->searchPanel().modeBox()->isChecked());
        QVERIFY(view_->searchPanel().searchButton()->isEnabled());
    }
};

QTEST_MAIN(SearchTest)
#include "test_ui_search.moc"
