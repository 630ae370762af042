#pragma once

// TParams: the parameters of a statement, found in its text.

#include <memory>
#include <vector>

#include <QString>
#include <QStringList>

#include "param.h"

// The parameters of a statement, in the order of their first marker. One parameter per
// name (names match without regard to case).
class TParams
{
public:
    int Count() const { return int(m_items.size()); }
    TParam *Items(int index) const;
    TParam *FindParam(const QString &name) const;
    // Raises EDatabaseError "Parameter '%s' not found".
    TParam *ParamByName(const QString &name) const;

    // Rebuilds the list from the names found in a statement, keeping the value and type
    // of each parameter whose name is still present.
    void Rebuild(const QStringList &names);

    // The parameter names in a statement's text: a colon and a name outside quoted text
    // ('...' or "..."), the name ending at a blank, comma, semicolon, ")" or line end.
    // "::" stands for a plain colon. Each name once, in order of first appearance.
    static QStringList FindNames(const QString &text);

private:
    std::vector<std::unique_ptr<TParam>> m_items;
};
