/*
 * Holds a statement's parameters as owned TParam objects in marker order. FindNames scans
 * statement text for :name markers. Rebuild replaces the list with fresh parameters for those
 * names and carries over the value of each name already present. Name lookups ignore case;
 * ParamByName raises EDatabaseError where FindParam returns null.
 */
#include "params.h"

#include <algorithm>

#include "exceptions.h"
#include "messages.h"

namespace {

constexpr QChar ParamMarker = u':';

bool endsParamName(QChar c)
{
    return c == u' ' || c == u'\t' || c == u',' || c == u';' || c == u')' || c == u'\r' ||
           c == u'\n';
}

} // namespace

TParam *TParams::Items(int index) const
{
    // An index outside 0..Count()-1 gives null rather than raising.
    return index >= 0 && index < Count() ? m_items[size_t(index)].get() : nullptr;
}

TParam *TParams::FindParam(const QString &name) const
{
    for (const auto &param : m_items) {
        if (param->Name().compare(name, Qt::CaseInsensitive) == 0)
            return param.get();
    }
    return nullptr;
}

TParam *TParams::ParamByName(const QString &name) const
{
    TParam *param = FindParam(name);
    if (!param)
        throw EDatabaseError(DbMessages::text(DbMessages::ParamNotFound).arg(name));
    return param;
}

// Each new parameter takes its name's spelling from names. An old parameter that was never set, or
// whose name is gone, passes on no value.
void TParams::Rebuild(const QStringList &names)
{
    std::vector<std::unique_ptr<TParam>> rebuilt;
    for (const QString &name : names) {
        auto kept = std::find_if(m_items.begin(), m_items.end(), [&](const auto &p) {
            return p && p->Name().compare(name, Qt::CaseInsensitive) == 0;
        });
        auto param = std::make_unique<TParam>(name);
        if (kept != m_items.end()) {
            if ((*kept)->Type() == TParam::Integer)
                param->SetAsInteger((*kept)->AsInteger());
            else if ((*kept)->Type() == TParam::String)
                param->SetAsString((*kept)->AsString());
        }
        rebuilt.push_back(std::move(param));
    }
    m_items = std::move(rebuilt);
}

// Quoted text is skipped up to the same quote character. For a = :Id AND b = ':x' AND c = :id the
// result is only Id: :x lies inside quotes, and :id repeats Id without regard to case.
QStringList TParams::FindNames(const QString &text)
{
    QStringList names;
    QChar quote;
    const int n = int(text.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
            continue;
        }
        if (c != ParamMarker)
            continue;
        if (i + 1 < n && text[i + 1] == ParamMarker) {
            ++i;
            continue;
        }
        int end = i + 1;
        while (end < n && !endsParamName(text[end]))
            ++end;
        const QString name = text.mid(i + 1, end - i - 1);
        if (!name.isEmpty()) {
            const bool known = std::any_of(names.begin(), names.end(), [&](const QString &s) {
                return s.compare(name, Qt::CaseInsensitive) == 0;
            });
            if (!known)
                names << name;
        }
        // The loop's increment then lands on the character that ended the name.
        i = end - 1;
    }
    return names;
}
