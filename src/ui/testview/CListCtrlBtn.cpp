/*
 * Builds a table whose rows carry push buttons and reports a press as the row number. Two row
 * effects run side by side: track select moves the real selection with the pointer, while the hot
 * row only changes cell backgrounds. Buttons cover their cells, so their Enter events are filtered
 * to keep tracking alive over them.
 */
#include "CListCtrlBtn.h"

#include <QEvent>
#include <QHeaderView>
#include <QPushButton>

CListCtrlBtn::CListCtrlBtn(int mode, QWidget* parent) : QTableWidget(parent), mode_(mode) {
    verticalHeader()->hide();
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setSectionsClickable(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    // Rows as high as a compact button: a whole module's rows fit the dialog.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    // A row updated, hovered or made current stays where it is on the screen.
    setAutoScroll(false);
}

void CListCtrlBtn::setTrackSelect(bool on) {
    track_ = on;
    setMouseTracking(on);
    viewport()->setMouseTracking(on);
    if (on)
        connect(this, &QAbstractItemView::entered, this, [this](const QModelIndex& index) {
            // The connection stays when tracking is switched off, hence the test of track_ on each
            // signal.
            if (track_ && index.isValid()) trackRow(index.row());
        });
}

void CListCtrlBtn::trackRow(int row) {
    if (row < 0 || row >= rowCount()) return;
    // Selected without becoming current: making it current would scroll it into view.
    selectionModel()->select(model()->index(row, 0),
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool CListCtrlBtn::eventFilter(QObject* watched, QEvent* event) {
    // The pointer on a row's button is on that row.
    if (track_ && event->type() == QEvent::Enter) {
        // The row is found by the button's address; the event itself is passed on, so the button
        // still reacts to it.
        for (const auto& [row, b] : buttons_)
            if (b == watched) trackRow(row);
    }
    return QTableWidget::eventFilter(watched, event);
}

void CListCtrlBtn::createButtons(int n, int column, const QString& caption) {
    if (rowCount() < n) return;
    for (int i = 0; i < n; ++i) {
        auto* b = new QPushButton(caption + QStringLiteral(" %1").arg(i));
        b->setObjectName(QStringLiteral("ctl%1").arg(kButtonId));
        b->setFont(font());
        b->setFocusPolicy(Qt::StrongFocus);
        // In a dialog, an auto-default button would be pressed by the Enter key.
        b->setAutoDefault(false);
        setIndexWidget(model()->index(i, column), b);
        // The row is captured by value at creation and does not follow later row moves.
        connect(b, &QPushButton::clicked, this, [this, i] { emit buttonCommand(mode_, i); });
        b->installEventFilter(this);
        buttons_[i] = b;
    }
    count_ = n;
}

QPushButton* CListCtrlBtn::button(int row) const {
    const auto it = buttons_.find(row);
    return it == buttons_.end() ? nullptr : it->second;
}

// The old row is cleared before the new one is painted. hot_ keeps even a row the table lacks;
// paintHot ignores it.
void CListCtrlBtn::setHotItem(int row) {
    if (row == hot_) return;
    paintHot(hot_, false);
    hot_ = row;
    paintHot(hot_, true);
}

void CListCtrlBtn::paintHot(int row, bool hot) {
    if (row < 0 || row >= rowCount()) return;
    const QColor shade = palette().color(QPalette::Highlight).lighter(170);
    // Cells without an item are skipped; an empty brush restores the default background.
    for (int c = 0; c < columnCount(); ++c)
        if (QTableWidgetItem* cell = item(row, c)) cell->setBackground(hot ? QBrush(shade) : QBrush());
}
