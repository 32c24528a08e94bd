#include "CListCtrlBtn.h"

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
}

void CListCtrlBtn::createButtons(int n, int column, const QString& caption) {
    if (rowCount() < n) return;
    for (int i = 0; i < n; ++i) {
        auto* b = new QPushButton(caption + QStringLiteral(" %1").arg(i));
        b->setObjectName(QStringLiteral("ctl%1").arg(kButtonId));
        b->setFont(font());
        b->setFocusPolicy(Qt::StrongFocus);
        b->setAutoDefault(false);
        setIndexWidget(model()->index(i, column), b);
        connect(b, &QPushButton::clicked, this, [this, i] { emit buttonCommand(mode_, i); });
        buttons_[i] = b;
    }
    count_ = n;
}

QPushButton* CListCtrlBtn::button(int row) const {
    const auto it = buttons_.find(row);
    return it == buttons_.end() ? nullptr : it->second;
}

void CListCtrlBtn::setHotItem(int row) {
    hot_ = row;
    if (row >= 0 && row < rowCount())
        selectRow(row);
    else
        clearSelection();
}
