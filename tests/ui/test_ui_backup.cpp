// A whole line's modules through the real main window against kvr-sim: "Сохранить параметры всех
// модулей..." in the inventory dialog saves a file per module with the folder's index, and
// "Сравнить с файлом..." marks the items of the module grid that differ from a file.
#include <QCheckBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <functional>
#include <memory>

#include "BusInventoryDlg.h"
#include "BusSimArgs.h"
#include "CNumberComProp.h"
#include "ChildProcess.h"
#include "ComGrid.h"
#include "CommandIds.h"
#include "CommissionDlg.h"
#include "MainFrame.h"
#include "MainView.h"
#include "PropertyGridCtrls.h"
#include "PropertyItem.h"
#include "SimModule.h"
#include "UiTestSupport.h"
#include "ValueText.h"
#include "file/ParamFile.h"
#include "ops/LineBackup.h"

namespace {
// An upper limit for one run of a dialog; the waits end as soon as the dialog reports the run
// over.
constexpr int kScanMs = 90000;
}  // namespace

// QtTest calls init() and cleanup() around each test slot. Simulators, recorders and watches are
// locals of the slot, so they end before cleanup() closes the window, also when a failed check
// returns early.
class BackupTest : public MainFrameTest {
    Q_OBJECT
  private slots:
    // Set before the first window is made, so that paths taken from QStandardPaths lead to test
    // locations and not to the user's own files.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() { openFrame(); }
    void cleanup() { closeFrame(); }

    // The inventory dialog's backup: a file per module at the chosen speeds, read from the
    // modules, and the index; a second backup into the same folder asks first.
    void inventoryDialogBacksUpEveryModule() {
        SimModule sim(LineOfThreeArgs());
        QVERIFY(sim.started());
        usePort(sim.path());
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Cancel is the answer to the question the second backup asks; the first one is expected
        // to ask nothing.
        MessageRecorder messages(MessageAnswer::Cancel);
        FileChooser files;
        files.folderPath = dir.path();

        QString status;
        QStringList listed;
        std::vector<BackupRow> rows;
        bool buttonOffWhileRunning = false;
        // The lambda runs while routeCommand() below is still inside the dialog. What is checked
        // afterwards is copied into the locals above, since the dialog may be gone by then.
        const auto watch = WhenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<BusInventoryDlg*>(modal);
            if (!dialog) {
                modal->close();
                return;
            }
            // Both speeds are needed: modules 3 and 200 answer at 230400 and module 7 at 115200.
            // Any other box is cleared, which keeps the scan short.
            for (QCheckBox* box : dialog->speedBoxes())
                box->setChecked(box->text() == QLatin1String("230400") ||
                                box->text() == QLatin1String("115200"));
            dialog->backupButton()->click();
            // Sampled straight after the click, before the wait below gives the run time to end
            // and the buttons to come back.
            buttonOffWhileRunning = dialog->scanActive() && !dialog->backupButton()->isEnabled() &&
                                    !dialog->startButton()->isEnabled();
            QTRY_VERIFY_WITH_TIMEOUT(!dialog->scanActive(), kScanMs);
            status = dialog->statusLine()->text();
            rows = dialog->backupRows();
            for (int i = 0; i < dialog->list()->topLevelItemCount(); ++i)
                listed << dialog->list()->topLevelItem(i)->text(BusInventoryDlg::ColAddress);
            // Again into the same folder: the person is asked, and Cancel leaves it alone.
            dialog->backupButton()->click();
            // No wait here: after Cancel no run may have begun, so the dialog must be idle at
            // once.
            QVERIFY(!dialog->scanActive());
            // Closing the dialog is what lets routeCommand() return to the checks.
            dialog->closeButton()->click();
        });
        frame_->routeCommand(cmd::kBusInventory);

        QVERIFY(buttonOffWhileRunning);
        // The expected order is by speed and then by address: 3 and 200 at 230400, then 7 at
        // 115200.
        QCOMPARE(listed, (QStringList{QStringLiteral("3"), QStringLiteral("200"), QStringLiteral("7")}));
        QCOMPARE(rows.size(), std::size_t(3));
        QCOMPARE(status, QStringLiteral("Сохранено модулей: 3 из 3, папка %1").arg(dir.path()));
        ModuleParamRecord saved;
        // The name is made of the address in three digits, the speed and the module's name, so
        // address 7 at 115200 gives 007_115200_H16UNIV.qrt. Loading the file shows that it holds
        // that module's type and address as well.
        QVERIFY(LoadParamFile(ToStd(dir.filePath(QStringLiteral("007_115200_H16UNIV.qrt"))), saved).ok);
        QCOMPARE(saved.moduleTypeCode(), 20);
        QCOMPARE(saved.integer(field::address), 7);
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("index.csv"))));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("index.json"))));
        // One text for two backups: the empty folder raised no question, the filled one did.
        QCOMPARE(messages.texts.size(), 1);
        QVERIFY(messages.texts.front().contains(QStringLiteral("уже содержит резервную копию")));
    }

    // A second backup into the folder (the person allows it) keeps the module it did not find,
    // with its file, as qrt-cli backup does.
    void inventoryDialogBackupKeepsAModuleGoneSince() {
        QTemporaryDir dir;
        QTemporaryDir lines;
        QVERIFY(dir.isValid() && lines.isValid());
        // Both simulators are reached under this one link name. The index rows carry the port, so
        // the second backup can match the rows of the first only if the port's name stays the
        // same.
        const QString port = lines.filePath(QStringLiteral("kvr"));
        QByteArray file9;
        {
            // The block ends this simulator before the next one takes over the link name.
            SimModule before({"--address", "3", "--module", "9:20:115200", "--link", port});
            QVERIFY(before.started());
            // The first backup is made by the command-line program, so the dialog later meets a
            // folder it did not write itself.
            const ProgramRun first =
                RunCli({"backup", "--port", ToStd(port), "--speeds", "115200", "--dir", ToStd(dir.path())});
            QCOMPARE(first.status, 0);
            QFile saved(dir.filePath(QStringLiteral("009_115200_H16UNIV.qrt")));
            QVERIFY(saved.open(QIODevice::ReadOnly));
            // The file's bytes are kept to show at the end that the second backup left it
            // untouched.
            file9 = saved.readAll();
        }
        // Address 9 is missing from the line now; module 3 is still there.
        SimModule after({"--address", "3", "--link", port});
        QVERIFY(after.started());
        usePort(port);
        // Ok allows the backup into the folder that already holds one.
        MessageRecorder messages(MessageAnswer::Ok);
        FileChooser files;
        files.folderPath = dir.path();
        const auto watch = WhenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<BusInventoryDlg*>(modal);
            if (!dialog) {
                modal->close();
                return;
            }
            for (QCheckBox* box : dialog->speedBoxes())
                box->setChecked(box->text() == QLatin1String("115200"));
            dialog->backupButton()->click();
            QTRY_VERIFY_WITH_TIMEOUT(!dialog->scanActive(), kScanMs);
            dialog->closeButton()->click();
        });
        frame_->routeCommand(cmd::kBusInventory);

        QCOMPARE(messages.texts.size(), 1);
        QVERIFY(messages.texts.front().contains(QStringLiteral("уже содержит резервную копию")));
        QFile index(dir.filePath(QStringLiteral("index.csv")));
        QVERIFY(index.open(QIODevice::ReadOnly));
        const QByteArray csv = index.readAll();
        // Module 3 answered again, so its row ends in ok.
        QVERIFY2(csv.contains((port + QStringLiteral(",3,115200,modbus,H16AIN42UNIV,0,01.02,"
                                                     "003_115200_H16AIN42UNIV.qrt,ok\r\n"))
                                  .toUtf8()),
                 csv.constData());
        // Module 9 keeps its row and its file name; only the result changes, to "not found on" and
        // the day of this backup. BackupDate() supplies the day in the form the index uses.
        QVERIFY2(csv.contains((port +
                               QStringLiteral(",9,115200,modbus,H16UNIV,20,01.02,009_115200_H16UNIV.qrt,"
                                              "not found on ") +
                               ToQ(BackupDate()) + QStringLiteral("\r\n"))
                                  .toUtf8()),
                 csv.constData());
        QFile kept(dir.filePath(QStringLiteral("009_115200_H16UNIV.qrt")));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), file9);
    }

    // Connected and read, then compared with a file that differs in two items: both marked, with
    // the file's value in the tooltip, the count in the status bar; an edit clears its item's
    // mark and a Read clears the rest.
    void compareMarksTheDifferingItems() {
        SimModule sim({"--type", "0"});
        QVERIFY(sim.started());
        usePort(sim.path());
        MessageRecorder messages;
        frame_->routeCommand(cmd::kConnect);
        // Checked without a wait: the grid must already be built for type 0 when routeCommand()
        // returns.
        QCOMPARE(view_->builtModuleType(), 0);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        ModuleParamRecord set;
        set.at(field::moduleType) = std::int32_t{0};
        set.at(field::filterOne) = std::int32_t{20};
        set.at(field::out1Safe) = std::string(opt::kOn);
        // What the simulated module holds in the other items.
        set.at(field::filterZero) = std::int32_t{10};
        set.at(field::filterOne) = std::int32_t{20};
        const QString path = dir.filePath(QStringLiteral("set.qrt"));
        QVERIFY(SaveParamFile(ToStd(path), set).ok);
        FileChooser files;
        files.openPath = path;
        frame_->routeCommand(cmd::kCompareFile);
        // A comparison that succeeds shows no box; its outcome is the marks and the status bar.
        QCOMPARE(messages.texts, QStringList());

        // Items are addressed by group and place within it, both from zero: {2, 1} is the second
        // item of the third group.
        CPropertyItem* filterOne = view_->moduleItem({2, 1});
        CPropertyItem* out1Safe = view_->moduleItem({3, 2});
        QVERIFY(filterOne && out1Safe);
        QVERIFY(filterOne->hasFileDifference());
        QCOMPARE(filterOne->toolTip(1), QStringLiteral("Значение в файле: 20"));
        QVERIFY(out1Safe->hasFileDifference());
        QCOMPARE(out1Safe->toolTip(1), QStringLiteral("Значение в файле: Включен"));
        int marked = 0;
        // moduleItem() gives null past a group's last item, which ends the inner loop. Counting
        // over all four groups shows that no item besides the two above is marked.
        for (int g = 0; g < 4; ++g)
            for (int i = 0; CPropertyItem* item = view_->moduleItem({g, i}); ++i)
                marked += item->hasFileDifference();
        QCOMPARE(marked, 2);
        QCOMPARE(frame_->statusText(), QStringLiteral("Различий с файлом: 2"));

        // The typed value is the file's own 20. The mark of this item alone goes; the other item
        // keeps its mark until the Read.
        TypeIntoItem(view_->moduleGrid(), filterOne, QStringLiteral("20"));
        QVERIFY(!filterOne->hasFileDifference());
        QVERIFY(out1Safe->hasFileDifference());
        frame_->routeCommand(cmd::kRead);
        QVERIFY(!out1Safe->hasFileDifference());

        // A file of another type is refused and marks nothing.
        set.at(field::moduleType) = std::int32_t{20};
        // The same path is written again, now with type 20, while the connected module is of type
        // 0; the chooser still hands out this path.
        QVERIFY(SaveParamFile(ToStd(path), set).ok);
        frame_->routeCommand(cmd::kCompareFile);
        QCOMPARE(messages.texts.size(), 1);
        QVERIFY(messages.texts.front().contains(QStringLiteral("не совпадает с типом набора параметров")));
        // The Read had cleared this mark, so a refused file that marked items all the same would
        // show here.
        QVERIFY(!out1Safe->hasFileDifference());
    }

    // "по резервной копии": a factory-new module at the COM grid's settings gets the set of the
    // module that had the chosen address, network settings included.
    void commissioningRestoresFromABackup() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        ModuleParamRecord set;
        set.at(field::moduleType) = std::int32_t{10};
        set.at(field::address) = std::int32_t{44};
        // The speed is stored as text, unlike the address and the filters, which are integers.
        set.at(field::speed) = std::string("19200");
        set.at(field::filterZero) = std::int32_t{3};
        set.at(field::filterOne) = std::int32_t{77};
        // One name serves both the saved file and the index row below, so the row leads to the
        // file.
        const std::string file = BackupFileName("", 44, 19200, "H16IN");
        QVERIFY(SaveParamFile(ToStd(dir.filePath(ToQ(file))), set).ok);
        // Written by hand in place of an earlier backup. The line named here is only part of the
        // record: the run goes through the simulator's port.
        BackupRow row;
        row.line = "/dev/ttyUSB0";
        row.address = 44;
        row.speed = 19200;
        row.name = "H16IN";
        row.moduleType = 10;
        row.file = file;
        row.saved = true;
        std::string error;
        QVERIFY(WriteBackupIndex(ToStd(dir.path()), {row}, "", error));

        // The type matches the set's 10. Address 44 and speed 19200 are not given to the
        // simulator, so finding them in it later shows that the network settings were restored
        // too.
        SimModule sim({"--type", "10"});
        QVERIFY(sim.started());
        usePort(sim.path());
        MessageRecorder messages(MessageAnswer::Discard);
        FileChooser files;
        files.folderPath = dir.path();
        QStringList results;
        bool fileOffWhileBackup = false;
        const auto watch = WhenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<CommissionDlg*>(modal);
            if (!dialog) {
                modal->close();
                return;
            }
            // The two sources exclude each other: the folder button is off until the box is
            // ticked, and then the parameter file and the first address go off.
            QVERIFY(!dialog->backupFolderButton()->isEnabled());
            dialog->fromBackupBox()->setChecked(true);
            fileOffWhileBackup =
                !dialog->fileButton()->isEnabled() && !dialog->firstAddressBox()->isEnabled();
            dialog->backupFolderButton()->click();
            // Picks the module to restore by the address it had, here the index's row for 44.
            dialog->backupAddressBox()->setValue(44);
            dialog->startButton()->click();
            QTRY_VERIFY_WITH_TIMEOUT(!dialog->runActive(), kScanMs);
            // The results are turned to text while the dialog is still open.
            for (const CommissionRow& r : dialog->rows()) results << ToQ(CommissionResultText(r));
            dialog->closeButton()->click();
        });
        frame_->routeCommand(cmd::kCommissioning);
        QVERIFY(fileOffWhileBackup);
        QCOMPARE(results, QStringList{QStringLiteral("ok")});
        // The simulator writes its state from its own process, so the new address is waited for
        // before the rest is read. An empty state gives address 0 and the polling goes on.
        QVERIFY(sim.waitForState(
            [](const QJsonObject& s) { return s.value(QStringLiteral("address")).toInt() == 44; }));
        const QJsonObject state = sim.state();
        QCOMPARE(state.value(QStringLiteral("speed")).toInt(), 19200);
        const QJsonArray holding = state.value(QStringLiteral("holding")).toArray();
        // Guards the two reads below, which need at least three registers.
        QVERIFY(holding.size() > 2);
        // Register 1 holds filterZero and register 2 filterOne, as set to 3 and 77 above.
        QCOMPARE(holding[1].toInt(), 3);
        QCOMPARE(holding[2].toInt(), 77);
    }

  private:
    // Chooses the simulator's port as a person would. The order matters: the path is added to the
    // port list, the item reloads its options, and only then can PickOption() find the path among
    // them.
    void usePort(const QString& path) {
        CNumberComProp::SetExtraPorts({ToStd(path)});
        view_->comGrid().portItem()->RefreshPorts();
        PickOption(view_->comGrid().grid(), view_->comGrid().item(ComItem::Port), path);
        // Shows that the choice reached the grid before a test goes on to connect or scan.
        QCOMPARE(view_->comGrid().text(ComItem::Port), path);
    }
};

// Makes the application object before the first init(), which opens a window and needs one.
QTEST_MAIN(BackupTest)
#include "test_ui_backup.moc"
