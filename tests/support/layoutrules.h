#pragma once

// Rules every fixed window layout keeps, checked on the real window: each control lies
// inside the window's client area, and no two controls overlap. Each returns what breaks
// its rule, one line per fault naming the controls; empty when the layout keeps it.

#include <vector>

#include <QRect>
#include <QStringList>

class QWidget;

// A control of a window under the name its checks give it.
struct NamedControl
{
    const char *name;
    const QWidget *control;
};

// Where a control lies in the client area of `window` (one of its ancestors).
QRect placeIn(const QWidget *window, const QWidget *control);

QStringList controlsOutsideTheClientArea(const QWidget *window,
                                         const std::vector<NamedControl> &controls);
QStringList overlappingControls(const QWidget *window, const std::vector<NamedControl> &controls);
