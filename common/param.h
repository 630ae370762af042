#pragma once

// TParam: a named parameter of a statement.

#include <QString>

// A named parameter of a statement: a colon and a name in the statement text.
class TParam
{
public:
    enum DataType { Unknown, Integer, String };

    explicit TParam(const QString &name) : m_name(name) {}
    QString Name() const { return m_name; }
    DataType Type() const { return m_type; }
    bool IsNull() const { return m_type == Unknown; }

    void SetAsInteger(qint32 value);
    qint32 AsInteger() const { return m_int; }
    void SetAsString(const QString &value);
    QString AsString() const;
    void Clear();

private:
    QString m_name;
    DataType m_type = Unknown;
    qint32 m_int = 0;
    QString m_text;
};
