// The comparison of the table's LDAP entries with the server's, and the guard on deletes.

#include "ldap_sync_plan.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "ascii.h"

namespace telbase {

namespace {

std::string lowercase(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        c = ascii::lower(c);
    return out;
}

bool sameValues(const std::vector<std::string> &a, const std::vector<std::string> &b)
{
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
        if (attribute == LdapAttribute::ObjectClass) {
            std::vector<std::string> missing = missingClasses(table.values[a], server[a]);
            if (!missing.empty())
                changes.push_back({LdapModification::Kind::Add, attribute, std::move(missing)});
        } else if (!sameValues(table.values[a], server[a])) {
            changes.push_back({LdapModification::Kind::Replace, attribute, table.values[a]});
        }
    }
    return changes;
}

SyncPlan planSync(std::vector<LdapEntry> table, std::vector<ServerEntry> server)
{
    SyncPlan plan;
    plan.owned = server.size();
    std::unordered_map<std::string, std::size_t> byUid; // lowercase uid, index in server
    byUid.reserve(server.size());
    for (std::size_t i = 0; i < server.size(); ++i)
        byUid.emplace(lowercase(server[i].uid), i);

    std::vector<bool> matched(server.size(), false);
    for (LdapEntry &entry : table) {
        const auto it = byUid.find(lowercase(entry.uid));
        if (it == byUid.end() || matched[it->second]) {
            plan.adds.push_back(std::move(entry));
            continue;
        }
        matched[it->second] = true;
        ServerEntry &held = server[it->second];
        std::vector<LdapModification> changes = entryModifications(entry, held.values);
        if (changes.empty())
            ++plan.unchanged;
        else
            plan.modifies.push_back({std::move(held.dn), std::move(changes)});
    }
    for (std::size_t i = 0; i < server.size(); ++i) {
        if (!matched[i])
            plan.deletes.push_back(std::move(server[i].dn));
    }
    return plan;
}

GuardVerdict judgeDeletes(const SyncPlan &plan, std::size_t tableEntries, const DeleteGuard &guard)
{
    if (guard.allowDeletes || plan.deletes.empty())
        return GuardVerdict::Go;
    if (tableEntries == 0)
        return GuardVerdict::EmptyTable;
    // deletes / owned > share / 100, in whole numbers.
    if (plan.deletes.size() * 100 > std::size_t(guard.sharePercent) * plan.owned)
        return GuardVerdict::TooMany;
    return GuardVerdict::Go;
}

} // namespace telbase
