// The search panel of the main form: the search-mode box, the Search and Cancel buttons
// and the two lines that follow a scan. The scan runs on a worker thread that the panel
// learns about only from posted events; the speed and address found go into the record
// and the COM grid. A scan whose probe could not be sent has given its reason, and its end
// changes no text. While a scan runs the commands that use the line (Connect, Testing, New,
// Open, a second Search) are refused and the COM grid's line settings are locked.
#pragma once

#include <QWidget>
#include <memory>

#include "model/ModuleParamRecord.h"
#include "ops/ModuleLine.h"
#include "ops/ModuleSearch.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class ComGrid;
class DialogUnits;
class Operator;

// The panel's own texts: the search-mode box's status prompts and the two result lines. Source
// texts of the "SearchPanel" context, shown through SearchPanel::tr().
inline constexpr const char* kSearchModeOnText = QT_TRANSLATE_NOOP(
    "SearchPanel", "Выполнить поиск модуля в дипазоне адресов 1-255 и скоростей 230400 - 1200 бит/с");
inline constexpr const char* kSearchModeOffText =
    QT_TRANSLATE_NOOP("SearchPanel", "Поиск модуля не будет выполнен");
inline constexpr const char* kNotFoundLineText = QT_TRANSLATE_NOOP("SearchPanel", "Модуль не найден");
inline constexpr const char* kNotFoundStatusText = QT_TRANSLATE_NOOP(
    "SearchPanel", "Модуль не найден, измените протокол Modbus/DCON или проверьте подключение модуля");
inline constexpr const char* kFoundLine1Text =
    QT_TRANSLATE_NOOP("SearchPanel", "Модуль найден, параметры COM");
inline constexpr const char* kFoundLine2Text = QT_TRANSLATE_NOOP("SearchPanel", "порта обновлены");

class SearchPanel : public QWidget {
    Q_OBJECT
  public:
    // Places its controls where `du` puts them on `form`.
    SearchPanel(QWidget* form, const DialogUnits& du, ModuleLine& line, ModuleParamRecord& record,
                Operator& op, ComGrid& com);
    // The worker posts to this panel: it ends here, while the line it scans still exists.
    ~SearchPanel() override;

    QCheckBox* modeBox() const { return modeBox_; }
    QLineEdit* statusLine() const { return statusLine_; }
    QLineEdit* progressLine() const { return progressLine_; }
    QPushButton* searchButton() const { return searchButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }

    // From the start of a scan until the panel has handled its end.
    bool scanActive() const { return scanActive_; }
    const ModuleSearch& search() const { return *search_; }

    // Opens the port from the COM grid and starts a scan (refused while one runs).
    void start();
    void cancel();
    // The window is closing: stop the scan and wait for its worker; its late events are dropped.
    void abandon();
    // A module is being connected: what the last scan said of the line (both result lines) is no
    // longer the news.
    void clearResult();

  signals:
    // The scan has the port: the form lets go of the module it showed.
    void lineTaken();
    void statusText(const QString& text);
    // A scan started or ended: the commands it withholds change.
    void scanStateChanged();
    // The scan found a module answering at this address and speed (now in the COM grid).
    void moduleFound(int address, int speed);

  protected:
    bool event(QEvent* event) override;

  private:
    void onModeClicked();
    void onProgress(const QString& text);
    void onMessage(const QString& text);
    void onDone(const SearchOutcome& outcome);
    // The controls a scan must not see changed are locked while it runs.
    void setScanState(bool scanning);

    ModuleLine& line_;
    ModuleParamRecord& record_;
    Operator& op_;
    ComGrid& com_;
    std::unique_ptr<ModuleSearch> search_;
    bool scanActive_ = false;
    unsigned scanId_ = 0;  // tells a running scan's events from those of an abandoned one

    QCheckBox* modeBox_ = nullptr;
    QLineEdit* progressLine_ = nullptr;
    QPushButton* searchButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QLineEdit* statusLine_ = nullptr;
};
