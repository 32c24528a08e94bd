// A two-column property grid (name, value) on a tree view: groups, list items, free
// text and number items, disabled items, modified values in bold, in-place editors
// and a change notification after each edit.
#pragma once

#include <QPointer>
#include <QTreeWidget>

#include "PropertyItem.h"

class CPropertyDelegate;

class CPropertyGrid : public QTreeWidget {
    Q_OBJECT
  public:
    explicit CPropertyGrid(QWidget* parent = nullptr);

    void setHeaderCaptions(const QString& name, const QString& value);
    // Share of the client width given to the name column.
    void setNameColumnShare(double share);

    void addProperty(CPropertyItem* item);
    void removeAll();
    int propertyCount() const { return topLevelItemCount(); }
    CPropertyItem* property(int index) const;
    // Item `item` of top-level group `group`; nullptr when there is none.
    CPropertyItem* itemAt(int group, int item) const;

    void setMarkModified(bool mark);
    bool markModified() const { return markModified_; }
    // Every item's current value becomes its reference value.
    void makeValuesReference();

    // Ends an edit in progress and takes the typed text when the item accepts it.
    // False when the item refused the text (its editor stays open).
    bool endEditWithUpdate();
    // The item being edited and its in-place editor, if any.
    CPropertyItem* editingItem() const;
    QWidget* inplaceEditor() const;
    // Opens the in-place editor of an item.
    bool startEdit(CPropertyItem* item);

    // Called after an item (or, for a number item, its group) changed by the user.
    virtual void onPropertyChanged(CPropertyItem* item);

  signals:
    void propertyChanged(CPropertyItem* item);

  protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void applyNameColumnShare();
    friend class CPropertyDelegate;
    CPropertyDelegate* delegate_;
    bool markModified_ = true;
    double nameShare_ = 0.5;
    // A click is under way on the grid: a list editor it opens shows its list once the
    // button is up (shown on the press, the release would pick the item under the pointer).
    bool inClick_ = false;
    QPointer<QWidget> listToOpen_;
};
