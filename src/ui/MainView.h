// The main form: information list, COM link grid, module parameter grid, the two
// factory-value boxes and the search panel. It owns the parameter record and the
// line to the module, and handles the commands that work on them.
#pragma once

#include <QWidget>
#include <memory>

#include "ChooseView.h"
#include "GuiOperator.h"
#include "model/GridLayout.h"
#include "model/ModuleParamRecord.h"
#include "ops/ModuleLine.h"
#include "ops/ModuleSearch.h"
#include "ops/ReadParams.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class CPropertyItem;
class CPropertyGridCtrlCom;
class CPropertyGridCtrlOption;
class CNumberComProp;
class FrameLink;

class CMainView : public QWidget {
    Q_OBJECT
  public:
    explicit CMainView(QWidget* parent = nullptr);
    ~CMainView() override;

    void setFrame(FrameLink* frame) { frame_ = frame; }
    // Lays out the information list and builds the COM link grid (once).
    void onInitialUpdate();

    // Command routing: true when the form handles the command (and ran it when `run`).
    static bool handlesCommand(int id);
    bool onCmdMsg(int id);
    // False for the commands that would use the port or write the record while a scan owns
    // the line; the frame disables them, and their handlers refuse them.
    bool commandAvailable(int id) const;

    // The commands.
    void onFileNew();
    void onFileOpen();
    void onFileSave();
    void onFileClose();
    void onConnect();
    void onRead();
    void onWrite();
    void onTesting();
    void onSearch();
    void onCancelSearch();

    // --- The controls.
    QTreeWidget* infoList() const { return infoList_; }
    CPropertyGridCtrlCom* comGrid() const { return comGrid_; }
    CPropertyGridCtrlOption* moduleGrid() const { return moduleGrid_; }
    CNumberComProp* comPortItem() const { return comPortItem_; }
    QCheckBox* factoryModuleBox() const { return box1036_; }
    QCheckBox* factoryComBox() const { return box1037_; }
    QCheckBox* searchModeBox() const { return box1041_; }
    QLineEdit* searchStatusLine() const { return edit1001_; }
    QLineEdit* searchProgressLine() const { return edit1002_; }
    QPushButton* searchButton() const { return button1007_; }
    QPushButton* cancelButton() const { return button1008_; }
    CChooseView& typeDialog() { return typeDialog_; }

    // --- What the commands work on.
    ModuleParamRecord& record() { return record_; }
    ModuleLine& line() { return *line_; }
    Operator& op() { return operator_; }
    bool applyingDefaults() const { return applyingDefaults_; }
    bool searchRunning = false;
    // From the start of a scan until the form has handled its end.
    bool scanActive() const { return scanActive_; }
    const ModuleSearch& search() const { return *search_; }

    // --- Pieces the module operations use.
    // COM grid item 0..7 (port, speed, character length, parity, stop bits, address,
    // protocol, DCON checksum).
    CPropertyItem* comItem(int index) const;
    QString comItemText(int index) const;
    int comAddress() const;  // item 5 as an integer
    // Ends an edit in the COM grid (keeping the typed value) and reads its eight items.
    LinkSettings comLinkSettings();
    // Through the item's value setter: no change reaction.
    void setComItemValue(int index, const ParamValue& value);
    void setComItemEnabled(int index, bool enabled);
    void makeComValuesReference();

    // Module grid item g.i; nullptr when the grid does not hold it.
    CPropertyItem* moduleItem(GridPos pos) const;
    // Through the item's value setter: no change notification. False when there is no such item.
    bool setModuleItemValue(GridPos pos, const ParamValue& value);
    void setModuleItemEnabled(GridPos pos, bool enabled);
    void makeModuleValuesReference();

    // Builds the module grid for a type code from the record (nothing for a code
    // without a layout; returns whether it built). Writes row 0 of the information list.
    bool buildModuleGrid(int moduleType);
    void emptyModuleGrid();
    // The module type the grid was last built for, -1 while it is empty.
    int builtModuleType() const { return builtType_; }
    // Copies the grid's values into the record. False (and nothing copied) when the grid
    // was not built for the record's module type.
    bool collectModuleGrid();

    // Row 0 of the information list.
    void setInfoText(int column, const QString& text);
    QString infoText(int column) const;

    void setFactoryModuleBoxChecked(bool checked);
    void enableFactoryModuleBox(bool enabled);
    void setStatusText(const QString& text);
    void setConnected(bool connected);
    void setParamsOpen(bool open);

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void createControls();
    void buildComGrid();
    void onComPropertyChanged(CPropertyItem* item);
    void onModulePropertyChanged(CPropertyItem* item);
    void onFactoryModuleClicked();
    void onFactoryComClicked();
    void onSearchModeClicked();
    // Read's grid steps, shared with Connect.
    void applyReadResult(const ReadResult& result);
    // The scan's posted events; false for any other event.
    bool searchEvent(QEvent* event);
    void onSearchDone(const SearchOutcome& outcome);
    void onSearchProgress(const QString& text);
    void onSearchMessage(const QString& text);
    // The controls a scan must not see changed are locked while it runs.
    void setScanState(bool scanning);
    // The window is closing: stop the scan and wait for its worker; its late events are dropped.
    void abandonSearch();

    FrameLink* frame_ = nullptr;
    ModuleParamRecord record_;
    std::unique_ptr<ModuleLine> line_;
    std::unique_ptr<ModuleSearch> search_;  // scans line_, so it goes before it
    GuiOperator operator_;
    CChooseView typeDialog_;
    bool applyingDefaults_ = false;
    bool initialised_ = false;
    int builtType_ = -1;
    bool scanActive_ = false;
    unsigned scanId_ = 0;  // tells a running scan's events from those of an abandoned one

    QTreeWidget* infoList_ = nullptr;
    CPropertyGridCtrlCom* comGrid_ = nullptr;
    CPropertyGridCtrlOption* moduleGrid_ = nullptr;
    CNumberComProp* comPortItem_ = nullptr;
    QCheckBox* box1036_ = nullptr;
    QCheckBox* box1037_ = nullptr;
    QCheckBox* box1041_ = nullptr;
    QLineEdit* edit1001_ = nullptr;
    QLineEdit* edit1002_ = nullptr;
    QPushButton* button1007_ = nullptr;
    QPushButton* button1008_ = nullptr;
};
