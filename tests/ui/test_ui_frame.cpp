// The main window at start-up: commands and their enable rules, menus, toolbar,
// status bar, the form's initial state, the port list and the About box.
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStatusTipEvent>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>
#include <memory>

#include "CNumberComProp.h"
#include "ComGrid.h"
#include "CommandIds.h"
#include "MainFrame.h"
#include "MainView.h"
#include "PropertyGridCtrls.h"
#include "SearchPanel.h"
#include "UiTestSupport.h"
#include "ValueText.h"
#include "link/serialcom.h"

namespace {
QStringList Options(const CPropertyItem* item) {
    QStringList out;
    for (const auto& o : item->options()) out << ToQ(o);
    return out;
}
}  // namespace

class FrameTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() {
        CNumberComProp::SetExtraPorts({});
        frame_ = std::make_unique<CMainFrame>();
        frame_->show();
        view_ = frame_->mainView();
    }
    void cleanup() { frame_.reset(); }

    void commandsEnabledAtStart() {
        struct Case {
            int id;
            bool enabled;
        };
        const Case cases[] = {
            {cmd::kFileNew, true},       {cmd::kFileOpen, true},    {cmd::kFileSave, false},
            {cmd::kFileClose, false},    {cmd::kConnect, true},     {cmd::kRead, false},
            {cmd::kWrite, false},        {cmd::kTesting, true},     {cmd::kAppAbout, true},
            {cmd::kAppExit, true},       {cmd::kSearch, true},      {cmd::kCancelSearch, true},
            {cmd::kHelpContents, false}, {cmd::kViewToolbar, true}, {cmd::kViewStatusBar, true},
            {cmd::kEditCopy, false}};
        for (const Case& c : cases) {
            QAction* a = frame_->action(c.id);
            QVERIFY2(a, qPrintable(QString::number(c.id)));
            QCOMPARE(a->isEnabled(), c.enabled);
        }
    }

    void flagsDriveReadWriteSaveClose() {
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
        for (int id : {cmd::kRead, cmd::kWrite, cmd::kFileSave, cmd::kFileClose})
            QVERIFY(!frame_->action(id)->isEnabled());
    }

    void menusAndToolbarFollowTheCommandTable() {
        QCOMPARE(frame_->windowTitle(), QStringLiteral("QRT Utility"));
        const QList<QAction*> menus = frame_->menuBar()->actions();
        QCOMPARE(menus.size(), 4);
        QCOMPARE(menus[0]->text(), QStringLiteral("&Файл"));
        QCOMPARE(menus[1]->text(), QStringLiteral("М&одуль"));
        QCOMPARE(menus[2]->text(), QStringLiteral("&Вид"));
        QCOMPARE(menus[3]->text(), QStringLiteral("&Справка"));
        const QList<QAction*> module = menus[1]->menu()->actions();
        QCOMPARE(module.size(), 5);
        // Latin C, not the Cyrillic letter.
        QCOMPARE(module[0]->text(), QStringLiteral("&Cоединить\tCtrl+E"));
        QCOMPARE(module[0]->text().at(1).unicode(), char16_t(u'C'));
        QVERIFY(module[3]->isSeparator());

        QStringList toolbar;
        for (QAction* a : frame_->toolbar()->actions())
            toolbar << (a->isSeparator() ? QStringLiteral("|") : a->objectName());
        QCOMPARE(toolbar.join(' '),
                 QStringLiteral("cmd321 cmd318 cmd317 cmd322 | cmd1007 cmd1008 | cmd32780 cmd32778 "
                                "cmd32779 | cmd32782 | cmd57664"));
        for (QAction* a : frame_->toolbar()->actions())
            if (!a->isSeparator()) QVERIFY2(!a->icon().isNull(), qPrintable(a->objectName()));
        QCOMPARE(frame_->action(cmd::kFileSave)->statusTip(), QStringLiteral("Сохранить файл параметров "));
        QCOMPARE(frame_->action(cmd::kFileSave)->toolTip(), QStringLiteral("Сохранить"));
        QCOMPARE(frame_->action(cmd::kCancelSearch)->statusTip(),
                 QStringLiteral("Остановить поиск модуля по сети RS-485 "));
    }

    void labelShortcutsDoNothing() {
        bool dialogSeen = false;
        const auto watch = WhenModal([&](QWidget* w) {
            dialogSeen = true;
            w->close();
        });
        for (int key : {Qt::Key_N, Qt::Key_O, Qt::Key_S, Qt::Key_W, Qt::Key_E, Qt::Key_R, Qt::Key_T})
            QTest::keyClick(frame_.get(), static_cast<Qt::Key>(key), Qt::ControlModifier);
        QTest::qWait(50);
        QVERIFY(!dialogSeen);
        QVERIFY(!frame_->paramSetOpen());
        QCOMPARE(view_->moduleGrid()->propertyCount(), 0);
    }

    void statusPaneTexts() {
        QCOMPARE(frame_->statusPane(0)->width(), 500);
        QCOMPARE(frame_->statusPane(1)->text(), QStringLiteral("CAP"));
        QCOMPARE(frame_->statusPane(2)->text(), QStringLiteral("NUM"));
        QCOMPARE(frame_->statusPane(3)->text(), QStringLiteral("SCRL"));
        QCOMPARE(frame_->statusText(), QStringLiteral("Готово"));
        frame_->setStatusText(QStringLiteral("Параметры модуля прочитаны"));
        frame_->setStatusText(QStringLiteral("Параметры модуля прочитаны"));
        QCOMPARE(frame_->statusText(), QStringLiteral("Параметры модуля прочитаны"));
        frame_->setStatusText(QString());
        QCOMPARE(frame_->statusText(), QString());
        // The prompt of the command under the mouse, then the idle text.
        QStatusTipEvent tip(frame_->action(cmd::kConnect)->statusTip());
        QApplication::sendEvent(frame_.get(), &tip);
        QCOMPARE(frame_->statusText(), QStringLiteral("Установить соединение по сети RS485 с модулем "));
        QStatusTipEvent none{QString()};
        QApplication::sendEvent(frame_.get(), &none);
        QCOMPARE(frame_->statusText(), QStringLiteral("Готово"));
    }

    void formStartState() {
        QCOMPARE(view_->infoList()->headerItem()->text(0), QStringLiteral("Наименование модуля"));
        QCOMPARE(view_->infoText(0), QStringLiteral("Модуль не определен"));
        QCOMPARE(view_->infoText(1), QStringLiteral("Нет соединения"));
        QCOMPARE(view_->infoText(2), QString());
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
        QVERIFY(view_->findChild<QWidget*>(QStringLiteral("ctl1036")) == view_->factoryModuleBox());
        // Information list columns share the width 70/15/15.
        const int w = view_->infoList()->width() - 2 * view_->infoList()->frameWidth();
        QCOMPARE(view_->infoList()->viewport()->width(), w);
        QCOMPARE(view_->infoList()->columnWidth(0), static_cast<int>(w * 0.7));
        QCOMPARE(view_->infoList()->columnWidth(1), static_cast<int>(w * 0.15));
    }

    void comGridItemsAndOptions() {
        CPropertyGridCtrlCom* grid = view_->comGrid().grid();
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
            if (i > 0) {
                QCOMPARE(item->formatProperty(), values[i]);
                QCOMPARE(Options(item), options[i]);
            }
            QCOMPARE(item->isEnabled(), i != 7);
            QCOMPARE(item->allowEdit(), i == 5);
        }
        QVERIFY(std::holds_alternative<std::int32_t>(grid->property(5)->value()));

        // The port item lists what the serial layer finds, or only "Нет портов".
        auto names255 = std::make_unique<CSerialCom::PortList>();
        const int n = CSerialCom::EnumeratePorts(*names255);
        QStringList expected;
        for (int i = 0; i < n; ++i) expected << ToQ((*names255)[i]);
        if (expected.isEmpty()) expected << QStringLiteral("Нет портов");
        QCOMPARE(Options(view_->comGrid().portItem()), expected);
        QCOMPARE(view_->comGrid().portItem()->formatProperty(), expected.front());
    }

    void deviceChangeSelectsTheFirstPortAgain() {
        CNumberComProp::SetExtraPorts({"/tmp/qrt-test-port-a", "/tmp/qrt-test-port-b"});
        frame_->onDeviceChange();
        CNumberComProp* port = view_->comGrid().portItem();
        QVERIFY(Options(port).contains(QStringLiteral("/tmp/qrt-test-port-b")));
        QVERIFY(!Options(port).contains(QStringLiteral("Нет портов")));
        PickOption(view_->comGrid().grid(), port, QStringLiteral("/tmp/qrt-test-port-b"));
        QCOMPARE(port->formatProperty(), QStringLiteral("/tmp/qrt-test-port-b"));
        frame_->onDeviceChange();
        QCOMPARE(port->formatProperty(), ToQ(port->options().front()));
        CNumberComProp::SetExtraPorts({});
    }

    void comGridNeverScrolls() {
        CPropertyGridCtrlCom* grid = view_->comGrid().grid();
        grid->resize(grid->width(), 60);
        QApplication::processEvents();
        QVERIFY(!grid->verticalScrollBar()->isVisible());
        QCOMPARE(grid->verticalScrollBar()->maximum(), 0);
        const int top = grid->visualItemRect(grid->property(0)).top();
        grid->setCurrentItem(grid->property(7));
        grid->scrollToItem(grid->property(7));
        QTest::keyClick(grid->viewport(), Qt::Key_End);
        QApplication::processEvents();
        QCOMPARE(grid->visualItemRect(grid->property(0)).top(), top);
    }

    void aboutBox() {
        QString title, text;
        const auto watch = WhenModal([&](QWidget* w) {
            title = w->windowTitle();
            if (auto* label = w->findChild<QLabel*>(QStringLiteral("versionText"))) text = label->text();
            QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("ctl1")), Qt::LeftButton);
        });
        frame_->routeCommand(cmd::kAppAbout);
        QCOMPARE(title, QStringLiteral("О QRT Utility"));
        QCOMPARE(text, QStringLiteral("QRT Utility, версия\u00A01.1"));
    }

    void searchModeBoxTogglesThePanel() {
        QTest::mouseClick(view_->searchPanel().modeBox(), Qt::LeftButton);
        QVERIFY(view_->searchPanel().modeBox()->isChecked());
        QVERIFY(!view_->comGrid().item(ComItem::Speed)->isEnabled());
        QVERIFY(!view_->comGrid().item(ComItem::Address)->isEnabled());
        QVERIFY(view_->searchPanel().searchButton()->isEnabled());
        QVERIFY(view_->searchPanel().cancelButton()->isEnabled());
        QCOMPARE(frame_->statusText(),
                 QStringLiteral(
                     "Выполнить поиск модуля в дипазоне адресов 1-255 и скоростей 230400 - 1200 бит/с"));
        QTest::mouseClick(view_->searchPanel().modeBox(), Qt::LeftButton);
        QVERIFY(view_->comGrid().item(ComItem::Speed)->isEnabled());
        QVERIFY(view_->comGrid().item(ComItem::Address)->isEnabled());
        QVERIFY(!view_->searchPanel().searchButton()->isEnabled());
        QVERIFY(!view_->searchPanel().cancelButton()->isEnabled());
        QCOMPARE(frame_->statusText(), QStringLiteral("Поиск модуля не будет выполнен"));
    }

  private:
    std::unique_ptr<CMainFrame> frame_;
    CMainView* view_ = nullptr;
};

QTEST_MAIN(FrameTest)
#include "test_ui_frame.moc"
