// In-place editors of the property grid: a non-editable combo box for list items, a
// line edit (with the item's character filter) for the others. Ending the edit asks
// the item whether it takes the text; a refused text keeps the editor open.
#pragma once

#include <QPointer>
#include <QStyledItemDelegate>

class CPropertyGrid;
class CPropertyItem;

class CPropertyDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    explicit CPropertyDelegate(CPropertyGrid* grid);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget*, const QModelIndex&) const override {}
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
    // A value too long for its cell (elided as the grid says) shows whole in its tooltip; an
    // item's own tooltip comes first.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    // Whether the value at `index` does not fit its cell and is shown elided.
    bool isElided(const QAbstractItemView* view, const QStyleOptionViewItem& option,
                  const QModelIndex& index) const;

    QWidget* editor() const { return editor_; }
    CPropertyItem* item() const { return editor_ ? item_ : nullptr; }
    // Offers the editor's text to the item; closes the editor when it is taken.
    bool finishEdit(QAbstractItemDelegate::EndEditHint hint = NoHint);
    // The items are about to go: their open editor is dropped without taking its text.
    void forgetEditor() {
        editor_ = nullptr;
        item_ = nullptr;
    }

  protected:
    bool eventFilter(QObject* object, QEvent* event) override;

  private:
    void listChosen(int index);
    CPropertyGrid* grid_;
    mutable QPointer<QWidget> editor_;
    mutable CPropertyItem* item_ = nullptr;
    bool finishing_ = false;
};
