/*
 * Measures the font for the header's conversions.
 */
#include "DialogUnits.h"

#include <QFontMetrics>

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics fm(font);
    const int alphabet =
        fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Twice the 52-letter average, halved rounding up: 338 gives 13, then 7.
    baseX_ = (alphabet / 26 + 1) / 2;
    baseY_ = fm.height();
}
