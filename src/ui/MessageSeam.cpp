#include "MessageSeam.h"

#include <QApplication>
#include <QMessageBox>

namespace {
MessageHandler& Handler() {
    static MessageHandler handler;
    return handler;
}
}  // namespace

MessageAnswer ShowMessageBox(const QString& text, MessageButtons buttons) {
    if (Handler()) return Handler()(text, buttons);
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("QRT Utility"), text,
                    buttons == MessageButtons::Ok ? QMessageBox::Ok : QMessageBox::Ok | QMessageBox::Cancel,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel;
}

MessageHandler SetMessageHandler(MessageHandler handler) {
    MessageHandler previous = std::move(Handler());
    Handler() = std::move(handler);
    return previous;
}
