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
    for (const QString &line : m_lines)
        text += line + u'\n';
    return text;
}

void TStrings::SetText(const QString &text)
{
    m_lines = text.split(u'\n');
    if (!m_lines.isEmpty() && m_lines.last().isEmpty())
        m_lines.removeLast();
    for (QString &line : m_lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    if (m_onChange)
        m_onChange();
}
