// The main form: information list, COM link grid, module parameter grid with its
// factory-values box, and the search panel. It owns the parameter record and the line
// to the module, and handles the commands that work on them.
#pragma once

#include <QWidget>
#include <memory>
#include <utility>

#include "ChooseView.h"
#include "GuiOperator.h"
#include "model/GridLayout.h"
#include "model/ModuleParamRecord.h"
#include "ops/ModuleLine.h"
#include "ops/ReadParams.h"

class QCheckBox;
class QDialog;
class QTimer;
class QTreeWidget;
class CPropertyItem;
class CPropertyGridCtrlOption;
class ComGrid;
class FrameLink;
class SearchPanel;

class CMainView : public QWidget {
    Q_OBJECT
  public:
    // What the frame must also see before it offers a command of the form.
    enum class CommandNeeds { Nothing, Connection, ParamSet };
    // One command of the form: how it runs and when it is offered.
    struct Command {
        int id;
        void (CMainView::*handler)();
        // Would use the port or write the record while a scan or a bus dialog owns the line.
        bool refusedWhileScanning;
        CommandNeeds needs;
    };
    // The form's entry for a command id; nullptr for the commands it does not handle.
    static const Command* findCommand(int id);

    explicit CMainView(QWidget* parent = nullptr);
    ~CMainView() override;

    void setFrame(FrameLink* frame) { frame_ = frame; }
    // Lays out the information list and builds the COM link grid (once).
    void onInitialUpdate();

    // Runs a command of the form; false when the form does not handle it. A command
    // refused while a scan runs is handled by doing nothing.
    bool onCmdMsg(int id);
    // False for the commands the form refuses now; the frame disables them.
    bool commandAvailable(int id) const;

    // --- The controls.
    QTreeWidget* infoList() const { return infoList_; }
    ComGrid& comGrid() const { return *comGrid_; }
    SearchPanel& searchPanel() const { return *searchPanel_; }
    CPropertyGridCtrlOption* moduleGrid() const { return moduleGrid_; }
    QCheckBox* factoryModuleBox() const { return factoryModuleBox_; }
    CChooseView& typeDialog() { return typeDialog_; }

    // --- What the commands work on.
    ModuleParamRecord& record() { return record_; }
    ModuleLine& line() { return *line_; }

    // Module grid item g.i; nullptr when the grid does not hold it.
    CPropertyItem* moduleItem(GridPos pos) const;
    // Through the item's value setter: no change notification. False when there is no such item.
    bool setModuleItemValue(GridPos pos, const ParamValue& value);
    void makeModuleValuesReference();
    // The module grid holds values that differ from those last opened, saved, read or
    // written (the values shown in bold).
    bool isModified() const;
    // Before the open set is let go (Exit, New, Open): with modified values asks whether to
    // save them. False when the user cancelled or the save did not happen: the caller stops.
    bool querySaveModified();

    // The module type the grid was last built for, -1 while it is empty.
    int builtModuleType() const { return builtType_; }

    // Row 0 of the information list.
    void setInfoText(int column, const QString& text);
    QString infoText(int column) const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The commands (MainViewFile.cpp, MainViewModule.cpp, MainViewTest.cpp, MainViewCommands.cpp).
    void onFileNew();
    void onFileOpen();
    void onFileSave();
    void onFileClose();
    // Save's steps; true when the file was written.
    bool saveParamSet();
    void onConnect();
    void onRead();
    void onWrite();
    // The module grid against a parameter file: each differing item marked (MainViewCompare.cpp).
    void onCompareFile();
    void clearFileMarks();
    void onTesting();
    void onSearch();
    void onCancelSearch();
    // The two bus dialogs (MainViewBus.cpp).
    void onBusInventory();
    void onCommissioning();
    // Runs a bus dialog modally; it holds the line from its first start until it closes.
    int runBusDialog(QDialog& dialog);
    // A bus dialog took the port: the connection shown is gone, the set stays.
    void onBusTookLine();
    // The line's port went away under a command: the connection is over.
    void onPortLost();
    // While connected and nothing else has the line: a port that went away (hang-up, error, a
    // closed connection, the device removed) ends the connection as a failed Read would, with
    // its message, without waiting for the next command.
    void watchLine();

    void createControls();
    // The share of a grid's width for its name column: `preferred`, unless the longest
    // name or value (`texts`, in pixels) would not fit then.
    static double NameShare(const QTreeWidget* grid, std::pair<int, int> texts, double preferred);

    // The module grid (MainViewModuleGrid.cpp).
    // Builds the module grid for a type code from the record (nothing for a code
    // without a layout unless `commonWithoutLayout`: then the two common groups; returns
    // whether it built). Writes row 0 of the information list.
    bool buildModuleGrid(int moduleType, bool commonWithoutLayout = false);
    void emptyModuleGrid();
    // Copies the grid's values into the record (ApplyShownValues). False (and nothing copied)
    // when the grid was not built for the record's module type and that type has a layout.
    bool collectModuleGrid();
    void setModuleItemEnabled(GridPos pos, bool enabled);
    void onModulePropertyChanged(CPropertyItem* item);
    void onFactoryModuleClicked();
    // Read's grid steps, shared with Connect.
    void applyReadResult(const ReadResult& result);

    // A scan took the port: the module shown before is let go.
    void onSearchTookLine();
    // A scan found a module: the information row says where it answers.
    void onSearchFoundModule(int address, int speed);
    void setStatusText(const QString& text);
    void setConnected(bool connected);
    void setParamsOpen(bool open);

    FrameLink* frame_ = nullptr;
    ModuleParamRecord record_;
    // The name and firmware the last Connect reported: the checkout report's.
    std::string connectedName_;
    std::string connectedFirmware_;
    std::unique_ptr<ModuleLine> line_;
    GuiOperator operator_;
    CChooseView typeDialog_;
    bool applyingDefaults_ = false;
    bool initialised_ = false;
    // A bus dialog is open: the line is its own, whatever it runs.
    bool busDialogOpen_ = false;
    // A command of the form runs (its message boxes turn the event loop): the line is its own.
    bool commandRunning_ = false;
    // The window shows a connection: the line is watched.
    bool connected_ = false;
    QTimer* lineWatch_ = nullptr;
    int builtType_ = -1;
    // The widest name and value of each grid, measured with the form's font.
    std::pair<int, int> moduleTexts_;
    std::pair<int, int> comTexts_;

    QTreeWidget* infoList_ = nullptr;
    QCheckBox* factoryModuleBox_ = nullptr;
    CPropertyGridCtrlOption* moduleGrid_ = nullptr;
    ComGrid* comGrid_ = nullptr;
    SearchPanel* searchPanel_ = nullptr;  // scans line_: deleted before it
};
