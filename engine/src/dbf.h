#pragma once

// Reading and writing one dBASE table file. This is the interface the statement layer and
// the table API read tables through.
//
// Thread use: one DbfFile is used by one thread at a time (as its engine handle is).
// Sharing between processes: any number of DbfFile objects, in this or other processes,
// may have the same file open; writers follow the record/header lock protocol below and
// readers never see a record that is not whole.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "codepage.h"
#include "dbf_field.h"
#include "dbf_memo.h"
#include "fileio.h"
#include "status.h"

namespace dbe {

// What identifies a state of a table file, for caches built over it: any write through
// this engine moves the header's write sequence number (and changes the count, size or
// modification time as well, which is what a write by another tool changes); replacing
// the file changes the inode.
struct FileIdentity
{
    uint64_t size = 0;
    int64_t mtimeNs = 0;
    uint32_t headerCount = 0;
    uint16_t writeSequence = 0;
    uint64_t inode = 0;
    uint64_t device = 0;

    bool operator==(const FileIdentity &) const = default;
};

class DbfFile
{
public:
    ~DbfFile();
    DbfFile(const DbfFile &) = delete;
    DbfFile &operator=(const DbfFile &) = delete;

    // Opens a table file. The path is 1251 text, found on disk as resolvePath() tells (its
    // UTF-8 form, the bytes as given, or a name differing only in letter case); a path
    // without a folder is relative to the current folder. With wantWrite the file opens for writing
    // when it can be written, else read-only without an error (see writable()). Failures:
    // DBE_NOTFOUND (no such file), DBE_IOERR, DBE_CORRUPT (not a dBASE table, or a damaged header;
    // the message says what is wrong). On success `out` owns the new object. `fs` must outlive it.
    static Status open(const std::string &path, bool wantWrite, std::unique_ptr<DbfFile> &out);
    static Status open(FileSystem &fs, const std::string &path, bool wantWrite,
                       std::unique_ptr<DbfFile> &out);

    // The path on disk as opened (UTF-8, after the letter-case match).
    const std::string &path() const { return m_path; }
    bool writable() const;

    uint8_t version() const { return m_version; }
    const std::vector<FieldInfo> &fields() const { return m_fields; }
    // Physical records that the file holds whole: min(header count, what the size holds).
    // Deleted records included. As of the last open/refresh.
    uint32_t recordCount() const { return m_recordCount; }
    // The record count as the header says it.
    uint32_t headerCount() const { return m_headerCount; }
    uint32_t recordLength() const { return m_recordLength; }
    uint32_t headerLength() const { return m_headerLength; }
    int codePage() const { return m_codePage; }
    uint8_t languageDriver() const { return m_languageDriver; }
    // Tables for converting the file's text to and from 1251 (static storage).
    const uint8_t *toCp1251() const { return toCp1251Table(m_codePage); }
    // Turns the text (C) fields of `count` whole records in place from UTF-8 into 1251, so
    // that everything after reads the records of a UTF-8 table as a 1251 table's (nothing
    // to do for a single-byte code page, whose bytes go through toCp1251() as read), and
    // a field whose null flag is set into its empty value. Call it on every record read
    // before its fields are compared or shown; never write one back.
    void decodeText(uint8_t *records, size_t count) const;
    // The display text (1251) of a field of a record that went through decodeText: as
    // displayText() has it, and for a memo field (M) the memo's text from the memo file,
    // at most kMaxCellBytes of it ("" when the table has no memo file).
    Status cellText(const FieldInfo &field, const uint8_t *record, std::string &out);
    static constexpr size_t kMaxCellBytes = 65535;
    FileIdentity identity() const { return m_identity; }

    // Re-reads the header (record count) and the identity from the open file. The field
    // layout is kept; a header whose layout changed fails with DBE_CORRUPT.
    Status refresh();
    // True when the path now names another file than the one open (replaced, e.g. by a
    // pack in another process), or no file at all.
    bool replacedOnDisk() const;
    // A number that changes whenever the file does, for a caller that polls a shared table:
    // from one read of the fixed header (write sequence number, record count) and the open
    // file's size, modification time and identity. Reads nothing else and changes nothing
    // here: the layout and the count stay as of the last refresh. `replaced` as
    // replacedOnDisk().
    Status stamp(uint64_t &stamp, bool &replaced);

    // Reads records [first, first + count) (0-based) into buf, reusing its capacity:
    // `got` whole records of recordLength() bytes each, byte 0 of each the deleted flag
    // ('*' deleted). Records past the end of what the file now holds are not returned
    // (got < count); a file shortened meanwhile is not an error. Each record comes back
    // whole, as it was before or after an edit that another user made meanwhile, never
    // half of each (the write sequence protocol of dbf_format.h). Reads in one call, so a
    // caller scanning a large table should ask for blocks of a few MB. It only reads (the
    // file at an offset, and this object's layout), so several threads may call it at
    // once with their own buffers while no one refreshes or writes through this object.
    Status readRecords(uint32_t first, uint32_t count, std::vector<uint8_t> &buf, uint32_t &got);
    // Reads one record by number (from 1). DBE_NOTFOUND when the file does not hold it.
    Status readRecord(uint32_t recno, std::vector<uint8_t> &record);

    // ---- Writing (the table API). All need writable(); else DBE_READONLY. ----
    //
    // Every lock taken for writing is followed by a look at the path: when it no longer
    // names this open file (a pack or another program replaced it), the lock is given
    // back and the call fails with "Table was replaced ...": nothing is ever written into
    // a file that the table no longer is. A file system that refuses locks fails with a
    // message naming the cause, and nothing is written.

    // Record lock (an edit): taken at once, or DBE_LOCKED "Record locked by another user."
    // at once when another user holds it; only while a pack or repair holds every record
    // is it waited for, as long as lockWait() allows. Taking a lock this object holds
    // succeeds.
    Status lockRecord(uint32_t recno);
    void unlockRecord(uint32_t recno);
    bool holdsRecordLock(uint32_t recno) const;
    // True while this object holds any lock (a record's, the header's or all).
    bool holdsLocks() const { return m_allLocked || m_headerLocked || !m_recordLocks.empty(); }
    // Header lock (appends): held for moments, so it is waited for with backoff as long as
    // lockWait() allows, then DBE_LOCKED "Table is locked by another user.".
    Status lockHeader();
    void unlockHeader();
    // The header and every record lock at once, so no one else can lock any (pack,
    // repair). Waited for while only moments hold it (an append); DBE_LOCKED at once when
    // another user holds a record lock (an edit may last long).
    Status lockAll();

    // Writes a whole record (recordLength() bytes, deleted flag included) over record
    // `recno` (from 1, at most recordCount()) and today's date into the header, in one
    // write section, then puts both on the disk. The caller holds its record lock (or all
    // locks). On failure the record and the date are put back as they were, and the
    // message's last line says whether that worked.
    Status writeRecord(uint32_t recno, const uint8_t *record);
    // Appends `count` whole records at the commit point of dbf_format.h: records and the
    // end-of-file mark past the count (over an interrupted append, if any), on the disk;
    // then the header's count and date, on the disk. The caller holds the header lock and
    // has refreshed. On failure the header counts what it did before. firstRecno gets the
    // number of the first new record.
    Status appendRecords(const uint8_t *records, uint32_t count, uint32_t &firstRecno);

    // The header's bytes as stored (headerLength() bytes, descriptors included).
    Status readHeaderBytes(std::vector<uint8_t> &out);
    // The open file itself, for whole-file operations that copy its access rights.
    File &handle() { return *m_file; }

    // How long a writer waits for a lock that another user holds for a moment. A few
    // seconds; tests may shorten it. Shared by every table of the process.
    static int lockWaitMs();
    static void setLockWaitMs(int ms);

private:
    DbfFile() = default;
    Status load(bool initial);
    // Takes a lock for writing: waited for (bounded) while `wait` says the holder is a
    // moment's; then checks that the path still names this file.
    Status lockForWrite(uint64_t offset, uint64_t length, bool waitAlways);
    Status checkStillAtPath();

    FileSystem *m_fs = nullptr;
    std::unique_ptr<File> m_file;
    std::unique_ptr<MemoFile> m_memo;
    std::string m_path;
    uint8_t m_version = 0;
    uint8_t m_languageDriver = 0;
    int m_codePage = kCodePage1251;
    uint32_t m_headerCount = 0;
    uint32_t m_recordCount = 0;
    uint32_t m_headerLength = 0;
    uint32_t m_recordLength = 0;
    std::vector<FieldInfo> m_fields;
    bool m_nullable = false; // a field has a null flag
    FileIdentity m_identity;
    std::vector<uint32_t> m_recordLocks; // sorted record numbers this object holds
    bool m_headerLocked = false;
    bool m_allLocked = false;
};

// One in-place write as readers must see it (dbf_format.h): begin() takes the write gate
// exclusively (waiting a moment for another writer) and makes the write sequence number
// odd; end() makes it even and gives the gate back, also after a failed write, and runs
// at destruction when not called. `path` names the table in messages.
class InPlaceWrite
{
public:
    InPlaceWrite(File &file, const std::string &path) : m_file(file), m_path(path) {}
    ~InPlaceWrite() { (void)end(); }
    InPlaceWrite(const InPlaceWrite &) = delete;
    InPlaceWrite &operator=(const InPlaceWrite &) = delete;

    Status begin();
    Status end();
    // The even number that end() leaves in the header.
    uint16_t sequenceAfter() const { return uint16_t(m_odd + 1); }

private:
    File &m_file;
    const std::string &m_path;
    bool m_gate = false;
    bool m_open = false;
    uint16_t m_odd = 0;
};

// Reads n bytes at offset of a table file so that no in-place write of another user is
// seen half done (the write sequence protocol of dbf_format.h). `got` as for File::readAt.
// Fails with DBE_LOCKED only when a writer holds the write gate beyond lockWaitMs().
Status readStable(File &file, uint64_t offset, void *buf, size_t n, size_t &got);

// Waits for a lock as writers do: tries, then backs off (a little more each time, with a
// jitter so that waiting writers do not retry in step) until `waitMs` have passed.
// Returns the last try's result; `error` as for File::tryLock.
LockResult lockWithWait(File &file, uint64_t offset, uint64_t length, bool exclusive, int waitMs,
                        int *error);

// Writes today's date (local time) at ymd as the header stores it: YY MM DD, YY = year - 1900.
void todayYmd(uint8_t *ymd);

// Parses a table header and its field descriptors from the first bytes of a file
// (`bytes` may hold more than the header). fileSize is the file's whole size. Fills the
// layout of `out` (no file attached). DBE_CORRUPT naming what is wrong. Exposed for the
// header fuzz target and the check.
struct DbfLayout
{
    uint8_t version = 0;
    uint8_t languageDriver = 0;
    uint32_t headerCount = 0;
    uint32_t headerLength = 0;
    uint32_t recordLength = 0;
    uint32_t recordsInFile = 0; // whole records the size holds
    uint32_t fieldSum = 0;      // 1 + the field lengths, set once the descriptors parsed
    std::vector<FieldInfo> fields;
};
Status parseHeader(const uint8_t *bytes, size_t available, uint64_t fileSize, DbfLayout &out);

} // namespace dbe
