#include "GuiOperator.h"

#include <QApplication>
#include <QString>
#include <QThread>
#include <QWidget>

#include "MessageSeam.h"

namespace {
QString FromView(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
}  // namespace

LineWaitCursor::LineWaitCursor(QWidget* window) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Whatever a closed menu or dialog uncovered is drawn before the thread stops for the line.
    if (window) window->repaint();
}

LineWaitCursor::~LineWaitCursor() {
    QApplication::restoreOverrideCursor();
}

void GuiOperator::message(std::string_view text) {
    // A question asked during a wait is answered with the usual pointer.
    const bool busy = QApplication::overrideCursor() && QThread::currentThread() == qApp->thread();
    if (busy) QApplication::setOverrideCursor(Qt::ArrowCursor);
    ShowMessage(FromView(text));
    if (busy) QApplication::restoreOverrideCursor();
}

void GuiOperator::status(std::string_view text) {
    if (statusSink_) statusSink_(FromView(text));
    // During a wait on the line the window's thread paints nothing by itself: the new status
    // is drawn now.
    if (QApplication::overrideCursor() && QThread::currentThread() == qApp->thread())
        if (QWidget* w = QApplication::activeWindow()) w->repaint();
}
