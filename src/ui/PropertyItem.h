// An entry of a property grid: a group, a list item (pick one of the options), or a
// free-text item. The value is held as a ParamValue together with its reference
// ("original") value; an item whose value differs from it is shown in bold.
#pragma once

#include <QCoreApplication>
#include <QTreeWidgetItem>
#include <optional>
#include <string>
#include <vector>

#include "model/ModuleParamRecord.h"

class CPropertyGrid;

class CPropertyItem : public QTreeWidgetItem {
    Q_DECLARE_TR_FUNCTIONS(CPropertyItem)

  public:
    // A group: a named entry that holds items and carries no value.
    explicit CPropertyItem(const QString& groupName);
    // A value item; with allowEdit false and options added the user can only pick an option.
    CPropertyItem(const QString& name, ParamValue value, bool allowEdit = true);
    ~CPropertyItem() override = default;

    bool isGroup() const { return isGroup_; }
    QString name() const { return text(0); }

    // Adds an option unless an equal one is there already.
    bool addOption(const std::string& option);
    void removeAllOptions() { options_.clear(); }
    const std::vector<std::string>& options() const { return options_; }
    // What the list editor shows for an option (the option as the language of the run shows a
    // record's value), and the tooltip there; picking the option still takes the option itself
    // as the value.
    virtual QString optionLabel(const std::string& option) const;
    virtual QString optionToolTip(const std::string&) const { return {}; }
    bool allowEdit() const { return allowEdit_; }
    void setAllowEdit(bool allow) { allowEdit_ = allow; }
    // Characters the in-place editor accepts; empty for any.
    virtual QString charFilter() const { return {}; }

    const ParamValue& value() const { return value_; }
    // The value setter: no change notification.
    void setValue(const ParamValue& value);
    const ParamValue& originalValue() const { return original_; }
    // Makes the current value the reference value.
    void resetOriginalValue();
    bool isModified() const { return value_ != original_; }

    void enable(bool enabled);
    bool isEnabled() const { return !isDisabled(); }

    // The record field a module grid item shows.
    void setField(FieldRef f) { field_ = f; }
    std::optional<FieldRef> field() const { return field_; }

    int subItemCount() const { return childCount(); }
    CPropertyItem* subItem(int i) const;
    void addSubItem(CPropertyItem* item);
    CPropertyItem* parentGroup() const;
    CPropertyGrid* grid() const;

    // The value as text, as the record and the line take it ("Четность", "115200").
    virtual QString formatProperty() const;
    // The text the value column and an editor show: formatProperty() in the language of the run
    // ("Even" in English).
    virtual QString shownText() const;
    // Ends an edit with the editor's text: true lets the edit end, false keeps the
    // editor open. Takes the text (a shown text stands for its value) as the new value and
    // notifies the grid when it changed.
    virtual bool onUpdateValue(const QString& editorText);

    // Shows value and modified mark anew.
    void refreshDisplay();

    // The item differs from a compared parameter file, whose value (as this item would show it)
    // the tooltip gives; kept until cleared.
    void markFileDifference(const QString& fileValue);
    // The same mark with its own tooltip (what is wrong with the value), cleared the same way.
    void markWith(const QString& tip);
    void clearFileDifference();
    bool hasFileDifference() const { return fileDifference_; }

  private:
    bool isGroup_;
    bool allowEdit_ = true;
    ParamValue value_;
    ParamValue original_;
    std::vector<std::string> options_;
    std::optional<FieldRef> field_;
    bool fileDifference_ = false;
};
