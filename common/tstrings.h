#pragma once

// TStrings: the lines of a statement.

#include <functional>

#include <QString>
#include <QStringList>

// The statement's lines. Every change notifies the owner.
class TStrings
{
public:
    explicit TStrings(std::function<void()> onChange) : m_onChange(std::move(onChange)) {}

    void Clear();
    void Add(const QString &line);
    int Count() const { return int(m_lines.size()); }
    QString Strings(int index) const { return m_lines.value(index); }
    // The lines, each followed by a line break.
    QString Text() const;
    const QStringList &Lines() const { return m_lines; }

private:
    QStringList m_lines;
    std::function<void()> m_onChange;
};
