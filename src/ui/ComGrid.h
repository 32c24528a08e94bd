// The COM link grid of the main form with its factory-settings box: the eight link
// items by position, the texts turned into link settings, the reaction to an edited
// item, and the port list.
#pragma once

#include <QObject>
#include <QStringList>

#include "model/ModuleParamRecord.h"
#include "ops/ModuleLine.h"

class QCheckBox;
class QWidget;
class CNumberComProp;
class CPropertyGridCtrlCom;
class CPropertyItem;
class DialogUnits;

// The items of the COM grid, in the order the grid shows them.
enum class ComItem { Port, Speed, DataBits, Parity, StopBits, Address, Protocol, DconChecksum };

class ComGrid : public QObject {
    Q_OBJECT
  public:
    // Creates the factory-settings box and the grid on `form`, in this order.
    ComGrid(QWidget* form, const DialogUnits& du);

    // The items' names, in the order of ComItem.
    static QStringList ItemNames();

    // Fills the grid from the record; the port item lists the ports present.
    void build(const ModuleParamRecord& record);

    CPropertyGridCtrlCom* grid() const { return grid_; }
    QCheckBox* factoryBox() const { return factoryBox_; }
    CNumberComProp* portItem() const { return portItem_; }

    CPropertyItem* item(ComItem which) const;
    QString text(ComItem which) const;
    int address() const;  // the address item as an integer
    // Ends an edit in the grid (keeping the typed value) and reads its eight items.
    LinkSettings comLinkSettings();
    // Through the item's value setter: no change reaction.
    void setValue(ComItem which, const ParamValue& value);
    void setItemEnabled(ComItem which, bool enabled);
    void makeValuesReference();
    // A scan opened the port from these settings and puts its result into them; the port
    // list waits for its end as well.
    void setLocked(bool locked);
    // A serial device came or went.
    void refreshPorts();
    // The line's server did not take the speed asked (`why`: its answer): the speed item is
    // marked with it until the person changes an item. Empty `why` clears the mark.
    void showSpeedRefusal(const QString& why);

  signals:
    // For the status bar: the chosen port went away and another one was chosen.
    void statusText(const QString& text);

  private:
    void onPropertyChanged(CPropertyItem* item);
    // What the chosen line lets the tool change: a gateway carries Modbus only, a server's line
    // speed is the server's. Read-only items and tooltips follow the port item.
    void applyLineLimits();
    void onFactoryClicked();

    QCheckBox* factoryBox_ = nullptr;
    CPropertyGridCtrlCom* grid_ = nullptr;
    CNumberComProp* portItem_ = nullptr;
};
