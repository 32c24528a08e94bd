/*
 * Shows a modal box and turns the button pressed into a MessageAnswer, unless a handler is
 * installed, which then answers in its place. The handler is one per process, and
 * SetMessageHandler swaps it and hands back the old one so that a caller can restore it.
 */
#include "MessageSeam.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {
MessageHandler& Handler() {
    static MessageHandler handler;
    return handler;
}
}  // namespace

MessageAnswer ShowMessageBox(const QString& text, MessageButtons buttons) {
    // Tested before any widget is built, so a handled question needs no window system.
    if (Handler()) return Handler()(text, buttons);
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("QRT Utility"), text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    if (buttons == MessageButtons::SaveDiscardCancel) {
        // The toolkit's own button texts would be English without a translation installed.
        QPushButton* save =
            box.addButton(QCoreApplication::translate("MessageSeam", "Сохранить"), QMessageBox::AcceptRole);
        QPushButton* discard = box.addButton(QCoreApplication::translate("MessageSeam", "Не сохранять"),
                                             QMessageBox::DestructiveRole);
        QPushButton* cancel =
            box.addButton(QCoreApplication::translate("MessageSeam", "Отмена"), QMessageBox::RejectRole);
        box.setDefaultButton(save);
        // Escape or closing the window counts as Cancel, so work is discarded only by its own
        // button.
        box.setEscapeButton(cancel);
        box.exec();
        if (box.clickedButton() == save) return MessageAnswer::Save;
        if (box.clickedButton() == discard) return MessageAnswer::Discard;
        return MessageAnswer::Cancel;
    }
    box.setStandardButtons(buttons == MessageButtons::Ok ? QMessageBox::Ok
                                                         : QMessageBox::Ok | QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel;
}

MessageHandler SetMessageHandler(MessageHandler handler) {
    // The old handler is moved out before the slot is overwritten, or it would be lost.
    MessageHandler previous = std::move(Handler());
    Handler() = std::move(handler);
    return previous;
}
