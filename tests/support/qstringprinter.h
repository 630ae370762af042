#pragma once

#include <ostream>

#include <QString>

// GoogleTest shows a QString in a failed check as its text, in UTF-8 between quotes, instead
// of the bytes of each of its characters.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
