// The bus dialogs through the real main window against kvr-sim: "Модули на линии" lists every
// module on a line of several and connects to the one picked; "Пакетная настройка" gives a
// stream of new modules the file's set one after another and saves the report.
#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <functional>
#include <memory>

#include "BusInventoryDlg.h"
#include "BusSimArgs.h"
#include "CNumberComProp.h"
#include "ComGrid.h"
#include "CommandIds.h"
#include "CommissionDlg.h"
#include "MainFrame.h"
#include "MainView.h"
#include "PropertyGridCtrls.h"
#include "QrtApp.h"
#include "SimModule.h"
#include "SimProcess.h"
#include "UiTestSupport.h"
#include "ValueText.h"
#include "file/ParamFile.h"
#include "ops/PortLost.h"

namespace {
// Generous: the machine runs tests side by side on two cores.
constexpr int kScanMs = 90000;

QString Q(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Only these speeds ticked in the inventory dialog.
void ChooseSpeeds(BusInventoryDlg* dialog, std::initializer_list<int> speeds) {
    for (QCheckBox* box : dialog->speedBoxes())
        box->setChecked(std::find(speeds.begin(), speeds.end(), box->text().toInt()) != speeds.end());
}

QStringList Column(const QTreeWidget* list, int column) {
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) out << list->topLevelItem(i)->text(column);
    return out;
}

QStringList Column(const QTableWidget* table, int column) {
    QStringList out;
    for (int r = 0; r < table->rowCount(); ++r)
        out << (table->item(r, column) ? table->item(r, column)->text() : QString());
    return out;
}

// Ends a dialog however the checks in it went: a failed check must not leave it open.
struct CloseAtEnd {
    QDialog* dialog;
    ~CloseAtEnd() {
        if (dialog && dialog->isVisible()) dialog->QDialog::done(QDialog::Rejected);
    }
};

// Watches for the next modal: a `Dialog` gets `check` and is closed after it, however the
// checks in it went; any other modal is closed at once.
template <class Dialog>
[[nodiscard]] std::unique_ptr<ModalWatch> WhenDialog(std::function<void(Dialog*)> check) {
    return WhenModal([check = std::move(check)](QWidget* modal) {
        auto* dialog = qobject_cast<Dialog*>(modal);
        if (!dialog) {
            modal->close();
            return;
        }
        const CloseAtEnd closer{dialog};
        check(dialog);
    });
}

// The commands a bus dialog's line would collide with.
const int kLineCommands[] = {cmd::kConnect, cmd::kRead,         cmd::kWrite,        cmd::kTesting,
                             cmd::kSearch,  cmd::kBusInventory, cmd::kCommissioning};
}  // namespace

class BusTest : public MainFrameTest {
    Q_OBJECT
  private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() {
        // What the dialogs kept from an earlier test (or run) is not their default.
        QSettings settings(QString::fromLatin1(app::kOrganization), QString::fromLatin1(app::kApplication));
        settings.remove(QStringLiteral("BusInventory"));
        settings.remove(QStringLiteral("Commissioning"));
        openFrame();
    }
    void cleanup() { closeFrame(); }

    // Each dialog opens with what it was closed with: the inventory its speeds, the
    // commissioning its file, first address and count. A kept file that is gone is dropped
    // without a word.
    void dialogsRememberTheirInputs() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString setPath = dir.filePath(QStringLiteral("set.qrt"));
        ModuleParamRecord set;
        set.at(field::moduleType) = std::int32_t{11};
        set.at(field::address) = std::int32_t{10};
        QVERIFY(SaveParamFile(ToStd(setPath), set).ok);
        SilentLine line;
        QVERIFY(line.ok());
        usePort(line.path());
        MessageRecorder messages;
        FileChooser files;
        files.openPath = setPath;

        for (int round = 0; round < 2; ++round) {
            std::vector<int> checked;
            bool thorough = false;
            const auto inventory = WhenDialog<BusInventoryDlg>([&](BusInventoryDlg* dialog) {
                for (QCheckBox* box : dialog->speedBoxes())
                    if (box->isChecked()) checked.push_back(box->text().toInt());
                thorough = dialog->thoroughBox()->isChecked();
                if (round == 0) {
                    ChooseSpeeds(dialog, {9600, 1200});
                    dialog->thoroughBox()->setChecked(true);
                }
                dialog->closeButton()->click();
            });
            frame_->routeCommand(cmd::kBusInventory);
            QCOMPARE(thorough, round == 1);
            if (round == 0)
                QCOMPARE(checked.size(), std::size_t(9));
            else
                QCOMPARE(checked, (std::vector<int>{9600, 1200}));

            QString file;
            int first = -1, count = -1;
            bool hasSet = false;
            const auto commission = WhenDialog<CommissionDlg>([&](CommissionDlg* dialog) {
                file = dialog->fileLine()->text();
                first = dialog->firstAddressBox()->value();
                count = dialog->countBox()->value();
                hasSet = dialog->set().has_value();
                if (round == 0) {
                    dialog->fileButton()->click();
                    dialog->firstAddressBox()->setValue(20);
                    dialog->countBox()->setValue(3);
                }
                dialog->closeButton()->click();
            });
            frame_->routeCommand(cmd::kCommissioning);
            if (round == 0) {
                QVERIFY(!hasSet);
                QCOMPARE(count, 0);
            } else {
                QVERIFY(hasSet);
                QVERIFY(file.startsWith(QStringLiteral("set.qrt")));
                QCOMPARE(first, 20);
                QCOMPARE(count, 3);
            }
        }
        QCOMPARE(messages.texts, QStringList());

        QVERIFY(QFile::remove(setPath));
        bool hasSet = true;
        int first = -1;
        const auto commission = WhenDialog<CommissionDlg>([&](CommissionDlg* dialog) {
            hasSet = dialog->set().has_value();
            first = dialog->firstAddressBox()->value();
            dialog->closeButton()->click();
        });
        frame_->routeCommand(cmd::kCommissioning);
        QVERIFY(!hasSet);
        QCOMPARE(first, 20);
        QCOMPARE(messages.texts, QStringList());
    }

    // Three modules at two speeds: all listed with their identity; a double-click on one puts
    // its settings into the COM grid and connects to it.
    void inventoryListsTheLineAndConnects() {
        SimModule sim(LineOfThreeArgs());
        QVERIFY(sim.started());
        usePort(sim.path());
        MessageRecorder messages;

        QStringList addresses, speeds, names, types, firmwares;
        bool refusedWhileOpen = true;
        QString statusAfter;
        const auto watch = WhenDialog<BusInventoryDlg>([&](BusInventoryDlg* dialog) {
            // The defaults: every speed, fastest first; the COM grid's protocol.
            QCOMPARE(dialog->speedBoxes().size(), std::size_t(9));
            QCOMPARE(dialog->speedBoxes().front()->text(), QStringLiteral("230400"));
            QCOMPARE(dialog->speedBoxes().back()->text(), QStringLiteral("1200"));
            for (QCheckBox* box : dialog->speedBoxes()) QVERIFY(box->isChecked());
            QCOMPARE(dialog->protocolBox()->currentText(), QStringLiteral("Modbus RTU"));
            ChooseSpeeds(dialog, {230400, 115200});
            QTest::mouseClick(dialog->startButton(), Qt::LeftButton);
            QVERIFY(dialog->scanActive());
            QVERIFY(!dialog->startButton()->isEnabled());
            for (int id : kLineCommands) refusedWhileOpen &= !frame_->action(id)->isEnabled();
            QVERIFY(QTest::qWaitFor([&] { return !dialog->scanActive(); }, kScanMs));
            QVERIFY(dialog->cancelButton()->isEnabled() == false);
            addresses = Column(dialog->list(), BusInventoryDlg::ColAddress);
            speeds = Column(dialog->list(), BusInventoryDlg::ColSpeed);
            names = Column(dialog->list(), BusInventoryDlg::ColName);
            types = Column(dialog->list(), BusInventoryDlg::ColType);
            firmwares = Column(dialog->list(), BusInventoryDlg::ColFirmware);
            statusAfter = dialog->statusLine()->text();
            QCOMPARE(dialog->progressBar()->value(), dialog->progressBar()->maximum());
            // The module at 115200, address 7.
            QTreeWidgetItem* item = dialog->list()->topLevelItem(2);
            QVERIFY(item);
            const QRect at = dialog->list()->visualItemRect(item);
            // A double-click is a press and release followed by the double-click press.
            QTest::mouseClick(dialog->list()->viewport(), Qt::LeftButton, {}, at.center());
            QTest::mouseDClick(dialog->list()->viewport(), Qt::LeftButton, {}, at.center());
        });
        frame_->routeCommand(cmd::kBusInventory);

        QVERIFY(refusedWhileOpen);
        QCOMPARE(messages.texts, QStringList());
        QCOMPARE(addresses, (QStringList{"3", "200", "7"}));
        QCOMPARE(speeds, (QStringList{"230400", "230400", "115200"}));
        QCOMPARE(types, (QStringList{"0", "10", "20"}));
        QCOMPARE(names[0], Q(std::string(ReportedNameOf(0))));
        QCOMPARE(names[2], Q(std::string(ReportedNameOf(20))));
        QCOMPARE(firmwares, (QStringList{"01.02", "01.02", "01.02"}));
        QCOMPARE(statusAfter, Q(InventoryFoundText(3)));

        // Connected to the module picked, at its settings.
        QCOMPARE(view_->comGrid().text(ComItem::Speed), QStringLiteral("115200"));
        QCOMPARE(view_->comGrid().text(ComItem::Address), QStringLiteral("7"));
        QVERIFY(frame_->connected());
        QCOMPARE(view_->infoText(1), QStringLiteral("Соединен"));
        QCOMPARE(view_->record().moduleTypeCode(), 20);
        for (int id : {cmd::kConnect, cmd::kRead, cmd::kSearch, cmd::kBusInventory})
            QVERIFY(frame_->action(id)->isEnabled());
    }

    // Cancel ends the scan at once with the modules found so far; closing keeps the connection
    // the form had off (the scan moved the port).
    void inventoryCancelKeepsWhatWasFound() {
        SimModule sim(LineOfThreeArgs());
        QVERIFY(sim.started());
        usePort(sim.path());
        MessageRecorder messages;
        QStringList addresses;
        QString status, progress, barText;
        int barValue = -1, barMax = -1;
        const auto watch = WhenDialog<BusInventoryDlg>([&](BusInventoryDlg* dialog) {
            ChooseSpeeds(dialog, {230400, 115200});
            dialog->startButton()->click();
            // The first module is at address 3; the next at 200 is far off.
            QVERIFY(QTest::qWaitFor([&] { return dialog->list()->topLevelItemCount() > 0; }, kScanMs));
            QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
            QVERIFY(QTest::qWaitFor([&] { return !dialog->scanActive(); }, kScanMs));
            addresses = Column(dialog->list(), BusInventoryDlg::ColAddress);
            status = dialog->statusLine()->text();
            progress = dialog->progressLine()->text();
            barValue = dialog->progressBar()->value();
            barMax = dialog->progressBar()->maximum();
            barText = dialog->progressBar()->isTextVisible() ? dialog->progressBar()->text() : QString();
            QVERIFY(dialog->startButton()->isEnabled());
            QVERIFY(dialog->connectButton()->isEnabled());
            dialog->closeButton()->click();
        });
        frame_->routeCommand(cmd::kBusInventory);
        QCOMPARE(messages.texts, QStringList());
        QCOMPARE(addresses, QStringList{"3"});
        // Interrupted, and said so: by whom, and what was kept.
        QCOMPARE(status, Q(InventoryFoundText(1)) + QStringLiteral(" до прерывания; они остаются в списке"));
        QVERIFY2(progress.startsWith(QStringLiteral("Опрос прерван через ")), qPrintable(progress));
        QVERIFY2(progress.endsWith(QStringLiteral(": остановлен")), qPrintable(progress));
        QVERIFY(barValue < barMax);
        QCOMPARE(barText, QStringLiteral("прервано"));
        QVERIFY(!frame_->connected());
        QCOMPARE(view_->infoText(1), QStringLiteral("Нет соединения"));
        // The line is the form's again.
        for (int id : kLineCommands)
            if (id != cmd::kRead && id != cmd::kWrite) QVERIFY(frame_->action(id)->isEnabled());
    }

    // The line dies under the scan: the dialog says that the scan was interrupted and why, that
    // the modules found stay in the list, and the bar stays where it stopped, reading "прервано".
    void inventoryInterruptedByALostPortSaysSo() {
        auto sim = std::make_unique<SimModule>(LineOfThreeArgs());
        QVERIFY(sim->started());
        const std::string device = ToStd(sim->path());
        usePort(sim->path());
        MessageRecorder messages;
        QStringList addresses;
        QString status, progress, progressTip, barText;
        int barValue = -1, barMax = -1;
        bool barShowsText = false;
        const auto watch = WhenDialog<BusInventoryDlg>([&](BusInventoryDlg* dialog) {
            ChooseSpeeds(dialog, {230400, 115200});
            dialog->startButton()->click();
            QVERIFY(QTest::qWaitFor([&] { return dialog->list()->topLevelItemCount() > 0; }, kScanMs));
            sim.reset();
            QVERIFY(QTest::qWaitFor([&] { return !dialog->scanActive(); }, kScanMs));
            addresses = Column(dialog->list(), BusInventoryDlg::ColAddress);
            status = dialog->statusLine()->text();
            progress = dialog->progressLine()->text();
            progressTip = dialog->progressLine()->toolTip();
            barValue = dialog->progressBar()->value();
            barMax = dialog->progressBar()->maximum();
            barText = dialog->progressBar()->text();
            barShowsText = dialog->progressBar()->isTextVisible();
            QVERIFY(dialog->startButton()->isEnabled());
            dialog->closeButton()->click();
        });
        frame_->routeCommand(cmd::kBusInventory);
        QVERIFY(messages.texts.contains(Q(PortLostText(device))));
        QCOMPARE(addresses, QStringList{"3"});
        QCOMPARE(status, Q(InventoryFoundText(1)) + QStringLiteral(" до прерывания; они остаются в списке"));
        QVERIFY2(progress.startsWith(QStringLiteral("Опрос прерван через ")), qPrintable(progress));
        QVERIFY2(progress.endsWith(QStringLiteral(": порт потерян")), qPrintable(progress));
        QCOMPARE(progressTip, Q(PortLostText(device)));
        QVERIFY(barValue < barMax);
        QVERIFY(barShowsText);
        QCOMPARE(barText, QStringLiteral("прервано"));
        QVERIFY(!frame_->connected());
    }

    // Over DCON with the checksum on: the module is listed without its identity (reading it
    // would switch it to Modbus), and connecting to it takes DCON and the checksum into the
    // COM grid, so Connect switches it over as it does any DCON module.
    void inventoryOverDconConnectsWithItsChecksum() {
        SimModule sim({"--type", "10", "--address", "9", "--speed", "230400", "--protocol", "dcon",
                       "--dcon-checksum", "on"});
        QVERIFY(sim.started());
        usePort(sim.path());
        MessageRecorder messages;
        QStringList row;
        const auto watch = WhenDialog<BusInventoryDlg>([&](BusInventoryDlg* dialog) {
            QVERIFY(!dialog->checksumBox()->isEnabled());
            dialog->protocolBox()->setCurrentIndex(1);
            QVERIFY(dialog->checksumBox()->isEnabled());
            dialog->checksumBox()->setCurrentIndex(1);
            ChooseSpeeds(dialog, {230400});
            dialog->startButton()->click();
            QVERIFY(QTest::qWaitFor([&] { return !dialog->scanActive(); }, kScanMs));
            QCOMPARE(dialog->list()->topLevelItemCount(), 1);
            for (int c = 0; c < BusInventoryDlg::ColCount; ++c)
                row << dialog->list()->topLevelItem(0)->text(c);
            dialog->list()->setCurrentItem(dialog->list()->topLevelItem(0));
            dialog->connectButton()->click();
        });
        frame_->routeCommand(cmd::kBusInventory);
        QCOMPARE(row.mid(0, 3), (QStringList{"9", "230400", "DCON"}));
        QCOMPARE(row[BusInventoryDlg::ColName], QString());
        QCOMPARE(view_->comGrid().text(ComItem::Protocol), QStringLiteral("DCON"));
        QCOMPARE(view_->comGrid().text(ComItem::DconChecksum), QStringLiteral("Включен"));
        QVERIFY(view_->comGrid().item(ComItem::DconChecksum)->isEnabled());
        QCOMPARE(messages.texts.size(), 1);  // the switch to Modbus is told
        QVERIFY(messages.texts[0].startsWith(
            QStringLiteral("Протокол связи модуля переведен на протокол Modbus")));
        QVERIFY(frame_->connected());
        QCOMPARE(view_->record().moduleTypeCode(), 10);
    }

    // Three new modules come one after another: the two of the file's type get the next
    // addresses and the set, the other one is refused untouched; the table and the saved
    // report say so, one row each.
    void commissioningFillsTheTableAndTheReport() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString setPath = dir.filePath(QStringLiteral("set.qrt"));
        const QString reportPath = dir.filePath(QStringLiteral("report.csv"));
        ModuleParamRecord set;
        set.at(field::moduleType) = std::int32_t{0};
        set.at(field::address) = std::int32_t{10};
        QVERIFY(SaveParamFile(ToStd(setPath), set).ok);

        SimModule sim(StreamOfThreeArgs());
        QVERIFY(sim.started());
        usePort(sim.path());
        MessageRecorder messages;
        FileChooser files;
        files.openPath = setPath;
        files.reportPath = reportPath;

        QStringList results, toAddresses, names;
        bool refusedWhileOpen = true;
        QStringList progressSeen;
        QString summary;
        int rowsAfterStop = -1;
        const auto watch = WhenDialog<CommissionDlg>([&](CommissionDlg* dialog) {
            QVERIFY(!dialog->startButton()->isEnabled());
            dialog->fileButton()->click();
            QVERIFY(dialog->set().has_value());
            QCOMPARE(dialog->firstAddressBox()->value(), 10);
            dialog->countBox()->setValue(2);
            QObject::connect(dialog->progressLine(), &QLineEdit::textChanged,
                             [&](const QString& text) { progressSeen << text; });
            QTest::mouseClick(dialog->startButton(), Qt::LeftButton);
            QVERIFY(dialog->runActive());
            for (int id : kLineCommands) refusedWhileOpen &= !frame_->action(id)->isEnabled();
            QVERIFY(QTest::qWaitFor([&] { return !dialog->runActive(); }, kScanMs));
            results = Column(dialog->table(), CommissionDlg::ColResult);
            toAddresses = Column(dialog->table(), CommissionDlg::ColToAddress);
            names = Column(dialog->table(), CommissionDlg::ColName);
            summary = dialog->summaryLine()->text();
            // The next batch would start after the last address given.
            QCOMPARE(dialog->firstAddressBox()->value(), 12);

            // Closing with the report unsaved asks; Cancel keeps the dialog.
            messages.answer = MessageAnswer::Cancel;
            dialog->closeButton()->click();
            QVERIFY(dialog->isVisible());
            messages.answer = MessageAnswer::Ok;
            QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
            rowsAfterStop = dialog->table()->rowCount();
            dialog->closeButton()->click();
        });
        frame_->routeCommand(cmd::kCommissioning);

        QVERIFY(refusedWhileOpen);
        // The line asks for each module in turn, with the address it will get.
        QVERIFY(progressSeen.contains(Q(CommissionProgressText({CommissionStage::WaitModule, 0, 2, 10, 0}))));
        QVERIFY(progressSeen.contains(Q(CommissionProgressText({CommissionStage::WaitModule, 1, 2, 11, 0}))));
        QVERIFY(
            progressSeen.contains(Q(CommissionProgressText({CommissionStage::WaitRemoval, 1, 2, 11, 0}))));
        QCOMPARE(messages.texts, QStringList{QString::fromUtf8(kReportNotSavedText)});
        QCOMPARE(results.size(), 3);
        QCOMPARE(results[0], QStringLiteral("Настроен"));
        QVERIFY2(results[1].startsWith(QStringLiteral("Тип модуля")), qPrintable(results[1]));
        QCOMPARE(results[2], QStringLiteral("Настроен"));
        QCOMPARE(toAddresses, (QStringList{"10", "11", "11"}));
        QCOMPARE(summary, QStringLiteral("Настроено модулей: 2, не настроено: 1"));
        QCOMPARE(rowsAfterStop, 3);

        // The report: the header and one row per module, CRLF line ends.
        QFile report(reportPath);
        QVERIFY(report.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = report.readAll().split('\n');
        QCOMPARE(lines.size(), 5);  // four lines and the empty rest after the last line end
        QCOMPARE(lines[0], QByteArray::fromStdString(CommissionCsvHeader()).trimmed() + "\r");
        QVERIFY2(lines[1].contains(",10,") && lines[1].trimmed().endsWith(",ok"), lines[1].constData());
        QVERIFY2(lines[2].contains("wrong type"), lines[2].constData());
        QVERIFY2(lines[3].contains(",11,") && lines[3].trimmed().endsWith(",ok"), lines[3].constData());
        QVERIFY(lines[4].isEmpty());
        QVERIFY(!frame_->connected());
    }

    // Closing during a run stops it: the dialog stays until the run has ended, then asks about
    // the rows not saved; the module already done keeps its row and its address.
    void commissioningStopsWhenClosed() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString setPath = dir.filePath(QStringLiteral("set.qrt"));
        ModuleParamRecord set;
        set.at(field::moduleType) = std::int32_t{0};
        set.at(field::address) = std::int32_t{20};
        QVERIFY(SaveParamFile(ToStd(setPath), set).ok);
        // The next module comes long after the close: the stop finds the run waiting.
        SimModule sim(StreamOfThreeArgs() << "--stream-gap"
                                          << "5000");
        QVERIFY(sim.started());
        usePort(sim.path());
        MessageRecorder messages(MessageAnswer::Discard);
        FileChooser files;
        files.openPath = setPath;

        bool stayedWhileStopping = false;
        int rows = -1;
        QString firstResult;
        const auto watch = WhenDialog<CommissionDlg>([&](CommissionDlg* dialog) {
            dialog->fileButton()->click();
            dialog->startButton()->click();
            QVERIFY(QTest::qWaitFor([&] { return dialog->table()->rowCount() == 1; }, kScanMs));
            dialog->closeButton()->click();
            stayedWhileStopping =
                dialog->isVisible() && dialog->runActive() && !dialog->stopButton()->isEnabled();
            QVERIFY(QTest::qWaitFor([&] { return !dialog->isVisible(); }, kScanMs));
            rows = dialog->table()->rowCount();
            firstResult = dialog->table()->item(0, CommissionDlg::ColResult)->text();
        });
        frame_->routeCommand(cmd::kCommissioning);
        QVERIFY(stayedWhileStopping);
        QCOMPARE(rows, 1);
        QCOMPARE(firstResult, QStringLiteral("Настроен"));
        QCOMPARE(messages.texts, QStringList{QString::fromUtf8(kReportNotSavedText)});
        // The line is the form's again.
        QVERIFY(frame_->action(cmd::kConnect)->isEnabled());
    }

    // The line dies while the run waits for the next module: the dialog says the run was
    // interrupted and why, and that the rows so far stay in the table.
    void commissioningInterruptedByALostPortSaysSo() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString setPath = dir.filePath(QStringLiteral("set.qrt"));
        ModuleParamRecord set;
        set.at(field::moduleType) = std::int32_t{0};
        set.at(field::address) = std::int32_t{20};
        QVERIFY(SaveParamFile(ToStd(setPath), set).ok);
        auto sim = std::make_unique<SimModule>(StreamOfThreeArgs() << "--stream-gap"
                                                                   << "5000");
        QVERIFY(sim->started());
        const std::string device = ToStd(sim->path());
        usePort(sim->path());
        MessageRecorder messages(MessageAnswer::Discard);
        FileChooser files;
        files.openPath = setPath;
        QString progress, progressTip, summary;
        const auto watch = WhenDialog<CommissionDlg>([&](CommissionDlg* dialog) {
            dialog->fileButton()->click();
            dialog->startButton()->click();
            QVERIFY(QTest::qWaitFor([&] { return dialog->table()->rowCount() == 1; }, kScanMs));
            sim.reset();
            QVERIFY(QTest::qWaitFor([&] { return !dialog->runActive(); }, kScanMs));
            progress = dialog->progressLine()->text();
            progressTip = dialog->progressLine()->toolTip();
            summary = dialog->summaryLine()->text();
            dialog->closeButton()->click();
        });
        frame_->routeCommand(cmd::kCommissioning);
        QCOMPARE(progress, QStringLiteral("Настройка прервана: порт потерян"));
        QCOMPARE(progressTip, Q(PortLostText(device)));
        QCOMPARE(summary, QStringLiteral("Настроено модулей: 1; строки до прерывания остаются в таблице"));
        QVERIFY(messages.texts.contains(Q(PortLostText(device))));
    }

    // A module's name in its own code page (Windows-1251) reads as the same letters in the table
    // and as the same UTF-8 bytes in the saved report as in qrt-cli's.
    void commissioningShowsACyrillicName() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString setPath = dir.filePath(QStringLiteral("set.qrt"));
        const QString reportPath = dir.filePath(QStringLiteral("report.csv"));
        ModuleParamRecord set;
        set.at(field::moduleType) = std::int32_t{0};
        set.at(field::address) = std::int32_t{30};
        QVERIFY(SaveParamFile(ToStd(setPath), set).ok);
        // The simulator takes the name's bytes as they are.
        SimProcess sim({"--stream", "1", "--name", "\xcc\xee\xe4\xf3\xeb\xfc-2"});
        QVERIFY(sim.started());
        usePort(QString::fromStdString(sim.path()));
        MessageRecorder messages(MessageAnswer::Discard);
        FileChooser files;
        files.openPath = setPath;
        files.reportPath = reportPath;
        QString name;
        const auto watch = WhenDialog<CommissionDlg>([&](CommissionDlg* dialog) {
            dialog->fileButton()->click();
            dialog->startButton()->click();
            QVERIFY(QTest::qWaitFor([&] { return dialog->table()->rowCount() == 1; }, kScanMs));
            name = dialog->table()->item(0, CommissionDlg::ColName)->text();
            dialog->stopButton()->click();
            QVERIFY(QTest::qWaitFor([&] { return !dialog->runActive(); }, kScanMs));
            QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
            dialog->closeButton()->click();
        });
        frame_->routeCommand(cmd::kCommissioning);
        QCOMPARE(name, QStringLiteral("Модуль-2"));
        QFile report(reportPath);
        QVERIFY(report.open(QIODevice::ReadOnly));
        QVERIFY(report.readAll().contains(",\xd0\x9c\xd0\xbe\xd0\xb4\xd1\x83\xd0\xbb\xd1\x8c-2,100,"));
    }

  private:
    void usePort(const QString& path) {
        CNumberComProp::SetExtraPorts({ToStd(path)});
        view_->comGrid().portItem()->RefreshPorts();
        PickOption(view_->comGrid().grid(), view_->comGrid().item(ComItem::Port), path);
        QCOMPARE(view_->comGrid().text(ComItem::Port), path);
    }
};

QTEST_MAIN(BusTest)
#include "test_ui_bus.moc"
