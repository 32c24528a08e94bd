// "Модули на линии": every module on the line, at the chosen speeds over the chosen protocol.
// The scan runs on a worker thread that reports through events posted to the dialog; the
// dialog holds the line from its first Start until it closes. A module picked from the list
// is handed back to the form, which puts its settings into the COM grid and connects.
#pragma once

#include <QDialog>
#include <memory>
#include <optional>
#include <vector>

#include "model/ModuleParamRecord.h"
#include "ops/BusInventory.h"
#include "ops/LineBackup.h"
#include "ops/LineWorker.h"
#include "ops/ModuleLine.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class ComGrid;
class Operator;

class BusInventoryDlg : public QDialog {
    Q_OBJECT
  public:
    // The list's columns, in order.
    enum Column {
        ColAddress,
        ColSpeed,
        ColProtocol,
        ColName,
        ColType,
        ColDescription,
        ColFirmware,
        ColCount
    };

    // The port is opened from the COM grid's settings (its speed, address and protocol aside)
    // with the protocol and checksum chosen here; `record` takes the protocol as Connect's
    // opening does.
    BusInventoryDlg(ModuleLine& line, ComGrid& com, ModuleParamRecord& record, Operator& op,
                    QWidget* parent = nullptr);
    ~BusInventoryDlg() override;

    // Closing stops a scan and waits for its worker.
    void done(int result) override;

    // Between the start of a scan and the handling of its end.
    bool scanActive() const { return active_; }
    // Whether an event of run `run` still concerns the dialog (QueuedForRun).
    bool runIsCurrent(unsigned run) const { return active_ && run == runId_; }
    // The module to connect to once the dialog has closed with Accepted.
    const std::optional<InventoryModule>& chosen() const { return chosen_; }
    const std::vector<InventoryModule>& modules() const { return modules_; }

    QComboBox* protocolBox() const { return protocol_; }
    QComboBox* checksumBox() const { return checksum_; }
    const std::vector<QCheckBox*>& speedBoxes() const { return speedBoxes_; }
    QCheckBox* thoroughBox() const { return thorough_; }
    QPushButton* startButton() const { return start_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* connectButton() const { return connect_; }
    QPushButton* backupButton() const { return backup_; }
    QPushButton* closeButton() const { return close_; }
    QLineEdit* statusLine() const { return status_; }
    QLineEdit* progressLine() const { return progress_; }
    QProgressBar* progressBar() const { return bar_; }
    QTreeWidget* list() const { return list_; }

    void start();
    void cancel();
    // Connects to the module of this row: at once when no scan runs, else once it has stopped.
    void connectTo(int row);
    // "Сохранить параметры всех модулей...": a folder chosen, then the scan with the chosen
    // speeds and every Modbus module found read and saved into it, with the folder's index.
    void backUpAll();
    // The rows of the last backup.
    const std::vector<BackupRow>& backupRows() const { return backupRows_; }

  signals:
    // The scan has the port: the form's connection is gone.
    void lineTaken();

  private:
    void onProgress(const InventoryProgress& p);
    void onFound(const InventoryModule& m);
    void onMessage(const QString& text);
    void onDone(const InventoryOutcome& outcome);
    void onBackupRow(const BackupRow& row);
    void onBackupDone(const BackupOutcome& outcome);
    // Why a run ended before its end, in a few words: stopped, the port lost, a port failure.
    QString interruptionReason(bool cancelled, bool portLost) const;
    // The bar of a run that did not finish stays where it stopped and says "прервано".
    void freezeBar(bool interrupted);
    // The options the controls give; false when no speed is chosen or the port did not open.
    bool openLine(InventoryOptions& options);
    void updateControls();
    std::vector<int> chosenSpeeds() const;
    // The chosen speeds are kept for the next time.
    void restoreSpeeds();
    void saveSpeeds() const;

    ModuleLine& line_;
    ComGrid& com_;
    ModuleParamRecord& record_;
    Operator& op_;
    std::unique_ptr<BusInventory> inventory_;
    std::unique_ptr<LineWorker> backupWorker_;
    bool backingUp_ = false;
    QString backupFolder_;
    std::vector<BackupRow> backupRows_;
    // The folder's index as the run found it: its rows are kept, and a stopped run leaves it.
    std::vector<BackupEntry> backupPrevious_;
    bool backupHadIndex_ = false;
    bool active_ = false;
    unsigned runId_ = 0;
    // The last message the run gave (the full reason of a failure), for the interrupted line's tooltip.
    QString lastMessage_;
    std::vector<InventoryModule> modules_;
    std::optional<InventoryModule> chosen_;
    int pendingRow_ = -1;  // connect once the scan has stopped

    QComboBox* protocol_ = nullptr;
    QComboBox* checksum_ = nullptr;
    std::vector<QCheckBox*> speedBoxes_;
    QCheckBox* thorough_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QLineEdit* status_ = nullptr;
    QLineEdit* progress_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QPushButton* connect_ = nullptr;
    QPushButton* backup_ = nullptr;
    QPushButton* close_ = nullptr;
};
