#include "PropertyGrid1Digits.h"

#include <cstdio>

#include "MessageSeam.h"
#include "PropertyGrid.h"
#include "ValueText.h"

bool PropertyGrid1Digits::rangeMessageShown = false;

namespace {
// A time-out in seconds reaches the module as tenths in one byte.
constexpr int kMaxTenths = 255;
}  // namespace

PropertyGrid1Digits::PropertyGrid1Digits(const QString& name, const ParamValue& value, int minValue,
                                         int maxValue, std::string format)
    : CPropertyItem(name, value, true), minValue_(minValue), maxValue_(maxValue), format_(std::move(format)) {
    refreshDisplay();
}

QString PropertyGrid1Digits::formatProperty() const {
    return FormatNumber(format_, value());
}

bool PropertyGrid1Digits::outOfRange(const QString& text) const {
    const std::int32_t n = LeadingInteger(text);
    if (n < minValue_ || n > maxValue_) return true;
    // The integer part alone would let 25.9 through, and the module would get 259 tenths
    // cut to one byte (0.3 s): whatever the item takes must also fit as tenths.
    if (format_.find('f') != std::string::npos) {
        const float seconds = static_cast<float>(LeadingReal(text));
        if (static_cast<long long>(seconds * 10.0f) > kMaxTenths) return true;
    }
    return false;
}

bool PropertyGrid1Digits::onUpdateValue(const QString& editorText) {
    if (editorText == formatProperty()) return true;
    if (outOfRange(editorText)) {
        // The open box takes the focus from the editor, which ends the edit once more.
        if (rangeMessageShown) return true;
        rangeMessageShown = true;
        char text[128];
        std::snprintf(text, sizeof text, "Значение должно быть от %d до %d.", minValue_, maxValue_);
        ShowMessage(QString::fromUtf8(text));
        rangeMessageShown = false;
        return false;
    }
    const bool result = CPropertyItem::onUpdateValue(editorText);
    if (CPropertyItem* group = parentGroup())
        if (CPropertyGrid* g = grid()) g->onPropertyChanged(group);
    return result;
}
