// A report-style list with a real push button in one column of each row: counter resets
// (mode 1) or output toggles (mode 2) in the test dialog.
#pragma once

#include <QTableWidget>
#include <map>

class QPushButton;

class CListCtrlBtn : public QTableWidget {
    Q_OBJECT
  public:
    static constexpr int kModeCounterReset = 1;
    static constexpr int kModeOutputToggle = 2;
    static constexpr int kButtonId = 1500;

    explicit CListCtrlBtn(int mode, QWidget* parent = nullptr);

    int mode() const { return mode_; }
    // A button in `column` of rows 0..n-1, captioned "<caption> <row>", each exactly in its
    // cell. Nothing at all when the list has fewer than n rows.
    void createButtons(int n, int column, const QString& caption);
    int buttonCount() const { return count_; }
    QPushButton* button(int row) const;

    // The highlighted row (-1: none). A row the list does not have highlights nothing. The
    // highlight is drawn only: it neither selects nor scrolls.
    void setHotItem(int row);
    int hotItem() const { return hot_; }

    // Track select: the row under the pointer (on its cells or on its button) is highlighted
    // and selected; the view never scrolls for it.
    void setTrackSelect(bool on);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  signals:
    // One of the buttons was pressed: the row of its button.
    void buttonCommand(int mode, int row);

  private:
    void trackRow(int row);
    void paintHot(int row, bool hot);
    std::map<int, QPushButton*> buttons_;  // owned by the list through the view
    int count_ = 0;
    int mode_;
    int hot_ = -1;
    bool track_ = false;
};
