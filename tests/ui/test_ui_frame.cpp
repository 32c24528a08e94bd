// The main window at start-up: commands and their enable rules, menus, toolbar,
// status bar, the form's initial state, the port list and the About box.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusTipEvent>
#include <QTest>
#include <QToolBar>
#include <QToolTip>
#include <QTreeWidget>
#include <memory>

#include "CNumberComProp.h"
#include "ComGrid.h"
#include "CommandIds.h"
#include "FakeSerialTree.h"
#include "MainFrame.h"
#include "MainView.h"
#include "PropertyGridCtrls.h"
#include "QrtApp.h"
#include "ScratchDir.h"
#include "SearchPanel.h"
#include "TracePane.h"
#include "UiTestSupport.h"
#include "ValueText.h"
#include "link/serialcom.h"
#include "ops/Connect.h"

namespace {
// Two USB converters, a CDC ACM bridge and an on-board UART.
void PlugTheUsualSet(FakeSerialTree& tree) {
    // The devices are plugged out of name order, ttyUSB1 before ttyUSB0 and ttyACM0 near the end,
    // so a list that merely kept the order of arrival would fail the tests that expect ttyACM0,
    // ttyS0, ttyUSB0, ttyUSB1. FTDI A sits on ttyUSB1 here; the tests about the remembered adapter
    // depend on that.
    tree.AddUsbSerial("ttyUSB1", fake_usb::kFtdiA, fake_usb::kFtdiALink);
    tree.AddUsbSerial("ttyUSB0", fake_usb::kCh340, fake_usb::kCh340Link);
    tree.AddAcm("ttyACM0", fake_usb::kBridge, fake_usb::kBridgeLink);
    tree.AddUart("ttyS0");
}

// The paths come back in the order the caller names them, with no sorting, so a test spells out
// the very order it expects of the port list.
QStringList Nodes(const FakeSerialTree& tree, std::initializer_list<const char*> ttys) {
    QStringList out;
    for (const char* tty : ttys) out << ToQ(tree.node(tty));
    return out;
}

// Keeps the item's own order, so a comparison with the result checks the order of the choices as
// well as their texts.
QStringList Options(const CPropertyItem* item) {
    QStringList out;
    for (const auto& o : item->options()) out << ToQ(o);
    return out;
}
}  // namespace

// Tests of the main window as the user first meets it. init() opens a fresh window before each
// test and cleanup() closes it, so a test may leave the window in any state. The port roots, the
// extra ports and the settings outlive a window: init() resets the first two and the remembered
// ports, and a test that writes other settings removes them itself.
class FrameTest : public MainFrameTest {
    Q_OBJECT
  private slots:
    void initTestCase() {
        // Both redirections must come before the first window opens: QSettings::setPath() has no
        // effect on QSettings objects that already exist.
        QStandardPaths::setTestModeEnabled(true);
        // The adapter chosen last is kept in settings of this run alone: other test programs
        // run beside this one.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, ToQ(settingsDir_.path()));
    }
    // The extra ports and the port roots are static, so what one test set would still be there in
    // the next. They and the remembered ports are cleared before openFrame(), because a new window
    // fills its port list and picks a port as it opens.
    void init() {
        CNumberComProp::SetExtraPorts({});
        CNumberComProp::SetPortRoots({});
        QSettings(QString::fromLatin1(app::kOrganization), QString::fromLatin1(app::kApplication))
            .remove(QStringLiteral("Ports"));
        openFrame();
    }
    void cleanup() { closeFrame(); }

    void commandsEnabledAtStart() {
        struct Case {
            int id;
            bool enabled;
        };
        // The state with no parameter set open and no connection: Save, Close, Read, Write and
        // Copy have nothing to work on and are off, while Connect, Open and the search commands
        // are on.
        const Case cases[] = {
            {cmd::kFileNew, true},       {cmd::kFileOpen, true},     {cmd::kFileSave, false},
            {cmd::kFileClose, false},    {cmd::kConnect, true},      {cmd::kRead, false},
            {cmd::kWrite, false},        {cmd::kTesting, true},      {cmd::kAppAbout, true},
            {cmd::kAppExit, true},       {cmd::kSearch, true},       {cmd::kCancelSearch, true},
            {cmd::kHelpContents, false}, {cmd::kViewToolbar, true},  {cmd::kViewStatusBar, true},
            {cmd::kEditCopy, false},     {cmd::kBusInventory, true}, {cmd::kCommissioning, true}};
        for (const Case& c : cases) {
            QAction* a = frame_->action(c.id);
            // A missing action ends the test here with the number of its command; the next line
            // would otherwise follow a null pointer.
            QVERIFY2(a, qPrintable(QString::number(c.id)));
            QCOMPARE(a->isEnabled(), c.enabled);
        }
    }

    void flagsDriveReadWriteSaveClose() {
        // Open parameters alone are enough for Save and Close, but not for Read and Write, which
        // also wait for the connection. The connected flag is raised while the parameters are
        // still open.
        frame_->setParamsOpen(true);
        QVERIFY(frame_->action(cmd::kFileSave)->isEnabled());
        QVERIFY(frame_->action(cmd::kFileClose)->isEnabled());
        QVERIFY(!frame_->action(cmd::kRead)->isEnabled());
        QVERIFY(!frame_->action(cmd::kWrite)->isEnabled());
        frame_->setConnected(true);
        QVERIFY(frame_->action(cmd::kRead)->isEnabled());
        QVERIFY(frame_->action(cmd::kWrite)->isEnabled());
        frame_->setConnected(false);
        frame_->setParamsOpen(false);
        // With both flags lowered again the four commands are back to their state at start, so
        // enabling is no one-way step.
        for (int id : {cmd::kRead, cmd::kWrite, cmd::kFileSave, cmd::kFileClose})
            QVERIFY(!frame_->action(id)->isEnabled());
    }

    void menusAndToolbarFollowTheCommandTable() {
        QCOMPARE(frame_->windowTitle(), QStringLiteral("QRT Utility"));
        const QList<QAction*> menus = frame_->menuBar()->actions();
        // The count is checked before the menus are indexed, since QList does not allow an index
        // past its end.
        QCOMPARE(menus.size(), 4);
        QCOMPARE(menus[0]->text(), QStringLiteral("&Файл"));
        QCOMPARE(menus[1]->text(), QStringLiteral("М&одуль"));
        QCOMPARE(menus[2]->text(), QStringLiteral("&Вид"));
        QCOMPARE(menus[3]->text(), QStringLiteral("&Справка"));
        const QList<QAction*> module = menus[1]->menu()->actions();
        // Separators are actions too and count among the ten. They stand at 3, 5 and 8, which
        // leaves 6, 7 and 9 for the commands checked by text.
        QCOMPARE(module.size(), 10);
        // Latin C, not the Cyrillic letter.
        QCOMPARE(module[0]->text(), QStringLiteral("&Cоединить\tCtrl+E"));
        // Index 1 is the letter after the ampersand. The two letters look the same on the screen,
        // so the code unit is compared: U+0043 is the Latin one, U+0421 the Cyrillic.
        QCOMPARE(module[0]->text().at(1).unicode(), char16_t(u'C'));
        QVERIFY(module[3]->isSeparator());
        QVERIFY(module[5]->isSeparator());
        QCOMPARE(module[6]->text(), QStringLiteral("Модули на &линии..."));
        QCOMPARE(module[7]->text(), QStringLiteral("Пакетная &настройка..."));
        QVERIFY(module[8]->isSeparator());
        QCOMPARE(module[9]->text(), QStringLiteral("Сравнить с &файлом..."));

        // The whole toolbar becomes one string, a bar for a separator and the object name for a
        // button, so a single comparison covers which commands are there, their order and their
        // grouping.
        QStringList toolbar;
        for (QAction* a : frame_->toolbar()->actions())
            toolbar << (a->isSeparator() ? QStringLiteral("|") : a->objectName());
        QCOMPARE(toolbar.join(' '),
                 QStringLiteral("cmd321 cmd318 cmd317 cmd322 | cmd1007 cmd1008 | cmd32780 cmd32778 "
                                "cmd32779 | cmd32782 | cmd57664"));
        for (QAction* a : frame_->toolbar()->actions())
            if (!a->isSeparator()) QVERIFY2(!a->icon().isNull(), qPrintable(a->objectName()));
        // The space at the end belongs to the expected status text; the tooltip has none.
        QCOMPARE(frame_->action(cmd::kFileSave)->statusTip(), QStringLiteral("Сохранить файл параметров "));
        QCOMPARE(frame_->action(cmd::kFileSave)->toolTip(), QStringLiteral("Сохранить"));
        QCOMPARE(frame_->action(cmd::kCancelSearch)->statusTip(),
                 QStringLiteral("Остановить поиск модуля по сети RS-485 "));
    }

    // A toolbar button shows the tooltip of its command; Testing has none, and shows none.
    void toolbarTooltips() {
        // Failures inside the lambda come back as marked strings, because QVERIFY returns without
        // a value and cannot stand in a lambda that returns a QString. Such a string matches no
        // expected tooltip and shows up in the failed comparison.
        auto tipOf = [this](int id) {
            QToolTip::hideText();
            // hideText() may leave the tooltip up for a moment. Without the wait, the text of the
            // previous button could be read as that of the next, and a button with no tooltip
            // would seem to have one.
            if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 3000))
                return QStringLiteral("<the previous tooltip stayed>");
            QWidget* button = frame_->toolbar()->widgetForAction(frame_->action(id));
            if (!button) return QStringLiteral("<no button>");
            const QPoint at = button->rect().center();
            // The event is sent straight to the button, so the test needs neither a real mouse nor
            // the hover delay. It carries the point twice: in the button's coordinates and in
            // those of the screen, where the tooltip is placed.
            QHelpEvent help(QEvent::ToolTip, at, button->mapToGlobal(at));
            QApplication::sendEvent(button, &help);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        QCOMPARE(tipOf(cmd::kFileSave), QStringLiteral("Сохранить"));
        // Asked after a button that does have a tooltip, so this also shows that the earlier text
        // does not linger.
        QCOMPARE(tipOf(cmd::kTesting), QString());
        QCOMPARE(tipOf(cmd::kAppAbout), QStringLiteral("О программе"));
        QToolTip::hideText();
    }

    void labelShortcutsDoNothing() {
        bool dialogSeen = false;
        // If a key did open a modal dialog, closing it lets its event loop end. The test then
        // fails on dialogSeen instead of hanging.
        const auto watch = WhenModal([&](QWidget* w) {
            dialogSeen = true;
            w->close();
        });
        for (int key : {Qt::Key_N, Qt::Key_O, Qt::Key_S, Qt::Key_W, Qt::Key_E, Qt::Key_R, Qt::Key_T})
            QTest::keyClick(frame_.get(), static_cast<Qt::Key>(key), Qt::ControlModifier);
        // A command could be queued rather than run inside keyClick(), so the event loop gets a
        // little time before the checks.
        QTest::qWait(50);
        QVERIFY(!dialogSeen);
        QVERIFY(!frame_->paramSetOpen());
        QCOMPARE(view_->moduleGrid()->propertyCount(), 0);
    }

    // The frame lines of the two groups pass above the factory check boxes, never through them:
    // as drawn, no row of the picture beside a box's text is a line across its group.
    void groupFramesPassAboveTheFactoryBoxes() {
        QVERIFY(QTest::qWaitForWindowExposed(frame_.get()));
        // The picture is in the coordinates of the view, while geometry() is relative to a
        // widget's parent. The two agree as long as the boxes and groups are direct children of
        // the view and one picture pixel is one logical pixel.
        const QImage picture = view_->grab().toImage();
        const QColor background = view_->palette().color(QPalette::Window);
        for (QCheckBox* box : {view_->factoryModuleBox(), view_->comGrid().factoryBox()}) {
            const QRect at = box->geometry();
            QGroupBox* group = nullptr;
            // More than one group may contain the corner of the box. The one whose top edge lies
            // lowest is taken, which for nested or overlapping groups is the nearest frame above
            // the box.
            for (QGroupBox* g : view_->findChildren<QGroupBox*>())
                if (g->geometry().contains(at.topLeft()) &&
                    (!group || g->geometry().top() > group->geometry().top()))
                    group = g;
            QVERIFY(group);
            // The scan starts 4 pixels past the box's text and stops 8 short of the group's right
            // edge, so neither the text nor the side frame is taken for a line. A box at 10 with a
            // hint of 120 wide is scanned from 134.
            const int from = at.left() + box->sizeHint().width() + 4;
            const int to = group->geometry().right() - 8;
            // A very short stretch could be of one colour by chance, or hold no pixels at all, and
            // prove nothing.
            QVERIFY(to - from > 20);
            for (int y = at.top(); y <= at.bottom(); ++y) {
                const QColor first = picture.pixelColor(from, y);
                bool line = first != background;
                // A row counts as a line only if its first pixel differs from the background and
                // the rest of the stretch has that same colour. The first pixel that differs ends
                // the row, so stray marks do not count.
                for (int x = from; line && x <= to; ++x) line = picture.pixelColor(x, y) == first;
                QVERIFY2(!line, qPrintable(QStringLiteral("%1: a line at y %2").arg(box->text()).arg(y)));
            }
        }
    }

    void statusPaneTexts() {
        // The pane gets its real width only once the window is laid out and shown; the width
        // checks here and at the end rely on it.
        QVERIFY(QTest::qWaitForWindowExposed(frame_.get()));
        QLabel* pane = frame_->statusPane(0);
        QVERIFY(pane->width() >= 500);
        QCOMPARE(frame_->statusPane(1)->text(), QStringLiteral("CAP"));
        QCOMPARE(frame_->statusPane(2)->text(), QStringLiteral("NUM"));
        QCOMPARE(frame_->statusPane(3)->text(), QStringLiteral("SCRL"));
        QCOMPARE(frame_->statusText(), QStringLiteral("Готово"));
        // Setting the same text twice must leave it as it is, neither cleared nor replaced.
        frame_->setStatusText(QStringLiteral("Параметры модуля прочитаны"));
        frame_->setStatusText(QStringLiteral("Параметры модуля прочитаны"));
        QCOMPARE(frame_->statusText(), QStringLiteral("Параметры модуля прочитаны"));
        // An empty text set by the program stays empty; it is not turned into the idle text.
        frame_->setStatusText(QString());
        QCOMPARE(frame_->statusText(), QString());
        // The prompt of the command under the mouse, then the idle text.
        QStatusTipEvent tip(frame_->action(cmd::kConnect)->statusTip());
        // Qt tells the main window of the command under the mouse with this event, so sending it
        // stands in for moving the mouse over the menu.
        QApplication::sendEvent(frame_.get(), &tip);
        QCOMPARE(frame_->statusText(), QStringLiteral("Установить соединение по сети RS485 с модулем "));
        // An empty tip is what Qt sends when the mouse leaves a command. It brings back the idle
        // text, unlike the empty setStatusText() above, which left the pane blank.
        QStatusTipEvent none{QString()};
        QApplication::sendEvent(frame_.get(), &none);
        QCOMPARE(frame_->statusText(), QStringLiteral("Готово"));

        // The longest message of the module commands fits the pane at the window's default size.
        frame_->setStatusText(QString::fromUtf8(Text(OpsMsg::ConnectDone)));
        // Measured in the pane's own font against the room inside its margins. Both widths go into
        // the failure message, since the result depends on the font of the machine.
        QVERIFY2(pane->fontMetrics().horizontalAdvance(pane->text()) <= pane->contentsRect().width(),
                 qPrintable(QStringLiteral("%1 px in a pane of %2")
                                .arg(pane->fontMetrics().horizontalAdvance(pane->text()))
                                .arg(pane->contentsRect().width())));
    }

    void formStartState() {
        QCOMPARE(view_->infoList()->headerItem()->text(0), QStringLiteral("Наименование модуля"));
        QCOMPARE(view_->infoText(0), QStringLiteral("Модуль не определен"));
        QCOMPARE(view_->infoText(1), QStringLiteral("Нет соединения"));
        QCOMPARE(view_->infoText(2), QString());
        // The two factory boxes start differently: the one for the module is disabled while no
        // module is known, the one for the port settings can be used at once.
        QVERIFY(!view_->factoryModuleBox()->isEnabled());
        QVERIFY(view_->comGrid().factoryBox()->isEnabled());
        QVERIFY(!view_->comGrid().factoryBox()->isChecked());
        QVERIFY(!view_->searchPanel().modeBox()->isChecked());
        QVERIFY(!view_->searchPanel().searchButton()->isEnabled());
        QVERIFY(!view_->searchPanel().cancelButton()->isEnabled());
        QVERIFY(view_->searchPanel().statusLine()->text().isEmpty());
        QVERIFY(view_->searchPanel().progressLine()->text().isEmpty());
        QCOMPARE(view_->moduleGrid()->propertyCount(), 0);
        QCOMPARE(view_->moduleGrid()->headerItem()->text(0), QStringLiteral("Параметры модуля"));
        // The box is looked up by object name and compared by pointer, so the name must lead to
        // this very widget.
        QVERIFY(view_->findChild<QWidget*>(QStringLiteral("ctl1036")) == view_->factoryModuleBox());
        // Information list columns share the width 70/15/15.
        const int w = view_->infoList()->width() - 2 * view_->infoList()->frameWidth();
        // The viewport being as wide as the list without its frame means no vertical scroll bar
        // takes room from the columns. The shares are cut to whole pixels: of 501, the first
        // column gets 350 and the second 75.
        QCOMPARE(view_->infoList()->viewport()->width(), w);
        QCOMPARE(view_->infoList()->columnWidth(0), static_cast<int>(w * 0.7));
        QCOMPARE(view_->infoList()->columnWidth(1), static_cast<int>(w * 0.15));
    }

    void comGridItemsAndOptions() {
        CPropertyGridCtrlCom* grid = view_->comGrid().grid();
        // The names, values and options below are matched to the rows by index, and other tests
        // fetch rows by the same numbers: 0 port, 1 speed, 5 address, 6 protocol, 7 DCON checksum.
        QCOMPARE(grid->propertyCount(), 8);
        const QStringList names = {
            "COM порт", "Скорость", "Длина символа",         "Четность", "Количество стоп-бит",
            "Адрес",    "Протокол", "Контрольная сумма DCON"};
        const QStringList values = {"", "115200", "8", "Отсутствует", "1", "1", "Modbus RTU", "Отключен"};
        const QList<QStringList> options = {
            {},
            {"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200", "230400"},
            {"8", "7"},
            {"Отсутствует", "Четность", "Нечетность"},
            {"1", "1.5", "2"},
            {},
            {"Modbus RTU", "DCON"},
            {"Отключен", "Включен"}};
        for (int i = 0; i < 8; ++i) {
            const CPropertyItem* item = grid->property(i);
            QCOMPARE(item->name(), names[i]);
            // What the port row holds depends on the machine, so its value and options are checked
            // separately at the end.
            if (i > 0) {
                QCOMPARE(item->formatProperty(), values[i]);
                QCOMPARE(Options(item), options[i]);
            }
            // The DCON checksum is the one row disabled at start, when the protocol is Modbus RTU.
            QCOMPARE(item->isEnabled(), i != 7);
            // The address is typed; the port is picked or typed (a line on the network).
            QCOMPARE(item->allowEdit(), i == 5 || i == 0);
        }
        // The address is kept as a number, though the row shows and edits it as text.
        QVERIFY(std::holds_alternative<std::int32_t>(grid->property(5)->value()));

        // The port item lists what the serial layer finds, or only "Нет портов".
        auto names255 = std::make_unique<CSerialCom::PortList>();
        // The expected list is asked of the serial layer itself, so the test holds on a machine
        // with ports and on one without. Only the first n entries are read.
        const int n = CSerialCom::EnumeratePorts(*names255);
        QStringList expected;
        for (int i = 0; i < n; ++i) expected << ToQ((*names255)[i]);
        if (expected.isEmpty()) expected << QStringLiteral("Нет портов");
        QCOMPARE(Options(view_->comGrid().portItem()), expected);
        QCOMPARE(view_->comGrid().portItem()->formatProperty(), expected.front());
    }

    void portItemTakesATypedNetworkLineAndKeepsTheLastFew() {
        CNumberComProp* port = view_->comGrid().portItem();
        QStringList notices;
        // A refused text is reported through this callback, which here collects the messages
        // instead of showing them.
        port->setNotice([&](const QString& text) { notices << text; });
        const QString before = port->formatProperty();
        // Three ways to be refused: a network line with no port number, a scheme that is not
        // accepted, and a device path that is not in the list. In each case onUpdateValue()
        // returns false and the former value stays.
        for (const char* bad : {"tcp://host-without-port", "udp://gw:502", "/dev/not-listed-here"}) {
            QVERIFY2(!port->onUpdateValue(QString::fromUtf8(bad)), bad);
            QCOMPARE(port->formatProperty(), before);
        }
        QCOMPARE(notices.size(), 3);
        QVERIFY(notices[0].contains(QStringLiteral("Адрес линии не понят")));

        for (int i = 1; i <= 7; ++i)
            QVERIFY(port->onUpdateValue(QStringLiteral("rfc2217://10.0.0.%1:4001").arg(i)));
        QCOMPARE(port->formatProperty(), QStringLiteral("rfc2217://10.0.0.7:4001"));
        const QStringList recent = CNumberComProp::RecentUrls();
        QCOMPARE(recent.size(), CNumberComProp::kRecentUrls);
        QCOMPARE(recent.front(), QStringLiteral("rfc2217://10.0.0.7:4001"));
        // A refresh of the devices keeps a line on the network chosen, and lists the last few.
        port->RefreshPorts();
        QCOMPARE(port->formatProperty(), QStringLiteral("rfc2217://10.0.0.7:4001"));
        QVERIFY(Options(port).contains(QStringLiteral("rfc2217://10.0.0.3:4001")));
        QVERIFY(!Options(port).contains(QStringLiteral("rfc2217://10.0.0.2:4001")));
        QVERIFY(port->optionToolTip("rfc2217://10.0.0.3:4001").contains(QStringLiteral("RFC 2217")));

        // A gateway carries Modbus only: the protocol item is read-only and says why.
        CPropertyGridCtrlCom* grid = view_->comGrid().grid();
        CPropertyItem* protocol = grid->property(6);
        CPropertyItem* speed = grid->property(1);
        // The line chosen now is an RFC 2217 one, which can pass the speed on to the far end. The
        // protocol is therefore free, and the speed needs no remark.
        QVERIFY(protocol->isEnabled());
        QVERIFY(speed->toolTip(1).isEmpty());
        // Choosing a port changes its neighbours. On a Modbus TCP gateway the protocol is fixed at
        // Modbus RTU, while the speed can still be edited, with a tooltip that refers to the
        // gateway.
        QVERIFY(port->onUpdateValue(QStringLiteral("modbus-tcp://gw.plant.local:502")));
        QVERIFY(!protocol->isEnabled());
        QCOMPARE(protocol->formatProperty(), QStringLiteral("Modbus RTU"));
        QVERIFY(protocol->toolTip(1).contains(QStringLiteral("только Modbus")));
        QVERIFY(speed->isEnabled());
        QVERIFY(speed->toolTip(1).contains(QStringLiteral("шлюзе")));
        // A plain TCP line frees the protocol again. It carries bytes but no line settings, so the
        // tooltip of the speed now refers to the server.
        QVERIFY(port->onUpdateValue(QStringLiteral("tcp://10.0.0.9:4001")));
        QVERIFY(protocol->isEnabled());
        QVERIFY(speed->toolTip(1).contains(QStringLiteral("сервере")));
        // Back on an RFC 2217 line the remark about the speed must go; a tooltip left from the
        // line before would mislead.
        QVERIFY(port->onUpdateValue(QStringLiteral("rfc2217://10.0.0.9:4001")));
        QVERIFY(speed->toolTip(1).isEmpty());
        // Kept for the next run.
        QCOMPARE(CNumberComProp::RecentUrls().front(), QStringLiteral("rfc2217://10.0.0.9:4001"));
    }

    // A port text longer than its cell keeps its beginning and its end, and the whole of it is in
    // the tooltip; a short one has no tooltip to repeat it.
    void longPortTextElidedInTheMiddle() {
        CPropertyGridCtrlCom* grid = view_->comGrid().grid();
        CNumberComProp* port = view_->comGrid().portItem();
        QCOMPARE(grid->textElideMode(), Qt::ElideMiddle);
        const auto tipAt = [grid](CPropertyItem* item) {
            QToolTip::hideText();
            // As with the toolbar, the earlier tooltip must be gone before the next is asked for,
            // or its text would be read again.
            if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 3000))
                return QStringLiteral("<the previous tooltip stayed>");
            const QRect cell = grid->visualItemRect(item);
            // The row's rectangle spans both columns, so a point 4 pixels from its right edge
            // falls on the value and not on the name.
            const QPoint at(cell.right() - 4, cell.center().y());
            QHelpEvent help(QEvent::ToolTip, at, grid->viewport()->mapToGlobal(at));
            QApplication::sendEvent(grid->viewport(), &help);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        const QString url =
            QStringLiteral("rfc2217://serial-server-of-the-second-floor.plant.example.com:4001");
        QVERIFY(port->onUpdateValue(url));
        QCOMPARE(port->formatProperty(), url);
        // The item's own tooltip says what the line is, after the whole of its text.
        QVERIFY2(tipAt(port).startsWith(url + QLatin1Char('\n')), qPrintable(tipAt(port)));
        QVERIFY(port->onUpdateValue(QStringLiteral("tcp://10.0.0.9:4001")));
        // The short line may still have a tooltip of its own; it must only no longer begin with
        // the long address.
        QVERIFY(!tipAt(port).startsWith(url));
        // A port the system does not describe: its whole path is the tooltip.
        const QString path =
            QStringLiteral("/tmp/a-folder-of-simulated-modules-for-the-test/kvr-module-port-17");
        // A path has to be in the list before it can be typed, since onUpdateValue() refuses an
        // unlisted one. Hence the path is registered first, then the list refreshed, then the
        // value set.
        CNumberComProp::SetExtraPorts({ToStd(path)});
        port->RefreshPorts();
        QVERIFY(port->onUpdateValue(path));
        QCOMPARE(port->formatProperty(), path);
        QVERIFY2(tipAt(port).startsWith(path), qPrintable(tipAt(port)));
        QToolTip::hideText();
    }

    void portListSaysWhatEachPortIs() {
        FakeSerialTree tree;
        PlugTheUsualSet(tree);
        restartWith(tree);
        CNumberComProp* port = view_->comGrid().portItem();
        // The order by name, not that of plugging in: ttyUSB1 was added first and comes last.
        const QStringList paths = Nodes(tree, {"ttyACM0", "ttyS0", "ttyUSB0", "ttyUSB1"});
        QCOMPARE(Options(port), paths);
        // init() has removed the remembered adapter, so the first port of the list is the one
        // chosen.
        QCOMPARE(port->formatProperty(), paths.front());

        // The open list names each port; the value it gives is still the device path.
        QComboBox* combo = OpenListEditor(view_->comGrid().grid(), port);
        QVERIFY(combo);
        // A label is the path, a dash and the product, with the maker in brackets where one is
        // known. The second converter has no maker to show, and the on-board UART gets a general
        // description.
        const QStringList labels = {paths[0] + QStringLiteral(" — KVR-USB Bridge (Acme)"),
                                    paths[1] + QStringLiteral(" — Встроенный последовательный порт"),
                                    paths[2] + QStringLiteral(" — USB Serial"),
                                    paths[3] + QStringLiteral(" — FT232R USB UART (FTDI)")};
        QCOMPARE(combo->count(), 4);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(combo->itemText(i), labels[i]);
            // The text shown and the value given are stored apart in the entry, so the description
            // never becomes part of the device path.
            QCOMPARE(combo->itemData(i).toString(), paths[i]);
        }
        // The tooltip has four lines: the path, the description, the USB numbers with the serial
        // number, and the stable link to the device by its identity.
        QCOMPARE(
            combo->itemData(3, Qt::ToolTipRole).toString(),
            paths[3] +
                QStringLiteral("\nFT232R USB UART (FTDI)\nVID:PID 0403:6001, серийный номер A50285BI\n") +
                ToQ(tree.byId(fake_usb::kFtdiALink)));
        // The list that drops down must be at least as wide as its longest entry, as the labels
        // are longer than the cell they open from.
        QVERIFY(combo->view()->minimumWidth() >= combo->view()->sizeHintForColumn(0));
        // Escape leaves the editor without choosing, so PickOption() starts from a closed one.
        QTest::keyClick(combo, Qt::Key_Escape);

        PickOption(view_->comGrid().grid(), port, paths[3]);
        QCOMPARE(port->formatProperty(), paths[3]);
        // The settings used to open the line carry the bare path as well, not the label.
        QCOMPARE(ToQ(view_->comGrid().comLinkSettings().device), paths[3]);
        QVERIFY(port->data(1, Qt::ToolTipRole).toString().contains(QStringLiteral("VID:PID 0403:6001")));
        PickOption(view_->comGrid().grid(), port, paths[2]);
        // No serial number to tell.
        const QString tip = paths[2] + QStringLiteral("\nUSB Serial\nVID:PID 1a86:7523\n") +
                            ToQ(tree.byId(fake_usb::kCh340Link));
        QCOMPARE(port->data(1, Qt::ToolTipRole).toString(), tip);
        // The whole row gives it, the name too.
        QCOMPARE(port->data(0, Qt::ToolTipRole).toString(), tip);
    }

    void deviceChangeKeepsTheChosenPortWhileItIsThere() {
        FakeSerialTree tree;
        PlugTheUsualSet(tree);
        restartWith(tree);
        CNumberComProp* port = view_->comGrid().portItem();
        const QString ftdi = ToQ(tree.node("ttyUSB1"));
        PickOption(view_->comGrid().grid(), port, ftdi);
        // A known text is put in the status bar first, so the checks after a device change tell
        // whether a message was written.
        frame_->setStatusText(QStringLiteral("Готово"));

        // Another adapter comes: the list grows, the choice stays.
        tree.AddUsbSerial("ttyUSB2", fake_usb::kFtdiB, fake_usb::kFtdiBLink);
        // Called directly in place of the system's notice of a change. The list is read anew from
        // the fake tree, so the tree must be altered before the call.
        frame_->onDeviceChange();
        QCOMPARE(Options(port).size(), 5);
        QCOMPARE(port->formatProperty(), ftdi);
        // Refreshing the list is not an edit by the user, so the item must not be marked as
        // modified.
        QVERIFY(!port->isModified());
        QCOMPARE(frame_->statusText(), QStringLiteral("Готово"));

        // The chosen one goes: the first port, and the status bar tells.
        tree.Remove("ttyUSB1");
        frame_->onDeviceChange();
        // With FTDI A gone, ttyACM0 is first by name among the four that are left.
        const QString first = ToQ(tree.node("ttyACM0"));
        QVERIFY(!Options(port).contains(ftdi));
        QCOMPARE(port->formatProperty(), first);
        QCOMPARE(frame_->statusText(), QStringLiteral("COM порт %1 отключен, выбран %2").arg(ftdi, first));

        // Everything goes.
        for (const char* tty : {"ttyACM0", "ttyS0", "ttyUSB0", "ttyUSB2"}) tree.Remove(tty);
        frame_->onDeviceChange();
        // The placeholder serves as the only option and as the value, so the row is not blank when
        // there are no ports.
        QCOMPARE(Options(port), QStringList{QStringLiteral("Нет портов")});
        QCOMPARE(port->formatProperty(), QStringLiteral("Нет портов"));
        // The message names ttyACM0, the port in use until now, and not the adapter that went
        // before it.
        QCOMPARE(frame_->statusText(), QStringLiteral("COM порт %1 отключен, других портов нет").arg(first));

        // And comes back: with no port to keep, the adapter chosen last is taken again.
        frame_->setStatusText(QStringLiteral("Готово"));
        PlugTheUsualSet(tree);
        frame_->onDeviceChange();
        // The fall back to ttyACM0 and then to no port was not the user's choice and did not
        // replace the remembered one. So FTDI A wins over ttyACM0, though that is first in the
        // list. It happens silently: the status text stays.
        QCOMPARE(port->formatProperty(), ftdi);
        QVERIFY(!port->isModified());
        QCOMPARE(frame_->statusText(), QStringLiteral("Готово"));
    }

    void theAdapterChosenLastIsChosenAgainUnderAnotherNumber() {
        {
            FakeSerialTree yesterday;
            PlugTheUsualSet(yesterday);
            restartWith(yesterday);
            PickOption(view_->comGrid().grid(), view_->comGrid().portItem(), ToQ(yesterday.node("ttyUSB1")));
            // The window is closed while its tree still exists; the choice must by now be in the
            // settings, the one thing carried over to the next window.
            frame_.reset();
        }
        // Plugged in the other order, FTDI A after a second converter and a twin of its own.
        FakeSerialTree today;
        // FTDI A moves to ttyUSB2 and its twin takes ttyUSB1. Remembering the path would pick the
        // twin, and remembering the model alone could not tell the two apart, so the test passes
        // only if the adapter itself is recognised.
        today.AddAcm("ttyACM0", fake_usb::kBridge, fake_usb::kBridgeLink);
        today.AddUsbSerial("ttyUSB0", fake_usb::kCh340, fake_usb::kCh340Link);
        today.AddUsbSerial("ttyUSB1", fake_usb::kFtdiB, fake_usb::kFtdiBLink);
        today.AddUsbSerial("ttyUSB2", fake_usb::kFtdiA, fake_usb::kFtdiALink);
        restartWith(today);
        QCOMPARE(view_->comGrid().portItem()->formatProperty(), ToQ(today.node("ttyUSB2")));
        // Being found again is no edit.
        QVERIFY(!view_->comGrid().portItem()->isModified());
        frame_.reset();

        // Without it, the first port as ever.
        today.Remove("ttyUSB2");
        restartWith(today);
        // The twin is still there on ttyUSB1 but is not taken as a substitute.
        QCOMPARE(view_->comGrid().portItem()->formatProperty(), ToQ(today.node("ttyACM0")));
        // And a port chosen from the command line's list is remembered by its path.
        CNumberComProp::SetExtraPorts({"/tmp/qrt-test-port-a", "/tmp/qrt-test-port-b"});
        // The open window learns of the extra ports only by a refresh, and the option must be
        // listed before it can be picked.
        frame_->onDeviceChange();
        PickOption(view_->comGrid().grid(), view_->comGrid().portItem(),
                   QStringLiteral("/tmp/qrt-test-port-b"));
        // restartWith() changes the roots but not the extra ports, so the new window still lists
        // the remembered path.
        restartWith(today);
        QCOMPARE(view_->comGrid().portItem()->formatProperty(), QStringLiteral("/tmp/qrt-test-port-b"));
    }

    void theChoiceWaitsWhileTheLineIsHeld() {
        FakeSerialTree tree;
        PlugTheUsualSet(tree);
        restartWith(tree);
        CNumberComProp* port = view_->comGrid().portItem();
        const QString ftdi = ToQ(tree.node("ttyUSB1"));
        PickOption(view_->comGrid().grid(), port, ftdi);
        const QStringList listed = Options(port);

        // While the line is held, the list and the value must not change, even if the port in use
        // has gone from the system.
        port->holdPorts(true);
        tree.Remove("ttyUSB1");
        frame_->onDeviceChange();
        // Lets queued work run, so a refresh that was merely late would show up in the next two
        // checks.
        QApplication::processEvents();
        QCOMPARE(Options(port), listed);
        QCOMPARE(port->formatProperty(), ftdi);

        // No second device change is sent: releasing the hold must itself bring the change that
        // was put off. It may come through the event loop, so the value is polled rather than read
        // once.
        port->holdPorts(false);
        QTRY_COMPARE(port->formatProperty(), ToQ(tree.node("ttyACM0")));
        QVERIFY(!Options(port).contains(ftdi));
        QVERIFY(frame_->statusText().startsWith(QStringLiteral("COM порт %1 отключен").arg(ftdi)));
    }

    void comGridNeverScrolls() {
        CPropertyGridCtrlCom* grid = view_->comGrid().grid();
        // 60 pixels are too few for eight rows, so an ordinary tree would now scroll.
        grid->resize(grid->width(), 60);
        QApplication::processEvents();
        QVERIFY(!grid->verticalScrollBar()->isVisible());
        QCOMPARE(grid->verticalScrollBar()->maximum(), 0);
        // The top of the first row is noted, then three things that would move an ordinary tree
        // are tried: making the last row current, scrolling to it and pressing End. The row must
        // not have moved.
        const int top = grid->visualItemRect(grid->property(0)).top();
        grid->setCurrentItem(grid->property(7));
        grid->scrollToItem(grid->property(7));
        QTest::keyClick(grid->viewport(), Qt::Key_End);
        QApplication::processEvents();
        QCOMPARE(grid->visualItemRect(grid->property(0)).top(), top);
    }

    // The window shows the form whole and nothing beside it: at start, after the traffic pane is
    // shown and hidden, and when the size remembered from the last run was another form's (the
    // other language's, wider).
    void windowTakesTheSizeOfItsForm() {
        // The form and the window's own bars, nothing else (the pane hidden).
        const auto fits = [this] {
            QTest::qWait(50);  // the layout and the window's resize settle
            // If the window were larger than its form, the central widget would be larger than the
            // view; equal sizes mean there is no empty strip beside it.
            return frame_->centralWidget()->size() == view_->size();
        };
        QVERIFY(fits());
        QCOMPARE(frame_->size(), frame_->sizeHint());
        const QSize fitted = frame_->size();
        QAction* pane = frame_->tracePane()->toggleViewAction();
        pane->trigger();
        QTRY_VERIFY(frame_->tracePane()->isVisible());
        // The pane adds its height to the window instead of taking it from the form, which is why
        // fits() still holds with the pane shown.
        QTRY_VERIFY(frame_->height() > fitted.height());
        QVERIFY(fits());
        pane->trigger();
        QTRY_VERIFY(!frame_->tracePane()->isVisible());
        // Hiding the pane gives back exactly the former size, so repeated use does not let the
        // window grow.
        QTRY_COMPARE(frame_->size(), fitted);
        QVERIFY(fits());

        // Stands for a size saved with a wider form. That fits() turns false here also shows that
        // it can detect spare room.
        frame_->resize(fitted + QSize(170, 120));
        QTRY_COMPARE(frame_->size(), fitted + QSize(170, 120));
        QVERIFY(!fits());
        // The same organisation and application names as the program's, so the next window reads
        // what is written here.
        QSettings settings(QString::fromLatin1(app::kOrganization), QString::fromLatin1(app::kApplication));
        settings.setValue(QStringLiteral("Workspace/Geometry"), frame_->saveGeometry());
        settings.setValue(QStringLiteral("Workspace/State"), frame_->saveState());
        // Written out before the window is reopened, so that the new one finds these values.
        settings.sync();
        closeFrame();
        openFrame();
        QTRY_COMPARE(frame_->size(), fitted);
        QVERIFY(fits());
        // init() clears only the remembered ports, so this geometry would otherwise be there for
        // the tests that follow.
        settings.remove(QStringLiteral("Workspace"));
    }

    void aboutBox() {
        QString title, text;
        // Set before the command is routed: the dialog is modal and holds up routeCommand() until
        // it is closed. The callback reads the texts while the dialog exists, then ends it with
        // its button.
        const auto watch = WhenModal([&](QWidget* w) {
            title = w->windowTitle();
            if (auto* label = w->findChild<QLabel*>(QStringLiteral("versionText"))) text = label->text();
            QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("ctl1")), Qt::LeftButton);
        });
        frame_->routeCommand(cmd::kAppAbout);
        QCOMPARE(title, QStringLiteral("О QRT Utility"));
        // A no-break space stands between the word and the number; an ordinary space would not
        // compare equal.
        QCOMPARE(text, QStringLiteral("QRT Utility, версия\u00A01.1"));
    }

    void searchModeBoxTogglesThePanel() {
        // A real click rather than setChecked(), so the test goes the user's way through the box.
        // The search tries the speeds and addresses itself, hence those two rows are locked while
        // the mode is on.
        QTest::mouseClick(view_->searchPanel().modeBox(), Qt::LeftButton);
        QVERIFY(view_->searchPanel().modeBox()->isChecked());
        QVERIFY(!view_->comGrid().item(ComItem::Speed)->isEnabled());
        QVERIFY(!view_->comGrid().item(ComItem::Address)->isEnabled());
        QVERIFY(view_->searchPanel().searchButton()->isEnabled());
        QVERIFY(view_->searchPanel().cancelButton()->isEnabled());
        QCOMPARE(frame_->statusText(),
                 QStringLiteral(
                     "Выполнить поиск модуля в дипазоне адресов 1-255 и скоростей 230400 - 1200 бит/с"));
        // The second click must undo all the first one did: both rows are free and both buttons
        // off again.
        QTest::mouseClick(view_->searchPanel().modeBox(), Qt::LeftButton);
        QVERIFY(view_->comGrid().item(ComItem::Speed)->isEnabled());
        QVERIFY(view_->comGrid().item(ComItem::Address)->isEnabled());
        QVERIFY(!view_->searchPanel().searchButton()->isEnabled());
        QVERIFY(!view_->searchPanel().cancelButton()->isEnabled());
        QCOMPARE(frame_->statusText(), QStringLiteral("Поиск модуля не будет выполнен"));
    }

  private:
    // A new window on the ports of `tree`, as at the program's start.
    void restartWith(const FakeSerialTree& tree) {
        // The old window goes first, then the roots change, then the new window opens and fills
        // its list from them. The settings are not cleared, unlike in init(), so the port chosen
        // last carries over, as between two runs of the program.
        frame_.reset();
        CNumberComProp::SetPortRoots({tree.sysClassTty(), tree.dev()});
        openFrame();
    }

    // Holds the settings for the whole run. As a member it lives as long as the test object, and
    // so through all the windows opened in between.
    ScratchDir settingsDir_;
};

// Creates the QApplication the widgets need and runs the private slots. The .moc file is included
// below because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(FrameTest)
#include "test_ui_frame.moc"
