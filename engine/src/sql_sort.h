#pragma once

// Ordering a table's records by the terms of an ORDER BY: text by the Russian collation of
// collate.h, numbers by value, empty values first; ties keep record order.

#include <cstdint>
#include <functional>
#include <vector>

#include "collate.h"
#include "dbf.h"
#include "status.h"

namespace dbe {

// The ORDER BY terms of a statement, resolved to field indices.
struct SortTerm
{
    int field = 0;
    bool descending = false;
};

// Builds the order of every record of `file` (deleted ones included) by the terms; ties
// keep record order. Record numbers from 1. `visit` (may be empty) sees each record as the
// build reads it, so a caller can filter in the same pass; it is called from two threads
// at once for a large table (`part` 0 or 1 tells which), for distinct records.
using RecordVisitor = std::function<void(unsigned part, uint32_t index, const uint8_t *record)>;
Status buildOrder(DbfFile &file, const Collation &collation, const std::vector<SortTerm> &terms,
                  std::vector<uint32_t> &order, const RecordVisitor &visit = {});

// Record numbers (from 1) of the records `accept` takes, ordered by the terms; ties keep
// record order, as in buildOrder. Only the matches are sorted. `accept` is called from two
// threads at once for a large table, for distinct records.
using RecordFilter = std::function<bool(const uint8_t *record)>;
Status sortMatching(DbfFile &file, const Collation &collation, const std::vector<SortTerm> &terms,
                    const RecordFilter &accept, std::vector<uint32_t> &rows);

} // namespace dbe
