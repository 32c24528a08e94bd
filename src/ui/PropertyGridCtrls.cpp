#include "PropertyGridCtrls.h"

#include <QScrollBar>
#include <QWheelEvent>

CPropertyGridCtrlCom::CPropertyGridCtrlCom(QWidget* parent) : CPropertyGrid(parent) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setAutoScroll(false);
    // The view takes its scroll offset from the bar, so the bar itself stays at the top.
    QScrollBar* bar = verticalScrollBar();
    connect(bar, &QAbstractSlider::rangeChanged, this, [bar](int, int max) {
        if (max != 0) bar->setRange(0, 0);
    });
}

void CPropertyGridCtrlCom::updateGeometries() {
    CPropertyGrid::updateGeometries();
    verticalScrollBar()->setRange(0, 0);
}

void CPropertyGridCtrlCom::wheelEvent(QWheelEvent* event) {
    event->ignore();
}

void CPropertyGridCtrlCom::scrollContentsBy(int dx, int) {
    CPropertyGrid::scrollContentsBy(dx, 0);
}

void CPropertyGridCtrlCom::scrollTo(const QModelIndex&, ScrollHint) {}
