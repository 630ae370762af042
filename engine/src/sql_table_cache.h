#pragma once

// The tables the statements of one engine name, kept open with their sorted orders.
//
// A sorted order is the table's record numbers in the order of an ORDER BY, deleted
// records included, built once per state of the file (FileIdentity) and reused, so a
// repeated search only filters the table and walks the order. Filtering always reads the
// file as it is now, so a deleted or changed record is seen at once.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "collate.h"
#include "dbf.h"
#include "sql_sort.h"
#include "status.h"

namespace dbe {

// One table file kept open by the statement layer.
struct SqlTable
{
    using Order = std::shared_ptr<const std::vector<uint32_t>>;

    std::unique_ptr<DbfFile> file;
    Collation collation;   // of the file's code page
    FileIdentity identity; // the file state the orders were built for
    // ORDER BY key (orderKey) -> record numbers (from 1) in that order.
    std::map<std::string, Order> orders;

    // Keeps an order for later statements; a few are kept.
    void keepOrder(const std::string &key, Order order);
};

// The key of an order among a table's orders: "<field>a|d," per term.
std::string orderKey(const std::vector<SortTerm> &terms);

class TableCache
{
public:
    // The open table for a path, refreshed: reopened when replaced on disk, its orders
    // dropped when the file changed. Failures as DbfFile::open. A table reopened or
    // pushed out of the cache lives on while cursors hold it.
    Status table(const std::string &path, std::shared_ptr<SqlTable> &out);

private:
    // Tables most recently used first; a few are kept.
    std::vector<std::pair<std::string, std::shared_ptr<SqlTable>>> m_tables;
};

} // namespace dbe
