// What the two bus dialogs share.
#pragma once

#include <QLineEdit>
#include <QPalette>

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
