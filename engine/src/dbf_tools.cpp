#include "dbf_tools.h"

#include <algorithm>
#include <atomic>
#include <set>

#include <unistd.h>

#include "ascii.h"
#include "codepage.h"
#include "dbf.h"
#include "dbf_errors.h"
#include "dbf_format.h"
#include "dbf_header_check.h"
#include "disk_path.h"

namespace dbe {

namespace {

constexpr size_t kCopyBlock = 4u << 20;
// Findings of one kind beyond this many are summed up in one line.
constexpr int kMaxLinesPerKind = 50;
// The original of a repaired or packed table is kept beside it under its name and this.
constexpr const char *kBackupSuffix = ".bak";

bool knownLanguageDriver(int ldid)
{
    return ldid == dbf::kLdid1251 || ldid == dbf::kLdid866 || ldid == dbf::kLdid866Alt;
}

Status validateField(const FieldInfo &f)
{
    const std::string &n = f.name;
    if (n.empty() || n.size() > size_t(dbf::kFieldNameSize - 1))
        return dbferr::badFieldDef(n, "a name has 1 to 10 characters");
    for (size_t i = 0; i < n.size(); ++i) {
        char c = ascii::upper(n[i]);
        bool letter = c >= 'A' && c <= 'Z';
        bool ok = letter || (i > 0 && ((c >= '0' && c <= '9') || c == '_'));
        if (!ok)
            return dbferr::badFieldDef(n, "a name is a letter followed by letters, digits or _");
    }
    switch (f.type) {
    case 'C':
        if (f.length < 1 || f.length > dbf::kMaxCharLength || f.decimals != 0)
            return dbferr::badFieldDef(n, "a C field has 1 to 254 characters, no decimals");
        return Status::ok();
    case 'N':
    case 'F':
        if (f.length < 1 || f.length > dbf::kMaxNumericLength || f.decimals < 0 ||
            (f.decimals > 0 && f.decimals > f.length - 2))
            return dbferr::badFieldDef(
                n, "a numeric field is 1 to 20 wide, with room for the point and decimals");
        return Status::ok();
    case 'L':
        if (f.length != dbf::kLogicalLength || f.decimals != 0)
            return dbferr::badFieldDef(n, "an L field is 1 wide");
        return Status::ok();
    case 'D':
        if (f.length != dbf::kDateLength || f.decimals != 0)
            return dbferr::badFieldDef(n, "a D field is 8 wide");
        return Status::ok();
    default:
        return dbferr::badFieldDef(n,
                                   std::string("fields of type ") + f.type + " cannot be created");
    }
}

// Copies a file to a new name, whole or not at all: through a temporary file beside it.
Status copyFile(FileSystem &fs, const std::string &from, const std::string &to);

// Removes a temporary file unless released.
class TempFile
{
public:
    TempFile(FileSystem &fs, std::string path) : m_fs(fs), m_path(std::move(path)) {}
    ~TempFile()
    {
        if (!m_path.empty())
            m_fs.remove(m_path);
    }
    const std::string &path() const { return m_path; }
    void release() { m_path.clear(); }

private:
    FileSystem &m_fs;
    std::string m_path;
};

// A name beside `path` for a file being made, unique to this process and call.
std::string tempPathFor(const std::string &path, const char *what)
{
    static std::atomic<unsigned> serial{0};
    return folderOf(path) + "." + nameOf(path) + "." + what + "-" + std::to_string(::getpid()) +
           "-" + std::to_string(serial++);
}

Status copyFile(FileSystem &fs, const std::string &from, const std::string &to)
{
    std::unique_ptr<File> in, out;
    Status s = fs.open(from, OpenMode::ReadOnly, in);
    if (!s)
        return s;
    TempFile temp(fs, tempPathFor(to, "copy"));
    s = fs.open(temp.path(), OpenMode::Replace, out);
    if (!s)
        return s;
    FileStat st;
    s = in->stat(st);
    if (!s)
        return s;
    std::vector<uint8_t> buf(size_t(std::clamp<uint64_t>(st.size, 1, kCopyBlock)));
    uint64_t offset = 0;
    for (;;) {
        size_t got = 0;
        s = in->readAt(offset, buf.data(), buf.size(), got);
        if (!s)
            return s;
        if (got == 0)
            break;
        s = out->writeAt(offset, buf.data(), got);
        if (!s)
            return s;
        offset += got;
    }
    s = out->copyAccessFrom(*in);
    if (!s)
        return s;
    s = out->sync();
    if (!s)
        return s;
    s = fs.rename(temp.path(), to);
    if (!s)
        return s;
    temp.release();
    return Status::ok();
}

// Keeps the file at `path` as `backup`: the file itself under a second name where the file
// system has links (it is about to be replaced, so nothing writes it any more), else a copy.
Status keepBackup(FileSystem &fs, const std::string &path, const std::string &backup)
{
    TempFile temp(fs, tempPathFor(backup, "bak"));
    if (!fs.link(path, temp.path()))
        return copyFile(fs, path, backup);
    Status s = fs.rename(temp.path(), backup);
    if (!s)
        return s;
    temp.release();
    return Status::ok();
}

Status writeWhole(FileSystem &fs, const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::unique_ptr<File> out;
    Status s = fs.open(path, OpenMode::Replace, out);
    if (!s)
        return s;
    s = out->writeAt(0, bytes.data(), bytes.size());
    if (!s)
        return s;
    return out->sync();
}

// Every lock of the table on a bare open file, as DbfFile::lockAll takes them, and then a
// look that the path still names that file.
Status lockWholeTable(FileSystem &fs, File &file, const std::string &path)
{
    if (file.lockedByOther(dbf::headerLockOffset() + 1, dbf::kAllLocksLength - 1))
        return dbferr::tableLocked();
    int error = 0;
    switch (lockWithWait(file, dbf::headerLockOffset(), dbf::kAllLocksLength, true,
                         DbfFile::lockWaitMs(), &error)) {
    case LockResult::Acquired:
        break;
    case LockResult::Busy:
        return dbferr::tableLocked();
    case LockResult::Failed:
        return dbferr::lockFailed(path, error);
    }
    FileStat open, atPath;
    Status s = file.stat(open);
    if (!s)
        return s;
    if (!fs.stat(path, atPath) || atPath.inode != open.inode || atPath.device != open.device)
        return dbferr::replaced(path);
    return Status::ok();
}

// Counts findings by kind and cuts the lines of a kind after kMaxLinesPerKind.
class Findings
{
public:
    Findings(const std::function<void(const std::string &)> &report, int &problems)
        : m_report(report), m_problems(problems)
    {
    }
    void problem(int kind, const std::string &line)
    {
        ++m_problems;
        if (++m_byKind[kind] <= kMaxLinesPerKind)
            say(line);
    }
    void say(const std::string &line)
    {
        if (m_report)
            m_report(line);
    }
    void summarize(int kind, const std::string &what)
    {
        if (m_byKind[kind] > kMaxLinesPerKind)
            say(dbferr::finding::more(m_byKind[kind] - kMaxLinesPerKind, what));
    }

private:
    const std::function<void(const std::string &)> &m_report;
    int &m_problems;
    int m_byKind[8] = {};
};

enum Kind { kHeader, kFlag, kNumber, kText };

} // namespace

std::vector<uint8_t> emptyTableBytes(const std::vector<FieldInfo> &fields, uint8_t languageDriver)
{
    const uint32_t headerLength =
        uint32_t(dbf::kHeaderSize + dbf::kDescriptorSize * fields.size() + 1);
    uint32_t recordLength = 1;
    for (const FieldInfo &f : fields)
        recordLength += uint32_t(f.length);
    std::vector<uint8_t> b(headerLength + 1, 0);
    b[dbf::kOffVersion] = dbf::kVersionDbase3;
    todayYmd(&b[dbf::kOffYear]);
    dbf::writeLe32(&b[dbf::kOffRecordCount], 0);
    dbf::writeLe16(&b[dbf::kOffHeaderLength], uint16_t(headerLength));
    dbf::writeLe16(&b[dbf::kOffRecordLength], uint16_t(recordLength));
    b[dbf::kOffLanguageDriver] = languageDriver;
    size_t pos = dbf::kHeaderSize;
    for (const FieldInfo &f : fields) {
        for (size_t i = 0; i < f.name.size() && i < size_t(dbf::kFieldNameSize - 1); ++i)
            b[pos + i] = uint8_t(ascii::upper(f.name[i]));
        b[pos + dbf::kOffFieldType] = uint8_t(f.type);
        b[pos + dbf::kOffFieldLength] = uint8_t(f.length);
        b[pos + dbf::kOffFieldDecimals] = uint8_t(f.decimals);
        pos += dbf::kDescriptorSize;
    }
    b[pos] = dbf::kHeaderTerminator;
    b[pos + 1] = dbf::kEndOfFile;
    return b;
}

Status createTable(FileSystem &fs, const std::string &path, const std::vector<FieldInfo> &fields,
                   int languageDriver, bool overwrite)
{
    if (fields.empty() || fields.size() > size_t(dbf::kMaxFields))
        return dbferr::badFieldCount(dbf::kMaxFields);
    if (!knownLanguageDriver(languageDriver))
        return dbferr::badLanguageDriver(languageDriver);
    std::set<std::string> names;
    uint32_t recordLength = 1;
    for (const FieldInfo &f : fields) {
        Status s = validateField(f);
        if (!s)
            return s;
        std::string key;
        for (char c : f.name)
            key.push_back(ascii::upper(c));
        if (!names.insert(key).second)
            return dbferr::badFieldDef(f.name, "the name is used twice");
        recordLength += uint32_t(f.length);
    }
    if (recordLength > uint32_t(dbf::kMaxRecordLength))
        return dbferr::recordTooWide();
    const std::vector<uint8_t> bytes = emptyTableBytes(fields, uint8_t(languageDriver));

    // A link to a table stays a link: the file it names is the one made anew.
    const std::string target = fs.realPath(resolvePath(fs, path));
    FileStat st;
    if (!overwrite && fs.stat(target, st))
        return dbferr::exists(target);
    // Made whole beside the target, then given its name in one step: never a half-written
    // table under that name, and without overwrite never over a file that appeared
    // meanwhile.
    TempFile temp(fs, tempPathFor(target, "new"));
    Status s = writeWhole(fs, temp.path(), bytes);
    if (!s)
        return dbferr::aboutTable(s, target);
    s = overwrite ? fs.rename(temp.path(), target) : fs.publish(temp.path(), target);
    if (!s)
        return s;
    temp.release();
    return fs.syncFolder(folderOf(target));
}

Status checkTable(FileSystem &fs, const std::string &path, bool repair,
                  const std::function<void(const std::string &)> &report, int &problems,
                  const ProgressFn &progress)
{
    problems = 0;
    const std::string target = resolvePath(fs, path);
    std::unique_ptr<File> file;
    Status s = fs.open(target, repair ? OpenMode::ReadWrite : OpenMode::ReadOnly, file);
    if (!s) {
        FileStat exists;
        if (repair && s.code() == DBE_IOERR && fs.stat(target, exists))
            return dbferr::readOnly(target);
        return s;
    }
    // The locks come before the first look. A repair holds every lock to the end, so what
    // it studies is what it mends. A check holds the header lock shared while it reads the
    // header and what lies past the count, so an append under way is waited for instead of
    // being taken for an interrupted one.
    bool headerShared = false;
    if (repair) {
        s = lockWholeTable(fs, *file, target);
        if (!s)
            return s;
    } else {
        int error = 0;
        headerShared = lockWithWait(*file, dbf::headerLockOffset(), 1, false, DbfFile::lockWaitMs(),
                                    &error) == LockResult::Acquired;
    }
    Findings out(report, problems);
    FileStat st;
    s = file->stat(st);
    if (!s)
        return s;
    std::vector<uint8_t> head(size_t(std::min<uint64_t>(st.size, 65536 + dbf::kHeaderSize)));
    size_t got = 0;
    s = readStable(*file, 0, head.data(), head.size(), got);
    if (!s)
        return s;

    DbfLayout layout;
    Status parsed = parseHeader(head.data(), got, st.size, layout);
    uint32_t fixRecordLength = 0;
    if (!parsed) {
        out.problem(kHeader, dbferr::finding::damaged(parsed.lines().front()));
        // Only a record length that disagrees with the fields can be told right: when the
        // fields' sum divides the records' area, it is the true length.
        const uint32_t sum = layout.fieldSum;
        if (sum < 2 || st.size < layout.headerLength) {
            if (repair)
                out.say(dbferr::finding::notMendedHeader());
            return Status::ok();
        }
        const uint64_t area = st.size - layout.headerLength;
        if (area % sum != 0 && area % sum != 1) {
            if (repair)
                out.say(dbferr::finding::notMendedRecordLength());
            return Status::ok();
        }
        fixRecordLength = sum;
        dbf::writeLe16(&head[dbf::kOffRecordLength], uint16_t(sum));
        s = parseHeader(head.data(), got, st.size, layout);
        if (!s)
            return Status::ok();
    }

    HeaderCheck more(
        fs, target, layout, head.data(), [&](const std::string &l) { out.problem(kHeader, l); },
        [&](const std::string &l) { out.problem(kText, l); });
    more.checkHeader();
    const uint32_t hl = layout.headerLength, rl = layout.recordLength;
    const uint32_t inFile = layout.recordsInFile;
    const uint32_t counted = std::min(layout.headerCount, inFile);
    if (layout.headerCount > inFile)
        out.problem(kHeader, dbferr::finding::countTooLarge(layout.headerCount, inFile));

    // What lies past the counted records should be the end-of-file mark alone. Whole
    // records there are an interrupted append: never part of the table, only ever cut off.
    const uint64_t dataEnd = uint64_t(hl) + uint64_t(counted) * rl;
    const uint64_t tail = st.size - dataEnd;
    uint8_t mark = 0;
    if (tail > 0) {
        size_t n = 0;
        s = file->readAt(dataEnd, &mark, 1, n);
        if (!s)
            return s;
    }
    const uint64_t past = layout.headerCount < inFile ? inFile - counted : 0;
    bool fixEnd = false;
    if (past > 0) {
        out.problem(kHeader,
                    dbferr::finding::interruptedAppend(counted + 1, uint32_t(counted + past)));
        fixEnd = true;
    } else if (tail == 0) {
        out.problem(kHeader, dbferr::finding::noEndMark());
        fixEnd = true;
    } else if (mark != dbf::kEndOfFile || tail > 1) {
        out.problem(kHeader, dbferr::finding::tailNotEndMark(tail));
        fixEnd = true;
    }
    if (headerShared) {
        file->unlock(dbf::headerLockOffset(), 1);
        headerShared = false;
    }

    // Deleted flags and numbers of the counted records, in blocks.
    std::vector<uint8_t> buf;
    const uint32_t block = uint32_t(std::max<size_t>(1, kCopyBlock / rl));
    for (uint32_t first = 0; first < counted; first += block) {
        const uint32_t want = std::min(block, counted - first);
        buf.resize(size_t(want) * rl);
        size_t n = 0;
        s = readStable(*file, hl + uint64_t(first) * rl, buf.data(), buf.size(), n);
        if (!s)
            return s;
        const uint32_t have = uint32_t(n / rl);
        for (uint32_t i = 0; i < have; ++i) {
            const uint8_t *rec = buf.data() + size_t(i) * rl;
            const uint32_t recno = first + i + 1;
            if (rec[0] != dbf::kLiveFlag && rec[0] != dbf::kDeletedFlag)
                out.problem(kFlag, dbferr::finding::badDeletedFlag(recno, rec[0]));
            more.checkRecord(recno, rec);
            for (const FieldInfo &f : layout.fields) {
                if (f.type != 'N' && f.type != 'F')
                    continue;
                double v;
                if (parseNumberKind(rec + f.offset, f.length, v) == NumberKind::Invalid) {
                    std::string text;
                    for (int k = 0; k < f.length; ++k) {
                        uint8_t c = rec[f.offset + k];
                        text.push_back(c >= 0x20 && c != 0x7F ? char(c) : '?');
                    }
                    out.problem(kNumber, dbferr::finding::notNumber(recno, f.name, text));
                }
            }
        }
        if (progress)
            progress(first + have, counted);
        if (have < want)
            break;
    }
    out.summarize(kFlag, dbferr::finding::moreBadFlags());
    out.summarize(kNumber, dbferr::finding::moreNotNumbers());
    out.summarize(kText, dbferr::finding::moreNotIn1251());

    const bool fixCount = layout.headerCount != counted;
    if (!repair || (!fixCount && !fixEnd && !fixRecordLength))
        return Status::ok();

    // Mend in place, every lock held since before the first look; the original is kept.
    const std::string backup = target + kBackupSuffix;
    s = copyFile(fs, target, backup);
    if (!s)
        return s;
    out.say(dbferr::finding::keptOriginal(backup));
    if (fixEnd) {
        // Past the count only: readers never look there.
        s = file->truncate(dataEnd);
        if (s)
            s = file->writeAt(dataEnd, &dbf::kEndOfFile, 1);
        if (s)
            s = file->sync();
        if (!s)
            return s;
        if (past > 0)
            out.say(
                dbferr::finding::removedInterruptedAppend(counted + 1, uint32_t(counted + past)));
        out.say(dbferr::finding::mendedEndMark(counted));
    }
    if (fixRecordLength || fixCount) {
        InPlaceWrite section(*file, target);
        s = section.begin();
        if (s && fixRecordLength) {
            uint8_t le[2];
            dbf::writeLe16(le, uint16_t(fixRecordLength));
            s = file->writeAt(dbf::kOffRecordLength, le, 2);
        }
        if (s && fixCount) {
            uint8_t le[4];
            dbf::writeLe32(le, counted);
            s = file->writeAt(dbf::kOffRecordCount, le, 4);
        }
        const Status ended = section.end();
        if (s)
            s = ended;
        if (s)
            s = file->sync();
        if (!s)
            return s;
        if (fixRecordLength)
            out.say(dbferr::finding::mendedRecordLength(fixRecordLength));
        if (fixCount)
            out.say(dbferr::finding::mendedCount(counted));
    }
    return Status::ok();
}

Status packTable(FileSystem &fs, const std::string &path, const ProgressFn &progress)
{
    std::unique_ptr<DbfFile> table;
    Status s = DbfFile::open(fs, path, true, table);
    if (!s)
        return s;
    if (!table->writable())
        return dbferr::readOnly(table->path());
    // Before the first look: waits for an append to end, refuses while someone edits, and
    // checks that the path still names the file opened.
    s = table->lockAll();
    if (!s)
        return s;
    s = table->refresh();
    if (!s)
        return s;
    // A table reached through a link is packed where the link points, so the link stays.
    const std::string target = fs.realPath(table->path());

    std::vector<uint8_t> header;
    s = table->readHeaderBytes(header);
    if (!s)
        return s;
    TempFile temp(fs, tempPathFor(target, "pack"));
    std::unique_ptr<File> out;
    s = fs.open(temp.path(), OpenMode::Replace, out);
    if (!s)
        return dbferr::aboutTable(s, target);

    const uint32_t rl = table->recordLength();
    const uint32_t total = table->recordCount();
    const uint32_t block = uint32_t(std::max<size_t>(1, kCopyBlock / rl));
    std::vector<uint8_t> in, packed;
    uint64_t offset = header.size();
    uint32_t kept = 0;
    for (uint32_t first = 0; first < total; first += block) {
        uint32_t got = 0;
        s = table->readRecords(first, std::min(block, total - first), in, got);
        if (!s)
            return s;
        packed.clear();
        for (uint32_t i = 0; i < got; ++i) {
            const uint8_t *rec = in.data() + size_t(i) * rl;
            if (rec[0] != dbf::kDeletedFlag) {
                packed.insert(packed.end(), rec, rec + rl);
                ++kept;
            }
        }
        s = out->writeAt(offset, packed.data(), packed.size());
        if (!s)
            return dbferr::aboutTable(s, target);
        offset += packed.size();
        if (progress)
            progress(first + got, total);
        if (got < std::min(block, total - first))
            break;
    }
    s = out->writeAt(offset, &dbf::kEndOfFile, 1);
    if (!s)
        return dbferr::aboutTable(s, target);
    todayYmd(&header[dbf::kOffYear]);
    dbf::writeLe32(&header[dbf::kOffRecordCount], kept);
    dbf::writeLe16(&header[dbf::kOffWriteSequence], 0);
    s = out->writeAt(0, header.data(), header.size());
    if (!s)
        return dbferr::aboutTable(s, target);
    // The other users keep their rights to the table.
    s = out->copyAccessFrom(table->handle());
    if (!s)
        return dbferr::aboutTable(s, target);
    s = out->sync();
    if (!s)
        return dbferr::aboutTable(s, target);
    out.reset();
    // Only now, with the packed table whole on the disk, is the original kept as the
    // backup and replaced in one step.
    s = keepBackup(fs, target, target + kBackupSuffix);
    if (!s)
        return s;
    s = fs.rename(temp.path(), target);
    if (!s)
        return s;
    temp.release();
    return fs.syncFolder(folderOf(target));
}

} // namespace dbe
