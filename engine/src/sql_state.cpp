/*
 * Runs one SELECT: it parses the statement, takes the table from the cache, resolves the selected
 * and ORDER BY fields, binds the condition, then filters the records that are not deleted in a
 * scan. Without ORDER BY, the rows of each scan part are joined in part order. With ORDER BY, a
 * cached order for the same terms is walked against a bitmap of the selected records. With a
 * condition and no cached order, only the matches are sorted. Otherwise the full order is built in
 * the filtering pass and cached. The new cursor belongs to m_cursors until closeCursor or the
 * destructor frees it.
 */
#include "sql_state.h"

#include <memory>
#include <new>

#include "dbf_format.h"
#include "engine_handle.h"
#include "sql_errors.h"
#include "sql_eval.h"
#include "sql_parser.h"
#include "sql_scan.h"

namespace dbe {

SqlState::~SqlState()
{
    // Frees every cursor still registered; a caller's pointer to one of them is dangling after
    // this.
    for (dbe_cursor *c : m_cursors)
        delete c;
}

void SqlState::closeCursor(dbe_cursor *cursor)
{
    // erase returns how many entries it removed, so a pointer not registered here, or already
    // closed, is not deleted again.
    if (m_cursors.erase(cursor))
        delete cursor;
}

Status SqlState::query(dbe_engine *engine, const char *sql, const dbe_param *params,
                       size_t paramCount, dbe_cursor *&out)
{
    // Cleared first so every failure return leaves `out` null.
    out = nullptr;
    sql::SelectStatement stmt;
    Status s = sql::parseSelect(sql, stmt);
    if (!s)
        return s;
    std::shared_ptr<SqlTable> t;
    s = m_tables.table(stmt.table, t);
    if (!s)
        return s;
    const std::vector<FieldInfo> &fields = t->file->fields();

    // Held by unique_ptr so each early error return frees it; it is released into m_cursors only
    // on success.
    auto cursor = std::make_unique<dbe_cursor>();
    cursor->engine = engine;
    cursor->table = t;
    if (stmt.allFields) {
        for (size_t i = 0; i < fields.size(); ++i)
            cursor->fields.push_back(int(i));
    } else {
        for (const std::string &name : stmt.fields) {
            const int f = sql::findField(fields, name);
            // A negative index means no field by that name; the whole statement fails.
            if (f < 0)
                return sqlerr::invalidField(name);
            cursor->fields.push_back(f);
        }
    }
    std::unique_ptr<sql::Predicate> where;
    if (stmt.where) {
        sql::BindContext ctx;
        ctx.fields = &fields;
        ctx.collation = &t->collation;
        ctx.params = params;
        ctx.paramCount = paramCount;
        s = sql::bindCondition(*stmt.where, ctx, where);
        if (!s)
            return s;
    }
    std::vector<SortTerm> terms;
    for (const sql::OrderTerm &o : stmt.orderBy) {
        SortTerm term;
        term.field = sql::findField(fields, o.field);
        if (term.field < 0)
            return sqlerr::invalidField(o.field);
        // A field whose value kind is None cannot be ordered, so it is reported as a type mismatch
        // rather than sorted.
        if (valueKind(fields[size_t(term.field)]) == ValueKind::None)
            return sqlerr::typeMismatch("Field: " + o.field);
        term.descending = o.descending;
        terms.push_back(term);
    }

    const uint32_t n = t->file->recordCount();
    // One bit per record, allocated only with ORDER BY: for n = 100 it is (100 + 63) / 64 = 2
    // words, and record index 70 sets bit 6 of word 1.
    std::vector<uint64_t> selected;
    uint32_t counts[kScanParts] = {};
    std::vector<uint32_t> partRows[kScanParts]; // without ORDER BY, in record order
    try {
        if (!terms.empty())
            selected.assign((size_t(n) + 63) / 64, 0);
        // Skips deleted records and those whose condition is False or unknown. counts and partRows
        // are indexed by the scan part, so each part writes its own entries.
        auto select = [&](unsigned part, uint32_t i, const uint8_t *rec) {
            if (rec[0] == dbf::kDeletedFlag)
                return;
            if (where && where->test(rec) != sql::Tri::True)
                return;
            ++counts[part];
            if (terms.empty())
                partRows[part].push_back(i + 1);
            else
                selected[i / 64] |= uint64_t(1) << (i % 64);
        };
        if (terms.empty()) {
            s = scanRecords(*t->file, n, select);
            if (!s)
                return s;
            // Parts cover ascending record ranges, so joining them part by part keeps record
            // order.
            cursor->rows = std::move(partRows[0]);
            for (unsigned p = 1; p < kScanParts; ++p)
                cursor->rows.insert(cursor->rows.end(), partRows[p].begin(), partRows[p].end());
        } else {
            // The order comes from the cache, or is built in the pass that filters.
            const std::string key = orderKey(terms);
            std::shared_ptr<const std::vector<uint32_t>> order;
            // A cached order includes deleted records, so the scan with `select` is still needed
            // to pick the current matches.
            auto found = t->orders.find(key);
            if (found != t->orders.end()) {
                order = found->second;
                s = scanRecords(*t->file, n, select);
            } else if (where) {
                // No order to reuse: sorting only the matches is far cheaper than
                // ordering the whole table; the full order is built by a statement
                // without a condition.
                s = sortMatching(
                    *t->file, t->collation, terms,
                    [&](const uint8_t *rec) {
                        return rec[0] != dbf::kDeletedFlag && where->test(rec) == sql::Tri::True;
                    },
                    cursor->rows);
                if (!s)
                    return s;
                out = cursor.get();
                m_cursors.insert(cursor.release());
                return Status::ok();
            } else {
                auto built = std::make_shared<std::vector<uint32_t>>();
                // `select` is the visitor, so filtering happens in the same pass that reads the
                // sort values. The order is cached only when the build succeeded.
                s = buildOrder(*t->file, t->collation, terms, *built, select);
                if (s)
                    t->keepOrder(key, built);
                order = std::move(built);
            }
            if (!s)
                return s;
            uint32_t count = 0;
            for (uint32_t c : counts)
                count += c;
            cursor->rows.reserve(count);
            // Orders hold record numbers from 1, so record number 1 is bit 0. The i < n test keeps
            // a number past the bitmap from being read.
            for (uint32_t recno : *order) {
                const uint32_t i = recno - 1;
                if (i < n && (selected[i / 64] >> (i % 64)) & 1)
                    cursor->rows.push_back(recno);
            }
        }
    } catch (const std::bad_alloc &) {
        return sqlerr::noMemory();
    }
    // Gives back any spare capacity for the cursor's lifetime.
    cursor->rows.shrink_to_fit();
    out = cursor.get();
    m_cursors.insert(cursor.release());
    return Status::ok();
}

} // namespace dbe
