#pragma once

// What ldap-sync sends: the table's entries compared with the server's, by DN and
// attribute, without the server itself (ldap_connection.h talks to it).

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "ldap_entry.h"

namespace telbase {

// An entry under the base as the server holds it, one the mapping made (its RDN is uid=
// a value isMappedUid() takes, and it is an inetOrgPerson): the values of our attributes
// as the server gave them. Attributes of other names, or with options (cn;lang-ru), are
// not read, so they are never changed.
struct ServerEntry
{
    std::string dn;  // as the server gave it
    std::string uid; // its RDN's value
    LdapValues values;
};

// The modification of one entry: the attributes that change, in the order of
// LdapAttribute.
struct LdapEntryChange
{
    std::string dn; // the server's DN of the entry
    std::vector<LdapModification> modifications;
};

// The changes that bring the server's entries in step with the table's, in the order they
// are sent: adds and modifies before deletes, so that a reader meanwhile finds every entry
// the table holds both before and after.
struct SyncPlan
{
    std::vector<LdapEntry> adds;           // in the table's record order
    std::vector<LdapEntryChange> modifies; // in the order the server gave the entries
    std::vector<std::string> deletes;      // the server's DNs, in the order it gave them
    std::size_t unchanged = 0;
    std::size_t owned = 0; // the server's entries of ours, as read

    std::size_t operations() const { return adds.size() + modifies.size() + deletes.size(); }
};

// Compares the table's entries with the server's as the server gives them, one at a time,
// so that only the table's are held: an entry of the table whose uid the server lacks is
// added; one the server holds is modified where its values differ (entryModifications); a
// server entry whose uid the table lacks is deleted. uids match in any letter case, as the
// server's uid matching rule does.
class SyncPlanner
{
public:
    // The table's entries as LdapEntryMapper gave them, in record order, each uid once.
    explicit SyncPlanner(std::vector<LdapEntry> table);

    // Compares one entry of the server's with the table's entry of its uid.
    void compare(ServerEntry entry);
    // The plan, once every entry of the server's was compared. Call it once.
    SyncPlan finish();

private:
    std::vector<LdapEntry> m_table;
    std::unordered_map<std::string, std::size_t> m_byUid; // lowercase uid, index in m_table
    std::vector<bool> m_matched;
    SyncPlan m_plan;
};

// The plan of a table and a server's entries given at once (SyncPlanner over both).
SyncPlan planSync(std::vector<LdapEntry> table, std::vector<ServerEntry> server);

// What makes a server's values those of the table's entry: for each attribute whose values
// differ as sets of byte strings, a replace with the table's values (none: the attribute
// goes). Object classes match by name in any letter case, and are only ever added: a
// class given on the server to hold attributes of its own stays. Empty when the entry is
// in step.
std::vector<LdapModification> entryModifications(const LdapEntry &table, const LdapValues &server);

// The guard against a sync that would empty the phone book by mistake.
struct DeleteGuard
{
    unsigned sharePercent = 10; // the largest share of the owned entries deleted unasked
    bool allowDeletes = false;  // go on whatever the plan deletes
};
enum class GuardVerdict {
    Go,
    EmptyTable, // the table gave no entry: every owned entry would go
    TooMany,    // more than the share of the owned entries would go
};
// Whether a plan may be sent. tableEntries is how many entries the table gave.
GuardVerdict judgeDeletes(const SyncPlan &plan, std::size_t tableEntries, const DeleteGuard &guard);

} // namespace telbase
