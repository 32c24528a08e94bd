/*
 * Shows the exchanges of the line as a table that stays bounded in size. Entries wait in queue_
 * until the timer calls flush(), which moves them in one batch into TraceModel; the model turns
 * them into ready texts, and the table sees them through TraceErrorFilter. Copying and saving also
 * go through the filter, so they give the rows shown and not all that are kept. Row numbers of the
 * table and of the model therefore differ while the filter is on, and mapToSource() must come
 * before any call of entry().
 */
#include "TracePane.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QFileDialog>
#include <QHeaderView>
#include <QSaveFile>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "MessageSeam.h"
#include "ops/TraceFormat.h"

namespace {

// Often enough to look live, seldom enough that a scan's entries arrive a hundred at a time.
constexpr int kDrainMs = 200;

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

int TraceModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TraceModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TraceModel::data(const QModelIndex& index, int role) const {
    // An index that no longer has a row gets an empty value.
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
    const Row& r = rows_[static_cast<std::size_t>(index.row())];
    // Answered for every column, so the filter can ask column 0 without knowing which column shows
    // the outcome.
    if (role == kErrorRole) return r.error;
    if (role == Qt::ForegroundRole) return r.error ? QVariant(QColor(0xB0, 0x00, 0x00)) : QVariant();
    if (role == Qt::TextAlignmentRole && (index.column() == Time || index.column() == Latency))
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    // The tooltip repeats the cell's text, so bytes or a meaning cut off by a narrow column can
    // still be read in full.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    switch (index.column()) {
        case Time:
            return r.time;
        case Direction:
            return r.entry.direction == TraceDirection::Sent ? QStringLiteral("→") : QStringLiteral("←");
        case Bytes:
            return r.bytes;
        case Meaning:
            return r.meaning;
        case Outcome:
            return r.outcome;
        case Latency:
            return r.latency;
        default:
            return {};
    }
}

QVariant TraceModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // The order must match the Column enum, because the section number is the index. The strings
    // are only marked for translation here and are translated on each request; Direction has an
    // empty title.
    static const char* const kTitles[] = {QT_TR_NOOP("Время, мс"), "",
                                          QT_TR_NOOP("Итог"),      QT_TR_NOOP("Ответ, мс"),
                                          QT_TR_NOOP("Байты"),     QT_TR_NOOP("Расшифровка")};
    if (section < 0 || section >= ColumnCount) return {};
    return *kTitles[section] ? tr(kTitles[section]) : QString();
}

void TraceModel::append(std::deque<ExchangeEntry> batch) {
    // An empty batch must not reach beginInsertRows(), which needs a last row not before the
    // first.
    if (batch.empty()) return;
    // Only the last `bound_` of a batch can stay.
    while (batch.size() > bound_) batch.pop_front();
    // How many old rows must go. With a bound of 10000, 9950 rows and a batch of 120, that is 70:
    // rows 0 to 69 are removed, 9880 remain, and the new ones become 9880 to 9999.
    const std::size_t overflow =
        rows_.size() + batch.size() > bound_ ? rows_.size() + batch.size() - bound_ : 0;
    if (overflow > 0) {
        // Both begin calls take an inclusive last row, hence the minus one. Removal is announced
        // and finished before insertion begins, so the views see two complete changes and the
        // bound is not exceeded in between.
        beginRemoveRows({}, 0, static_cast<int>(overflow) - 1);
        rows_.erase(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(overflow));
        endRemoveRows();
    }
    const int first = static_cast<int>(rows_.size());
    beginInsertRows({}, first, first + static_cast<int>(batch.size()) - 1);
    // All texts are made once, on arrival, so painting and scrolling only hand out finished
    // strings.
    for (auto& e : batch) {
        Row r;
        r.time = Q(TraceTimeText(e));
        r.bytes = Q(TraceBytesText(e));
        r.meaning = Q(TraceMeaningText(e));
        // "ok" stays a data word where scripts read it (--trace, the trace file); the pane is read by
        // people, in the run's language.
        r.outcome = e.outcome == TraceOutcome::Ok ? tr("норма") : Q(TraceOutcomeText(e));
        r.latency = Q(TraceLatencyText(e));
        r.error = IsTraceError(e);
        // Moved last: the texts and the error flag above are still read from the entry.
        r.entry = std::move(e);
        rows_.push_back(std::move(r));
    }
    endInsertRows();
}

void TraceModel::clear() {
    // A reset makes the attached filter and view drop their row mappings and selection along with
    // the rows.
    beginResetModel();
    rows_.clear();
    endResetModel();
}

void TraceErrorFilter::setErrorsOnly(bool on) {
    // An unchanged setting returns early and spares a new pass over all rows.
    if (on == errorsOnly_) return;
    errorsOnly_ = on;
    invalidateFilter();
}

bool TraceErrorFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (!errorsOnly_) return true;
    // Reads the flag that append() stored, so the exchange is not judged again on each pass.
    return sourceModel()->index(sourceRow, 0, sourceParent).data(TraceModel::kErrorRole).toBool();
}

// The queue is made before the body runs, so observer() has something to give as soon as the pane
// exists. Queue and model are given the same limit.
TracePane::TracePane(QWidget* parent)
    : QDockWidget(tr("Журнал обмена"), parent), queue_(std::make_unique<TraceQueue>(kTraceHistory)) {
    setObjectName(QStringLiteral("tracePane"));
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);

    auto* bar = new QToolBar(body);
    bar->setObjectName(QStringLiteral("traceBar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    pause_ = bar->addAction(tr("Пауза"));
    pause_->setObjectName(QStringLiteral("tracePause"));
    pause_->setCheckable(true);
    // Connected to toggled, which fires for a click as well as for setChecked(), so button and
    // state agree whichever side changes first.
    connect(pause_, &QAction::toggled, this, &TracePane::setPaused);
    errorsOnly_ = bar->addAction(tr("Только ошибки"));
    errorsOnly_->setObjectName(QStringLiteral("traceErrorsOnly"));
    errorsOnly_->setCheckable(true);
    connect(errorsOnly_, &QAction::toggled, this, &TracePane::setErrorsOnly);
    bar->addSeparator();
    QAction* copy = bar->addAction(tr("Копировать"));
    copy->setObjectName(QStringLiteral("traceCopy"));
    connect(copy, &QAction::triggered, this, &TracePane::copySelection);
    QAction* clearAction = bar->addAction(tr("Очистить"));
    clearAction->setObjectName(QStringLiteral("traceClear"));
    connect(clearAction, &QAction::triggered, this, &TracePane::clear);
    QAction* save = bar->addAction(tr("Сохранить..."));
    save->setObjectName(QStringLiteral("traceSave"));
    connect(save, &QAction::triggered, this, &TracePane::chooseFileAndSave);
    layout->addWidget(bar);

    model_ = new TraceModel(kTraceHistory, this);
    filter_ = new TraceErrorFilter(this);
    filter_->setSourceModel(model_);
    table_ = new QTableView(body);
    table_->setObjectName(QStringLiteral("traceTable"));
    // The view is given the filter and not the model, so its selection and row numbers are those
    // of the filter.
    table_->setModel(filter_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setWordWrap(false);
    table_->setAlternatingRowColors(true);
    table_->verticalHeader()->hide();
    // Fixed row heights: the view never measures thousands of rows.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 4);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setColumnWidth(TraceModel::Time, 80);
    table_->setColumnWidth(TraceModel::Direction, 24);
    table_->setColumnWidth(TraceModel::Outcome, 150);
    table_->setColumnWidth(TraceModel::Latency, 70);
    table_->setColumnWidth(TraceModel::Bytes, 230);
    auto* copyKey = new QAction(table_);
    copyKey->setShortcut(QKeySequence::Copy);
    // The copy key works only while the table itself has the focus, so other widgets keep their
    // own. The action must also be added to the table for the shortcut to exist.
    copyKey->setShortcutContext(Qt::WidgetShortcut);
    connect(copyKey, &QAction::triggered, this, &TracePane::copySelection);
    table_->addAction(copyKey);
    layout->addWidget(table_);
    setWidget(body);

    drain_ = new QTimer(this);
    drain_->setInterval(kDrainMs);
    connect(drain_, &QTimer::timeout, this, &TracePane::flush);
    // Runs for the pane's whole life, paused or not, so the queue keeps being emptied.
    drain_->start();
}

TracePane::~TracePane() = default;

void TracePane::flush() {
    // The queue is emptied before the pause is checked, so entries do not pile up there during a
    // long pause.
    std::deque<ExchangeEntry> batch = queue_->take();
    if (batch.empty() || paused_) return;
    QScrollBar* scroll = table_->verticalScrollBar();
    // Following the end unless the person scrolled up to read something.
    const bool atEnd = scroll->value() >= scroll->maximum();
    model_->append(std::move(batch));
    if (atEnd) table_->scrollToBottom();
}

void TracePane::setPaused(bool paused) {
    // What comes while paused is not kept: the pane shows the line as it was when paused.
    if (paused) queue_->take();
    paused_ = paused;
    // setChecked() emits toggled and so calls this method again. The comparison ends that: on the
    // second call the button already agrees. setErrorsOnly() works the same way.
    if (pause_->isChecked() != paused) pause_->setChecked(paused);
}

void TracePane::setErrorsOnly(bool on) {
    filter_->setErrorsOnly(on);
    if (errorsOnly_->isChecked() != on) errorsOnly_->setChecked(on);
    table_->scrollToBottom();
}

void TracePane::clear() {
    // The queue goes too, otherwise exchanges from before the clearing would appear at the next
    // timer tick.
    queue_->take();
    model_->clear();
}

QString TracePane::rowsText(const QModelIndexList& shownRows) const {
    QString text;
    for (const QModelIndex& shownIndex : shownRows) {
        // The indexes must belong to filter_. With errors only, shown row 0 may be row 7 of the
        // model, and entry() expects the latter.
        const int row = filter_->mapToSource(shownIndex).row();
        text += Q(TraceLine(model_->entry(row), true));
        text += QLatin1Char('\n');
    }
    return text;
}

void TracePane::copySelection() {
    QModelIndexList rows = table_->selectionModel()->selectedRows();
    // The selection comes in no promised order, such as that of the clicks, so it is sorted into
    // the table's order, oldest first.
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    if (rows.isEmpty()) {
        for (int i = 0; i < filter_->rowCount(); ++i) rows.push_back(filter_->index(i, 0));
    }
    QApplication::clipboard()->setText(rowsText(rows));
}

bool TracePane::saveTo(const QString& path, bool csv) const {
    // The target file is replaced only by commit(). Until then an existing file at this path keeps
    // its content.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    std::string header = csv ? TraceCsvHeader() + "\r\n" : std::string();
    if (!header.empty()) file.write(header.data(), static_cast<qint64>(header.size()));
    for (int i = 0; i < filter_->rowCount(); ++i) {
        const ExchangeEntry& e = model_->entry(filter_->mapToSource(filter_->index(i, 0)).row());
        // CSV lines end in CR LF, text lines in a single LF. The file is opened without text mode,
        // so these bytes are written as they stand.
        const std::string line = (csv ? TraceCsvRecord(e) + "\r\n" : TraceLine(e, true) + "\n");
        // A short write counts as a failure: the temporary file is given up and the old file, if
        // there was one, remains.
        if (file.write(line.data(), static_cast<qint64>(line.size())) != static_cast<qint64>(line.size())) {
            file.cancelWriting();
            return false;
        }
    }
    return file.commit();
}

void TracePane::chooseFileAndSave() {
    const QString text = tr("Текст (*.txt)");
    const QString csv = QStringLiteral("CSV (*.csv)");
    QString chosenFilter;
    const QString path = QFileDialog::getSaveFileName(this, tr("Сохранить журнал обмена"), tr("журнал.txt"),
                                                      text + ";;" + csv, &chosenFilter);
    // An empty path means the dialog was cancelled, which is no error and brings no message.
    if (path.isEmpty()) return;
    // Either sign is enough: the name log.csv gives CSV under the text filter, and log.txt gives
    // CSV when the CSV filter was chosen.
    const bool asCsv = chosenFilter == csv || path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive);
    if (!saveTo(path, asCsv)) ShowMessage(tr("Не удалось сохранить журнал обмена в файл %1").arg(path));
}
