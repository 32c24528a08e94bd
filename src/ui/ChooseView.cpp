/*
 * Runs a modal dialog that turns a picked list row into a module type code. Each exec() rebuilds
 * the rows from kRowTypes and the module catalogue, so a row's position in the tree is also the
 * index of its code in that array. onOk() maps the selected row back through the same array and
 * stores the code, which chosenType() hands out after the dialog has ended. Hovering over a row is
 * enough to select it.
 */
#include "ChooseView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <span>

#include "DialogUnits.h"
#include "MessageSeam.h"
#include "ValueText.h"
#include "model/ModuleCatalogue.h"

CChooseView::CChooseView(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dlg105"));
    setWindowTitle(tr("Выбор типа модуля"));
#ifdef Q_OS_WIN
    setFont(QFont(QStringLiteral("MS Shell Dlg"), 8));
#endif
    // Dialog units are reckoned from the font, so the font has to be set before this line.
    const DialogUnits du(font());
    setFixedSize(du.x(376), du.y(136));

    auto* caption = new QLabel(tr("Выберите тип модуля"), this);
    caption->move(du.x(56), du.y(7));
    caption->adjustSize();

    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("ctl1018"));
    list_->setGeometry(du.rect(4, 19, 370, 85));
    list_->setColumnCount(2);
    list_->setHeaderLabels({tr("Тип"), tr("Краткое описание")});
    list_->setRootIsDecorated(false);
    list_->setAllColumnsShowFocus(true);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Track select: the row under the mouse becomes the selected one.
    list_->setMouseTracking(true);
    // Qt emits entered() only while mouse tracking is on, and the mouse moves arrive at the
    // viewport.
    list_->viewport()->setMouseTracking(true);
    connect(list_, &QAbstractItemView::entered, list_, [this](const QModelIndex& index) {
        if (QTreeWidgetItem* row = list_->itemFromIndex(index)) list_->setCurrentItem(row);
    });
    list_->header()->setStretchLastSection(true);

    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setObjectName(QStringLiteral("ctl1021"));
    ok_->setGeometry(du.rect(265, 118, 50, 14));
    cancel_ = new QPushButton(tr("Отмена"), this);
    cancel_->setObjectName(QStringLiteral("ctl2"));
    cancel_->setGeometry(du.rect(319, 118, 50, 14));
    for (QPushButton* b : {ok_, cancel_}) {
        // No button is the default one, so QDialog has none to press when Enter comes; Enter in
        // the list is handled by keyPressEvent().
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    connect(ok_, &QPushButton::clicked, this, &CChooseView::onOk);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    setTabOrder(list_, ok_);
    setTabOrder(ok_, cancel_);
}

void CChooseView::fillRows() {
    list_->clear();
    // The list's own width less its frame: its viewport has no real size before the dialog is
    // first shown, and a quarter of that would cut every designation.
    const int w = list_->contentsRect().width();
    list_->header()->resizeSection(0, w / 4);
    for (int code : kRowTypes) {
        // A code the catalogue does not know still gets a row, with blank texts: skipping it would
        // shift the rows after it against kRowTypes.
        const ModuleTypeInfo* t = FindModuleType(code);
        auto* row = new QTreeWidgetItem(list_);
        row->setText(0, t ? ToQ(std::string(t->designation)) : QString());
        row->setText(1, t ? ToQ(std::string(t->shortDescription)) : QString());
    }
    list_->clearSelection();
    list_->setCurrentItem(nullptr);
}

// chosenType_ is not reset here, so after a cancelled run it still holds the earlier choice; the
// result of exec() tells the two apart.
int CChooseView::exec() {
    fillRows();
    list_->setFocus();
    return QDialog::exec();
}

void CChooseView::onOk() {
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    if (selected.isEmpty()) {
        ShowMessage(tr("Выберите модуль"));
        return;
    }
    const int row = list_->indexOfTopLevelItem(selected.front());
    // The fourth row, index 3, yields code 1. An index outside the array becomes
    // kUnknownModuleType.
    const std::span<const int> rows = kRowTypes;
    chosenType_ = (row >= 0 && static_cast<std::size_t>(row) < rows.size())
                      ? rows[static_cast<std::size_t>(row)]
                      : kUnknownModuleType;
    accept();
}

void CChooseView::keyPressEvent(QKeyEvent* event) {
    // Enter accepts without looking at the selection: the last chosen code stays.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && focusWidget() == list_) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
