#include "PropertyGrid1Digits.h"

#include "MessageSeam.h"
#include "PropertyGrid.h"
#include "ValueText.h"

bool PropertyGrid1Digits::rangeMessageShown = false;

PropertyGrid1Digits::PropertyGrid1Digits(const GridItemSpec& spec, const ParamValue& value)
    : CPropertyItem(ToQ(spec.name), value, true), spec_(spec) {
    refreshDisplay();
}

QString PropertyGrid1Digits::formatProperty() const {
    return FormatNumber(spec_.format, value());
}

std::optional<QString> PropertyGrid1Digits::fitted(const QString& text) const {
    const std::int32_t n = LeadingInteger(text);
    if (n < spec_.minValue || n > spec_.maxValue) return std::nullopt;
    if (spec_.format.find('f') == std::string::npos) return text;
    // The integer part alone would let 25.9 through (259 tenths cut to one byte), and 25.55
    // would be kept while "25.5" is shown: the value is the one shown, under the layout's rule.
    const std::optional<double> v = FitNumber(spec_, LeadingReal(text));
    if (!v) return std::nullopt;
    return FormatNumber(spec_.format, ParamValue(static_cast<float>(*v)));
}

bool PropertyGrid1Digits::onUpdateValue(const QString& editorText) {
    if (editorText == formatProperty()) return true;
    const std::optional<QString> text = fitted(editorText);
    if (!text) {
        // The open box takes the focus from the editor, which ends the edit once more.
        if (rangeMessageShown) return true;
        rangeMessageShown = true;
        ShowMessage(tr("Значение должно быть от %1 до %2.").arg(spec_.minValue).arg(spec_.maxValue));
        rangeMessageShown = false;
        return false;
    }
    if (*text == formatProperty()) return true;
    const bool result = CPropertyItem::onUpdateValue(*text);
    if (CPropertyItem* group = parentGroup())
        if (CPropertyGrid* g = grid()) g->onPropertyChanged(group);
    return result;
}
