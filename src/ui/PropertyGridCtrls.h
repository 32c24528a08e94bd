// The two grids of the main form. Their reactions to a changed value act on the form,
// which connects to propertyChanged.
#pragma once

#include "PropertyGrid.h"

// The COM link grid: never shows a vertical scroll bar; rows that do not fit are cut off.
class CPropertyGridCtrlCom : public CPropertyGrid {
    Q_OBJECT
  public:
    explicit CPropertyGridCtrlCom(QWidget* parent = nullptr);

    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

  protected:
    void updateGeometries() override;
    void wheelEvent(QWheelEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
};

// The module parameter grid.
class CPropertyGridCtrlOption : public CPropertyGrid {
    Q_OBJECT
  public:
    explicit CPropertyGridCtrlOption(QWidget* parent = nullptr) : CPropertyGrid(parent) {}
};
