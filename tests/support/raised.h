#pragma once

#include <optional>

#include <QString>

#include "qstringprinter.h"

// The message of the exception of type E that `action` raises, so that a test checks its
// text; "<nothing raised>" when it raises none. An exception of another type goes on to the
// test, which then fails.
template <typename E, typename Action> QString raisedMessage(Action &&action)
{
    try {
        action();
    } catch (const E &e) {
        return e.Message();
    }
    return QStringLiteral("<nothing raised>");
}

// A copy of the exception of type E that `action` raises, for a test that checks more of it
// than its text (an engine error's code); empty when it raises none. An exception of another
// type goes on to the test, which then fails.
template <typename E, typename Action> std::optional<E> raised(Action &&action)
{
    try {
        action();
    } catch (const E &e) {
        return e;
    }
    return std::nullopt;
}
