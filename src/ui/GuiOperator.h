// The person at the screen, for the module operations: message boxes through the
// message seam, status texts to status bar pane 0.
#pragma once

#include <functional>

#include "ops/Operator.h"

class QString;
class QWidget;

// While it lives the window's thread waits on the line: the busy cursor shows, and the
// window is repainted first.
class LineWaitCursor {
  public:
    explicit LineWaitCursor(QWidget* window);
    ~LineWaitCursor();
    LineWaitCursor(const LineWaitCursor&) = delete;
    LineWaitCursor& operator=(const LineWaitCursor&) = delete;
};

class GuiOperator : public Operator {
  public:
    explicit GuiOperator(std::function<void(const QString&)> statusSink)
        : statusSink_(std::move(statusSink)) {}
    void message(std::string_view text) override;
    void status(std::string_view text) override;

  private:
    std::function<void(const QString&)> statusSink_;
};
