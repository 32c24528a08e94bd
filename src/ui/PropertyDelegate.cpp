/*
 * Opens an in-place editor for a row's value cell, follows its keys and focus, and hands the
 * resulting text to the item through onUpdateValue. createEditor records the pair editor_ and
 * item_, and the other methods work on that pair. A null editor_ means that no edit is in
 * progress, so each path clears it before emitting closeEditor, and events that arrive late find
 * nothing left to end. Values travel through the item, not through the model's setData.
 */
#include "PropertyDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTimer>
#include <QToolTip>

#include "PropertyGrid.h"
#include "ValueText.h"

namespace {
// Checks the active popup as well as the view, because the list may sit inside a popup window of
// its own.
bool ListOpen(const QComboBox* combo) {
    const QWidget* list = combo->view();
    if (list->isVisible()) return true;
    const QWidget* popup = QApplication::activePopupWidget();
    return popup && (popup == list->window() || popup->isAncestorOf(list));
}
}  // namespace

CPropertyDelegate::CPropertyDelegate(CPropertyGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

QWidget* CPropertyDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                         const QModelIndex& index) const {
    // A null return means no editor: groups, disabled items and the name column are refused here.
    auto* item = static_cast<CPropertyItem*>(grid_->itemFromIndex(index));
    if (!item || item->isGroup() || !item->isEnabled() || index.column() != 1) return nullptr;
    QWidget* editor = nullptr;
    if (!item->options().empty()) {
        // Pick only, or (an item that also takes a typed value) pick or type.
        auto* combo = new QComboBox(parent);
        combo->setEditable(item->allowEdit());
        combo->setInsertPolicy(QComboBox::NoInsert);
        for (const auto& o : item->options()) {
            combo->addItem(item->optionLabel(o), ToQ(o));
            const QString tip = item->optionToolTip(o);
            if (!tip.isEmpty()) combo->setItemData(combo->count() - 1, tip, Qt::ToolTipRole);
        }
        // findData gives -1 when the value is not among the options, which leaves nothing
        // selected. The edit text is set after this, since changing the index would overwrite it.
        combo->setCurrentIndex(combo->findData(item->formatProperty()));
        if (combo->isEditable()) {
            combo->setEditText(item->shownText());
            // createEditor is const but finishEdit is not, hence the cast. If Return ends the edit
            // by another way too, the later call finds editor_ null and does nothing.
            auto* self = const_cast<CPropertyDelegate*>(this);
            connect(combo->lineEdit(), &QLineEdit::returnPressed, self, [self] { self->finishEdit(); });
        }
        // Labels may say more than the value column holds; the open list shows them whole.
        combo->view()->setMinimumWidth(combo->view()->sizeHintForColumn(0) + 2 * combo->view()->frameWidth());
        connect(combo, &QComboBox::activated, this, &CPropertyDelegate::listChosen);
        editor = combo;
    } else {
        auto* line = new QLineEdit(parent);
        line->setFrame(false);
        if (!item->allowEdit()) line->setReadOnly(true);
        const QString filter = item->charFilter();
        if (!filter.isEmpty()) {
            // The filter characters are escaped and put in a class: "0123456789." lets "25.5"
            // through and stops "2a". The star also permits an empty text, so the item must cope
            // with one.
            const QString pattern = QStringLiteral("[%1]*").arg(QRegularExpression::escape(filter));
            line->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), line));
        }
        line->setText(item->shownText());
        line->selectAll();
        editor = line;
    }
    editor_ = editor;
    item_ = item;
    return editor;
}

// Takes a pick from the list at once. The item is copied and the editor closed before
// onUpdateValue runs, so a listener that reacts to the change by removing the items meets no open
// editor.
void CPropertyDelegate::listChosen(int index) {
    auto* combo = qobject_cast<QComboBox*>(editor_.data());
    if (!combo || !item_ || index < 0) return;
    const QString text = combo->itemData(index).toString();
    CPropertyItem* item = item_;
    editor_ = nullptr;
    emit closeEditor(combo, NoHint);
    item->onUpdateValue(text);
}

// Returns true when there is nothing to end, and also when called again while the item is still
// judging the text. Without finishing_, a message box opened by onUpdateValue would take the focus
// and offer the same text a second time.
bool CPropertyDelegate::finishEdit(QAbstractItemDelegate::EndEditHint hint) {
    QWidget* editor = editor_;
    if (!editor || !item_ || finishing_) return true;
    bool taken = true;
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        finishing_ = true;
        taken = item_->onUpdateValue(line->text());
        finishing_ = false;
    } else if (auto* combo = qobject_cast<QComboBox*>(editor); combo && combo->isEditable()) {
        // A listed option shows its label; what it stands for is its data. Anything else was typed.
        const int index = combo->currentIndex();
        const QString typed = combo->currentText().trimmed();
        const QString value =
            index >= 0 && combo->itemText(index) == typed ? combo->itemData(index).toString() : typed;
        finishing_ = true;
        taken = item_->onUpdateValue(value);
        finishing_ = false;
    }
    // onUpdateValue may have led to forgetEditor through a change listener; the comparison then
    // fails and the old editor is not closed from here.
    if (taken && editor_ == editor) {
        editor_ = nullptr;
        emit closeEditor(editor, hint);
    }
    return taken;
}

bool CPropertyDelegate::eventFilter(QObject* object, QEvent* event) {
    // Once editor_ is cleared, remaining events of the closing editor go to the base class.
    if (object != editor_.data()) return QStyledItemDelegate::eventFilter(object, event);
    auto* editor = static_cast<QWidget*>(object);
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // The key is consumed even when the item refuses the text; the editor then simply
                // stays open. Tab and Backtab differ just in the hint, which moves the edit to a
                // neighbouring item.
                finishEdit();
                return true;
            case Qt::Key_Tab:
                finishEdit(EditNextItem);
                return true;
            case Qt::Key_Backtab:
                finishEdit(EditPreviousItem);
                return true;
            case Qt::Key_Escape:
                // Escape never calls onUpdateValue, so the item keeps its old value.
                editor_ = nullptr;
                emit closeEditor(editor, RevertModelCache);
                return true;
            default:
                return false;
        }
    }
    if (event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // A combo box's own popup takes the focus while the user picks.
        if (reason == Qt::PopupFocusReason || (editor->isAncestorOf(QApplication::focusWidget())))
            return false;
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            // Under a window manager the list's own window may take the focus with another
            // reason, or a moment later: the editor ends only when the focus has gone
            // elsewhere and its list is not open.
            QPointer<QComboBox> guard(combo);
            QTimer::singleShot(0, this, [this, guard] {
                QComboBox* c = guard.data();
                // By the time the timer fires the combo may be deleted or another edit begun; the
                // guard and the comparison with editor_ cover both.
                if (!c || c != editor_.data() || ListOpen(c)) return;
                QWidget* focus = QApplication::focusWidget();
                if (focus && (focus == c || c->isAncestorOf(focus))) return;
                // An editable box may hold typed text that still has to be offered. A pick-only
                // box has nothing pending, as listChosen has already passed on any pick.
                if (c->isEditable()) {
                    finishEdit();
                    return;
                }
                editor_ = nullptr;
                emit closeEditor(c, NoHint);
            });
            return false;
        }
        finishEdit();
        return false;
    }
    return false;
}

bool CPropertyDelegate::isElided(const QAbstractItemView* view, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    QStyleOptionViewItem o = option;
    // Fills in the cell's text and font, so a value in bold is measured at its bold width.
    initStyleOption(&o, index);
    const QStyle* style = view->style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &o, view);
    // The margin is lost on both sides: a text area 100 wide with a margin of 3 leaves 94, so a
    // value 95 wide counts as elided.
    return o.fontMetrics.horizontalAdvance(o.text) > text.width() - 2 * margin;
}

bool CPropertyDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                  const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip || index.column() != 1 ||
        !index.data(Qt::ToolTipRole).toString().isEmpty())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    if (isElided(view, option, index)) {
        QToolTip::showText(event->globalPos(), index.data(Qt::DisplayRole).toString(), view,
                           view->visualRect(index));
    } else {
        // A value that fits removes a tooltip left over from another cell.
        QToolTip::hideText();
    }
    return true;
}
