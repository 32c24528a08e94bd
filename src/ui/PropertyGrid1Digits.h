// A number item: shows its value through a printf-style format, accepts only digits
// and the point when typed, and refuses a value outside its integer range. A value with
// decimals is kept as it is shown, rounded to its format, under the layout's number rule.
#pragma once

#include <optional>
#include <string>

#include "PropertyItem.h"
#include "model/GridLayout.h"

class PropertyGrid1Digits : public CPropertyItem {
    Q_DECLARE_TR_FUNCTIONS(PropertyGrid1Digits)

  public:
    // `spec` is the layout's number item: range, format and the rule (FitNumber).
    PropertyGrid1Digits(const GridItemSpec& spec, const ParamValue& value);

    QString charFilter() const override { return QStringLiteral("0123456789."); }
    QString formatProperty() const override;
    bool onUpdateValue(const QString& editorText) override;

    int minValue() const { return spec_.minValue; }
    int maxValue() const { return spec_.maxValue; }
    const std::string& format() const { return spec_.format; }

    // True while the out-of-range message of any number item is open.
    static bool rangeMessageShown;

  private:
    // The text to take, or nothing when the value is out of range.
    std::optional<QString> fitted(const QString& text) const;
    GridItemSpec spec_;
};
