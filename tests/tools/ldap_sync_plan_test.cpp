/*
 * Checks sync planning between table entries and server entries. entryModifications compares one
 * entry with the server's values and lists the replaces and adds needed. planSync pairs table and
 * server entries by uid, ignoring letter case, and sorts them into adds, modifies, deletes and an
 * unchanged count. judgeDeletes decides whether a plan's deletes may go ahead under a DeleteGuard.
 * tableEntry and held build the table side and the server side of the same entry.
 */
#include "ldap_sync_plan.h"

#include <gtest/gtest.h>

#include "paramname.h"

namespace telbase {
namespace {

using V = std::vector<std::string>;
using enum LdapAttribute;
using Kind = LdapModification::Kind;

const V kClasses = {"top", "person", "organizationalPerson", "inetOrgPerson"};

// The DN uses "ou=pb" in lower case, while held writes "ou=PB". A test can therefore tell which
// side's DN the plan used.
LdapEntry tableEntry(const std::string &uid, const std::string &cn, V phones = {})
{
    LdapEntry e;
    e.uid = uid;
    e.dn = "uid=" + uid + ",ou=pb,dc=x";
    e[ObjectClass] = kClasses;
    e[Uid] = {uid};
    e[Cn] = {cn};
    e[Sn] = {cn};
    e[TelephoneNumber] = std::move(phones);
    return e;
}

// The server's copy of a table entry, under the DN the server writes.
ServerEntry held(const LdapEntry &e)
{
    // Same uid and values as the table entry, under a DN that differs only in letter case.
    return {"uid=" + e.uid + ",ou=PB,dc=x", e.uid, e.values};
}

TEST(EntryModifications, NoneForAnEntryInStepWhateverTheOrderOfItsValues)
{
    const LdapEntry e = tableEntry("a", "A", {"1", "2"});
    LdapValues server = e.values;
    // LdapValues is indexed by the attribute's number, hence the size_t casts.
    server[std::size_t(TelephoneNumber)] = {"2", "1"};
    server[std::size_t(ObjectClass)] = {"inetorgperson", "TOP", "person", "organizationalPerson"};
    // The phone numbers are swapped and the object classes are reordered and in other letter case,
    // yet no modification is needed.
    EXPECT_TRUE(entryModifications(e, server).empty());
}

TEST(EntryModifications, ReplaceOnlyTheAttributesThatDiffer)
{
    LdapEntry e = tableEntry("a", "A", {"1"});
    e[Title] = {"Boss"};
    LdapValues server = e.values;
    // Cn differs only in case and still needs a Replace, unlike objectClass above.
    server[std::size_t(Cn)] = {"a"}; // letter case counts: the table's spelling wins
    server[std::size_t(TelephoneNumber)] = {"1", "2"};
    // Extra server values for TelephoneNumber become a Replace with just the table's "1". An
    // attribute the table lacks gets a Replace with no values.
    server[std::size_t(Mobile)] = {"+7 900"}; // the table has none: it goes
    server[std::size_t(Title)] = {};
    const std::vector<LdapModification> got = entryModifications(e, server);
    // EXPECT_EQ compares whole vectors, so order matters. The list comes out as Cn, Title,
    // TelephoneNumber, Mobile, not in the order the server values were set above.
    const std::vector<LdapModification> expected = {
        {Kind::Replace, Cn, {"A"}},
        {Kind::Replace, Title, {"Boss"}},
        {Kind::Replace, TelephoneNumber, {"1"}},
        {Kind::Replace, Mobile, {}},
    };
    EXPECT_EQ(got, expected);
}

TEST(EntryModifications, AddMissingObjectClassesAndKeepOthers)
{
    const LdapEntry e = tableEntry("a", "A");
    LdapValues server = e.values;
    server[std::size_t(ObjectClass)] = {"inetOrgPerson", "labeledURIObject"};
    // Only the missing classes are added, in kClasses order. labeledURIObject, which the table
    // lacks, gets no delete.
    const std::vector<LdapModification> expected = {
        {Kind::Add, ObjectClass, {"top", "person", "organizationalPerson"}}};
    EXPECT_EQ(entryModifications(e, server), expected);
}

TEST(PlanSync, AddsModifiesAndDeletesByUidInAnyLetterCase)
{
    const LdapEntry same = tableEntry("00000000000000aa", "Same");
    const LdapEntry changed = tableEntry("00000000000000bb", "Changed");
    const LdapEntry added = tableEntry("00000000000000cc", "Added");
    LdapEntry before = changed;
    before[Cn] = {"Before"};
    ServerEntry upper = held(same);
    upper.uid = "00000000000000AA";
    const ServerEntry gone = held(tableEntry("00000000000000dd", "Gone"));

    // "aa" meets the server's "AA" and is unchanged. "bb" differs in cn and is modified. "cc" is
    // missing on the server and is added. "dd" is missing from the table and is deleted.
    const SyncPlan plan = planSync({same, added, changed}, {gone, held(before), upper});
    EXPECT_EQ(plan.owned, 3u);
    EXPECT_EQ(plan.unchanged, 1u);
    ASSERT_EQ(plan.adds.size(), 1u);
    EXPECT_EQ(plan.adds[0].dn, added.dn);
    ASSERT_EQ(plan.modifies.size(), 1u);
    EXPECT_EQ(plan.modifies[0].dn, "uid=00000000000000bb,ou=PB,dc=x"); // the server's DN
    EXPECT_EQ(plan.modifies[0].modifications,
              (std::vector<LdapModification>{{Kind::Replace, Cn, {"Changed"}}}));
    EXPECT_EQ(plan.deletes, V{"uid=00000000000000dd,ou=PB,dc=x"});
    // One add, one modify and one delete.
    EXPECT_EQ(plan.operations(), 3u);
}

TEST(PlanSync, AnEmptyTableDeletesEveryOwnedEntry)
{
    // planSync deletes every server entry for an empty table. Stopping such a plan is left to
    // judgeDeletes.
    const SyncPlan plan = planSync({}, {held(tableEntry("1", "A")), held(tableEntry("2", "B"))});
    EXPECT_EQ(plan.deletes.size(), 2u);
    EXPECT_TRUE(plan.adds.empty());
}

struct GuardCase
{
    std::string name;
    std::size_t owned;
    std::size_t deletes;
    std::size_t tableEntries;
    // First field is the share of owned entries, in percent, that may be deleted. The second
    // allows deletes beyond it.
    DeleteGuard guard;
    GuardVerdict verdict;
};

void PrintTo(const GuardCase &c, std::ostream *os)
{
    *os << c.name;
}

class Guard : public ::testing::TestWithParam<GuardCase>
{
};

TEST_P(Guard, StopsLargeDeletesUnlessAllowed)
{
    const GuardCase &c = GetParam();
    SyncPlan plan;
    plan.owned = c.owned;
    // Only the owned count and the number of deletes are set, which are all these cases vary.
    plan.deletes.assign(c.deletes, "uid=x");
    EXPECT_EQ(judgeDeletes(plan, c.tableEntries, c.guard), c.verdict);
}

// Cases with {} show a default share of 10 percent: 100 of 1000 goes, 101 does not. Deleting the
// one owned entry is 100 percent. An empty table gets EmptyTable even with a share of 100 unless
// deletes are allowed. An empty table with nothing owned goes.
INSTANTIATE_TEST_SUITE_P(
    Cases, Guard,
    ::testing::Values(
        GuardCase{"no deletes", 100, 0, 100, {}, GuardVerdict::Go},
        GuardCase{"exactly the share", 1000, 100, 900, {}, GuardVerdict::Go},
        GuardCase{"one more than the share", 1000, 101, 899, {}, GuardVerdict::TooMany},
        GuardCase{"one of one", 1, 1, 5, {}, GuardVerdict::TooMany},
        GuardCase{"a share of 0", 1000, 1, 999, {0, false}, GuardVerdict::TooMany},
        GuardCase{"allowed", 1000, 999, 1, {10, true}, GuardVerdict::Go},
        GuardCase{"an empty table", 10, 10, 0, {100, false}, GuardVerdict::EmptyTable},
        GuardCase{"an empty table, allowed", 10, 10, 0, {10, true}, GuardVerdict::Go},
        GuardCase{"an empty table, an empty server", 0, 0, 0, {}, GuardVerdict::Go}),
    [](const auto &info) { return testtext::phraseName(info.param.name); });

} // namespace
} // namespace telbase
