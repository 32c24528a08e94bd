// What the two bus dialogs share.
#pragma once

#include <QLineEdit>
#include <QMetaObject>
#include <QPalette>

#include <functional>

// A line the person reads but does not type into: it looks like the dialog, not like a field.
inline QLineEdit* BusReadOnlyLine(QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setReadOnly(true);
    e->setFrame(false);
    // Focus would select the whole text, which then reads like a highlighted field.
    e->setFocusPolicy(Qt::NoFocus);
    QPalette palette = e->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    e->setPalette(palette);
    return e;
}

// A worker's event for a bus dialog: copied into a call queued for the dialog's thread, and
// dropped there when the run it came from is over (stopped, or followed by another one).
template <class Dialog, class Value>
std::function<void(const Value&)> QueuedForRun(Dialog* dialog, unsigned run, void (Dialog::*on)(const Value&)) {
    return [dialog, run, on](const Value& value) {
        QMetaObject::invokeMethod(
            dialog,
            [dialog, run, on, value] {
                if (dialog->runIsCurrent(run)) (dialog->*on)(value);
            },
            Qt::QueuedConnection);
    };
}
