/*
 * Wraps an open DbfFile for an editor. It keeps a cached, ascending list of live record numbers,
 * navigates by that list, and makes record-locked edits. ensureIndex rebuilds the list whenever
 * the file's identity differs from the one it was built against. Writes made here patch the list
 * and adopt the new identity instead of dropping it. Navigation re-reads the record it found and
 * rebuilds once if that record turned out deleted. update and remove lock the record, check the
 * file was not replaced, and re-read it first. append takes the header lock and may reopen a file
 * replaced at the path, but only while m_numbered is false.
 */
#include "dbf_table.h"

#include <algorithm>
#include <cstring>

#include "dbf_errors.h"
#include "dbf_format.h"

namespace dbe {

namespace {
// Records per block when scanning deleted flags: a few MB per read.
constexpr size_t kScanBlockBytes = 4u << 20;
// How often an append opens a table again that others keep replacing (packs in a row).
constexpr int kReopenTries = 3;
} // namespace

// Releases the record lock on destruction only when acquire took it. A lock the caller already
// holds through lock() therefore survives the write.
class Table::WriteLock
{
public:
    WriteLock(DbfFile &file, uint32_t recno) : m_file(file), m_recno(recno) {}
    ~WriteLock()
    {
        if (m_took)
            m_file.unlockRecord(m_recno);
    }
    Status acquire()
    {
        if (m_file.holdsRecordLock(m_recno))
            return Status::ok();
        Status s = m_file.lockRecord(m_recno);
        m_took = s.isOk();
        return s;
    }

private:
    DbfFile &m_file;
    uint32_t m_recno;
    bool m_took = false;
};

namespace {
// Holds the header lock for one append, released by the destructor only when acquire succeeded.
class HeaderLock
{
public:
    explicit HeaderLock(DbfFile &file) : m_file(file) {}
    ~HeaderLock()
    {
        if (m_took)
            m_file.unlockHeader();
    }
    Status acquire()
    {
        Status s = m_file.lockHeader();
        m_took = s.isOk();
        return s;
    }

private:
    DbfFile &m_file;
    bool m_took = false;
};
} // namespace

Status Table::open(FileSystem &fs, const std::string &path, std::unique_ptr<Table> &out)
{
    std::unique_ptr<Table> t(new Table());
    Status s = DbfFile::open(fs, path, true, t->m_file);
    if (!s)
        return s;
    t->m_fs = &fs;
    t->m_openedAs = path;
    out = std::move(t);
    return Status::ok();
}

Status Table::refresh(uint32_t &count)
{
    Status s = m_file->refresh();
    if (!s)
        return s;
    count = m_file->recordCount();
    return Status::ok();
}

Status Table::ensureIndex()
{
    Status s = m_file->refresh();
    if (!s)
        return s;
    // The refresh above brings the identity up to date, so a matching identity means the list
    // still describes the file.
    if (m_indexValid && m_file->identity() == m_indexedAs)
        return Status::ok();
    m_indexValid = false;
    m_live.clear();
    const uint32_t total = m_file->recordCount();
    const uint32_t rl = m_file->recordLength();
    // For example, 4 MiB divided by 100-byte records gives 41943 records per read. A record longer
    // than 4 MiB still reads one at a time.
    const uint32_t block = uint32_t(std::max<size_t>(1, kScanBlockBytes / rl));
    try {
        // Huge counts can throw bad_alloc here or in push_back. The catch empties the list and
        // leaves the index invalid.
        m_live.reserve(total);
        for (uint32_t first = 0; first < total; first += block) {
            uint32_t got = 0;
            s = m_file->readRecords(first, std::min(block, total - first), m_buf, got);
            if (!s)
                return s;
            const uint8_t *p = m_buf.data();
            for (uint32_t i = 0; i < got; ++i, p += rl) {
                // Record numbers are 1-based: entry i of a block starting at first is record first
                // + i + 1.
                if (*p != dbf::kDeletedFlag)
                    m_live.push_back(first + i + 1);
            }
            if (got < std::min(block, total - first))
                break; // shortened meanwhile: what it holds now is all there is
        }
    } catch (const std::bad_alloc &) {
        m_live.clear();
        return dbferr::noMemory();
    }
    // Marked valid only after a whole scan, so an early return above leaves the index to be
    // rebuilt next time.
    m_indexValid = true;
    m_indexedAs = m_file->identity();
    return Status::ok();
}

Status Table::verify(uint32_t recno, bool &live)
{
    std::vector<uint8_t> rec;
    Status s = m_file->readRecord(recno, rec);
    // rec[0] is read only after a successful read. A record that is gone (DBE_NOTFOUND) counts as
    // not live without an error, so the caller rebuilds.
    live = s.isOk() && rec[0] != dbf::kDeletedFlag;
    return s.code() == DBE_NOTFOUND ? Status::ok() : s;
}

Status Table::liveCount(uint32_t &count)
{
    Status s = ensureIndex();
    if (!s)
        return s;
    count = uint32_t(m_live.size());
    return Status::ok();
}

Status Table::liveRecords(uint32_t *out, size_t capacity, size_t &count)
{
    // Set before any work, even if it fails: a record number has passed in, so reopenReplaced will
    // no longer swap the file.
    m_numbered = true;
    Status s = ensureIndex();
    if (!s)
        return s;
    count = m_live.size();
    // A null `out` asks only for the count.
    if (out)
        std::copy_n(m_live.begin(), std::min(capacity, count), out);
    return Status::ok();
}

Status Table::seek(uint32_t from, int direction, uint32_t &recno)
{
    m_numbered = true;
    if (direction != 1 && direction != -1)
        return dbferr::misuse("Seek direction must be +1 or -1.");
    // A change that left the identity as it was (same size, within one clock tick) is
    // caught by reading the flag of the record found; then the index is built again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        Status s = ensureIndex();
        if (!s)
            return s;
        // Forward, upper_bound finds the first entry greater than `from`. Backward, lower_bound
        // then one step back finds the last entry less than it. With live records {2, 5, 9} and
        // from = 5, that gives 9 and 2.
        auto it = direction > 0 ? std::upper_bound(m_live.begin(), m_live.end(), from)
                                : std::lower_bound(m_live.begin(), m_live.end(), from);
        if (direction > 0 && it == m_live.end())
            return dbferr::noFurtherRecord();
        if (direction < 0) {
            if (it == m_live.begin())
                return dbferr::noFurtherRecord();
            --it;
        }
        bool live = false;
        s = verify(*it, live);
        if (!s)
            return s;
        if (live) {
            recno = *it;
            return Status::ok();
        }
        // The list was stale. The second pass rebuilds it, and a stale hit twice in a row gives
        // tooBusy.
        m_indexValid = false;
    }
    return dbferr::tooBusy();
}

Status Table::nth(uint32_t n, uint32_t &recno)
{
    m_numbered = true;
    for (int attempt = 0; attempt < 2; ++attempt) {
        Status s = ensureIndex();
        if (!s)
            return s;
        // n counts from 0, so n = 0 is the first live record.
        if (n >= m_live.size())
            return dbferr::noNthRecord(n, m_live.size());
        bool live = false;
        s = verify(m_live[n], live);
        if (!s)
            return s;
        if (live) {
            recno = m_live[n];
            return Status::ok();
        }
        m_indexValid = false;
    }
    return dbferr::tooBusy();
}

Status Table::readFresh(uint32_t recno, std::vector<uint8_t> &record)
{
    if (recno == 0)
        return dbferr::noRecord(recno);
    // The header is re-read only for numbers beyond the known count; readRecord reports numbers
    // still absent.
    if (recno > m_file->recordCount()) {
        Status s = m_file->refresh();
        if (!s)
            return s;
    }
    return m_file->readRecord(recno, record);
}

Status Table::isDeleted(uint32_t recno, bool &deleted)
{
    m_numbered = true;
    std::vector<uint8_t> rec;
    Status s = readFresh(recno, rec);
    if (!s)
        return s;
    deleted = rec[0] == dbf::kDeletedFlag;
    return Status::ok();
}

Status Table::text(uint32_t recno, int field, std::string &out)
{
    m_numbered = true;
    if (field < 0 || size_t(field) >= m_file->fields().size())
        return dbferr::misuse("Field number " + std::to_string(field) + " is out of range.");
    Status s = readFresh(recno, m_buf);
    if (!s)
        return s;
    m_file->decodeText(m_buf.data(), 1);
    const FieldInfo &f = m_file->fields()[size_t(field)];
    return m_file->cellText(f, m_buf.data(), out);
}

Status Table::lock(uint32_t recno)
{
    m_numbered = true;
    if (readOnly())
        return dbferr::readOnly(m_file->path());
    std::vector<uint8_t> rec;
    Status s = readFresh(recno, rec);
    if (!s)
        return s;
    // Whether the lock was held before decides, on failure, whether this call releases it.
    const bool held = m_file->holdsRecordLock(recno);
    s = m_file->lockRecord(recno);
    if (!s)
        return s;
    // Someone may have deleted it between our read and the lock.
    s = m_file->readRecord(recno, rec);
    if (s && rec[0] == dbf::kDeletedFlag)
        s = dbferr::deleted();
    // A failed re-read or a deleted record releases only a lock taken by this call.
    if (!s && !held)
        m_file->unlockRecord(recno);
    return s;
}

void Table::unlock(uint32_t recno)
{
    m_numbered = true;
    m_file->unlockRecord(recno);
}

Status Table::encodeRow(const char *const *values, bool keepNull, std::vector<uint8_t> &record)
{
    // With keepNull, a null value leaves its field's stored bytes. Without it, null is encoded as
    // "".
    std::vector<uint8_t> out = record;
    const auto &fields = m_file->fields();
    for (size_t i = 0; i < fields.size(); ++i) {
        const char *v = values[i];
        if (!v && keepNull)
            continue;
        Status s =
            encodeValue(fields[i], v ? v : "", m_file->codePage(), out.data() + fields[i].offset);
        if (!s)
            return s;
    }
    record = std::move(out);
    return Status::ok();
}

Status Table::checkNotReplaced()
{
    if (m_file->replacedOnDisk())
        return dbferr::replaced(m_file->path());
    return Status::ok();
}

Status Table::update(uint32_t recno, const char *const *values)
{
    m_numbered = true;
    if (readOnly())
        return dbferr::readOnly(m_file->path());
    if (!values)
        return dbferr::misuse("No values given.");
    // Everything is validated before anything is locked or written.
    const auto &fields = m_file->fields();
    // Encoding runs before the lock, so a bad value fails without ever taking a lock.
    std::vector<uint8_t> staged(m_file->recordLength(), ' ');
    Status s = encodeRow(values, true, staged);
    if (!s)
        return s;
    WriteLock guard(*m_file, recno);
    bool indexCurrent = false;
    std::vector<uint8_t> rec;
    s = lockAndReadLive(guard, recno, indexCurrent, rec);
    if (!s)
        return s;
    // Only the given fields are copied. The others keep the bytes re-read under the lock,
    // including another user's changes.
    for (size_t i = 0; i < fields.size(); ++i) {
        if (!values[i])
            continue;
        std::memcpy(rec.data() + fields[i].offset, staged.data() + fields[i].offset,
                    size_t(fields[i].length));
        // A value written is no longer null.
        if (fields[i].nullMask)
            rec[size_t(fields[i].nullByte)] &= uint8_t(~fields[i].nullMask);
    }
    s = m_file->writeRecord(recno, rec.data());
    if (!s)
        return s;
    // A write that keeps the record live does not change the list, so a list current before it
    // adopts the new identity.
    if (indexCurrent)
        m_indexedAs = m_file->identity();
    return Status::ok();
}

Status Table::append(const char *const *values, size_t count, uint32_t &firstRecno)
{
    if (readOnly())
        return dbferr::readOnly(m_file->path());
    if (count > 0 && !values)
        return dbferr::misuse("No values given.");
    const size_t rl = m_file->recordLength();
    const size_t nf = m_file->fields().size();
    // The whole batch's bytes must fit in 32 bits; with 1000-byte records, at most 4294967 rows.
    if (count > UINT32_MAX / rl)
        return dbferr::tableFull();
    std::vector<uint8_t> rows;
    try {
        rows.assign(count * rl, ' ');
    } catch (const std::bad_alloc &) {
        return dbferr::noMemory();
    }
    std::vector<uint8_t> rec(rl, ' ');
    for (size_t r = 0; r < count; ++r) {
        // Each row starts blank, and encodeRow writes every field.
        std::fill(rec.begin(), rec.end(), ' ');
        Status s = encodeRow(values + r * nf, false, rec);
        if (!s)
            return s.addLine("Row " + std::to_string(r + 1) + " of the append.");
        std::memcpy(rows.data() + r * rl, rec.data(), rl);
    }
    // The lock waits for other writers a moment, and checks that the file is still the
    // one at the path.
    for (int reopened = 0;; ++reopened) {
        Status s;
        {
            HeaderLock guard(*m_file);
            s = guard.acquire();
            if (s) {
                s = appendLocked(rows.data(), uint32_t(count), firstRecno);
                // A successful append hands out record numbers, so it counts as numbering too.
                m_numbered = m_numbered || s.isOk();
                return s;
            }
        }
        // New entries belong to the table, not to the file it was: one replaced by a pack
        // is opened again and they go there.
        if (reopened >= kReopenTries || !m_file->replacedOnDisk() || !reopenReplaced())
            return s;
    }
}

Status Table::appendLocked(const uint8_t *rows, uint32_t count, uint32_t &firstRecno)
{
    Status s = m_file->refresh();
    if (!s)
        return s;
    // With no rows, the caller still learns the number the next row would get.
    if (count == 0) {
        firstRecno = m_file->recordCount() + 1;
        return Status::ok();
    }
    // Measured before the write, so the list is extended only when it matched the file as it was.
    const bool indexCurrent = m_indexValid && m_file->identity() == m_indexedAs;
    s = m_file->appendRecords(rows, count, firstRecno);
    if (!s) {
        m_indexValid = false;
        return s;
    }
    if (indexCurrent) {
        for (uint32_t i = 0; i < count; ++i)
            m_live.push_back(firstRecno + i);
        m_indexedAs = m_file->identity();
    } else {
        m_indexValid = false;
    }
    return Status::ok();
}

bool Table::reopenReplaced()
{
    // A lock held on the old file (an edit under way) would be lost without a word, and a
    // record number the caller holds would name another entry.
    if (m_numbered || m_file->holdsLocks() || !m_fs)
        return false;
    std::unique_ptr<DbfFile> fresh;
    // The new file must be writable, or the append could not go there.
    if (!DbfFile::open(*m_fs, m_openedAs, true, fresh) || !fresh->writable())
        return false;
    const auto &was = m_file->fields(), &is = fresh->fields();
    // The layout counts as the same only when record length, code page and every field's name,
    // type, length, decimals and null mask match in order.
    bool same = fresh->recordLength() == m_file->recordLength() &&
                fresh->codePage() == m_file->codePage() && is.size() == was.size();
    for (size_t i = 0; same && i < is.size(); ++i) {
        same = is[i].name == was[i].name && is[i].type == was[i].type &&
               is[i].length == was[i].length && is[i].decimals == was[i].decimals &&
               is[i].nullMask == was[i].nullMask;
    }
    if (!same)
        return false;
    m_file = std::move(fresh);
    // The list described the old file and is rebuilt on next use.
    m_indexValid = false;
    return true;
}

Status Table::lockAndReadLive(WriteLock &guard, uint32_t recno, bool &indexCurrent,
                              std::vector<uint8_t> &rec)
{
    // The record is re-read under its lock: another user may have changed or deleted it
    // since it was last shown. A lock taken now checks that the file is still the one at
    // the path; one held since the edit began is checked here.
    Status s = guard.acquire();
    if (!s)
        return s;
    s = checkNotReplaced();
    if (!s)
        return s;
    s = m_file->refresh();
    if (!s)
        return s;
    // Measured before this call's own write, which later adopts the new identity only when this
    // holds.
    indexCurrent = m_indexValid && m_file->identity() == m_indexedAs;
    s = m_file->readRecord(recno, rec);
    if (!s)
        return s;
    // The guard releases a lock it took when this returns.
    if (rec[0] == dbf::kDeletedFlag)
        return dbferr::deleted();
    return Status::ok();
}

Status Table::remove(uint32_t recno)
{
    m_numbered = true;
    if (readOnly())
        return dbferr::readOnly(m_file->path());
    Status s;
    WriteLock guard(*m_file, recno);
    bool indexCurrent = false;
    std::vector<uint8_t> rec;
    s = lockAndReadLive(guard, recno, indexCurrent, rec);
    if (!s)
        return s;
    // Deleting only sets the flag byte; the record keeps its number and contents.
    rec[0] = dbf::kDeletedFlag;
    s = m_file->writeRecord(recno, rec.data());
    if (!s) {
        m_indexValid = false;
        return s;
    }
    if (indexCurrent) {
        // m_live is sorted, so a binary search finds the entry, and erasing it keeps the order.
        auto it = std::lower_bound(m_live.begin(), m_live.end(), recno);
        if (it != m_live.end() && *it == recno)
            m_live.erase(it);
        m_indexedAs = m_file->identity();
    } else {
        m_indexValid = false;
    }
    return Status::ok();
}

} // namespace dbe
