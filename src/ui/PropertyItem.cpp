/*
 * Keeps each item's value beside its reference value and mirrors both in the tree's text and font.
 * User edits enter through onUpdateValue, which converts the text, stores it through setValue and
 * then tells the grid; program changes call setValue directly and stay silent. Both end in
 * refreshDisplay, which derives the bold mark from the comparison of the two values.
 */
#include "PropertyItem.h"

#include <algorithm>

#include "PropertyGrid.h"
#include "ValueText.h"

CPropertyItem::CPropertyItem(const QString& groupName) : isGroup_(true) {
    setText(0, groupName);
    setFirstColumnSpanned(true);
    QFont f = font(0);
    f.setBold(true);
    setFont(0, f);
    setFlags(Qt::ItemIsEnabled);
}

// original_ copies value_, not the moved-from parameter, so value_ must stay declared before it.
// The virtual calls made by refreshDisplay reach this class's versions here; a subclass with its
// own format has to refresh again in its constructor.
CPropertyItem::CPropertyItem(const QString& name, ParamValue value, bool allowEdit)
    : isGroup_(false), allowEdit_(allowEdit), value_(std::move(value)), original_(value_) {
    setText(0, name);
    setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
    refreshDisplay();
}

bool CPropertyItem::addOption(const std::string& option) {
    if (std::find(options_.begin(), options_.end(), option) != options_.end()) return false;
    options_.push_back(option);
    return true;
}

QString CPropertyItem::optionLabel(const std::string& option) const {
    return ToQ(std::string(ShownValue(option)));
}

void CPropertyItem::setValue(const ParamValue& value) {
    value_ = value;
    refreshDisplay();
}

void CPropertyItem::resetOriginalValue() {
    original_ = value_;
    refreshDisplay();
}

void CPropertyItem::enable(bool enabled) {
    setDisabled(!enabled);
}

CPropertyItem* CPropertyItem::subItem(int i) const {
    return static_cast<CPropertyItem*>(child(i));
}

void CPropertyItem::addSubItem(CPropertyItem* item) {
    addChild(item);
}

// Null for a top-level item.
CPropertyItem* CPropertyItem::parentGroup() const {
    return static_cast<CPropertyItem*>(parent());
}

// Null until the item is in a tree, so callers test it.
CPropertyGrid* CPropertyItem::grid() const {
    return qobject_cast<CPropertyGrid*>(treeWidget());
}

QString CPropertyItem::formatProperty() const {
    return isGroup_ ? QString() : PlainValueText(value_);
}

QString CPropertyItem::shownText() const {
    if (isGroup_) return {};
    // Only string values have a shown form that differs from the stored one; other types show
    // their plain format.
    if (!std::holds_alternative<std::string>(value_)) return formatProperty();
    return ToQ(std::string(ShownValue(ToStd(formatProperty()))));
}

bool CPropertyItem::onUpdateValue(const QString& editorText) {
    if (isGroup_) return true;
    const QString text = std::holds_alternative<std::string>(value_)
                             ? ToQ(std::string(StoredValue(ToStd(editorText))))
                             : editorText;
    // The text is converted to the type value_ holds now, so an edit is compared like with like.
    // An equal result ends the edit without a notification.
    ParamValue typed = TextToValueLike(text, value_);
    if (typed == value_) return true;
    setValue(typed);
    // The value is stored first so that listeners read the new one. No member is touched
    // afterwards.
    if (CPropertyGrid* g = grid()) g->onPropertyChanged(this);
    return true;
}

void CPropertyItem::markFileDifference(const QString& fileValue) {
    markWith(tr("Значение в файле: %1").arg(fileValue));
}

void CPropertyItem::markWith(const QString& tip) {
    fileDifference_ = true;
    // A light orange reads as "look here" beside the bold of a modified value, and keeps the text legible.
    const QBrush mark(QColor(255, 214, 170));
    for (int c = 0; c < 2; ++c) {
        setBackground(c, mark);
        setToolTip(c, tip);
    }
}

void CPropertyItem::clearFileDifference() {
    // Without a mark the method leaves the item alone, so a tooltip set by other means survives.
    if (!fileDifference_) return;
    fileDifference_ = false;
    for (int c = 0; c < 2; ++c) {
        setBackground(c, QBrush());
        setToolTip(c, QString());
    }
}

void CPropertyItem::refreshDisplay() {
    if (isGroup_) return;
    setText(1, shownText());
    const CPropertyGrid* g = grid();
    // With value 5 and reference 3 the text is bold, unless the grid has marking switched off; an
    // item without a grid counts as marked. The font is written only on a change, which spares the
    // view needless updates.
    const bool bold = isModified() && (!g || g->markModified());
    QFont f = font(1);
    if (f.bold() != bold) {
        f.setBold(bold);
        setFont(1, f);
    }
}
