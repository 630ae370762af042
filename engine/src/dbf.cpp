#include "dbf.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <ctime>
#include <mutex>
#include <random>
#include <span>
#include <thread>

#include "dbf_errors.h"
#include "dbf_format.h"
#include "disk_path.h"

namespace dbe {

namespace {

bool knownVersion(uint8_t v)
{
    switch (v) {
    case dbf::kVersionDbase3:
    case dbf::kVersionDbase3Memo:
    case dbf::kVersionDbase4:
    case dbf::kVersionDbase4Memo:
    case dbf::kVersionDbase4SqlTable:
    case dbf::kVersionDbase4SqlSystem:
    case dbf::kVersionDbase4SqlMemo:
    case dbf::kVersionFoxBase:
    case dbf::kVersionFoxPro:
    case dbf::kVersionFoxProAutoinc:
    case dbf::kVersionFoxProVarchar:
    case dbf::kVersionFoxPro2Memo:
    case dbf::kVersionFoxBaseMemo:
        return true;
    default:
        return false;
    }
}

bool isFoxPro(uint8_t v)
{
    return v == dbf::kVersionFoxPro || v == dbf::kVersionFoxProAutoinc ||
           v == dbf::kVersionFoxProVarchar;
}

std::atomic<int> g_lockWaitMs{5000};

// Copies of a block that met a writer at work are tried again this often before the
// reader waits at the write gate.
constexpr int kStableTries = 4;
// The longest pause between two tries of a lock.
constexpr int kMaxLockPauseUs = 50000;

// Readers that wait at the write gate take it shared on their open file; two threads of
// one table would share that one lock, so they take turns.
std::mutex g_gateReaders;

} // namespace

int DbfFile::lockWaitMs()
{
    return g_lockWaitMs.load(std::memory_order_relaxed);
}
void DbfFile::setLockWaitMs(int ms)
{
    g_lockWaitMs.store(ms, std::memory_order_relaxed);
}

LockResult lockWithWait(File &file, uint64_t offset, uint64_t length, bool exclusive, int waitMs,
                        int *error)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    std::minstd_rand jitter(uint32_t(Clock::now().time_since_epoch().count()) ^
                            uint32_t(reinterpret_cast<uintptr_t>(&file)));
    int pauseUs = 500;
    for (;;) {
        const LockResult r = file.tryLock(offset, length, exclusive, error);
        if (r != LockResult::Busy)
            return r;
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            return LockResult::Busy;
        const auto pause =
            std::chrono::microseconds(pauseUs / 2 + int(jitter() % uint32_t(pauseUs)));
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
        pauseUs = std::min(pauseUs * 2, kMaxLockPauseUs);
    }
}

Status readStable(File &file, uint64_t offset, void *buf, size_t n, size_t &got)
{
    for (int attempt = 0; attempt < kStableTries; ++attempt) {
        uint8_t before[2] = {}, after[2] = {};
        size_t seqGot = 0;
        Status s = file.readAt(dbf::kOffWriteSequence, before, 2, seqGot);
        if (!s)
            return s;
        s = file.readAt(offset, buf, n, got);
        if (!s)
            return s;
        s = file.readAt(dbf::kOffWriteSequence, after, 2, seqGot);
        if (!s)
            return s;
        const bool same = std::memcmp(before, after, 2) == 0;
        if (same && (before[0] & 1) == 0)
            return Status::ok();
        // An odd number that stays: a writer inside its write, or one that died there.
        // Either way the gate tells; a number that moved means a write just ended.
        if (same)
            break;
    }
    // While this reader holds the gate shared, no writer of this engine writes in place.
    std::lock_guard<std::mutex> turn(g_gateReaders);
    int error = 0;
    const LockResult r =
        lockWithWait(file, dbf::kWriteGateOffset, 1, false, DbfFile::lockWaitMs(), &error);
    if (r == LockResult::Busy)
        return dbferr::writerStuck();
    // Failed: the file system grants no locks, so no writer of this engine writes.
    Status s = file.readAt(offset, buf, n, got);
    if (r == LockResult::Acquired)
        file.unlock(dbf::kWriteGateOffset, 1);
    return s;
}

Status InPlaceWrite::begin()
{
    int error = 0;
    switch (lockWithWait(m_file, dbf::kWriteGateOffset, 1, true, DbfFile::lockWaitMs(), &error)) {
    case LockResult::Acquired:
        break;
    case LockResult::Busy:
        return dbferr::tableLocked();
    case LockResult::Failed:
        return dbferr::lockFailed(m_path, error);
    }
    m_gate = true;
    uint8_t seq[2] = {};
    size_t got = 0;
    Status s = m_file.readAt(dbf::kOffWriteSequence, seq, 2, got);
    if (!s)
        return s;
    // An odd number left by a writer that died is moved on, so readers see a change.
    const uint16_t v = dbf::readLe16(seq);
    m_odd = uint16_t((v & 1) ? v + 2 : v + 1);
    dbf::writeLe16(seq, m_odd);
    s = m_file.writeAt(dbf::kOffWriteSequence, seq, 2);
    if (!s)
        return s;
    m_open = true;
    return Status::ok();
}

Status InPlaceWrite::end()
{
    Status s;
    if (m_open) {
        uint8_t seq[2];
        dbf::writeLe16(seq, uint16_t(m_odd + 1));
        s = m_file.writeAt(dbf::kOffWriteSequence, seq, 2);
        m_open = false;
    }
    if (m_gate) {
        m_file.unlock(dbf::kWriteGateOffset, 1);
        m_gate = false;
    }
    return s;
}

Status parseHeader(const uint8_t *bytes, size_t available, uint64_t fileSize, DbfLayout &out)
{
    const std::string noPath; // the caller adds the table's path
    auto bad = [](const std::string &what) { return Status::error(DBE_CORRUPT, what); };
    if (available < size_t(dbf::kHeaderSize) || fileSize < uint64_t(dbf::kHeaderSize))
        return bad(dbferr::damage::tooShort());
    out = DbfLayout();
    out.version = bytes[dbf::kOffVersion];
    if (!knownVersion(out.version))
        return bad(dbferr::damage::notDbase(out.version));
    out.headerCount = dbf::readLe32(bytes + dbf::kOffRecordCount);
    out.headerLength = dbf::readLe16(bytes + dbf::kOffHeaderLength);
    out.recordLength = dbf::readLe16(bytes + dbf::kOffRecordLength);
    out.languageDriver = bytes[dbf::kOffLanguageDriver];
    if (out.headerLength < uint32_t(dbf::kHeaderSize + 1))
        return bad(dbferr::damage::headerLengthTooSmall(out.headerLength));
    if (out.headerLength > fileSize || out.headerLength > available)
        return bad(dbferr::damage::headerTruncated(out.headerLength, fileSize));
    if (out.recordLength < 2)
        return bad(dbferr::damage::recordLengthTooSmall(out.recordLength));

    // Descriptors run up to the terminator, which must lie inside the header.
    uint32_t pos = dbf::kHeaderSize;
    bool terminated = false;
    std::vector<int> charHigh; // Clipper's high length byte of C fields, in decimals
    while (pos < out.headerLength) {
        if (bytes[pos] == dbf::kHeaderTerminator) {
            terminated = true;
            break;
        }
        if (pos + dbf::kDescriptorSize > out.headerLength)
            break;
        const uint8_t *d = bytes + pos;
        FieldInfo f;
        int nameLen = -1;
        for (int i = 0; i < dbf::kFieldNameSize; ++i) {
            if (d[i] == 0) {
                nameLen = i;
                break;
            }
        }
        const size_t number = out.fields.size() + 1;
        if (nameLen < 0)
            return bad(dbferr::damage::nameNotTerminated(number));
        if (nameLen == 0)
            return bad(dbferr::damage::nameEmpty(number));
        f.name.assign(reinterpret_cast<const char *>(d), size_t(nameLen));
        f.type = char(d[dbf::kOffFieldType]);
        f.length = d[dbf::kOffFieldLength];
        f.decimals = d[dbf::kOffFieldDecimals];
        f.flags = isFoxPro(out.version) ? d[dbf::kOffFieldFlags] : 0;
        if (f.type < '!' || f.type > '~')
            return bad(dbferr::damage::badType(f.name, uint8_t(f.type)));
        if (f.length == 0)
            return bad(dbferr::damage::zeroLength(f.name));
        charHigh.push_back(f.type == 'C' ? f.decimals : 0);
        if (f.type != 'N' && f.type != 'F')
            f.decimals = 0;
        out.fields.push_back(std::move(f));
        pos += dbf::kDescriptorSize;
    }
    if (!terminated)
        return bad(dbferr::damage::noTerminator());
    if (out.fields.empty())
        return bad(dbferr::damage::noFields());
    if (isFoxPro(out.version) && pos + 1 + dbf::kBacklinkSize > out.headerLength)
        return bad(dbferr::damage::noBacklink());

    uint32_t sum = 1;
    for (const FieldInfo &f : out.fields)
        sum += uint32_t(f.length);
    out.fieldSum = sum;
    if (sum != out.recordLength) {
        // Clipper stores C fields wider than 255 with the high byte in the decimals.
        uint32_t wide = sum;
        for (size_t i = 0; i < out.fields.size(); ++i)
            wide += uint32_t(charHigh[i]) * 256;
        if (wide != out.recordLength)
            return bad(dbferr::damage::lengthsDisagree(sum - 1, out.recordLength));
        for (size_t i = 0; i < out.fields.size(); ++i)
            out.fields[i].length += charHigh[i] * 256;
    }
    int offset = 1;
    for (FieldInfo &f : out.fields) {
        f.offset = offset;
        offset += f.length;
    }
    // Visual FoxPro's null flags: a bit per nullable field, in field order; a field of
    // variable length (V, Q) takes a bit of its own for that before.
    const auto flagsField =
        std::find_if(out.fields.begin(), out.fields.end(), [](const FieldInfo &f) {
            return f.type == dbf::kTypeNullFlags && (f.flags & dbf::kFlagSystem);
        });
    if (flagsField != out.fields.end()) {
        const int flagsOffset = flagsField->offset, flagsLength = flagsField->length;
        int bit = 0;
        for (FieldInfo &f : out.fields) {
            if (f.type == 'V' || f.type == 'Q')
                ++bit;
            if (!(f.flags & dbf::kFlagNullable) || f.type == dbf::kTypeNullFlags)
                continue;
            if (bit / 8 < flagsLength) {
                f.nullByte = flagsOffset + bit / 8;
                f.nullMask = uint8_t(1u << (bit % 8));
            }
            ++bit;
        }
    }
    out.recordsInFile =
        uint32_t(std::min<uint64_t>((fileSize - out.headerLength) / out.recordLength, UINT32_MAX));
    return Status::ok();
}

DbfFile::~DbfFile()
{
    // The open file's locks go with it (open-file-description locks).
}

Status DbfFile::open(const std::string &path, bool wantWrite, std::unique_ptr<DbfFile> &out)
{
    return open(FileSystem::posix(), path, wantWrite, out);
}

Status DbfFile::open(FileSystem &fs, const std::string &path, bool wantWrite,
                     std::unique_ptr<DbfFile> &out)
{
    std::unique_ptr<DbfFile> table(new DbfFile());
    table->m_fs = &fs;
    table->m_path = resolvePath(fs, path);
    Status s;
    if (wantWrite && fs.canWrite(table->m_path)) {
        s = fs.open(table->m_path, OpenMode::ReadWrite, table->m_file);
        if (!s && s.code() != DBE_NOTFOUND)
            s = fs.open(table->m_path, OpenMode::ReadOnly, table->m_file);
    } else {
        s = fs.open(table->m_path, OpenMode::ReadOnly, table->m_file);
    }
    if (!s)
        return s;
    s = table->load(true);
    if (!s)
        return s;

    int cp = codePageOfLanguageDriver(table->m_languageDriver);
    if (cp == 0) {
        std::unique_ptr<File> cpg;
        if (fs.open(resolvePath(fs, withExtension(path, dbf::kCpgExtension)), OpenMode::ReadOnly,
                    cpg)) {
            char text[64];
            size_t got = 0;
            if (cpg->readAt(0, text, sizeof text, got))
                cp = codePageOfCpgText(std::string_view(text, got));
        }
    }
    table->m_codePage = cp ? cp : kCodePage1251;
    for (const FieldInfo &f : table->m_fields) {
        if (f.type == dbf::kTypeMemo) {
            table->m_memo = MemoFile::open(fs, table->m_path, table->m_version);
            break;
        }
    }
    out = std::move(table);
    return Status::ok();
}

Status DbfFile::load(bool initial)
{
    FileStat st;
    Status s = m_file->stat(st);
    if (!s)
        return s;
    // The fixed part tells the header length (16 bits); then the whole header is read,
    // in one stable read, so the count is never seen half written.
    std::vector<uint8_t> head(dbf::kHeaderSize);
    size_t got = 0;
    s = m_file->readAt(0, head.data(), head.size(), got);
    if (!s)
        return s;
    if (got == head.size()) {
        head.resize(std::max<size_t>(dbf::readLe16(&head[dbf::kOffHeaderLength]), got));
        s = readStable(*m_file, 0, head.data(), head.size(), got);
        if (!s)
            return s;
    }
    DbfLayout layout;
    s = parseHeader(head.data(), got, st.size, layout);
    if (!s)
        return dbferr::corrupt(m_path, s.lines().front());
    if (!initial) {
        bool same = layout.headerLength == m_headerLength &&
                    layout.recordLength == m_recordLength &&
                    layout.fields.size() == m_fields.size();
        for (size_t i = 0; same && i < m_fields.size(); ++i) {
            same = layout.fields[i].name == m_fields[i].name &&
                   layout.fields[i].type == m_fields[i].type &&
                   layout.fields[i].length == m_fields[i].length &&
                   layout.fields[i].decimals == m_fields[i].decimals;
        }
        if (!same)
            return dbferr::corrupt(m_path, dbferr::damage::layoutChanged());
    }
    m_version = layout.version;
    m_languageDriver = layout.languageDriver;
    m_headerCount = layout.headerCount;
    m_recordCount = std::min(layout.headerCount, layout.recordsInFile);
    m_headerLength = layout.headerLength;
    m_recordLength = layout.recordLength;
    if (initial) {
        m_fields = std::move(layout.fields);
        m_nullable = std::any_of(m_fields.begin(), m_fields.end(),
                                 [](const FieldInfo &f) { return f.nullMask != 0; });
    }
    m_identity.size = st.size;
    m_identity.mtimeNs = st.mtimeNs;
    m_identity.headerCount = m_headerCount;
    m_identity.writeSequence = dbf::readLe16(&head[dbf::kOffWriteSequence]);
    m_identity.inode = st.inode;
    m_identity.device = st.device;
    return Status::ok();
}

bool DbfFile::writable() const
{
    return m_file->writable();
}

Status DbfFile::cellText(const FieldInfo &field, const uint8_t *record, std::string &out)
{
    if (field.type != dbf::kTypeMemo) {
        displayText(field, record + field.offset, toCp1251(), out);
        return Status::ok();
    }
    out.clear();
    if (!m_memo)
        return Status::ok();
    Status s = m_memo->read(field, record + field.offset, kMaxCellBytes, out);
    if (!s)
        return s;
    auto *text = reinterpret_cast<uint8_t *>(out.data());
    if (m_codePage == kCodePageUtf8) {
        utf8To1251InPlace(text, out.size());
    } else {
        const uint8_t *table = toCp1251();
        for (uint8_t &c : std::span(text, out.size()))
            c = table[c];
    }
    for (char &c : out) {
        if (c == 0)
            c = ' ';
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return Status::ok();
}

void DbfFile::decodeText(uint8_t *records, size_t count) const
{
    const bool utf8 = m_codePage == kCodePageUtf8;
    if (!utf8 && !m_nullable)
        return;
    for (size_t r = 0; r < count; ++r) {
        uint8_t *record = records + r * m_recordLength;
        for (const FieldInfo &f : m_fields) {
            if (f.nullMask && (record[f.nullByte] & f.nullMask)) {
                // A null value reads as the field's empty one.
                (void)encodeValue(f, "", m_codePage, record + f.offset);
            } else if (utf8 && f.type == 'C') {
                utf8To1251InPlace(record + f.offset, size_t(f.length));
            }
        }
    }
}

Status DbfFile::refresh()
{
    return load(false);
}

void todayYmd(uint8_t *ymd)
{
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    ymd[0] = uint8_t(std::clamp(tm.tm_year, 0, 255));
    ymd[1] = uint8_t(tm.tm_mon + 1);
    ymd[2] = uint8_t(tm.tm_mday);
}

Status DbfFile::stamp(uint64_t &stamp, bool &replaced)
{
    FileStat st;
    Status s = m_file->stat(st);
    if (!s)
        return s;
    uint8_t head[dbf::kHeaderSize] = {};
    size_t got = 0;
    // Not a stable read: a write under way shows as a sequence number or a count that
    // differs, which is all a poll needs to see.
    s = m_file->readAt(0, head, sizeof head, got);
    if (!s)
        return s;
    // FNV-1a over every part that a write changes.
    uint64_t h = 14695981039346656037ULL;
    auto mix = [&h](uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            h ^= (v >> (8 * i)) & 0xFF;
            h *= 1099511628211ULL;
        }
    };
    mix(got);
    mix(dbf::readLe16(&head[dbf::kOffWriteSequence]));
    mix(dbf::readLe32(&head[dbf::kOffRecordCount]));
    mix(st.size);
    mix(uint64_t(st.mtimeNs));
    mix(st.inode);
    mix(st.device);
    stamp = h;
    replaced = replacedOnDisk();
    return Status::ok();
}

bool DbfFile::replacedOnDisk() const
{
    FileStat st;
    if (!m_fs->stat(m_path, st))
        return true;
    return st.inode != m_identity.inode || st.device != m_identity.device;
}

Status DbfFile::readRecords(uint32_t first, uint32_t count, std::vector<uint8_t> &buf,
                            uint32_t &got)
{
    got = 0;
    if (first >= m_recordCount) {
        buf.clear();
        return Status::ok();
    }
    uint32_t n = std::min(count, m_recordCount - first);
    size_t bytes = size_t(n) * m_recordLength;
    buf.resize(bytes);
    size_t read = 0;
    Status s = readStable(*m_file, uint64_t(m_headerLength) + uint64_t(first) * m_recordLength,
                          buf.data(), bytes, read);
    if (!s)
        return s;
    got = uint32_t(read / m_recordLength);
    buf.resize(size_t(got) * m_recordLength);
    return Status::ok();
}

Status DbfFile::readRecord(uint32_t recno, std::vector<uint8_t> &record)
{
    if (recno == 0 || recno > m_recordCount)
        return dbferr::noRecord(recno);
    uint32_t got = 0;
    Status s = readRecords(recno - 1, 1, record, got);
    if (!s)
        return s;
    if (got != 1)
        return dbferr::noRecord(recno);
    return Status::ok();
}

Status DbfFile::checkStillAtPath()
{
    return replacedOnDisk() ? dbferr::replaced(m_path) : Status::ok();
}

Status DbfFile::lockForWrite(uint64_t offset, uint64_t length, bool waitAlways)
{
    int error = 0;
    LockResult r = m_file->tryLock(offset, length, true, &error);
    // A pack or repair holds every record lock for a moment, as an append holds the
    // header's; an edit may hold a record's for as long as the user types.
    const bool whileBulk =
        r == LockResult::Busy &&
        m_file->lockedByOther(dbf::headerLockOffset() + dbf::kAllLocksLength - 1, 1);
    if (r == LockResult::Busy && (waitAlways || whileBulk))
        r = lockWithWait(*m_file, offset, length, true, lockWaitMs(), &error);
    if (r == LockResult::Failed)
        return dbferr::lockFailed(m_path, error);
    if (r == LockResult::Busy)
        return length == 1 && offset != dbf::headerLockOffset() && !whileBulk
                   ? dbferr::recordLocked()
                   : dbferr::tableLocked();
    Status s = checkStillAtPath();
    if (!s)
        m_file->unlock(offset, length);
    return s;
}

Status DbfFile::lockRecord(uint32_t recno)
{
    if (!writable())
        return dbferr::readOnly(m_path);
    if (holdsRecordLock(recno) || m_allLocked)
        return Status::ok();
    Status s = lockForWrite(dbf::recordLockOffset(recno), 1, false);
    if (!s)
        return s;
    m_recordLocks.insert(std::lower_bound(m_recordLocks.begin(), m_recordLocks.end(), recno),
                         recno);
    return Status::ok();
}

void DbfFile::unlockRecord(uint32_t recno)
{
    auto it = std::lower_bound(m_recordLocks.begin(), m_recordLocks.end(), recno);
    if (it == m_recordLocks.end() || *it != recno)
        return;
    m_recordLocks.erase(it);
    if (!m_allLocked)
        m_file->unlock(dbf::recordLockOffset(recno), 1);
}

bool DbfFile::holdsRecordLock(uint32_t recno) const
{
    return m_allLocked || std::binary_search(m_recordLocks.begin(), m_recordLocks.end(), recno);
}

Status DbfFile::lockHeader()
{
    if (!writable())
        return dbferr::readOnly(m_path);
    if (m_headerLocked || m_allLocked)
        return Status::ok();
    Status s = lockForWrite(dbf::headerLockOffset(), 1, true);
    if (!s)
        return s;
    m_headerLocked = true;
    return Status::ok();
}

void DbfFile::unlockHeader()
{
    if (!m_headerLocked)
        return;
    m_headerLocked = false;
    if (!m_allLocked)
        m_file->unlock(dbf::headerLockOffset(), 1);
}

Status DbfFile::lockAll()
{
    if (!writable())
        return dbferr::readOnly(m_path);
    if (m_allLocked)
        return Status::ok();
    // Someone editing holds a record lock for as long as the user types: no use waiting.
    if (m_file->lockedByOther(dbf::headerLockOffset() + 1, dbf::kAllLocksLength - 1))
        return dbferr::tableLocked();
    Status s = lockForWrite(dbf::headerLockOffset(), dbf::kAllLocksLength, true);
    if (!s)
        return s;
    m_allLocked = true;
    return Status::ok();
}

Status DbfFile::writeRecord(uint32_t recno, const uint8_t *record)
{
    if (!writable())
        return dbferr::readOnly(m_path);
    if (recno == 0 || recno > m_recordCount)
        return dbferr::noRecord(recno);
    if (!holdsRecordLock(recno))
        return dbferr::misuse("A record is written only under its lock.");
    const uint64_t at = uint64_t(m_headerLength) + uint64_t(recno - 1) * m_recordLength;
    InPlaceWrite section(*m_file, m_path);
    Status s = section.begin();
    if (!s)
        return dbferr::entryKeptAsItWas(s);
    // The record and the date as they are, to be put back if the new ones do not reach
    // the disk: what is reported as failed must not stay in the table for all to see.
    std::vector<uint8_t> before(m_recordLength);
    uint8_t dateBefore[3] = {};
    size_t got = 0, gotDate = 0;
    s = m_file->readAt(at, before.data(), before.size(), got);
    if (s)
        s = m_file->readAt(dbf::kOffYear, dateBefore, sizeof dateBefore, gotDate);
    if (s && (got != before.size() || gotDate != sizeof dateBefore))
        s = dbferr::noRecord(recno);
    if (!s)
        return dbferr::entryKeptAsItWas(s);
    s = m_file->writeAt(at, record, m_recordLength);
    if (s) {
        // The record is written; a date that could not be stamped does not undo that.
        uint8_t ymd[3];
        todayYmd(ymd);
        (void)m_file->writeAt(dbf::kOffYear, ymd, sizeof ymd);
    }
    const Status ended = section.end();
    if (s)
        s = ended;
    if (s)
        m_identity.writeSequence = section.sequenceAfter();
    // Saved means on the disk.
    if (s)
        s = m_file->sync();
    if (!s) {
        InPlaceWrite undo(*m_file, m_path);
        Status back = undo.begin();
        if (back)
            back = m_file->writeAt(at, before.data(), before.size());
        if (back)
            back = m_file->writeAt(dbf::kOffYear, dateBefore, sizeof dateBefore);
        const Status undoEnded = undo.end();
        if (back)
            back = undoEnded;
        // The old record was on the disk before; this sync only hurries it back there.
        if (back)
            (void)m_file->sync();
        return back ? dbferr::entryKeptAsItWas(s) : dbferr::entryMayHoldNewValues(s);
    }
    FileStat st;
    if (m_file->stat(st)) {
        m_identity.size = st.size;
        m_identity.mtimeNs = st.mtimeNs;
    }
    return Status::ok();
}

Status DbfFile::readHeaderBytes(std::vector<uint8_t> &out)
{
    out.resize(m_headerLength);
    size_t got = 0;
    Status s = readStable(*m_file, 0, out.data(), out.size(), got);
    if (!s)
        return s;
    if (got != out.size())
        return dbferr::corrupt(m_path, dbferr::damage::headerCut());
    return Status::ok();
}

Status DbfFile::appendRecords(const uint8_t *records, uint32_t count, uint32_t &firstRecno)
{
    if (!writable())
        return dbferr::readOnly(m_path);
    if (!m_headerLocked && !m_allLocked)
        return dbferr::misuse("Records are appended only under the header lock.");
    if (uint64_t(m_recordCount) + count > UINT32_MAX)
        return dbferr::tableFull();
    const uint64_t start = uint64_t(m_headerLength) + uint64_t(m_recordCount) * m_recordLength;
    const size_t bytes = size_t(count) * m_recordLength;
    std::vector<uint8_t> data;
    try {
        data.reserve(bytes + 1);
    } catch (const std::bad_alloc &) {
        return dbferr::noMemory();
    }
    data.assign(records, records + bytes);
    data.push_back(dbf::kEndOfFile);
    const uint64_t end = start + data.size();
    // On failure the file ends where it did, with its mark; what the disk took past the
    // count would only be an interrupted append, but a tidy end costs nothing.
    auto restoreEnd = [&] {
        if (m_file->truncate(start))
            (void)m_file->writeAt(start, &dbf::kEndOfFile, 1);
    };

    // 1. The records, past the count: no reader looks there yet.
    Status s = m_file->writeAt(start, data.data(), data.size());
    if (s) {
        // Whatever lay past the new end was never counted (a writer stopped short). It
        // stays past the count if it cannot be cut off, so that is no failure.
        FileStat st;
        if (m_file->stat(st) && st.size > end)
            (void)m_file->truncate(end);
    }
    // 2. On the disk before anything counts them.
    if (s)
        s = m_file->sync();
    if (!s) {
        restoreEnd();
        return s;
    }

    // 3. The commit point: the header counts them, and that is on the disk too.
    const uint32_t newCount = m_recordCount + count;
    uint8_t before[7], head[7];
    size_t got = 0;
    s = m_file->readAt(dbf::kOffYear, before, sizeof before, got);
    todayYmd(head);
    dbf::writeLe32(head + 3, newCount);
    InPlaceWrite section(*m_file, m_path);
    if (s)
        s = section.begin();
    if (s)
        s = m_file->writeAt(dbf::kOffYear, head, sizeof head);
    if (s)
        s = section.end();
    if (s) {
        m_identity.writeSequence = section.sequenceAfter();
        s = m_file->sync();
    }
    if (!s) {
        // Not known to be on the disk: count them out again, so that what is reported
        // as failed is not in the table.
        InPlaceWrite undo(*m_file, m_path);
        if (undo.begin())
            (void)m_file->writeAt(dbf::kOffYear, before, sizeof before);
        (void)undo.end();
        restoreEnd();
        (void)m_file->sync();
        return s;
    }
    firstRecno = m_recordCount + 1;
    m_headerCount = newCount;
    m_recordCount = newCount;
    m_identity.headerCount = newCount;
    FileStat st;
    if (m_file->stat(st)) {
        m_identity.size = st.size;
        m_identity.mtimeNs = st.mtimeNs;
    }
    return Status::ok();
}

} // namespace dbe
