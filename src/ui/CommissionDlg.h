// "Пакетная настройка": new modules, one after another, each given the parameter file's set
// with the next address. The run waits at the COM grid's settings (a new module's factory
// settings, as a rule) on a worker thread that reports through events posted to the dialog;
// one table row per module, and the rows are saved as a CSV report.
#pragma once

#include <QDialog>
#include <memory>
#include <optional>
#include <vector>

#include "model/ModuleParamRecord.h"
#include "ops/Commissioning.h"
#include "ops/ModuleLine.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class ComGrid;
class Operator;

// Source texts of the "CommissionDlg" context, shown through CommissionDlg::tr().
inline constexpr const char* kReportNotSavedText =
    QT_TRANSLATE_NOOP("CommissionDlg", "Отчет о настройке модулей не сохранен. Сохранить его?");
inline constexpr const char* kCommissionNoFileText =
    QT_TRANSLATE_NOOP("CommissionDlg", "Выберите файл параметров для настройки модулей");

class CommissionDlg : public QDialog {
    Q_OBJECT
  public:
    enum Column {
        ColTime,
        ColName,
        ColType,
        ColFirmware,
        ColFromAddress,
        ColFromSpeed,
        ColToAddress,
        ColToSpeed,
        ColResult,
        ColCount
    };

    // The port is opened from the COM grid's settings: where a new module answers.
    CommissionDlg(ModuleLine& line, ComGrid& com, ModuleParamRecord& record, Operator& op,
                  QWidget* parent = nullptr);
    ~CommissionDlg() override;

    // While a run is under way closing stops it and closes once its last row is in; rows
    // not saved yet are asked about.
    void done(int result) override;

    bool runActive() const { return active_; }
    // Whether an event of run `run` still concerns the dialog (QueuedForRun).
    bool runIsCurrent(unsigned run) const { return active_ && run == runId_; }
    const std::vector<CommissionRow>& rows() const { return rows_; }
    const std::optional<ModuleParamRecord>& set() const { return set_; }

    QLineEdit* fileLine() const { return file_; }
    QPushButton* fileButton() const { return chooseFile_; }
    QSpinBox* firstAddressBox() const { return first_; }
    QSpinBox* countBox() const { return count_; }
    QCheckBox* fromBackupBox() const { return fromBackup_; }
    QLineEdit* backupFolderLine() const { return backupFolder_; }
    QPushButton* backupFolderButton() const { return chooseFolder_; }
    QSpinBox* backupAddressBox() const { return backupAddress_; }
    QLineEdit* waitLine() const { return waitAt_; }
    QPushButton* startButton() const { return start_; }
    QPushButton* stopButton() const { return stop_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* closeButton() const { return close_; }
    QLineEdit* progressLine() const { return progress_; }
    QLineEdit* summaryLine() const { return summary_; }
    QTableWidget* table() const { return table_; }

    // Asks for the parameter file and takes its set.
    void chooseFile();
    // "по резервной копии": one new module replaces the module that had the chosen address in a
    // backup, and gets that module's set, network settings included.
    void chooseBackupFolder();
    // Takes the parameter set of `path`; quiet: a file that cannot be read is not told about.
    bool loadFile(const QString& path, bool quiet);
    // The file, the first address and the count are kept for the next time.
    void restoreInputs();
    void saveInputs() const;
    void start();
    void stop();
    // Asks for the report's file and writes every row; true when written.
    bool saveReport();

    // The result column of the table.
    static QString ResultText(const CommissionRow& row);

  signals:
    // The run has the port: the form's connection is gone.
    void lineTaken();

  private:
    void onProgress(const CommissionProgress& p);
    void onRow(const CommissionRow& row);
    void onDone(const CommissionOutcome& outcome);
    void updateControls();
    void showWaitSettings();

    ModuleLine& line_;
    ComGrid& com_;
    ModuleParamRecord& record_;
    Operator& op_;
    std::unique_ptr<Commissioning> run_;
    bool active_ = false;
    unsigned runId_ = 0;
    std::optional<ModuleParamRecord> set_;
    QString filePath_;
    std::vector<CommissionRow> rows_;
    bool reportSaved_ = true;
    std::optional<int> closeWhenDone_;  // the result of a close asked for during a run

    QLineEdit* file_ = nullptr;
    QPushButton* chooseFile_ = nullptr;
    QSpinBox* first_ = nullptr;
    QSpinBox* count_ = nullptr;
    QCheckBox* fromBackup_ = nullptr;
    QLineEdit* backupFolder_ = nullptr;
    QPushButton* chooseFolder_ = nullptr;
    QSpinBox* backupAddress_ = nullptr;
    QString backupPath_;
    QLineEdit* waitAt_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* stop_ = nullptr;
    QLineEdit* progress_ = nullptr;
    QLineEdit* summary_ = nullptr;
    QTableWidget* table_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* close_ = nullptr;
};
