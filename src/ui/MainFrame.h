// The main window: menu bar, toolbar and status bar around the main form. It offers
// every command to the form first, decides which commands are enabled from the two
// flags the form reports, shows status texts, and refreshes the port list when
// serial devices come or go.
#pragma once

#include <QMainWindow>
#include <map>

#include "FrameLink.h"
#include "text/Lang.h"

class QAction;
class QLabel;
class QToolBar;
class DeviceWatcher;
class CMainView;
class QMenu;
class TracePane;

class CMainFrame : public QMainWindow, public FrameLink {
    Q_OBJECT
  public:
    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;

    CMainView* mainView() const { return mainView_; }
    TracePane* tracePane() const { return tracePane_; }
    QAction* action(int id) const;
    QToolBar* toolbar() const { return toolbar_; }
    QLabel* statusPane(int index) const;  // 0 the message pane, 1..3 CAP, NUM, SCRL
    QString statusText() const;

    // The route of a command: form, then frame, then application.
    void routeCommand(int id);
    bool isCommandEnabled(int id) const;
    bool connected() const { return connected_; }
    bool paramSetOpen() const { return paramSetOpen_; }

    void setConnected(bool connected) override;
    void setParamsOpen(bool open) override;
    void setStatusText(const QString& text) override;
    void updateCommands() override { updateCommandUI(); }

    // A serial device came or went.
    void onDeviceChange();
    // The window takes the size that shows the form whole and nothing beside it (a docked pane
    // keeps its own size); a maximised or full-screen window stays as it is.
    void fitToForm();

  protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void createCommands();
    void createStatusBar();
    void createTracePane();
    // View → Language: the language of the next start, kept in the settings.
    void createLanguageMenu();
    void chooseLanguage(Lang lang);
    void watchDevices();
    void updateCommandUI();
    bool frameHandles(int id) const;
    void loadWorkspace();
    void saveWorkspace() const;

    CMainView* mainView_ = nullptr;
    TracePane* tracePane_ = nullptr;
    QMenu* viewMenu_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    std::map<int, QAction*> actions_;
    QLabel* panes_[4] = {};
    DeviceWatcher* deviceWatcher_ = nullptr;
    bool connected_ = false;
    bool paramSetOpen_ = false;
    bool shownOnce_ = false;
};
