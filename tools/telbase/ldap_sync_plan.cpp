// The comparison of the table's LDAP entries with the server's, and the guard on deletes.

#include "ldap_sync_plan.h"

#include <algorithm>
#include <utility>

#include "ascii.h"

namespace telbase {

namespace {

// Each byte goes through ascii::lower; both the keys of m_byUid and the uids looked up in compare
// pass through here, so both sides fold the same way.
std::string lowercase(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        c = ascii::lower(c);
    return out;
}

bool sameValues(const std::vector<std::string> &a, const std::vector<std::string> &b)
{
    // Compares as multisets, order aside: {"1","2"} equals {"2","1"}, while {"x","x"} differs from
    // {"x","y"}. The size check comes first, since std::is_permutation with three iterators reads
    // as many elements of b as a holds.
    return a.size() == b.size() && std::is_permutation(a.begin(), a.end(), b.begin());
}

// The table's object classes that the server's entry lacks.
std::vector<std::string> missingClasses(const std::vector<std::string> &table,
                                        const std::vector<std::string> &server)
{
    std::vector<std::string> missing;
    for (const std::string &c : table) {
        const bool held = std::any_of(server.begin(), server.end(), [&](const std::string &s) {
            return ascii::equalsNoCase(s, c);
        });
        if (!held)
            missing.push_back(c);
    }
    return missing;
}

} // namespace

std::vector<LdapModification> entryModifications(const LdapEntry &table, const LdapValues &server)
{
    std::vector<LdapModification> changes;
    for (std::size_t a = 0; a < kLdapAttributeCount; ++a) {
        const auto attribute = LdapAttribute(a);
        // Object classes never get a replace: only the table's classes missing on the server are
        // added, so extra classes on the server stay.
        if (attribute == LdapAttribute::ObjectClass) {
            std::vector<std::string> missing = missingClasses(table.values[a], server[a]);
            if (!missing.empty())
                changes.push_back({LdapModification::Kind::Add, attribute, std::move(missing)});
        } else if (!sameValues(table.values[a], server[a])) {
            // Table values are copied, since the table's entry is const; an empty list gives a
            // replace with no values, which removes the attribute.
            changes.push_back({LdapModification::Kind::Replace, attribute, table.values[a]});
        }
    }
    return changes;
}

SyncPlanner::SyncPlanner(std::vector<LdapEntry> table)
    : m_table(std::move(table)), m_matched(m_table.size(), false)
{
    // On two uids equal after lowercasing, emplace keeps the first index; the constructor expects
    // each uid once.
    m_byUid.reserve(m_table.size());
    for (std::size_t i = 0; i < m_table.size(); ++i)
        m_byUid.emplace(lowercase(m_table[i].uid), i);
}

void SyncPlanner::compare(ServerEntry entry)
{
    ++m_plan.owned;
    const auto it = m_byUid.find(lowercase(entry.uid));
    // A second server entry of the same uid finds its table entry already matched and goes to the
    // deletes, so one entry per uid remains. owned was counted before this check, so every server
    // entry counts.
    if (it == m_byUid.end() || m_matched[it->second]) {
        m_plan.deletes.push_back(std::move(entry.dn));
        return;
    }
    m_matched[it->second] = true;
    std::vector<LdapModification> changes = entryModifications(m_table[it->second], entry.values);
    if (changes.empty())
        ++m_plan.unchanged;
    else
        m_plan.modifies.push_back({std::move(entry.dn), std::move(changes)});
}

SyncPlan SyncPlanner::finish()
{
    // Unmatched table entries are exactly the ones to add.
    m_plan.adds.reserve(std::size_t(std::count(m_matched.begin(), m_matched.end(), false)));
    for (std::size_t i = 0; i < m_table.size(); ++i) {
        if (!m_matched[i])
            m_plan.adds.push_back(std::move(m_table[i]));
    }
    // What the plan holds is all that is held from here on.
    std::vector<LdapEntry>().swap(m_table);
    std::unordered_map<std::string, std::size_t>().swap(m_byUid);
    return std::move(m_plan);
}

SyncPlan planSync(std::vector<LdapEntry> table, std::vector<ServerEntry> server)
{
    // Each server entry is moved into compare, so server is left holding moved-from entries.
    SyncPlanner planner(std::move(table));
    for (ServerEntry &entry : server)
        planner.compare(std::move(entry));
    return planner.finish();
}

GuardVerdict judgeDeletes(const SyncPlan &plan, std::size_t tableEntries, const DeleteGuard &guard)
{
    // With deletes allowed or none planned, even an empty table goes on.
    if (guard.allowDeletes || plan.deletes.empty())
        return GuardVerdict::Go;
    // No table entries but some deletes means every owned entry would go.
    if (tableEntries == 0)
        return GuardVerdict::EmptyTable;
    // deletes / owned > share / 100, in whole numbers.
    if (plan.deletes.size() * 100 > std::size_t(guard.sharePercent) * plan.owned)
        return GuardVerdict::TooMany;
    // With share 10 and 200 owned, 20 deletes give 2000, not above 2000, so Go; 21 give 2100,
    // which is TooMany.
    return GuardVerdict::Go;
}

} // namespace telbase
