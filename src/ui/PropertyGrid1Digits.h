// A number item: shows its value through a printf-style format, accepts only digits
// and the point when typed, and refuses a value outside its integer range.
#pragma once

#include <string>

#include "PropertyItem.h"

class PropertyGrid1Digits : public CPropertyItem {
  public:
    PropertyGrid1Digits(const QString& name, const ParamValue& value, int minValue, int maxValue,
                        std::string format);

    QString charFilter() const override { return QStringLiteral("0123456789."); }
    QString formatProperty() const override;
    bool onUpdateValue(const QString& editorText) override;

    int minValue() const { return minValue_; }
    int maxValue() const { return maxValue_; }
    const std::string& format() const { return format_; }

    // True while the out-of-range message of any number item is open.
    static bool rangeMessageShown;

  private:
    bool outOfRange(const QString& text) const;
    int minValue_;
    int maxValue_;
    std::string format_;
};
