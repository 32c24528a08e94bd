#include "PropertyGridCtrls.h"

#include <QScrollBar>
#include <QWheelEvent>

CPropertyGridCtrlCom::CPropertyGridCtrlCom(QWidget* parent) : CPropertyGrid(parent) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setAutoScroll(false);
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
