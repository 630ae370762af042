/*
 * Keeps a few open table files per statement state, most recently used first, with the sorted
 * orders built for each, and names those orders by their ORDER BY terms. table() refreshes a
 * cached entry and moves it to the front, dropping its orders when the file's identity changed. If
 * the entry cannot be kept, it opens the file anew and evicts the least recently used entry.
 */
#include "sql_table_cache.h"

#include <algorithm>

#include "codepage.h"

namespace dbe {

namespace {

// How many tables a state keeps open with their orders.
constexpr size_t kMaxTables = 4;
// How many orders a table keeps.
constexpr size_t kMaxOrders = 4;

} // namespace

void SqlTable::keepOrder(const std::string &key, Order order)
{
    // At the limit all orders are dropped at once, not just one. emplace leaves an existing entry
    // for the same key in place.
    if (orders.size() >= kMaxOrders)
        orders.clear();
    orders.emplace(key, std::move(order));
}

std::string orderKey(const std::vector<SortTerm> &terms)
{
    std::string key;
    for (const SortTerm &t : terms) {
        // Field 2 descending then field 0 ascending gives "2d,0a,".
        key += std::to_string(t.field);
        key += t.descending ? 'd' : 'a';
        key += ',';
    }
    return key;
}

Status TableCache::table(const std::string &path, std::shared_ptr<SqlTable> &out)
{
    auto it = std::find_if(m_tables.begin(), m_tables.end(),
                           [&](const auto &e) { return e.first == path; });
    if (it != m_tables.end()) {
        std::shared_ptr<SqlTable> t = it->second;
        // Taken out first, so it goes back in at the front or stays out when the file must be
        // reopened.
        m_tables.erase(it);
        if (!t->file->replacedOnDisk() && t->file->refresh()) {
            if (!(t->file->identity() == t->identity)) {
                t->orders.clear();
                t->identity = t->file->identity();
            }
            m_tables.insert(m_tables.begin(), {path, t});
            out = std::move(t);
            return Status::ok();
        }
        // Replaced, gone or re-laid out: open it anew below; cursors keep the old one.
    }
    std::unique_ptr<DbfFile> file;
    Status s = DbfFile::open(path, false, file);
    if (!s)
        return s;
    auto t = std::make_shared<SqlTable>();
    // The collation gets the file's code-page table, or null when isIdentityTable holds for it.
    t->collation = Collation(isIdentityTable(file->toCp1251()) ? nullptr : file->toCp1251());
    t->identity = file->identity();
    t->file = std::move(file);
    m_tables.insert(m_tables.begin(), {path, t});
    // Drops the least recently used table; a cursor holding its shared_ptr keeps it open.
    if (m_tables.size() > kMaxTables)
        m_tables.pop_back();
    out = std::move(t);
    return Status::ok();
}

} // namespace dbe
