/*
 * Lays out a fixed-size box with the icon, the version and an OK button that accepts it. Positions
 * are in dialog units, and the dialog owns its widgets as their parent.
 */
#include "AboutDlg.h"

#include <QLabel>
#include <QPushButton>

#include "DialogUnits.h"
#include "QrtVersion.h"
#include "ToolbarIcons.h"

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dlg100"));
    setWindowTitle(tr("О QRT Utility"));
#ifdef Q_OS_WIN
    setFont(QFont(QStringLiteral("MS Shell Dlg"), 8));
#endif
    // The units are derived from the font, so this must follow setFont.
    const DialogUnits du(font());
    setFixedSize(du.x(170), du.y(64));

    auto* icon = new QLabel(this);
    icon->setGeometry(du.rect(14, 14, 20, 20));
    icon->setPixmap(ApplicationIcon().pixmap(icon->size()));

    // The version never goes to a line of its own.
    auto* text = new QLabel(tr("QRT Utility, версия") + QChar(0x00A0) + QLatin1String(kQrtVersion), this);
    text->setObjectName(QStringLiteral("versionText"));
    text->setTextFormat(Qt::PlainText);
    text->move(du.x(42), du.y(14));
    text->setMinimumWidth(du.x(114));
    // Lets a long version widen the label beyond its minimum of 114 units.
    text->adjustSize();

    auto* ok = new QPushButton(tr("ОК"), this);
    ok->setObjectName(QStringLiteral("ctl1"));
    ok->setGeometry(du.rect(113, 43, 50, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}
