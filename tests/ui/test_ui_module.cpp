// Connect, Read and Write through the real main window against kvr-sim: the COM grid
// chosen as a user would, the commands routed through the frame, message boxes recorded.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTreeWidget>
#include <memory>

#include "CNumberComProp.h"
#include "ComGrid.h"
#include "CommandIds.h"
#include "MainFrame.h"
#include "MainView.h"
#include "MessageSeam.h"
#include "PortSharer.h"
#include "PropertyGridCtrls.h"
#include "Ser2net.h"
#include "SimModule.h"
#include "TestView.h"
#include "UiTestSupport.h"
#include "ValueText.h"
#include "model/GridLayout.h"
#include "model/ModuleCatalogue.h"
#include "ops/Connect.h"
#include "ops/PortLost.h"
#include "ops/WriteParams.h"
#include "protocol/CModbusCom.h"
#include "protocol/Outcome.h"

namespace {
constexpr GridPos kAddressItem{0, 0};
constexpr GridPos kSpeedItem{0, 1};
constexpr GridPos kChecksumItem{0, 5};

QString Q(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
}  // namespace

class ModuleTest : public MainFrameTest {
    Q_OBJECT
  private slots:
    // Choosing a port is remembered: not in the settings of whoever runs the tests.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() { openFrame(); }
    void cleanup() { closeFrame(); }

    void connectIdentifiesTheModule_data() {
        QTest::addColumn<int>("type");
        for (const int type : {0, 1, 10, 11, 20, 21}) QTest::addRow("type %d", type) << type;
    }
    void connectIdentifiesTheModule() {
        QFETCH(int, type);
        SimModule sim({"--type", QString::number(type), "--firmware", "03.07"});
        QVERIFY(sim.started());
        MessageRecorder messages;
        connectTo(sim.path());

        QCOMPARE(messages.texts, QStringList());
        QCOMPARE(view_->infoText(0), Q(ModuleTypeText(type)));
        QCOMPARE(view_->infoText(1), QStringLiteral("Соединен"));
        QCOMPARE(view_->infoText(2), QStringLiteral("03.07"));
        QCOMPARE(view_->record().moduleTypeCode(), type);
        QCOMPARE(view_->builtModuleType(), type);
        QCOMPARE(view_->moduleGrid()->propertyCount(), static_cast<int>(GridLayoutFor(type)->size()));
        QCOMPARE(itemText(kAddressItem), QStringLiteral("1"));
        QCOMPARE(itemText(kSpeedItem), QStringLiteral("115200"));
        QVERIFY(frame_->connected());
        QVERIFY(frame_->paramSetOpen());
        QVERIFY(frame_->action(cmd::kRead)->isEnabled());
        QVERIFY(frame_->action(cmd::kWrite)->isEnabled());
        QVERIFY(view_->factoryModuleBox()->isEnabled());
        QVERIFY(!view_->factoryModuleBox()->isChecked());
        QCOMPARE(frame_->statusText(), QString::fromUtf8(Text(OpsMsg::ConnectDone)));
        // The settings just used count as unchanged.
        for (int i = 0; i < 8; ++i) QVERIFY(!view_->comGrid().item(static_cast<ComItem>(i))->isModified());
    }

    // A serial server that keeps its line at its own speed: the connect is refused with the
    // server's answer, the speed item carries it until the person changes the settings.
    void aServerThatKeepsItsSpeedIsMarkedOnTheSpeedItem() {
        const int port = FreeLoopbackPort();
        SimModule sim({"--speed", "115200", "--server-fixed-speed", "--listen",
                       QStringLiteral("rfc2217:%1").arg(port)});
        QVERIFY(sim.started());
        QVERIFY(WaitForListener(port));
        const QString url = QStringLiteral("rfc2217://127.0.0.1:%1").arg(port);
        QVERIFY(view_->comGrid().portItem()->onUpdateValue(url));
        view_->comGrid().setValue(ComItem::Speed, std::string("9600"));
        MessageRecorder messages;
        frame_->routeCommand(cmd::kConnect);
        QVERIFY(!frame_->connected());
        QCOMPARE(messages.texts.size(), 1);
        QVERIFY2(messages.texts[0].contains(QStringLiteral("не установил скорость 9600 бит/с")),
                 qPrintable(messages.texts[0]));
        CPropertyItem* speed = view_->comGrid().item(ComItem::Speed);
        QVERIFY(speed->hasFileDifference());
        QCOMPARE(speed->toolTip(1), messages.texts[0]);

        // The speed the server keeps, chosen: the mark goes, and the module answers.
        PickOption(view_->comGrid().grid(), speed, QStringLiteral("115200"));
        QVERIFY(!speed->hasFileDifference());
        frame_->routeCommand(cmd::kConnect);
        QVERIFY(frame_->connected());
        QVERIFY(!speed->hasFileDifference());
    }

    void connectToAnUnknownModuleKeepsTheGrid() {
        SimModule sim({"--name", "PROTO-7", "--firmware", "02.11"});
        QVERIFY(sim.started());
        AnswerTypeDialog(1, [&] { frame_->routeCommand(cmd::kFileNew); });  // row 1: type 10
        QCOMPARE(view_->builtModuleType(), 10);
        MessageRecorder messages;
        connectTo(sim.path());

        QCOMPARE(messages.texts, QStringList());
        QCOMPARE(view_->record().moduleTypeCode(), static_cast<int>(kUnknownModuleType));
        QCOMPARE(view_->infoText(0), Q(ModuleTypeText(kUnknownModuleType)));
        QCOMPARE(view_->infoText(1), QStringLiteral("Соединен"));
        QCOMPARE(view_->infoText(2), QStringLiteral("02.11"));
        QCOMPARE(view_->builtModuleType(), 10);
        QCOMPARE(view_->moduleGrid()->propertyCount(), static_cast<int>(GridLayoutFor(10)->size()));
        QVERIFY(frame_->connected());
    }

    // Without any grid a module of unknown type is read, and refused a Write, without a
    // grid item being touched or a block being sent.
    void unknownModuleWithoutGrid() {
        SimModule sim({"--name", "PROTO-7"});
        QVERIFY(sim.started());
        MessageRecorder messages;
        connectTo(sim.path());
        QVERIFY(frame_->connected());
        QCOMPARE(view_->moduleGrid()->propertyCount(), 0);

        frame_->setStatusText(QString());
        frame_->routeCommand(cmd::kRead);
        QCOMPARE(messages.texts, QStringList());
        QCOMPARE(frame_->statusText(), QString::fromUtf8(Text(OpsMsg::ReadDone)));
        QCOMPARE(view_->moduleGrid()->propertyCount(), 0);

        frame_->routeCommand(cmd::kWrite);
        QCOMPARE(messages.texts, QStringList{QString::fromUtf8(Text(OpsMsg::WriteNoGrid))});
        QCOMPARE(sim.requestsStartingWith(QStringLiteral("01 10")), 0);
    }

    void connectSwitchesADconModule() {
        SimModule sim({"--protocol", "dcon"});
        QVERIFY(sim.started());
        usePort(sim.path());
        PickOption(view_->comGrid().grid(), view_->comGrid().item(ComItem::Protocol), QStringLiteral("DCON"));
        QVERIFY(view_->comGrid().item(ComItem::DconChecksum)->isEnabled());
        MessageRecorder messages;
        frame_->routeCommand(cmd::kConnect);

        QCOMPARE(messages.texts, QStringList{QString::fromUtf8(Text(OpsMsg::DconSwitched))});
        QVERIFY(frame_->connected());
        QVERIFY(sim.waitForState([](const QJsonObject& s) { return s["protocol"].toString() == "modbus"; }));
        // The grid and the record still name DCON, so the module grid offers its checksum.
        QCOMPARE(view_->comGrid().text(ComItem::Protocol), QStringLiteral("DCON"));
        QCOMPARE(view_->record().text(field::protocol), std::string("DCON"));
        QVERIFY(view_->moduleItem(kChecksumItem)->isEnabled());
        QCOMPARE(sim.requestsStartingWith(QStringLiteral("01 03 00 00 00 1A")), 1);
    }

    // A Connect to a silent line waits on it in the window's thread: the busy cursor shows and
    // the window is painted during the wait; the message about it comes with the usual pointer.
    void waitOnTheLineShowsTheBusyCursor() {
        SilentLine line;
        QVERIFY(line.ok());
        usePort(line.path());
        QVERIFY(QTest::qWaitForWindowExposed(frame_.get()));
        struct PaintWatch : QObject {
            int busyPaints = 0;
            bool eventFilter(QObject* o, QEvent* e) override {
                if (e->type() == QEvent::Paint && QApplication::overrideCursor() &&
                    QApplication::overrideCursor()->shape() == Qt::WaitCursor)
                    ++busyPaints;
                return QObject::eventFilter(o, e);
            }
        } watch;
        view_->infoList()->viewport()->installEventFilter(&watch);
        Qt::CursorShape atMessage = Qt::BlankCursor;
        const MessageHandler previous = SetMessageHandler([&](const QString&, MessageButtons) {
            atMessage =
                QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::BlankCursor;
            return MessageAnswer::Ok;
        });
        frame_->routeCommand(cmd::kConnect);
        SetMessageHandler(previous);
        QVERIFY(watch.busyPaints > 0);
        QCOMPARE(atMessage, Qt::ArrowCursor);
        QVERIFY(!QApplication::overrideCursor());
    }

    void noModuleLeavesEverythingAsItWas() {
        SilentLine line;
        QVERIFY(line.ok());
        MessageRecorder messages;
        connectTo(line.path());

        QCOMPARE(messages.texts, QStringList{Q(ModbusOutcomeMessage(kModbusNoReply))});
        QVERIFY(!frame_->connected());
        QVERIFY(!frame_->paramSetOpen());
        QVERIFY(!frame_->action(cmd::kRead)->isEnabled());
        QCOMPARE(view_->infoText(0), QStringLiteral("Модуль не определен"));
        QCOMPARE(view_->infoText(1), QStringLiteral("Нет соединения"));
        QCOMPARE(view_->moduleGrid()->propertyCount(), 0);
        QVERIFY(!view_->factoryModuleBox()->isEnabled());
        QVERIFY(view_->line().port.IsOpen());
    }

    // A second program holding the port without a lock takes replies unseen: the status bar
    // names it as the possible cause of a lost reply. A connect that lost nothing says it is
    // done, and looks for nobody.
    void anotherProgramOnThePortIsNamed_data() {
        QTest::addColumn<bool>("module");
        QTest::addRow("module answers") << true;
        QTest::addRow("no reply") << false;
    }
    void anotherProgramOnThePortIsNamed() {
        QFETCH(bool, module);
        std::unique_ptr<SimModule> sim;
        std::unique_ptr<SilentLine> silent;
        QString path;
        if (module) {
            sim = std::make_unique<SimModule>();
            QVERIFY(sim->started());
            path = sim->path();
        } else {
            silent = std::make_unique<SilentLine>();
            QVERIFY(silent->ok());
            path = silent->path();
        }
        PortSharer sharer(ToStd(path), "port-logger");
        QVERIFY(sharer.holding());
        const QString note =
            QStringLiteral("порт открыт также программой port-logger (pid %1)").arg(sharer.pid());
        MessageRecorder messages;
        connectTo(path);

        QCOMPARE(frame_->connected(), module);
        if (module) {
            QCOMPARE(messages.texts, QStringList());
            QCOMPARE(frame_->statusText(), Q(Text(OpsMsg::ConnectDone)));
        } else {
            QCOMPARE(messages.texts, QStringList{Q(ModbusOutcomeMessage(kModbusNoReply))});
            QCOMPARE(frame_->statusText(), note);
        }
    }

    void readShowsWhatTheModuleHolds() {
        SimModule sim;
        QVERIFY(sim.started());
        connectTo(sim.path());
        QVERIFY(frame_->connected());
        TypeIntoItem(view_->moduleGrid(), view_->moduleItem(kAddressItem), QStringLiteral("17"));
        QVERIFY(view_->moduleItem(kAddressItem)->isModified());
        QTest::mouseClick(view_->factoryModuleBox(), Qt::LeftButton);
        QVERIFY(view_->factoryModuleBox()->isChecked());
        // An edit still open when Read comes must not write over what was read.
        QVERIFY(OpenLineEditor(view_->moduleGrid(), view_->moduleItem(kSpeedItem)) ||
                OpenListEditor(view_->moduleGrid(), view_->moduleItem(kSpeedItem)));

        MessageRecorder messages;
        frame_->routeCommand(cmd::kRead);
        QCOMPARE(messages.texts, QStringList());
        QCOMPARE(itemText(kAddressItem), QStringLiteral("1"));
        QCOMPARE(itemText(kSpeedItem), QStringLiteral("115200"));
        QVERIFY(!view_->moduleItem(kAddressItem)->isModified());
        QVERIFY(!view_->factoryModuleBox()->isChecked());
        QCOMPARE(frame_->statusText(), QString::fromUtf8(Text(OpsMsg::ReadDone)));
        QCOMPARE(view_->moduleGrid()->editingItem(), nullptr);
    }

    void writeMovesModuleAndPort() {
        SimModule sim;
        QVERIFY(sim.started());
        connectTo(sim.path());
        QVERIFY(frame_->connected());
        TypeIntoItem(view_->moduleGrid(), view_->moduleItem(kAddressItem), QStringLiteral("5"));
        PickOption(view_->moduleGrid(), view_->moduleItem(kSpeedItem), QStringLiteral("19200"));

        MessageRecorder messages;
        frame_->routeCommand(cmd::kWrite);
        QCOMPARE(messages.texts, QStringList());
        QCOMPARE(frame_->statusText(), QString::fromUtf8(Text(OpsMsg::WriteDone)));
        QCOMPARE(view_->comGrid().text(ComItem::Speed), QStringLiteral("19200"));
        QCOMPARE(view_->comGrid().text(ComItem::Address), QStringLiteral("5"));
        QVERIFY(!view_->moduleItem(kAddressItem)->isModified());
        // Both blocks went to the address the module had.
        QCOMPARE(sim.requestsStartingWith(QStringLiteral("01 10 00 00 00 07")), 1);
        QCOMPARE(sim.requestsStartingWith(QStringLiteral("01 10 00 14 00 06")), 1);
        QVERIFY(sim.waitForState(
            [](const QJsonObject& s) { return s["address"].toInt() == 5 && s["speed"].toInt() == 19200; }));

        // Without a new Connect the next Read reaches the module at its new settings.
        frame_->setStatusText(QString());
        frame_->routeCommand(cmd::kRead);
        QCOMPARE(messages.texts, QStringList());
        QCOMPARE(frame_->statusText(), QString::fromUtf8(Text(OpsMsg::ReadDone)));
        QCOMPARE(itemText(kAddressItem), QStringLiteral("5"));
        QCOMPARE(itemText(kSpeedItem), QStringLiteral("19200"));
        QCOMPARE(sim.requestsStartingWith(QStringLiteral("05 03 00 00 00 1A")), 1);
    }

    // The module takes its new settings but neither the reply to them nor a probe at them comes
    // back: the user is told it may have moved, and the COM grid keeps what it had.
    void writeThatStrandsTheModuleSaysSo() {
        SimModule sim({"--drop-line-reply", "--drop-every", "3"});
        QVERIFY(sim.started());
        connectTo(sim.path());
        QVERIFY(frame_->connected());
        TypeIntoItem(view_->moduleGrid(), view_->moduleItem(kAddressItem), QStringLiteral("5"));

        MessageRecorder messages;
        frame_->setStatusText(QString());
        frame_->routeCommand(cmd::kWrite);
        QCOMPARE(messages.texts, QStringList{QString::fromUtf8(Text(OpsMsg::WriteStranded))});
        QCOMPARE(frame_->statusText(), QString());
        QCOMPARE(view_->comGrid().text(ComItem::Address), QStringLiteral("1"));
        QVERIFY(view_->moduleItem(kAddressItem)->isModified());
        QVERIFY(sim.waitForState([](const QJsonObject& s) { return s["address"].toInt() == 5; }));
    }

    // The reply to the network block is lost but the module answers at its new settings.
    void writeWithALostReplyFollowsTheModule() {
        SimModule sim({"--drop-line-reply"});
        QVERIFY(sim.started());
        connectTo(sim.path());
        QVERIFY(frame_->connected());
        TypeIntoItem(view_->moduleGrid(), view_->moduleItem(kAddressItem), QStringLiteral("6"));

        MessageRecorder messages;
        frame_->routeCommand(cmd::kWrite);
        QCOMPARE(messages.texts, QStringList());
        QCOMPARE(frame_->statusText(), QString::fromUtf8(Text(OpsMsg::WriteDone)));
        QCOMPARE(view_->comGrid().text(ComItem::Address), QStringLiteral("6"));
    }

    // The adapter goes away: whichever command finds it gone says so, and the window no longer
    // shows a connection (information row, commands that need one), as after Close; the
    // parameters stay. In the test dialog the buttons that would send go dead.
    void lostPortEndsTheConnection_data() {
        QTest::addColumn<int>("command");
        QTest::addRow("Read") << cmd::kRead;
        QTest::addRow("Write") << cmd::kWrite;
        QTest::addRow("Testing") << cmd::kTesting;
    }
    void lostPortEndsTheConnection() {
        QFETCH(int, command);
        auto sim = std::make_unique<SimModule>(QStringList{"--type", "0"});
        QVERIFY(sim->started());
        connectTo(sim->path());
        QVERIFY(frame_->connected());
        QCOMPARE(view_->infoText(1), QStringLiteral("Соединен"));
        const std::string device = ToStd(sim->path());
        sim.reset();

        bool buttonsDead = false;
        const auto watch = WhenModal([&](QWidget* modal) {
            if (auto* dialog = qobject_cast<CTestView*>(modal)) {
                buttonsDead = QTest::qWaitFor(
                    [&] {
                        for (CListCtrlBtn* list : {dialog->inputsList(), dialog->outputsList()})
                            for (int i = 0; i < list->buttonCount(); ++i)
                                if (list->button(i)->isEnabled()) return false;
                        return true;
                    },
                    15000);
            }
            modal->close();
        });
        MessageRecorder messages;
        frame_->routeCommand(command);

        QVERIFY(messages.texts.contains(QString::fromStdString(PortLostText(device))));
        QVERIFY(!frame_->connected());
        QCOMPARE(view_->infoText(1), QStringLiteral("Нет соединения"));
        QVERIFY(!frame_->action(cmd::kRead)->isEnabled());
        QVERIFY(!frame_->action(cmd::kWrite)->isEnabled());
        QVERIFY(frame_->action(cmd::kConnect)->isEnabled());
        QVERIFY(frame_->paramSetOpen());
        QCOMPARE(itemText(kSpeedItem), QStringLiteral("115200"));
        if (command == cmd::kTesting) QVERIFY(buttonsDead);
    }

    // The module's line dies while the window is idle: by itself the window leaves the connection
    // exactly as a failed Read would, with the same message, and nothing is sent.
    void lostPortNoticedWhileIdle() {
        auto sim = std::make_unique<SimModule>(QStringList{"--type", "0"});
        QVERIFY(sim->started());
        connectTo(sim->path());
        QVERIFY(frame_->connected());
        // Idle for a while: a line that is there stays connected.
        QTest::qWait(600);
        QVERIFY(frame_->connected());
        const std::string device = ToStd(sim->path());
        MessageRecorder messages;
        sim.reset();
        // The window asks the port four times a second; the wait here is only the test's patience.
        QTRY_VERIFY_WITH_TIMEOUT(!frame_->connected(), 10000);
        QCOMPARE(messages.texts, QStringList{QString::fromStdString(PortLostText(device))});
        QCOMPARE(view_->infoText(1), QStringLiteral("Нет соединения"));
        QVERIFY(!frame_->action(cmd::kRead)->isEnabled());
        QVERIFY(!frame_->action(cmd::kWrite)->isEnabled());
        QVERIFY(frame_->action(cmd::kConnect)->isEnabled());
        QVERIFY(frame_->paramSetOpen());
        QCOMPARE(itemText(kSpeedItem), QStringLiteral("115200"));
        // Told once.
        QTest::qWait(600);
        QCOMPARE(messages.texts.size(), 1);
    }

    void writeRefusedAfterACancelledNew() {
        SimModule sim;
        QVERIFY(sim.started());
        connectTo(sim.path());
        QVERIFY(frame_->connected());
        AnswerTypeDialog(-1, [&] { frame_->routeCommand(cmd::kFileNew); });
        QCOMPARE(view_->moduleGrid()->propertyCount(), 0);
        QVERIFY(frame_->action(cmd::kWrite)->isEnabled());

        MessageRecorder messages;
        frame_->setStatusText(QString());
        frame_->routeCommand(cmd::kWrite);
        QCOMPARE(messages.texts, QStringList{QString::fromUtf8(Text(OpsMsg::WriteNoGrid))});
        QCOMPARE(frame_->statusText(), QString());
        QCOMPARE(view_->comGrid().text(ComItem::Speed), QStringLiteral("115200"));
        QCOMPARE(view_->comGrid().text(ComItem::Address), QStringLiteral("1"));
        QCOMPARE(sim.requestsStartingWith(QStringLiteral("01 10")), 0);
    }

  private:
    // Lists the port as the command line's extra port would, and chooses it in item 0.
    void usePort(const QString& path) {
        CNumberComProp::SetExtraPorts({ToStd(path)});
        view_->comGrid().portItem()->RefreshPorts();
        PickOption(view_->comGrid().grid(), view_->comGrid().item(ComItem::Port), path);
        QCOMPARE(view_->comGrid().text(ComItem::Port), path);
    }
    void connectTo(const QString& path) {
        usePort(path);
        frame_->routeCommand(cmd::kConnect);
    }
    QString itemText(GridPos pos) const {
        const CPropertyItem* item = view_->moduleItem(pos);
        return item ? item->formatProperty() : QString();
    }
};

QTEST_MAIN(ModuleTest)
#include "test_ui_module.moc"
