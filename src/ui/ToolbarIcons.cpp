/*
 * Builds the icons at run time from vector drawing code, so no image files are needed. Paint()
 * prepares a transparent pixmap and a scaled painter, runs one drawing function on it and wraps
 * the result as an icon. The toolbar drawings sit in the kImages table and share the helpers for a
 * page, a module and an arrow. ToolbarIcon() picks from the table by position, and
 * ApplicationIcon() draws on a larger grid and borrows one toolbar image for its small size.
 */
#include "ToolbarIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace {

constexpr int kScale = 2;  // drawn at twice the 16-pixel size for sharp high-density screens

// Drawing functions work in logical units, whatever kScale is. For size 16 the pixmap is 32 by 32
// pixels, and the point (8, 8) lands on pixel (16, 16).
QIcon Paint(int size, const std::function<void(QPainter&)>& draw) {
    QPixmap pm(size * kScale, size * kScale);
    pm.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is used further.
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(kScale, kScale);
        draw(p);
    }
    // Set only after painting. A painter opened on a pixmap that already has this ratio scales by
    // itself, and together with p.scale() the drawing would come out twice too large.
    pm.setDevicePixelRatio(kScale);
    return QIcon(pm);
}

// Coordinates ending in .5 keep one-unit lines sharp: a line centred on 3.5 covers 3 to 4, which
// is whole pixels 6 to 8 after scaling. The outline cuts the top right corner, and the two extra
// lines draw the fold.
void Page(QPainter& p) {
    QPainterPath path;
    path.moveTo(3.5, 1.5);
    path.lineTo(10, 1.5);
    path.lineTo(13.5, 5);
    path.lineTo(13.5, 14.5);
    path.lineTo(3.5, 14.5);
    path.closeSubpath();
    p.setPen(QPen(QColor(70, 70, 70), 1));
    p.setBrush(Qt::white);
    p.drawPath(path);
    p.drawLine(QPointF(10, 1.5), QPointF(10, 5));
    p.drawLine(QPointF(10, 5), QPointF(13.5, 5));
}

void Module(QPainter& p, const QColor& body) {
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(2.5, 4.5, 11, 9), 1.5, 1.5);
    p.setPen(QPen(QColor(230, 230, 230), 1));
    // Four contact marks at x = 4, 6.5, 9 and 11.5, within the body's 2.5 to 13.5.
    for (int i = 0; i < 4; ++i) p.drawLine(QPointF(4 + 2.5 * i, 6.5), QPointF(4 + 2.5 * i, 8));
}

void Arrow(QPainter& p, bool down, const QColor& color) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    QPolygonF head;
    if (down)
        head << QPointF(8, 13) << QPointF(4.5, 9) << QPointF(11.5, 9);
    else
        head << QPointF(8, 0.5) << QPointF(4.5, 4.5) << QPointF(11.5, 4.5);
    p.drawPolygon(head);
    // The shaft is centred on x = 8 like the head and runs half a unit into it (down: shaft to
    // 9.5, head from 9), so that antialiasing leaves no seam between them.
    p.drawRect(down ? QRectF(6.7, 1, 2.6, 8.5) : QRectF(6.7, 4, 2.6, 8.5));
}

// The position in this table is the image's number, so inserting or moving an entry changes what
// ToolbarIcon() returns for those after it, including the one ApplicationIcon() asks for. Each
// entry gets a fresh painter and sets its own pen and brush.
const std::function<void(QPainter&)> kImages[] = {
    // New: a blank page with a star.
    [](QPainter& p) {
        Page(p);
        p.setPen(QPen(QColor(230, 160, 0), 1.5));
        p.drawLine(QPointF(2, 2), QPointF(6, 6));
        p.drawLine(QPointF(6, 2), QPointF(2, 6));
        p.drawLine(QPointF(4, 1), QPointF(4, 7));
    },
    // Open: a folder.
    [](QPainter& p) {
        p.setPen(QPen(QColor(150, 110, 20), 1));
        p.setBrush(QColor(240, 200, 80));
        p.drawRect(QRectF(1.5, 4.5, 12, 9));
        p.drawRect(QRectF(1.5, 3, 5, 2));
        p.setBrush(QColor(250, 225, 130));
        QPolygonF lid;
        lid << QPointF(3.5, 7.5) << QPointF(15, 7.5) << QPointF(13, 13.5) << QPointF(1.5, 13.5);
        p.drawPolygon(lid);
    },
    // Save: a diskette.
    [](QPainter& p) {
        p.setPen(QPen(QColor(20, 40, 90), 1));
        p.setBrush(QColor(50, 90, 180));
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4, 1.5, 8, 5));
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(QRectF(4, 9.5, 8, 5));
    },
    // Close: a page with a red cross.
    [](QPainter& p) {
        Page(p);
        p.setPen(QPen(QColor(200, 30, 30), 2));
        p.drawLine(QPointF(6, 7), QPointF(11, 12));
        p.drawLine(QPointF(11, 7), QPointF(6, 12));
    },
    // Search: a magnifier.
    [](QPainter& p) {
        p.setPen(QPen(QColor(40, 40, 40), 1.5));
        p.setBrush(QColor(190, 225, 250));
        p.drawEllipse(QPointF(6.5, 6.5), 4.5, 4.5);
        p.setPen(QPen(QColor(120, 70, 20), 3, Qt::SolidLine, Qt::RoundCap));
        // The handle starts 4.95 units from the lens centre, just outside the radius of 4.5, and
        // its thick round end meets the rim.
        p.drawLine(QPointF(10, 10), QPointF(14, 14));
    },
    // Stop the search: a red square.
    [](QPainter& p) {
        p.setPen(QPen(QColor(120, 10, 10), 1));
        p.setBrush(QColor(220, 40, 40));
        p.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 2, 2);
        p.setPen(QPen(Qt::white, 1.5));
        p.drawLine(QPointF(5.5, 8), QPointF(10.5, 8));
    },
    // Connect: a plug meeting a socket.
    [](QPainter& p) {
        p.setPen(QPen(QColor(20, 90, 20), 1));
        p.setBrush(QColor(60, 170, 60));
        p.drawRect(QRectF(1.5, 5.5, 5, 5));
        p.drawRect(QRectF(9.5, 5.5, 5, 5));
        p.setPen(QPen(QColor(20, 90, 20), 1.5));
        p.drawLine(QPointF(6.5, 7), QPointF(9.5, 7));
        p.drawLine(QPointF(6.5, 9), QPointF(9.5, 9));
        p.drawLine(QPointF(0, 8), QPointF(1.5, 8));
        p.drawLine(QPointF(14.5, 8), QPointF(16, 8));
    },
    // Read: an arrow from the module down.
    [](QPainter& p) {
        // The module goes first so that the arrow lies over it.
        Module(p, QColor(90, 90, 100));
        Arrow(p, true, QColor(30, 110, 220));
    },
    // Write: an arrow up into the module.
    [](QPainter& p) {
        Module(p, QColor(90, 90, 100));
        Arrow(p, false, QColor(230, 120, 20));
    },
    // Testing: a square wave.
    [](QPainter& p) {
        p.setPen(QPen(QColor(40, 40, 40), 1));
        p.setBrush(QColor(20, 40, 30));
        p.drawRect(QRectF(0.5, 2.5, 15, 11));
        p.setPen(QPen(QColor(80, 240, 110), 1.3));
        QPolygonF wave;
        wave << QPointF(1.5, 11) << QPointF(4, 11) << QPointF(4, 5) << QPointF(8, 5) << QPointF(8, 11)
             << QPointF(12, 11) << QPointF(12, 5) << QPointF(14.5, 5);
        // A polyline is not filled, so the dark screen brush set above does not close the wave
        // into a shape.
        p.drawPolyline(wave);
    },
    // About: an "i" in a blue circle.
    [](QPainter& p) {
        p.setPen(QPen(QColor(20, 60, 140), 1));
        p.setBrush(QColor(50, 110, 210));
        p.drawEllipse(QPointF(8, 8), 6.8, 6.8);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        // Dot and stem are plain shapes, so the letter does not depend on a font.
        p.drawEllipse(QPointF(8, 4.6), 1.2, 1.2);
        p.drawRect(QRectF(7, 6.8, 2, 5.8));
    },
};

}  // namespace

QIcon ToolbarIcon(int index) {
    // A number outside the table gives a null icon instead of reading past the array.
    if (index < 0 || index >= static_cast<int>(std::size(kImages))) return {};
    return Paint(16, kImages[index]);
}

QIcon ApplicationIcon() {
    QIcon icon = Paint(32, [](QPainter& p) {
        p.setPen(QPen(QColor(30, 30, 40), 1.5));
        p.setBrush(QColor(70, 80, 100));
        p.drawRoundedRect(QRectF(3, 6, 26, 20), 3, 3);
        p.setPen(Qt::NoPen);
        // Six lamps, red at even positions and green at odd ones. The last is centred at 7 + 3.6 *
        // 5 = 25 and ends at 26.3, inside the body's right edge at 29.
        for (int i = 0; i < 6; ++i) {
            p.setBrush(i % 2 ? QColor(80, 230, 110) : QColor(230, 70, 60));
            p.drawEllipse(QPointF(7 + 3.6 * i, 11), 1.3, 1.3);
        }
        p.setPen(Qt::white);
        QFont f;
        f.setBold(true);
        // Counted in the painter's units, so 11 becomes 22 real pixels.
        f.setPixelSize(11);
        p.setFont(f);
        p.drawText(QRectF(3, 13, 26, 12), Qt::AlignCenter, QStringLiteral("QRT"));
    });
    // Number 6 is the Connect image. It serves as the 16-pixel version, so the large drawing with
    // its lettering need not be shrunk to that size.
    icon.addPixmap(ToolbarIcon(6).pixmap(16, 16));
    return icon;
}
