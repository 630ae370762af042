/*
 * Asks Qt's accessibility layer what a screen reader would say of a widget. It also lists, by
 * class name, a window's shown focusable controls whose accessible name is empty.
 */
#include "screenreader.h"

#include <QAccessible>
#include <QWidget>

QString accessibleName(QWidget *control)
{
    return QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name);
}

QString accessibleDescription(QWidget *control)
{
    return QAccessible::queryAccessibleInterface(control)->text(QAccessible::Description);
}

QStringList unnamedFocusableControls(QWidget *window)
{
    QStringList unnamed;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        // isVisibleTo measures visibility relative to the window, so the check works before the
        // window itself is shown.
        if (w->isVisibleTo(window) && w->focusPolicy() != Qt::NoFocus &&
            accessibleName(w).isEmpty())
            unnamed << QString::fromLatin1(w->metaObject()->className());
    }
    return unnamed;
}
