/*
 * Keeps a statement's lines and calls the owner's callback after each Clear or Add.
 */
#include "tstrings.h"

void TStrings::Clear()
{
    m_lines.clear();
    if (m_onChange)
        m_onChange();
}

void TStrings::Add(const QString &line)
{
    m_lines << line;
    if (m_onChange)
        m_onChange();
}

QString TStrings::Text() const
{
    QString text;
    // The last line also ends with a break, and no lines give an empty text.
    for (const QString &line : m_lines)
        text += line + u'\n';
    return text;
}
