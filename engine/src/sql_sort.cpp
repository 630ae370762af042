#include "sql_sort.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include "sql_errors.h"
#include "sql_eval.h"
#include "sql_scan.h"

namespace dbe {

namespace {

// Orders of at least this many records are sorted in two halves at once.
constexpr size_t kParallelSortRecords = 65536;

// An order key for a number: unsigned order equals numeric order, empty first.
uint64_t numberKey(double v)
{
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    return (bits >> 63) ? ~bits : bits | (uint64_t(1) << 63);
}

// Characters of the first term's key held in each item, in words of 8.
constexpr size_t kKeyWords = 4;

struct SortItem
{
    uint64_t key[kKeyWords]; // the first term's leading weights (or its number)
    uint32_t index;          // record index from 0
    uint32_t slot;           // where the item's values are in the sort columns
};

bool keyLess(const SortItem &a, const SortItem &b)
{
    for (size_t w = 0; w < kKeyWords; ++w) {
        if (a.key[w] != b.key[w])
            return a.key[w] < b.key[w];
    }
    return a.index < b.index;
}

bool sameKey(const SortItem &a, const SortItem &b)
{
    for (size_t w = 0; w < kKeyWords; ++w) {
        if (a.key[w] != b.key[w])
            return false;
    }
    return true;
}

// The sort keys of one term over all records.
struct SortColumn
{
    bool numeric = false;
    bool descending = false;
    size_t width = 0;
    std::vector<uint8_t> text;   // width bytes per record (text terms)
    std::vector<double> numbers; // per record; -inf for an empty value (numeric terms)
};

// Sizes the columns for `n` slots, one per term.
void prepareColumns(const std::vector<FieldInfo> &fields, const std::vector<SortTerm> &terms,
                    size_t n, std::vector<SortColumn> &columns)
{
    columns.assign(terms.size(), SortColumn());
    for (size_t t = 0; t < terms.size(); ++t) {
        const FieldInfo &f = fields[size_t(terms[t].field)];
        SortColumn &c = columns[t];
        c.numeric = sql::isNumericField(f);
        c.descending = terms[t].descending;
        c.width = size_t(f.length);
        if (c.numeric)
            c.numbers.resize(n);
        else
            c.text.resize(n * c.width);
    }
}

// Stores the value of term `t` for `slot` from the field's bytes.
void storeValue(const FieldInfo &f, SortColumn &c, size_t slot, const uint8_t *value)
{
    if (c.numeric) {
        double v;
        c.numbers[slot] = sql::fieldNumber(f, value, v) ? v : -HUGE_VAL;
    } else {
        std::memcpy(c.text.data() + slot * c.width, value, c.width);
    }
}

// Fills an item's leading key from the first column's value at its slot.
void fillKey(const Collation &collation, const SortColumn &c0, SortItem &item)
{
    if (c0.numeric) {
        item.key[0] = numberKey(c0.numbers[item.slot]);
        for (size_t w = 1; w < kKeyWords; ++w)
            item.key[w] = 0;
    } else {
        collation.prefixKey(c0.text.data() + size_t(item.slot) * c0.width, c0.width, item.key,
                            kKeyWords);
    }
    if (c0.descending) {
        for (uint64_t &w : item.key)
            w = ~w;
    }
}

// Sorts items (keys filled) by the whole terms; ties by record index.
void sortItems(const Collation &collation, const std::vector<SortColumn> &columns,
               std::vector<SortItem> &items)
{
    // First by the keys held in the items alone (no look into the columns, so the sort
    // stays in cache); ties by record order.
    if (items.size() >= kParallelSortRecords) {
        const auto mid = items.begin() + std::ptrdiff_t(items.size() / 2);
        runBeside([&] { std::sort(items.begin(), mid, keyLess); },
                  [&] { std::sort(mid, items.end(), keyLess); });
        std::inplace_merge(items.begin(), mid, items.end(), keyLess);
    } else {
        std::sort(items.begin(), items.end(), keyLess);
    }

    // Then each run of equal keys by the whole terms, unless the run is already in order:
    // one numeric term (the key is the number), or one text term whose values in the
    // run are the same bytes.
    auto termCompare = [&](const SortColumn &c, uint32_t a, uint32_t b) {
        int cmp;
        if (c.numeric) {
            const double va = c.numbers[a], vb = c.numbers[b];
            cmp = va < vb ? -1 : (va > vb ? 1 : 0);
        } else {
            cmp = collation.compare(c.text.data() + size_t(a) * c.width, c.width,
                                    c.text.data() + size_t(b) * c.width, c.width);
        }
        return c.descending ? -cmp : cmp;
    };
    auto fullLess = [&](const SortItem &a, const SortItem &b) {
        for (const SortColumn &c : columns) {
            const int cmp = termCompare(c, a.slot, b.slot);
            if (cmp != 0)
                return cmp < 0;
        }
        return a.index < b.index;
    };
    const SortColumn &c0 = columns[0];
    for (size_t runStart = 0; runStart < items.size();) {
        size_t runEnd = runStart + 1;
        while (runEnd < items.size() && sameKey(items[runStart], items[runEnd]))
            ++runEnd;
        if (runEnd - runStart > 1) {
            bool ordered = columns.size() == 1 && c0.numeric;
            if (columns.size() == 1 && !c0.numeric) {
                const uint8_t *first = c0.text.data() + size_t(items[runStart].slot) * c0.width;
                ordered = true;
                for (size_t k = runStart + 1; k < runEnd && ordered; ++k) {
                    const uint8_t *other = c0.text.data() + size_t(items[k].slot) * c0.width;
                    ordered = std::memcmp(first, other, c0.width) == 0;
                }
            }
            if (!ordered)
                std::sort(items.begin() + std::ptrdiff_t(runStart),
                          items.begin() + std::ptrdiff_t(runEnd), fullLess);
        }
        runStart = runEnd;
    }
}

} // namespace

Status buildOrder(DbfFile &file, const Collation &collation, const std::vector<SortTerm> &terms,
                  std::vector<uint32_t> &order, const RecordVisitor &visit)
{
    const uint32_t n = file.recordCount();
    const std::vector<FieldInfo> &fields = file.fields();
    std::vector<SortColumn> columns;
    std::vector<SortItem> items;
    try {
        prepareColumns(fields, terms, n, columns);
        items.resize(n);
    } catch (const std::bad_alloc &) {
        return sqlerr::noMemory();
    }

    uint32_t seen = 0;
    Status s = scanRecords(
        file, n,
        [&](unsigned part, uint32_t i, const uint8_t *rec) {
            if (visit)
                visit(part, i, rec);
            for (size_t t = 0; t < terms.size(); ++t) {
                const FieldInfo &f = fields[size_t(terms[t].field)];
                storeValue(f, columns[t], i, rec + f.offset);
            }
            SortItem &item = items[i];
            item.index = i;
            item.slot = i;
            fillKey(collation, columns[0], item);
        },
        &seen);
    if (!s)
        return s;
    items.resize(seen);
    sortItems(collation, columns, items);

    try {
        order.resize(items.size());
    } catch (const std::bad_alloc &) {
        return sqlerr::noMemory();
    }
    for (size_t i = 0; i < items.size(); ++i)
        order[i] = items[i].index + 1;
    return Status::ok();
}

Status sortMatching(DbfFile &file, const Collation &collation, const std::vector<SortTerm> &terms,
                    const RecordFilter &accept, std::vector<uint32_t> &rows)
{
    const uint32_t n = file.recordCount();
    const std::vector<FieldInfo> &fields = file.fields();
    size_t rawWidth = 0;
    for (const SortTerm &t : terms)
        rawWidth += size_t(fields[size_t(t.field)].length);

    // Each part keeps its matches' indices and the raw bytes of their sort fields.
    struct Matches
    {
        std::vector<uint32_t> index;
        std::vector<uint8_t> raw;
    };
    Matches parts[kScanParts];
    std::atomic<bool> outOfMemory{false};
    Status s = scanRecords(file, n, [&](unsigned part, uint32_t i, const uint8_t *rec) {
        if (!accept(rec))
            return;
        Matches &m = parts[part];
        try {
            m.index.push_back(i);
            for (const SortTerm &t : terms) {
                const FieldInfo &f = fields[size_t(t.field)];
                m.raw.insert(m.raw.end(), rec + f.offset, rec + f.offset + f.length);
            }
        } catch (const std::bad_alloc &) {
            outOfMemory = true; // reported after the scan
        }
    });
    if (!s)
        return s;
    if (outOfMemory)
        return sqlerr::noMemory();

    size_t total = 0;
    for (const Matches &m : parts)
        total += m.index.size();
    std::vector<SortColumn> columns;
    std::vector<SortItem> items;
    try {
        prepareColumns(fields, terms, total, columns);
        items.resize(total);
        rows.clear();
        rows.reserve(total);
    } catch (const std::bad_alloc &) {
        return sqlerr::noMemory();
    }
    // Parts cover ascending ranges, so part by part is record order.
    size_t slot = 0;
    for (Matches &m : parts) {
        for (size_t k = 0; k < m.index.size(); ++k, ++slot) {
            const uint8_t *raw = m.raw.data() + k * rawWidth;
            for (size_t t = 0; t < terms.size(); ++t) {
                const FieldInfo &f = fields[size_t(terms[t].field)];
                storeValue(f, columns[t], slot, raw);
                raw += f.length;
            }
            SortItem &item = items[slot];
            item.index = m.index[k];
            item.slot = uint32_t(slot);
            fillKey(collation, columns[0], item);
        }
        m = Matches();
    }
    sortItems(collation, columns, items);
    for (const SortItem &item : items)
        rows.push_back(item.index + 1);
    return Status::ok();
}

} // namespace dbe
