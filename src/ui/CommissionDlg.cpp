/*
 * Sets up a batch of modules one after another from a stored parameter set and lists the outcome
 * of each. The set comes from a parameter file or, when a single module is replaced, from a backup
 * folder. start() checks the inputs, opens the port and hands the options to the Commissioning
 * run, whose events come back to onProgress(), onRow() and onDone(). active_ is true from a
 * successful start until onDone(), and updateControls() derives the state of the controls from it.
 * The rows of all batches gather in rows_ until the dialog closes, and the report holds them all.
 */
#include "CommissionDlg.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSettings>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "BusDialogParts.h"
#include "ComGrid.h"
#include "FileDialogSeam.h"
#include "MessageSeam.h"
#include "QrtApp.h"
#include "ValueText.h"
#include "file/ParamFile.h"
#include "model/LinkTexts.h"
#include "ops/LineBackup.h"
#include "ops/OpenPort.h"

CommissionDlg::CommissionDlg(ModuleLine& line, ComGrid& com, ModuleParamRecord& record, Operator& op,
                             QWidget* parent)
    : QDialog(parent),
      line_(line),
      com_(com),
      record_(record),
      op_(op),
      run_(std::make_unique<Commissioning>(line)) {
    setObjectName(QStringLiteral("dlgCommission"));
    setWindowTitle(tr("Пакетная настройка"));

    auto* settings = new QGroupBox(tr("Параметры настройки"), this);
    auto* grid = new QGridLayout(settings);
    file_ = BusReadOnlyLine(settings);
    file_->setObjectName(QStringLiteral("commissionFile"));
    file_->setPlaceholderText(tr("Файл не выбран"));
    chooseFile_ = new QPushButton(tr("Выбрать..."), settings);
    chooseFile_->setObjectName(QStringLiteral("commissionChooseFile"));
    first_ = new QSpinBox(settings);
    first_->setObjectName(QStringLiteral("commissionFirstAddress"));
    // loadFile(), restoreInputs() and onDone() test an address against these same limits before
    // putting it here, so that a value outside them leaves the box as it was instead of being cut
    // to the nearest limit.
    first_->setRange(kMinAddress, kMaxAddress);
    count_ = new QSpinBox(settings);
    count_->setObjectName(QStringLiteral("commissionCount"));
    count_->setRange(0, kMaxAddress);
    // 0 keeps going until stopped or the addresses run out.
    count_->setSpecialValueText(tr("без ограничения"));
    waitAt_ = BusReadOnlyLine(settings);
    waitAt_->setObjectName(QStringLiteral("commissionWaitAt"));

    grid->addWidget(new QLabel(tr("Файл параметров"), settings), 0, 0);
    grid->addWidget(file_, 0, 1, 1, 3);
    grid->addWidget(chooseFile_, 0, 4);
    grid->addWidget(new QLabel(tr("Первый адрес"), settings), 1, 0);
    grid->addWidget(first_, 1, 1);
    grid->addWidget(new QLabel(tr("Количество модулей"), settings), 1, 2);
    grid->addWidget(count_, 1, 3);
    fromBackup_ = new QCheckBox(tr("по резервной копии"), settings);
    fromBackup_->setObjectName(QStringLiteral("commissionFromBackup"));
    fromBackup_->setToolTip(
        tr("Замена модуля: новый модуль получает параметры модуля с выбранным адресом из резервной "
           "копии, включая сетевые"));
    backupFolder_ = BusReadOnlyLine(settings);
    backupFolder_->setObjectName(QStringLiteral("commissionBackupFolder"));
    backupFolder_->setPlaceholderText(tr("Папка не выбрана"));
    chooseFolder_ = new QPushButton(tr("Папка..."), settings);
    chooseFolder_->setObjectName(QStringLiteral("commissionChooseFolder"));
    backupAddress_ = new QSpinBox(settings);
    backupAddress_->setObjectName(QStringLiteral("commissionBackupAddress"));
    backupAddress_->setRange(kMinAddress, kMaxAddress);
    grid->addWidget(fromBackup_, 2, 0);
    grid->addWidget(backupFolder_, 2, 1, 1, 3);
    grid->addWidget(chooseFolder_, 2, 4);
    grid->addWidget(new QLabel(tr("Адрес модуля в копии"), settings), 3, 0);
    grid->addWidget(backupAddress_, 3, 1);
    grid->addWidget(new QLabel(tr("Новый модуль на линии"), settings), 4, 0);
    grid->addWidget(waitAt_, 4, 1, 1, 4);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    start_ = new QPushButton(tr("Начать"), this);
    start_->setObjectName(QStringLiteral("commissionStart"));
    stop_ = new QPushButton(tr("Остановить"), this);
    stop_->setObjectName(QStringLiteral("commissionStop"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(start_);
    buttons->addWidget(stop_);
    buttons->addStretch(1);

    progress_ = BusReadOnlyLine(this);
    progress_->setObjectName(QStringLiteral("commissionProgress"));
    QFont bold = progress_->font();
    bold.setBold(true);
    progress_->setFont(bold);
    summary_ = BusReadOnlyLine(this);
    summary_->setObjectName(QStringLiteral("commissionSummary"));

    table_ = new QTableWidget(0, ColCount, this);
    table_->setObjectName(QStringLiteral("commissionTable"));
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->setVisible(false);
    table_->setHorizontalHeaderLabels({tr("Время"), tr("Наименование"), tr("Тип"), tr("Версия ПО"),
                                       tr("Был адрес"), tr("Была скорость"), tr("Новый адрес"),
                                       tr("Новая скорость"), tr("Результат")});
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setWordWrap(true);
    // The result text wraps, so a new column width changes how many lines it takes, and the row
    // heights have to be worked out again.
    connect(table_->horizontalHeader(), &QHeaderView::sectionResized, table_,
            [this] { table_->resizeRowsToContents(); });

    save_ = new QPushButton(tr("Сохранить отчет..."), this);
    save_->setObjectName(QStringLiteral("commissionSave"));
    close_ = new QPushButton(tr("Закрыть"), this);
    close_->setObjectName(QStringLiteral("commissionClose"));
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(save_);
    bottom->addWidget(close_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(settings);
    layout->addLayout(buttons);
    layout->addWidget(progress_);
    layout->addWidget(summary_);
    layout->addWidget(table_, 1);
    layout->addLayout(bottom);

    // Every column as wide as its title or its widest value; the result takes the rest.
    const QFontMetrics fm(table_->font());
    const int pad = 3 * fm.averageCharWidth();
    // One sample for each column but the last, in column order. A column added before the result
    // needs its own sample here.
    const QString widest[ColCount - 1] = {QStringLiteral("2026-12-31 23:59:59"),
                                          QStringLiteral("KVR-H16I2O-485"),
                                          QStringLiteral("100"),
                                          QStringLiteral("00.00"),
                                          QStringLiteral("255"),
                                          QStringLiteral("230400"),
                                          QStringLiteral("255"),
                                          QStringLiteral("230400")};
    int total = 0;
    for (int c = 0; c < ColCount - 1; ++c) {
        const int w = std::max(fm.horizontalAdvance(widest[c]),
                               fm.horizontalAdvance(table_->horizontalHeaderItem(c)->text())) +
                      pad;
        table_->setColumnWidth(c, w);
        total += w;
    }
    // A failure's text wraps within the result column; its row grows to hold it.
    total += 40 * fm.averageCharWidth() + pad;
    // Leaves room for the frame on both sides and for a vertical scroll bar, so that the columns
    // still fit once the rows overflow the table.
    total += 2 * table_->frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const QMargins m = layout->contentsMargins();
    setMinimumWidth(std::max(total, layout->minimumSize().width()) + m.left() + m.right());
    resize(minimumWidth(), fm.height() * 32);

    // Otherwise Enter in one of the number boxes could press a button of the dialog, for instance
    // the one that starts the run.
    for (QPushButton* b : {chooseFile_, chooseFolder_, start_, stop_, save_, close_})
        b->setAutoDefault(false);
    connect(chooseFile_, &QPushButton::clicked, this, &CommissionDlg::chooseFile);
    connect(chooseFolder_, &QPushButton::clicked, this, &CommissionDlg::chooseBackupFolder);
    connect(fromBackup_, &QCheckBox::toggled, this, &CommissionDlg::updateControls);
    connect(start_, &QPushButton::clicked, this, &CommissionDlg::start);
    connect(stop_, &QPushButton::clicked, this, &CommissionDlg::stop);
    connect(save_, &QPushButton::clicked, this, &CommissionDlg::saveReport);
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);

    // Comes last, when the widgets and their ranges exist: restoring loads the file of last time
    // and writes to several of them. updateControls() then sets the buttons for whatever could be
    // restored.
    restoreInputs();
    showWaitSettings();
    updateControls();
}

CommissionDlg::~CommissionDlg() {
    // The worker posts to this dialog: it has ended before the dialog goes.
    run_.reset();
}

// Reading the settings also ends an edit still open in the COM grid, so the line shown is the one
// start() would use. The cursor goes to the beginning so that a long device name is seen from its
// start.
void CommissionDlg::showWaitSettings() {
    const LinkSettings s = com_.comLinkSettings();
    waitAt_->setText(tr("%1, %2 бит/с, адрес %3, %4")
                         .arg(s.device.empty() ? tr("нет порта") : ToQ(s.device))
                         .arg(s.speed)
                         .arg(s.address)
                         .arg(ToQ(std::string(ProtocolText(s.protocol)))));
    waitAt_->setCursorPosition(0);
}

void CommissionDlg::chooseFile() {
    if (active_) return;
    const QString path = ChooseParamFile(this, FileDialogMode::Open);
    if (path.isEmpty()) return;
    loadFile(path, false);
}

void CommissionDlg::chooseBackupFolder() {
    if (active_) return;
    const QString folder = ChooseBackupFolder(this);
    if (folder.isEmpty()) return;
    backupPath_ = folder;
    backupFolder_->setText(folder);
    backupFolder_->setToolTip(folder);
    backupFolder_->setCursorPosition(0);
    updateControls();
}

// Reads into a local record first, so a file that fails to load leaves the set, the path and the
// name shown as they were. With `quiet` neither the error nor the file's notices are shown, which
// is what restoring at start-up needs.
bool CommissionDlg::loadFile(const QString& path, bool quiet) {
    ModuleParamRecord set;
    const FileResult result = LoadParamFile(QFile::encodeName(path).toStdString(), set);
    if (!result.ok) {
        if (!quiet) ShowMessage(ToQ(result.error));
        return false;
    }
    set_ = set;
    filePath_ = path;
    const int type = set.moduleTypeCode();
    file_->setText(
        QStringLiteral("%1 (%2)").arg(QFileInfo(path).fileName(), ToQ(std::string(ModuleTypeText(type)))));
    file_->setToolTip(path);
    file_->setCursorPosition(0);
    // The file's own address is where the batch starts, unless it is set otherwise.
    const int address = set.integer(field::address);
    if (address >= kMinAddress && address <= kMaxAddress) first_->setValue(address);
    if (!quiet)
        for (const std::string& notice : result.notices) ShowMessage(ToQ(notice));
    updateControls();
    return true;
}

void CommissionDlg::restoreInputs() {
    QSettings settings(QString::fromLatin1(app::kOrganization), QString::fromLatin1(app::kApplication));
    settings.beginGroup(QStringLiteral("Commissioning"));
    const QString path = settings.value(QStringLiteral("File")).toString();
    // A file gone or changed since is simply not offered again.
    if (!path.isEmpty()) loadFile(path, true);
    bool ok = false;
    // Read after loadFile(), which has put the file's own address into the box, so the address
    // kept from last time wins: a file with address 5 and a stored 12 give 12. A missing or
    // unreadable entry leaves `ok` false and changes nothing.
    const int first = settings.value(QStringLiteral("FirstAddress")).toInt(&ok);
    if (ok && first >= kMinAddress && first <= kMaxAddress) first_->setValue(first);
    const int count = settings.value(QStringLiteral("Count")).toInt(&ok);
    if (ok && count >= count_->minimum() && count <= count_->maximum()) count_->setValue(count);
}

// The keys have to match those in restoreInputs(). The backup folder and its address are not kept,
// so each new dialog begins with the parameter file as its source.
void CommissionDlg::saveInputs() const {
    QSettings settings(QString::fromLatin1(app::kOrganization), QString::fromLatin1(app::kApplication));
    settings.beginGroup(QStringLiteral("Commissioning"));
    settings.setValue(QStringLiteral("File"), filePath_);
    settings.setValue(QStringLiteral("FirstAddress"), first_->value());
    settings.setValue(QStringLiteral("Count"), count_->value());
}

// Whatever can be refused without the line is checked before the port is opened: the set has to be
// there, and CommissionRefusal() has to return an empty text. Each early return leaves active_
// false, so the inputs stay usable for another try.
void CommissionDlg::start() {
    if (active_) return;
    CommissionOptions options;
    if (fromBackup_->isChecked()) {
        // The backup and the module's set are checked before the line is touched.
        std::string file;
        std::string error;
        if (!LoadBackedUpSet(QFile::encodeName(backupPath_).toStdString(), backupAddress_->value(),
                             options.set, file, error)) {
            ShowMessage(ToQ(error));
            return;
        }
        // The new module takes the place of the saved one, so its address comes from the saved set
        // and the run covers exactly one module. The first-address and count boxes play no part
        // here and are disabled in this mode.
        options.firstAddress = options.set.integer(field::address);
        options.count = 1;
        options.once = true;
    } else {
        if (!set_) {
            ShowMessage(tr(kCommissionNoFileText));
            return;
        }
        // The run gets its own copy of the set; set_ stays loaded, so another batch can follow
        // without choosing the file again.
        options = CommissionOptions{*set_, first_->value(), count_->value()};
    }
    const LinkSettings settings = com_.comLinkSettings();
    showWaitSettings();
    if (const std::string refusal = CommissionRefusal(options, settings); !refusal.empty()) {
        ShowMessage(ToQ(refusal));
        return;
    }
    if (!OpenPortFromSettings(line_, settings, record_, op_)) return;
    emit lineTaken();

    // Every attempt gets a new number, handed to its three handlers, so that the events of one run
    // can be told from those of another.
    const unsigned id = ++runId_;
    Commissioning::Events events;
    events.progress = QueuedForRun(this, id, &CommissionDlg::onProgress);
    events.row = QueuedForRun(this, id, &CommissionDlg::onRow);
    events.done = QueuedForRun(this, id, &CommissionDlg::onDone);
    if (!run_->start(options, std::move(events))) return;
    // Set only once the run has started. The events are queued to the dialog, so none of them is
    // handled before this function has returned to the event loop.
    active_ = true;
    summary_->clear();
    progress_->clear();
    updateControls();
}

// Only asks the run to end. active_ stays true, and the inputs stay disabled, until onDone()
// arrives.
void CommissionDlg::stop() {
    if (active_) run_->stop();
}

QString CommissionDlg::ResultText(const CommissionRow& row) {
    QString text;
    switch (row.result) {
        case CommissionResult::Ok:
            return tr("Настроен");
        case CommissionResult::WrongType:
            // The detail names both types: that is the whole story.
            if (!row.detail.empty()) return ToQ(row.detail);
            return tr("Тип модуля не совпадает с типом набора параметров");
        case CommissionResult::ReadFailed:
            text = tr("Не прочитан");
            break;
        case CommissionResult::WriteFailed:
            text = tr("Ошибка записи");
            break;
        case CommissionResult::ConfirmFailed:
            text = tr("Не подтвержден");
            break;
        case CommissionResult::Unknown:
            text = tr("Состояние неизвестно");
            break;
    }
    // The failures that leave the switch by break get their detail after a colon: a failed write
    // with the detail "X" reads "Ошибка записи: X". Without a detail the short text stands alone.
    if (!row.detail.empty()) text += QStringLiteral(": ") + ToQ(row.detail);
    return text;
}

void CommissionDlg::onProgress(const CommissionProgress& p) {
    progress_->setText(ToQ(CommissionProgressText(p)));
    progress_->setCursorPosition(0);
}

void CommissionDlg::onRow(const CommissionRow& row) {
    // The row is kept for the report as well as shown, and a report saved earlier no longer covers
    // everything, so closing asks again.
    rows_.push_back(row);
    reportSaved_ = false;
    const int r = table_->rowCount();
    table_->insertRow(r);
    // The order has to match the header labels, as the index serves as the column number. A row
    // without a name leaves the type blank instead of showing a number.
    const QString cells[ColCount] = {ToQ(FormatReportTime(row.time)),
                                     ToQ(row.name),
                                     row.name.empty() ? QString() : QString::number(row.moduleType),
                                     ToQ(row.firmware),
                                     QString::number(row.fromAddress),
                                     QString::number(row.fromSpeed),
                                     QString::number(row.toAddress),
                                     QString::number(row.toSpeed),
                                     ResultText(row)};
    for (int c = 0; c < ColCount; ++c) {
        auto* item = new QTableWidgetItem(cells[c]);
        if (c != ColName && c != ColResult) item->setTextAlignment(Qt::AlignCenter);
        if (!row.ok()) item->setForeground(QColor(0xB0, 0x00, 0x00));
        if (c == ColResult) item->setToolTip(cells[c]);
        table_->setItem(r, c, item);
    }
    // Only now does the row hold its texts, and the height depends on how the result wraps.
    table_->resizeRowToContents(r);
    table_->scrollToBottom();
    updateControls();
}

void CommissionDlg::onDone(const CommissionOutcome& outcome) {
    // Cleared first: updateControls() and done(), both called below, act on it.
    active_ = false;
    // The next batch goes on from here unless the person chooses otherwise.
    if (!fromBackup_->isChecked() && outcome.nextAddress >= kMinAddress && outcome.nextAddress <= kMaxAddress)
        first_->setValue(outcome.nextAddress);
    // Every row that is not counted as done is a failure: 7 rows with 5 done give 2.
    const int failed = static_cast<int>(outcome.rows.size()) - outcome.done;
    const bool completed = outcome.end == CommissionEnd::Completed;
    QString summary = tr("Настроено модулей: %1").arg(outcome.done);
    if (failed > 0) summary += tr(", не настроено: %1").arg(failed);
    // What an interrupted run kept: its rows, for the report.
    if (!completed && !outcome.rows.empty()) summary += tr("; строки до прерывания остаются в таблице");
    summary_->setText(summary);
    summary_->setToolTip(summary);
    summary_->setCursorPosition(0);
    if (completed) {
        progress_->setText(tr("Настройка завершена"));
        progress_->setToolTip(QString());
    } else {
        // Why it stopped: the person, or the run's own message (the port lost, nothing answered).
        QString why = tr("остановлена");
        // An end that none of these tests names is reported as a port error. The short reason goes
        // to the progress line, while the run's full message, if there is one, goes to the tooltip
        // and to a message box.
        if (outcome.end == CommissionEnd::PortLost)
            why = QString::fromUtf8(Text(OpsMsg::TracePortLost));
        else if (outcome.end == CommissionEnd::NoModule)
            why = tr("модуль не ответил");
        else if (outcome.end == CommissionEnd::Refused)
            why = tr("настройка невозможна на этой линии");
        else if (outcome.end != CommissionEnd::Cancelled)
            why = tr("ошибка порта");
        progress_->setText(tr("Настройка прервана: %1").arg(why));
        progress_->setToolTip(outcome.text.empty() ? progress_->text() : ToQ(outcome.text));
    }
    progress_->setCursorPosition(0);
    updateControls();
    if (!outcome.text.empty()) ShowMessage(ToQ(outcome.text));
    if (closeWhenDone_) {
        // The request is taken out before done() runs. If the person then cancels at the question
        // about the report, the dialog stays open, and a request left behind would disable the
        // stop button in the next batch and close the dialog at its end.
        const int result = *closeWhenDone_;
        closeWhenDone_.reset();
        done(result);
    }
}

// True only when the whole report has been written. No rows, a cancelled file choice and a failed
// write all give false, and done() then keeps the dialog open so that the rows are not lost.
bool CommissionDlg::saveReport() {
    if (rows_.empty()) return false;
    const QString path = ChooseReportFile(this);
    if (path.isEmpty()) return false;
    // Written beside and renamed over: a report already there stays whole if this one fails.
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok) {
        QByteArray bytes = QByteArray::fromStdString(CommissionCsvHeader());
        for (const CommissionRow& row : rows_) bytes += QByteArray::fromStdString(CommissionCsvRow(row));
        // commit() puts the new file in place and is reached only after every byte was accepted; a
        // short write leaves the old report untouched.
        ok = file.write(bytes) == bytes.size() && file.commit();
    }
    if (!ok) {
        ShowMessage(tr("Не удалось сохранить отчет в файл «%1»: %2").arg(path, file.errorString()));
        return false;
    }
    reportSaved_ = true;
    return true;
}

// Has to be called after every change to active_, rows_, set_, backupPath_, closeWhenDone_ or the
// backup box, as nothing else enables or disables these controls. Starting needs a chosen folder
// in backup mode and a loaded file otherwise. The close button is left enabled during a run;
// done() handles that case.
void CommissionDlg::updateControls() {
    const bool backup = fromBackup_->isChecked();
    chooseFile_->setEnabled(!active_ && !backup);
    first_->setEnabled(!active_ && !backup);
    count_->setEnabled(!active_ && !backup);
    fromBackup_->setEnabled(!active_);
    chooseFolder_->setEnabled(!active_ && backup);
    backupAddress_->setEnabled(!active_ && backup);
    start_->setEnabled(!active_ && (backup ? !backupPath_.isEmpty() : set_.has_value()));
    stop_->setEnabled(active_ && !closeWhenDone_);
    save_->setEnabled(!active_ && !rows_.empty());
}

// The close button, Esc and the window's own close button all end up here through reject(). During
// a run the dialog only notes the result and asks the run to stop; onDone() calls this again with
// it.
void CommissionDlg::done(int result) {
    if (active_) {
        // The module under way gets its row first: the dialog closes once the run has ended.
        closeWhenDone_ = result;
        run_->stop();
        updateControls();
        return;
    }
    // The dialog closes only after a completed save or an explicit discard. Any other answer, or a
    // save that did not succeed, leaves it open with its rows, and the inputs are not stored.
    if (!reportSaved_ && !rows_.empty()) {
        switch (ShowMessageBox(tr(kReportNotSavedText), MessageButtons::SaveDiscardCancel)) {
            case MessageAnswer::Save:
                if (!saveReport()) return;
                break;
            case MessageAnswer::Discard:
                break;
            default:
                return;
        }
    }
    saveInputs();
    QDialog::done(result);
}
