/*
 * Lays out the two columns, walks the items and decides when an editor opens, while the delegate
 * holds the state of the edit itself. Edit requests pass through edit(), which redirects them to
 * the value column. For a mouse click it also notes a combo box in listToOpen_; the release
 * handler then shows the list, so press, edit and release must run in that order. Tree items are
 * cast to CPropertyItem unchecked, so no other item type may be added.
 */
#include "PropertyGrid.h"

#include <QComboBox>
#include <QHeaderView>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QTimer>

#include "PropertyDelegate.h"

// The delegate is a child of the grid and is destroyed with it.
CPropertyGrid::CPropertyGrid(QWidget* parent) : QTreeWidget(parent), delegate_(new CPropertyDelegate(this)) {
    setColumnCount(2);
    setItemDelegate(delegate_);
    setEditTriggers(QAbstractItemView::AllEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setUniformRowHeights(true);
    setExpandsOnDoubleClick(true);
    setAllColumnsShowFocus(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    header()->setStretchLastSection(true);
    header()->setSectionsMovable(false);
}

void CPropertyGrid::setHeaderCaptions(const QString& name, const QString& value) {
    setHeaderLabels({name, value});
    setHeaderHidden(false);
}

void CPropertyGrid::setNameColumnShare(double share) {
    nameShare_ = share;
    applyNameColumnShare();
}

// The name column gets the truncated share, and the stretched last section takes the rest: 401
// pixels at 0.5 give 200 and 201. Run on each resize to keep the proportion.
void CPropertyGrid::applyNameColumnShare() {
    header()->resizeSection(0, static_cast<int>(viewport()->width() * nameShare_));
}

void CPropertyGrid::resizeEvent(QResizeEvent* event) {
    QTreeWidget::resizeEvent(event);
    applyNameColumnShare();
}

// Expanding works only once the item is in the tree. The refresh is needed because an item outside
// a grid cannot see markModified; it reaches the item and its direct children, not deeper levels.
void CPropertyGrid::addProperty(CPropertyItem* item) {
    addTopLevelItem(item);
    item->setExpanded(true);
    item->refreshDisplay();
    for (int i = 0; i < item->subItemCount(); ++i) item->subItem(i)->refreshDisplay();
}

void CPropertyGrid::removeAll() {
    // Must come before clear(), which deletes the items: the delegate keeps a plain pointer to the
    // edited one.
    delegate_->forgetEditor();
    clear();
}

CPropertyItem* CPropertyGrid::property(int index) const {
    return static_cast<CPropertyItem*>(topLevelItem(index));
}

CPropertyItem* CPropertyGrid::itemAt(int group, int item) const {
    if (group < 0 || group >= topLevelItemCount() || item < 0) return nullptr;
    CPropertyItem* g = property(group);
    if (item >= g->subItemCount()) return nullptr;
    return g->subItem(item);
}

void CPropertyGrid::setMarkModified(bool mark) {
    markModified_ = mark;
    for (QTreeWidgetItemIterator it(this); *it; ++it) static_cast<CPropertyItem*>(*it)->refreshDisplay();
}

void CPropertyGrid::makeValuesReference() {
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        auto* item = static_cast<CPropertyItem*>(*it);
        // Resetting also redraws the item, so its bold mark goes away.
        if (!item->isGroup()) item->resetOriginalValue();
    }
}

bool CPropertyGrid::endEditWithUpdate() {
    // True as well when no edit is in progress.
    return delegate_->finishEdit();
}

CPropertyItem* CPropertyGrid::editingItem() const {
    return delegate_->item();
}

QWidget* CPropertyGrid::inplaceEditor() const {
    return delegate_->editor();
}

bool CPropertyGrid::startEdit(CPropertyItem* item) {
    if (!item) return false;
    // Making it current may already open the editor (the current-changed trigger).
    setCurrentItem(item, 1);
    // Asking again is skipped when the editor is already open on this item.
    if (editingItem() != item || !inplaceEditor())
        edit(indexFromItem(item, 1), QAbstractItemView::AllEditTriggers, nullptr);
    return editingItem() == item && inplaceEditor();
}

void CPropertyGrid::onPropertyChanged(CPropertyItem* item) {
    emit propertyChanged(item);
}

bool CPropertyGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // A click anywhere on an item's row edits its value.
    const QModelIndex valueIndex = index.column() == 0 ? index.sibling(index.row(), 1) : index;
    // inClick_ covers requests that arrive during a press without a mouse event, such as one
    // caused by the current row changing.
    const bool byMouse =
        inClick_ ||
        (event && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease));
    // A click on the row being current opens its editor at once, not after the double-click
    // interval: the click that opens a list editor also opens its list.
    if (trigger == SelectedClicked) trigger = AllEditTriggers;
    const QWidget* before = inplaceEditor();
    const bool result = QTreeWidget::edit(valueIndex, trigger, event);
    QWidget* editor = inplaceEditor();
    // Accepts a newly opened editor, or one already open on the clicked item, so clicking that row
    // again shows its list too.
    if (byMouse && editor && (editor != before || editingItem() == itemFromIndex(valueIndex)) &&
        qobject_cast<QComboBox*>(editor))
        listToOpen_ = editor;
    return result;
}

void CPropertyGrid::mousePressEvent(QMouseEvent* event) {
    inClick_ = event->button() == Qt::LeftButton;
    // Cleared before the base call, because that call may reach edit() and set it anew.
    listToOpen_ = nullptr;
    QTreeWidget::mousePressEvent(event);
}

void CPropertyGrid::mouseReleaseEvent(QMouseEvent* event) {
    // The base class runs while inClick_ is still set, since the release itself may open the
    // editor.
    QTreeWidget::mouseReleaseEvent(event);
    const bool click = inClick_;
    inClick_ = false;
    if (!click || !listToOpen_) return;
    QPointer<QWidget> editor = listToOpen_;
    listToOpen_ = nullptr;
    // Deferred until the release is fully handled; by then the editor may be gone or replaced,
    // hence the checks.
    QTimer::singleShot(0, this, [this, editor] {
        auto* combo = qobject_cast<QComboBox*>(editor.data());
        if (combo && combo == inplaceEditor() && combo->isVisible()) combo->showPopup();
    });
}
