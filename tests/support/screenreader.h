#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// What a screen reader says of a control: its name, and its description beyond the name.
QString accessibleName(QWidget *control);
QString accessibleDescription(QWidget *control);

// The class names of a window's controls that take the keyboard focus and are shown, but
// have no name for a screen reader to say; empty when every one has one.
QStringList unnamedFocusableControls(QWidget *window);
