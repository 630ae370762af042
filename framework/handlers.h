#pragma once

#include <utility>

#include <QChar>

#include "errorbox.h"

// Runs an event handler of a control. An exception that leaves the handler ends it there
// and is shown in the framework's error box; the program goes on. Returns true when the
// handler ran to its end, false when an exception (EAbort included) ended it, so that the
// caller does not complete the action (a close, for instance).
template <typename Handler> bool RunHandler(Handler &&handler) noexcept
{
    try {
        std::forward<Handler>(handler)();
        return true;
    } catch (...) {
        ShowCurrentException();
        return false;
    }
}

// One character between QString and the 8-bit code page 1251 that key events carry.
char Cp1251Char(QChar c);
QChar Cp1251ToChar(char c);
