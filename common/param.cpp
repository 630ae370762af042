/*
 * Keeps one typed value per parameter. Each setter sets the type and clears the other slot, Clear
 * returns to the unset Unknown state, and AsString gives an integer in decimal.
 */
#include "param.h"

void TParam::SetAsInteger(qint32 value)
{
    m_type = Integer;
    m_int = value;
    m_text.clear();
}

void TParam::SetAsString(const QString &value)
{
    m_type = String;
    m_text = value;
    m_int = 0;
}

QString TParam::AsString() const
{
    switch (m_type) {
    case Integer:
        return QString::number(m_int);
    case String:
        return m_text;
    case Unknown:
        break;
    }
    return QString();
}

void TParam::Clear()
{
    m_type = Unknown;
    m_int = 0;
    m_text.clear();
}
