/*
 * Checks where named controls lie within a window. placeIn maps each control into window
 * coordinates, and describe formats every fault line.
 */
#include "layoutrules.h"

#include <QWidget>

namespace {

// Gives, for example, "ok (10, 20, 80 x 24)".
QString describe(const NamedControl &c, const QRect &r)
{
    return QStringLiteral("%1 (%2, %3, %4 x %5)")
        .arg(QString::fromLatin1(c.name))
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height());
}

} // namespace

QRect placeIn(const QWidget *window, const QWidget *control)
{
    // Qt's mapTo needs `window` to be an ancestor of `control`.
    return QRect(control->mapTo(window, QPoint(0, 0)), control->size());
}

QStringList controlsOutsideTheClientArea(const QWidget *window,
                                         const std::vector<NamedControl> &controls)
{
    QStringList faults;
    for (const NamedControl &c : controls) {
        const QRect r = placeIn(window, c.control);
        // QRect::contains of a rectangle needs the whole control inside the window, edges
        // included.
        if (!window->rect().contains(r))
            faults << describe(c, r) + QStringLiteral(" reaches outside the client area %1 x %2")
                                           .arg(window->width())
                                           .arg(window->height());
    }
    return faults;
}

QStringList overlappingControls(const QWidget *window, const std::vector<NamedControl> &controls)
{
    QStringList faults;
    // Each unordered pair is compared once, so 4 controls take 6 checks.
    for (size_t i = 0; i < controls.size(); ++i) {
        for (size_t j = i + 1; j < controls.size(); ++j) {
            const QRect a = placeIn(window, controls[i].control);
            const QRect b = placeIn(window, controls[j].control);
            // Adjacent QRects do not intersect, so (0,0,10,10) and (10,0,10,10) sharing an edge
            // are not a fault.
            if (a.intersects(b))
                faults << describe(controls[i], a) + QStringLiteral(" overlaps ") +
                              describe(controls[j], b);
        }
    }
    return faults;
}
