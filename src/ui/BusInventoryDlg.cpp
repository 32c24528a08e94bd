/*
 * Scans the line for modules at the chosen speeds, then lets the person pick one or save the
 * parameters of all. A scan runs in inventory_ and a backup in backupWorker_; both first take the
 * port through openLine, and active_ keeps a second run from starting. Their events come through
 * QueuedForRun with the run's number, so the handlers work on the dialog's thread and ignore an
 * earlier run. onDone or onBackupDone ends the run and unlocks the controls. A picked module is
 * left in chosen_ when the dialog is accepted.
 */
#include "BusInventoryDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "BusDialogParts.h"
#include "ComGrid.h"
#include "FileDialogSeam.h"
#include "MessageSeam.h"
#include "QrtApp.h"
#include "ValueText.h"
#include "cli/BackupJson.h"
#include "file/FolderFile.h"
#include "model/LinkTexts.h"
#include "ops/OpenPort.h"

BusInventoryDlg::BusInventoryDlg(ModuleLine& line, ComGrid& com, ModuleParamRecord& record, Operator& op,
                                 QWidget* parent)
    : QDialog(parent),
      line_(line),
      com_(com),
      record_(record),
      op_(op),
      inventory_(std::make_unique<BusInventory>(line)),
      backupWorker_(std::make_unique<LineWorker>()) {
    setObjectName(QStringLiteral("dlgBusInventory"));
    setWindowTitle(tr("Модули на линии"));

    auto* settings = new QGroupBox(tr("Параметры опроса"), this);
    auto* grid = new QGridLayout(settings);
    protocol_ = new QComboBox(settings);
    protocol_->setObjectName(QStringLiteral("inventoryProtocol"));
    // The order matters: openLine and updateControls take index 1 for DCON. In the checksum box
    // index 1 likewise means on.
    protocol_->addItems({ToQ(std::string(ProtocolText(Protocol::ModbusRtu))),
                         ToQ(std::string(ProtocolText(Protocol::Dcon)))});
    checksum_ = new QComboBox(settings);
    checksum_->setObjectName(QStringLiteral("inventoryChecksum"));
    checksum_->addItems(
        {ToQ(std::string(ShownValue(OnOffText(false)))), ToQ(std::string(ShownValue(OnOffText(true))))});
    // What the COM grid says is the first guess.
    const LinkSettings link = com_.comLinkSettings();
    protocol_->setCurrentIndex(link.protocol == Protocol::Dcon ? 1 : 0);
    checksum_->setCurrentIndex(link.dconChecksum ? 1 : 0);
    grid->addWidget(new QLabel(tr("Протокол"), settings), 0, 0);
    grid->addWidget(protocol_, 0, 1);
    grid->addWidget(new QLabel(tr("Контрольная сумма DCON"), settings), 0, 2);
    grid->addWidget(checksum_, 0, 3);
    grid->setColumnStretch(4, 1);

    auto* speeds = new QHBoxLayout;
    speeds->addWidget(new QLabel(tr("Скорости, бит/с"), settings));
    for (int speed : AllInventorySpeeds()) {
        // The box's text is also its data: chosenSpeeds turns it back into a number and
        // restoreSpeeds compares it with the kept strings, so it must stay plain digits.
        auto* box = new QCheckBox(QString::number(speed), settings);
        box->setObjectName(QStringLiteral("speed%1").arg(speed));
        box->setChecked(true);
        speeds->addWidget(box);
        speedBoxes_.push_back(box);
        // Connected after setChecked, because updateControls uses buttons and the list, which do
        // not exist yet at this point.
        connect(box, &QCheckBox::toggled, this, &BusInventoryDlg::updateControls);
    }
    speeds->addStretch(1);
    grid->addLayout(speeds, 1, 0, 1, 5);
    thorough_ = new QCheckBox(tr("Тщательный опрос (каждый адрес с тайм-аутами поиска модуля)"), settings);
    thorough_->setObjectName(QStringLiteral("inventoryThorough"));
    thorough_->setToolTip(
        tr("Без отметки адрес без ответа ждет только первый байт ответа, а любой признак ответа "
           "проверяется с тайм-аутами поиска: опрос всех скоростей занимает около минуты вместо 160 с"));
    grid->addWidget(thorough_, 2, 0, 1, 5);

    start_ = new QPushButton(tr("Начать опрос"), this);
    start_->setObjectName(QStringLiteral("inventoryStart"));
    cancel_ = new QPushButton(tr("Отмена"), this);
    cancel_->setObjectName(QStringLiteral("inventoryCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(start_);
    buttons->addWidget(cancel_);
    buttons->addStretch(1);

    status_ = BusReadOnlyLine(this);
    status_->setObjectName(QStringLiteral("inventoryStatus"));
    progress_ = BusReadOnlyLine(this);
    progress_->setObjectName(QStringLiteral("inventoryProgress"));
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("inventoryBar"));
    // A range of 0 to 0 would make Qt show a busy indicator instead of an empty bar.
    bar_->setRange(0, 1);
    bar_->setValue(0);
    bar_->setTextVisible(false);

    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("inventoryList"));
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setAllColumnsShowFocus(true);
    list_->setHeaderLabels({tr("Адрес"), tr("Скорость"), tr("Протокол"), tr("Наименование"), tr("Тип"),
                            tr("Описание"), tr("Версия ПО")});
    // Otherwise the last column would take spare width too; it is all meant for the description.
    list_->header()->setStretchLastSection(false);
    list_->header()->setSectionResizeMode(ColDescription, QHeaderView::Stretch);

    connect_ = new QPushButton(tr("Соединить"), this);
    connect_->setObjectName(QStringLiteral("inventoryConnect"));
    close_ = new QPushButton(tr("Закрыть"), this);
    close_->setObjectName(QStringLiteral("inventoryClose"));
    backup_ = new QPushButton(tr("Сохранить параметры всех модулей..."), this);
    backup_->setObjectName(QStringLiteral("inventoryBackup"));
    backup_->setToolTip(
        tr("Опросить линию и сохранить параметры каждого найденного модуля Modbus в выбранную папку: "
           "по файлу на модуль и указатель index.csv, index.json"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(backup_);
    bottom->addStretch(1);
    bottom->addWidget(connect_);
    bottom->addWidget(close_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(settings);
    layout->addLayout(buttons);
    layout->addWidget(status_);
    layout->addWidget(progress_);
    layout->addWidget(bar_);
    layout->addWidget(list_, 1);
    layout->addLayout(bottom);

    // The list's columns fit their titles and the widest values they will hold.
    const QFontMetrics fm(list_->font());
    const int pad = 3 * fm.averageCharWidth();
    // One sample for each column, in column order. The description has none because its width is
    // measured from the module types further down.
    const QString widest[ColCount] = {QStringLiteral("255"),        QStringLiteral("230400"),
                                      QStringLiteral("Modbus RTU"), QStringLiteral("KVR-H16I2O-485"),
                                      QStringLiteral("100"),        QString(),
                                      QStringLiteral("00.00")};
    int total = 0;
    for (int c = 0; c < ColCount; ++c) {
        const int w =
            std::max(fm.horizontalAdvance(widest[c]), fm.horizontalAdvance(list_->headerItem()->text(c))) +
            pad;
        list_->setColumnWidth(c, w);
        total += w;
    }
    // The longest text the description can take from the type table, or the one for an unknown
    // type, goes into the dialog's minimum width, so the stretched column has room for it.
    int description = 0;
    for (const ModuleTypeInfo& t : ModuleTypes())
        description = std::max(description, fm.horizontalAdvance(ToQ(std::string(t.description))));
    description =
        std::max(description, fm.horizontalAdvance(ToQ(std::string(ModuleTypeText(kUnknownModuleType)))));
    total += description + pad + 2 * list_->frameWidth() + 24;
    setMinimumWidth(std::max(total, layout->minimumSize().width()) + layout->contentsMargins().left() +
                    layout->contentsMargins().right());
    resize(minimumWidth(), fm.height() * 30);

    // Enter in the dialog starts a scan; it never closes it by accident.
    start_->setAutoDefault(false);
    cancel_->setAutoDefault(false);
    connect_->setAutoDefault(false);
    close_->setAutoDefault(false);
    backup_->setAutoDefault(false);

    connect(protocol_, &QComboBox::currentIndexChanged, this, &BusInventoryDlg::updateControls);
    connect(start_, &QPushButton::clicked, this, &BusInventoryDlg::start);
    connect(cancel_, &QPushButton::clicked, this, &BusInventoryDlg::cancel);
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    connect(backup_, &QPushButton::clicked, this, &BusInventoryDlg::backUpAll);
    // With no current row there is nothing to connect to, and the click does nothing.
    connect(connect_, &QPushButton::clicked, this, [this] {
        if (QTreeWidgetItem* item = list_->currentItem()) connectTo(list_->indexOfTopLevelItem(item));
    });
    connect(list_, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { connectTo(list_->indexOfTopLevelItem(item)); });
    connect(list_, &QTreeWidget::currentItemChanged, this, &BusInventoryDlg::updateControls);
    // Restoring toggles the boxes, and each change calls updateControls, so all widgets must exist
    // by now. The explicit call after it is still needed: when no box changes, nothing else sets
    // the first state of the buttons.
    restoreSpeeds();
    updateControls();
}

// Brings back the choices that saveSpeeds stored under the same keys.
void BusInventoryDlg::restoreSpeeds() {
    QSettings settings(QString::fromLatin1(app::kOrganization), QString::fromLatin1(app::kApplication));
    thorough_->setChecked(settings.value(QStringLiteral("BusInventory/Thorough"), false).toBool());
    const QVariant kept = settings.value(QStringLiteral("BusInventory/Speeds"));
    // Nothing stored yet, as on the first use: all speeds stay checked.
    if (!kept.isValid()) return;
    // QSettings can return a list of one as a plain string; toStringList makes it a list again.
    QStringList speeds = kept.toStringList();
    // None kept would leave nothing to scan: the default (all) stays.
    speeds.removeAll(QString());
    if (speeds.isEmpty()) return;
    // Boxes not in the kept list are cleared: with "9600" and "19200" kept, just those two remain
    // checked.
    for (QCheckBox* box : speedBoxes_) box->setChecked(speeds.contains(box->text()));
}

// Called from done, so the choice is kept whether the dialog is accepted or rejected.
void BusInventoryDlg::saveSpeeds() const {
    QStringList speeds;
    for (const int speed : chosenSpeeds()) speeds << QString::number(speed);
    QSettings settings(QString::fromLatin1(app::kOrganization), QString::fromLatin1(app::kApplication));
    settings.setValue(QStringLiteral("BusInventory/Speeds"), speeds);
    settings.setValue(QStringLiteral("BusInventory/Thorough"), thorough_->isChecked());
}

// Calls already queued for this dialog need no handling: Qt discards the events posted to an
// object when it is destroyed.
BusInventoryDlg::~BusInventoryDlg() {
    // The workers post to this dialog: they have ended before the dialog goes.
    inventory_.reset();
    backupWorker_.reset();
}

// The result follows the order of the boxes, which is that of AllInventorySpeeds. It is empty when
// no box is checked, and openLine then refuses to go on.
std::vector<int> BusInventoryDlg::chosenSpeeds() const {
    std::vector<int> speeds;
    for (QCheckBox* box : speedBoxes_)
        if (box->isChecked()) speeds.push_back(box->text().toInt());
    return speeds;
}

// The common first step of a scan and a backup: opens the port with the grid's settings,
// overridden by the protocol and checksum chosen here. The options are filled only on success, so
// a caller must not use them after false.
bool BusInventoryDlg::openLine(InventoryOptions& options) {
    const std::vector<int> speeds = chosenSpeeds();
    if (speeds.empty()) return false;
    // A copy: the choices made in this dialog do not change the COM grid.
    LinkSettings settings = com_.comLinkSettings();
    settings.protocol = protocol_->currentIndex() == 1 ? Protocol::Dcon : Protocol::ModbusRtu;
    settings.dconChecksum = checksum_->currentIndex() == 1;
    // The address is asked of every one; the grid's may be anything meanwhile.
    settings.address = kMinAddress;
    if (!OpenPortFromSettings(line_, settings, record_, op_)) return false;
    // Emitted only once the port is open, so a failed attempt does not announce that the line was
    // taken.
    emit lineTaken();
    options.protocol = settings.protocol == Protocol::Dcon ? SearchProtocol::Dcon : SearchProtocol::Modbus;
    options.speeds = speeds;
    options.thorough = thorough_->isChecked();
    return true;
}

// Starts a scan. Until the worker has accepted the run, the list and the status of the previous
// one stay on screen.
void BusInventoryDlg::start() {
    if (active_) return;
    InventoryOptions options;
    if (!openLine(options)) return;
    const std::vector<int>& speeds = options.speeds;
    // Copied before the worker starts, so the latency note below does not read line_ while the
    // scan is using it.
    const LinkSettings settings = line_.settings;

    // Raised before the events are made, because each of them carries the number. Events still
    // queued from an earlier run then no longer match.
    const unsigned id = ++runId_;
    BusInventory::Events events;
    events.progress = QueuedForRun(this, id, &BusInventoryDlg::onProgress);
    events.found = QueuedForRun(this, id, &BusInventoryDlg::onFound);
    // The event brings a std::string but onMessage takes a QString, so the text is converted
    // before it is queued.
    events.message = [message = QueuedForRun(this, id, &BusInventoryDlg::onMessage)](std::string text) {
        message(ToQ(text));
    };
    events.done = QueuedForRun(this, id, &BusInventoryDlg::onDone);
    const SearchProtocol protocol = options.protocol;
    // The worker may report at once, yet its events are queued and reach the handlers only after
    // this method has returned. Clearing the list below therefore cannot remove a module of the
    // new run.
    if (!inventory_->start(options, std::move(events))) return;
    active_ = true;
    // No row is waiting to be connected; a value left from before would make onDone connect to it.
    pendingRow_ = -1;
    modules_.clear();
    list_->clear();
    QString status = QString::fromUtf8(protocol == SearchProtocol::Modbus ? Text(OpsMsg::InventoryModbus)
                                                                          : Text(OpsMsg::InventoryDcon));
    if (!options.thorough) {
        if (const std::string note = InventoryLatencyNote(settings.device); !note.empty())
            status += QStringLiteral(" ") + ToQ(note);
    }
    status_->setText(status);
    status_->setToolTip(status);
    progress_->clear();
    progress_->setToolTip(QString());
    lastMessage_.clear();
    freezeBar(false);
    // One step for each address at each speed: three speeds give a range of 0 to 765.
    bar_->setRange(0, 255 * static_cast<int>(speeds.size()));
    bar_->setValue(0);
    updateControls();
}

// Only asks for a stop. The run counts as active until its closing event clears active_, so the
// settings stay locked meanwhile.
void BusInventoryDlg::cancel() {
    if (!active_) return;
    if (backingUp_)
        backupWorker_->stop();
    else
        inventory_->stop();
}

// Saves the parameters of all modules found into one folder. All questions and checks on the
// folder come before the port is opened and before anything on screen changes, so backing out
// leaves the previous results as they were.
void BusInventoryDlg::backUpAll() {
    if (active_) return;
    const QString folder = ChooseBackupFolder(this);
    if (folder.isEmpty()) return;
    // The path goes to functions that take bytes, in the encoding the system uses for file names,
    // which need not be UTF-8.
    const std::string path = QFile::encodeName(folder).toStdString();
    // The folder is tested without and then with leave to overwrite. Refused only the first time,
    // it needs the person's consent; refused both times, it has another obstacle, whose text is
    // shown before giving up.
    std::string refusal = BackupFolderRefusal(path, false);
    if (!refusal.empty() && BackupFolderRefusal(path, true).empty()) {
        // Only a backup already there stands in the way: the person decides.
        if (ShowMessageBox(tr("Папка «%1» уже содержит резервную копию или файлы параметров. "
                              "Перезаписать их?")
                               .arg(folder),
                           MessageButtons::OkCancel) != MessageAnswer::Ok)
            return;
        refusal.clear();
    }
    if (!refusal.empty()) {
        ShowMessage(ToQ(refusal));
        return;
    }
    std::vector<BackupEntry> previous;
    // The rows of an existing index are read before the run, so that onBackupDone can merge the
    // new ones into them. An index that cannot be read ends the attempt here, since writing a new
    // one would lose its rows.
    const bool hadIndex = InspectFolderEntry(BackupPath(path, kBackupIndexCsv)) == FolderEntry::Regular;
    std::string indexError;
    if (hadIndex && !ReadBackupIndex(path, previous, indexError)) {
        ShowMessage(ToQ(indexError));
        return;
    }
    BackupOptions options;
    options.folder = path;
    if (!openLine(options.inventory)) return;

    const unsigned id = ++runId_;
    BackupCallbacks callbacks;
    callbacks.inventory.progress = QueuedForRun(this, id, &BusInventoryDlg::onProgress);
    callbacks.inventory.found = QueuedForRun(this, id, &BusInventoryDlg::onFound);
    // A port failure ends the scan; its text comes with the outcome.
    callbacks.row = QueuedForRun(this, id, &BusInventoryDlg::onBackupRow);
    const auto done = QueuedForRun(this, id, &BusInventoryDlg::onBackupDone);
    // The options and callbacks are captured by copy because this method returns long before the
    // task ends. line_ is reached through the dialog, so the worker has to end before the dialog
    // does. The outcome travels back in the returned function, and calling that only queues
    // onBackupDone.
    const bool started = backupWorker_->start(
        nullptr,
        [this, options, callbacks, done](const std::atomic<bool>& keepRunning, const LineWorker::Message&) {
            const BackupOutcome outcome = RunLineBackup(line_, options, keepRunning, callbacks);
            return std::function<void()>([done, outcome] { done(outcome); });
        });
    if (!started) return;
    active_ = true;
    backingUp_ = true;
    // What the end of the run needs is kept in members, as the locals are gone by the time
    // onBackupDone is called.
    backupFolder_ = folder;
    backupPrevious_ = std::move(previous);
    backupHadIndex_ = hadIndex;
    backupRows_.clear();
    pendingRow_ = -1;
    modules_.clear();
    list_->clear();
    status_->setText(tr("Сохранение параметров всех модулей в папку %1...").arg(folder));
    status_->setToolTip(status_->text());
    progress_->clear();
    progress_->setToolTip(QString());
    lastMessage_.clear();
    freezeBar(false);
    // The bar counts the probes of the scan, as in start; saving a module adds no step.
    bar_->setRange(0, 255 * static_cast<int>(options.inventory.speeds.size()));
    bar_->setValue(0);
    updateControls();
}

// Shows the module just handled: the file name if it was saved, otherwise the reason. The index
// and the closing summary are made from the outcome's own rows.
void BusInventoryDlg::onBackupRow(const BackupRow& row) {
    backupRows_.push_back(row);
    progress_->setText(tr("Адрес %1, %2 бит/с: %3")
                           .arg(row.address)
                           .arg(row.speed)
                           .arg(ToQ(row.saved ? row.file : BackupResultText(row))));
}

// Ends a backup however it finished: unlocks the state, updates the folder's index, then writes
// the summary. The closing messages come after updateControls, so the dialog behind them already
// shows the result.
void BusInventoryDlg::onBackupDone(const BackupOutcome& outcome) {
    active_ = false;
    backingUp_ = false;
    const bool completed = outcome.end == BackupEnd::Completed;
    // Fills the bar even if the last progress event fell short of the maximum.
    if (completed) bar_->setValue(bar_->maximum());
    freezeBar(!completed);
    const int saved = outcome.saved();
    const int total = static_cast<int>(outcome.rows.size());
    // A cancelled run does not touch an index that was there before: with five old rows and two
    // modules newly saved, the five rows stay as they are. A run ended by an error, or one in a
    // folder without an index, goes on to write it.
    const bool keepIndex = outcome.end == BackupEnd::Cancelled && backupHadIndex_;
    // With no module found and no earlier rows there is nothing to put into an index.
    if (!keepIndex && (total > 0 || !backupPrevious_.empty())) {
        std::vector<std::string> finished;
        // The device counts as finished only after a complete scan. An interrupted one has not
        // asked every address, so a module missing from its rows may still be on the line.
        if (outcome.end == BackupEnd::Completed) finished.push_back(line_.port.Device());
        const std::vector<BackupRow> rows =
            MergeBackupRows(backupPrevious_, outcome.rows, finished, BackupDate());
        std::string error;
        if (!WriteBackupIndex(QFile::encodeName(backupFolder_).toStdString(), rows, BackupIndexJson(rows),
                              error))
            ShowMessage(ToQ(error));
    }
    // The total includes modules that could not be saved: four found with one failure reads as 3
    // of 4.
    QString text;
    if (total == 0)
        text = completed ? QString::fromUtf8(Text(OpsMsg::InventoryNoneFound))
                         : tr("До прерывания модули не найдены");
    else
        text = tr("Сохранено модулей: %1 из %2, папка %3").arg(saved).arg(total).arg(backupFolder_);
    // What an interrupted run kept: the files it saved, and the folder's index as it was or with them.
    if (!completed && saved > 0)
        text += keepIndex ? tr("; сохраненные файлы остаются, указатель папки прежний")
                          : tr("; сохраненные файлы остаются и внесены в указатель папки");
    else if (!completed && keepIndex)
        text += tr("; указатель папки прежний");
    status_->setText(text);
    status_->setToolTip(text);
    // setText leaves the cursor at the end, and a long text would show its tail. The tooltip holds
    // the whole of it.
    status_->setCursorPosition(0);
    // Failures are gathered into one message with a line each, instead of a box for every module.
    QStringList failed;
    for (const BackupRow& r : outcome.rows) {
        if (!r.saved) failed << tr("Адрес %1, %2 бит/с: %3").arg(r.address).arg(r.speed).arg(ToQ(r.detail));
    }
    if (completed) {
        progress_->setText(tr("Сохранение завершено"));
        progress_->setToolTip(QString());
    } else {
        const bool cancelled = outcome.end == BackupEnd::Cancelled;
        // No port loss is passed in here; interruptionReason asks the port itself.
        progress_->setText(tr("Сохранение прервано: %1").arg(interruptionReason(cancelled, false)));
        progress_->setToolTip(outcome.text.empty() ? progress_->text() : ToQ(outcome.text));
    }
    progress_->setCursorPosition(0);
    updateControls();
    if (!outcome.text.empty()) ShowMessage(ToQ(outcome.text));
    if (!failed.isEmpty())
        ShowMessage(tr("Не сохранены параметры модулей:") + QLatin1Char('\n') +
                    failed.join(QLatin1Char('\n')));
}

// Picks the module in a row of the list. If a scan is still running, the row is only noted and the
// scan told to stop; onDone then calls this again, and that second call accepts the dialog.
void BusInventoryDlg::connectTo(int row) {
    // Qt gives -1 for an item that is not in the list, so the row is checked before it is used as
    // an index.
    if (row < 0 || row >= static_cast<int>(modules_.size())) return;
    if (active_) {
        // The list is what the person came for: the rest of the scan is not waited for.
        pendingRow_ = row;
        inventory_->stop();
        updateControls();
        return;
    }
    // Set before accept, which closes the dialog and lets its caller go on to read the choice.
    chosen_ = modules_[static_cast<std::size_t>(row)];
    accept();
}

void BusInventoryDlg::onProgress(const InventoryProgress& p) {
    progress_->setText(ToQ(InventoryProgressText(p)));
    // QProgressBar ignores a value above its maximum, so the count is capped to let the bar reach
    // its end.
    bar_->setValue(std::min(p.probesDone, bar_->maximum()));
}

// Adds a module to modules_ and to the list in the same step. Row n of the list is therefore
// modules_[n], which connectTo relies on; sorting the list or removing a row alone would make it
// pick the wrong module.
void BusInventoryDlg::onFound(const InventoryModule& m) {
    modules_.push_back(m);
    auto* item = new QTreeWidgetItem(list_);
    item->setText(ColAddress, QString::number(m.address));
    item->setText(ColSpeed, QString::number(m.speed));
    item->setText(ColProtocol,
                  ToQ(std::string(ProtocolText(m.protocol == SearchProtocol::Dcon ? Protocol::Dcon
                                                                                  : Protocol::ModbusRtu))));
    item->setText(ColName, ToQ(m.name));
    // A module that was not identified has no type number to show, so the cell stays blank.
    item->setText(ColType, m.identified ? QString::number(m.moduleType) : QString());
    item->setText(ColDescription, ToQ(m.description));
    item->setText(ColFirmware, ToQ(m.firmware));
    for (int c : {ColAddress, ColSpeed, ColType, ColFirmware}) item->setTextAlignment(c, Qt::AlignCenter);
    // The first module becomes the current row, which makes Connect usable at once. Later ones
    // leave the person's selection alone.
    if (!list_->currentItem()) list_->setCurrentItem(item);
    updateControls();
}

// Shows a message from the scan and keeps it for the tooltip that onDone sets after an
// interruption.
void BusInventoryDlg::onMessage(const QString& text) {
    lastMessage_ = text;
    ShowMessage(text);
    // The worker may be waiting on this message, so it has to be released each time one has been
    // shown.
    inventory_->messageSeen();
}

// The person's own stop comes first, even if the port has failed as well. After that a lost port
// is named, whether the caller reports it or the port itself does, and anything else is a general
// port error.
QString BusInventoryDlg::interruptionReason(bool cancelled, bool portLost) const {
    if (cancelled) return tr("остановлен");
    if (portLost || line_.port.Lost()) return QString::fromUtf8(Text(OpsMsg::TracePortLost));
    return tr("ошибка порта");
}

// Passing false brings back the percentage format and hides the text, so a new run does not begin
// with the mark of an interrupted one.
void BusInventoryDlg::freezeBar(bool interrupted) {
    // A run that did not finish leaves its bar where it stopped, saying so on it.
    bar_->setFormat(interrupted ? tr("прервано") : QStringLiteral("%p%"));
    bar_->setTextVisible(interrupted);
}

// Ends a scan however it finished, and carries out a connection that was waiting for it.
void BusInventoryDlg::onDone(const InventoryOutcome& outcome) {
    active_ = false;
    const int found = static_cast<int>(outcome.modules.size());
    const bool completed = outcome.end == InventoryEnd::Completed;
    if (completed) bar_->setValue(bar_->maximum());
    freezeBar(!completed);
    QString status;
    if (completed)
        status =
            found > 0 ? ToQ(InventoryFoundText(found)) : QString::fromUtf8(Text(OpsMsg::InventoryNoneFound));
    else if (found > 0)
        // What the interrupted run kept: the modules it had found.
        status = tr("%1 до прерывания; они остаются в списке").arg(ToQ(InventoryFoundText(found)));
    else
        status = tr("До прерывания модули не найдены");
    status_->setText(status);
    status_->setToolTip(status);
    status_->setCursorPosition(0);
    // A finished scan says how long it took; an interrupted one when and why it stopped.
    if (completed) {
        progress_->setText(tr("Опрос завершен за %1").arg(ToQ(FormatDuration(outcome.elapsedMs))));
        progress_->setToolTip(QString());
    } else {
        const QString why =
            interruptionReason(outcome.end == InventoryEnd::Cancelled, outcome.end == InventoryEnd::PortLost);
        progress_->setText(tr("Опрос прерван через %1: %2").arg(ToQ(FormatDuration(outcome.elapsedMs)), why));
        // The last message of this run, if there was one, says more than the short reason in the
        // line.
        progress_->setToolTip(lastMessage_.isEmpty() ? progress_->text() : lastMessage_);
    }
    progress_->setCursorPosition(0);
    updateControls();
    // The row is taken and cleared first, so it is used once. active_ is already false here; were
    // it still set, connectTo would note the row again instead of accepting.
    const int row = pendingRow_;
    pendingRow_ = -1;
    if (row >= 0) connectTo(row);
}

// Sets what can be used from the run's state, the waiting row, the checked speeds and the current
// row. Code that changes one of these has to call it, or the buttons show the state before.
void BusInventoryDlg::updateControls() {
    const bool dcon = protocol_->currentIndex() == 1;
    protocol_->setEnabled(!active_);
    // The checksum setting belongs to DCON and stays locked for Modbus.
    checksum_->setEnabled(!active_ && dcon);
    for (QCheckBox* box : speedBoxes_) box->setEnabled(!active_);
    thorough_->setEnabled(!active_);
    start_->setEnabled(!active_ && !chosenSpeeds().empty());
    // Once a module has been picked during a scan, the stop has already been asked for.
    cancel_->setEnabled(active_ && pendingRow_ < 0);
    // The button stays usable during a scan, because connectTo stops the scan before it accepts.
    connect_->setEnabled(list_->currentItem() != nullptr && pendingRow_ < 0 && !backingUp_);
    backup_->setEnabled(!active_ && !chosenSpeeds().empty());
}

// Both accept and reject end here, so a run under way is finished before the dialog closes.
void BusInventoryDlg::done(int result) {
    if (active_) {
        // Waits for the probe under way; a message the worker waits on is let go.
        inventory_ = std::make_unique<BusInventory>(line_);
        // Assigning a new worker destroys the old one and leaves the dialog with a fresh one, so
        // both pointers stay valid after closing.
        backupWorker_ = std::make_unique<LineWorker>();
        active_ = false;
        backingUp_ = false;
    }
    saveSpeeds();
    QDialog::done(result);
}
