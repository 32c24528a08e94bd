// Dialog units to pixels for a font: a quarter of the average character width
// horizontally, an eighth of the character height vertically.
#pragma once

#include <QFont>
#include <QRect>
#include <cmath>

class DialogUnits {
  public:
    explicit DialogUnits(const QFont& font);
    int x(int dlu) const { return static_cast<int>(std::lround(dlu * baseX_ / 4.0)); }
    int y(int dlu) const { return (dlu * baseY_ + 4) / 8; }
    QRect rect(int x0, int y0, int w, int h) const { return QRect(x(x0), y(y0), x(w), y(h)); }
    // The same units with every horizontal size `factor` times as wide (at least as wide).
    DialogUnits widened(double factor) const {
        DialogUnits d = *this;
        if (factor > 1.0) d.baseX_ = baseX_ * factor;
        return d;
    }

  private:
    double baseX_;
    int baseY_;
};
