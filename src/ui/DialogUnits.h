// Dialog units to pixels for a font: a quarter of the average character width
// horizontally, an eighth of the character height vertically.
#pragma once

#include <QFont>
#include <QRect>

class DialogUnits {
  public:
    explicit DialogUnits(const QFont& font);
    int x(int dlu) const { return (dlu * baseX_ + 2) / 4; }
    int y(int dlu) const { return (dlu * baseY_ + 4) / 8; }
    QRect rect(int x0, int y0, int w, int h) const { return QRect(x(x0), y(y0), x(w), y(h)); }

  private:
    int baseX_;
    int baseY_;
};
