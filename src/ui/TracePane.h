// The "Журнал обмена" pane: every exchange on the line as a table row (time, direction,
// bytes, meaning, outcome, latency). It follows new rows unless the person has scrolled up,
// can show errors only, copies the selected rows, clears, pauses, and saves as text or CSV.
// It keeps the last kTraceHistory entries; the line's threads hand entries over through a
// queue that the pane empties in batches on a timer, so a scan's probes never stall it.
#pragma once

#include <QAbstractTableModel>
#include <QDockWidget>
#include <QSortFilterProxyModel>
#include <deque>
#include <memory>

#include "TraceQueue.h"

class QAction;
class QTableView;
class QTimer;

inline constexpr std::size_t kTraceHistory = 10000;

// The rows, oldest first, bounded: appending past the bound drops the oldest.
class TraceModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    // The short columns first, so that a narrow window still shows how each exchange ended.
    enum Column { Time, Direction, Outcome, Latency, Bytes, Meaning, ColumnCount };
    static constexpr int kErrorRole = Qt::UserRole + 1;

    explicit TraceModel(std::size_t bound, QObject* parent = nullptr)
        : QAbstractTableModel(parent), bound_(bound) {}

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void append(std::deque<ExchangeEntry> batch);
    void clear();
    const ExchangeEntry& entry(int row) const { return rows_[static_cast<std::size_t>(row)].entry; }

  private:
    struct Row {
        ExchangeEntry entry;
        QString bytes;
        QString meaning;
        QString outcome;
        QString time;
        QString latency;
        bool error = false;
    };
    std::size_t bound_;
    std::deque<Row> rows_;
};

class TraceErrorFilter : public QSortFilterProxyModel {
    Q_OBJECT
  public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void setErrorsOnly(bool on);
    bool errorsOnly() const { return errorsOnly_; }

  protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

  private:
    bool errorsOnly_ = false;
};

class TracePane : public QDockWidget {
    Q_OBJECT
  public:
    explicit TracePane(QWidget* parent = nullptr);
    ~TracePane() override;

    // What the line's masters are to be given. It outlives the pane's widgets' use of it and
    // must outlive the line's last exchange: the window deletes the pane after the form.
    ExchangeObserver* observer() { return queue_.get(); }

    // Takes the queued entries into the table now (the timer does it every few tenths).
    void flush();
    void setPaused(bool paused);
    void setErrorsOnly(bool on);
    void clear();
    // The selected rows (all shown rows when none is selected) as text lines, to the clipboard.
    void copySelection();
    // The rows shown, as text (one line each, wall clock first) or CSV (UTF-8, header row).
    // Written to a temporary file beside `path`, then renamed. False when it could not be.
    bool saveTo(const QString& path, bool csv) const;

    TraceModel* model() const { return model_; }
    QSortFilterProxyModel* shown() const { return filter_; }
    QTableView* table() const { return table_; }

  private:
    void chooseFileAndSave();
    QString rowsText(const QModelIndexList& shownRows) const;

    std::unique_ptr<TraceQueue> queue_;
    TraceModel* model_ = nullptr;
    TraceErrorFilter* filter_ = nullptr;
    QTableView* table_ = nullptr;
    QTimer* drain_ = nullptr;
    QAction* pause_ = nullptr;
    QAction* errorsOnly_ = nullptr;
    bool paused_ = false;
};
