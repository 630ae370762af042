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
// The original of a replaced table is kept beside it under its name and this.
constexpr const char *kBackupSuffix = ".bak";
// How often create looks again when another program makes or replaces the table while it
// is about to replace it.
constexpr int kCreateTries = 3;

// Files made beside a table are named "." + the table's name + "." + what makes them + "-"
// + the maker's process id + "-" + a number, and are locked (kMakerLock) by their maker
// from when they are made until they take their final name or go. So one that nobody
// holds is left over from a maker that was stopped (killed, or the machine went down),
// and the next pack, repair or create of the table removes it. The byte is one that no
// user of the table locks: the Clipper locks and the write gate lie far past it.
constexpr uint64_t kMakerLock = 0;
struct TempKind
{
    const char *tag;   // in the file's name
    const char *maker; // the command, in messages
};
constexpr TempKind kPackTemp = {"pack", "pack"};
constexpr TempKind kRepairTemp = {"repair", "repair"};
constexpr TempKind kNewTemp = {"new", "create"};
constexpr TempKind kBackupTemp = {"bak", "backup"};
constexpr TempKind kCopyTemp = {"copy", "backup"};
// Earlier releases named the backup's temporary files after the backup.
constexpr TempKind kTempKinds[] = {kPackTemp,
                                   kRepairTemp,
                                   kNewTemp,
                                   kBackupTemp,
                                   kCopyTemp,
                                   {"bak.bak", "backup"},
                                   {"bak.copy", "backup"}};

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

std::string tempPathFor(const std::string &table, const TempKind &kind)
{
    static std::atomic<unsigned> serial{0};
    return folderOf(table) + "." + nameOf(table) + "." + kind.tag + "-" +
           std::to_string(::getpid()) + "-" + std::to_string(serial++);
}

bool allDigits(const std::string &s, size_t from, size_t to)
{
    if (from >= to)
        return false;
    for (size_t i = from; i < to; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
    }
    return true;
}

// The kind of a name in the table's folder that tempPathFor gives, or nullptr.
const TempKind *tempKindOf(const std::string &name, const std::string &table)
{
    const std::string prefix = "." + nameOf(table) + ".";
    if (name.compare(0, prefix.size(), prefix) != 0)
        return nullptr;
    for (const TempKind &kind : kTempKinds) {
        const std::string head = prefix + kind.tag + "-";
        if (name.compare(0, head.size(), head) != 0)
            continue;
        const size_t dash = name.find('-', head.size());
        if (dash != std::string::npos && allDigits(name, head.size(), dash) &&
            allDigits(name, dash + 1, name.size()))
            return &kind;
    }
    return nullptr;
}

// Left over: a file made beside the table whose maker no longer holds it.
struct Leftover
{
    std::string path;
    const TempKind *kind;
};

std::vector<Leftover> leftoversOf(FileSystem &fs, const std::string &table)
{
    std::vector<Leftover> found;
    std::vector<std::string> names;
    if (!fs.list(folderOf(table), names))
        return found;
    for (const std::string &name : names) {
        const TempKind *kind = tempKindOf(name, table);
        if (!kind)
            continue;
        const std::string path = folderOf(table) + name;
        std::unique_ptr<File> file;
        if (!fs.open(path, OpenMode::ReadOnly, file))
            continue;
        // A shared lock is all that a file open for reading can take, and all it takes to
        // learn that the maker holds its own.
        if (file->tryLock(kMakerLock, 1, false, nullptr) != LockResult::Acquired)
            continue;
        found.push_back({path, kind});
    }
    return found;
}

// Removes what earlier makers left beside the table, saying so on `say` (may be empty).
void removeLeftovers(FileSystem &fs, const std::string &table,
                     const std::function<void(const std::string &)> &say)
{
    for (const Leftover &l : leftoversOf(fs, table)) {
        if (fs.remove(l.path) && say)
            say(dbferr::finding::removedLeftover(nameOf(l.path), l.kind->maker));
    }
}

// A file being made beside a table (see kMakerLock), removed at destruction unless it has
// taken its final name. Private files are created for this user alone, to take another
// file's access rights before their first byte (copyAccessFrom).
class TempFile
{
public:
    TempFile(FileSystem &fs, const std::string &table, const TempKind &kind)
        : m_fs(fs), m_table(table), m_kind(kind)
    {
    }
    ~TempFile()
    {
        if (!m_path.empty())
            m_fs.remove(m_path);
    }
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;

    Status create(bool privately)
    {
        Status s = dbferr::exists(m_table);
        // A name a stopped process of the same id left is skipped.
        for (int tries = 0; tries < 100; ++tries) {
            const std::string path = tempPathFor(m_table, m_kind);
            s = m_fs.open(path, privately ? OpenMode::CreatePrivate : OpenMode::CreateNew, m_file);
            if (s.code() == DBE_EXISTS)
                continue;
            if (!s)
                return dbferr::aboutTable(s, m_table);
            // Between the making and the lock another command may take the file for a
            // leftover: then its lock is in the way, or the name is gone, and another is
            // taken.
            const LockResult held = m_file->tryLock(kMakerLock, 1, true, nullptr);
            FileStat mine, there;
            if (held == LockResult::Busy ||
                (held == LockResult::Acquired &&
                 (!m_file->stat(mine) || !m_fs.stat(path, there) || mine.inode != there.inode ||
                  mine.device != there.device))) {
                m_file.reset();
                continue;
            }
            m_path = path;
            return Status::ok();
        }
        return dbferr::aboutTable(s, m_table);
    }
    File &file() { return *m_file; }
    const std::string &path() const { return m_path; }
    // The file has its final name: nothing to remove. It stays open (and locked) until the
    // object goes.
    void placed() { m_path.clear(); }

private:
    FileSystem &m_fs;
    std::string m_table;
    const TempKind &m_kind;
    std::string m_path;
    std::unique_ptr<File> m_file;
};

// Copies the open file `from` to `to`, whole or not at all, with its access rights from
// the first byte: through a temporary file beside the table, which failures name.
Status copyThrough(FileSystem &fs, File &from, const std::string &to, const std::string &table);
Status copyFile(FileSystem &fs, File &from, const std::string &to, const std::string &table)
{
    const Status s = copyThrough(fs, from, to, table);
    return s ? s : dbferr::aboutTable(s, table);
}

Status copyThrough(FileSystem &fs, File &from, const std::string &to, const std::string &table)
{
    TempFile temp(fs, table, kCopyTemp);
    Status s = temp.create(true);
    if (!s)
        return s;
    File &out = temp.file();
    s = out.copyAccessFrom(from);
    if (!s)
        return s;
    FileStat st;
    s = from.stat(st);
    if (!s)
        return s;
    std::vector<uint8_t> buf(size_t(std::clamp<uint64_t>(st.size, 1, kCopyBlock)));
    uint64_t offset = 0;
    for (;;) {
        size_t got = 0;
        s = from.readAt(offset, buf.data(), buf.size(), got);
        if (!s)
            return s;
        if (got == 0)
            break;
        s = out.writeAt(offset, buf.data(), got);
        if (!s)
            return s;
        offset += got;
    }
    s = out.sync();
    if (!s)
        return s;
    s = fs.rename(temp.path(), to);
    if (!s)
        return s;
    temp.placed();
    return Status::ok();
}

// Keeps the table `target`, open as `original`, as target + ".bak": the file itself under
// a second name where the file system has links (it is about to be replaced, so nothing
// writes it any more), else a copy. The caller holds every lock of the table.
Status keepBackup(FileSystem &fs, const std::string &target, File &original)
{
    const std::string backup = target + kBackupSuffix;
    // A command stopped after it kept the backup and before it replaced the table left the
    // backup as a second name of the table itself: it is kept already. (A rename over a
    // second name of the same file does nothing, and would leave the temporary name.)
    FileStat was, kept;
    if (original.stat(was) && fs.stat(backup, kept) && kept.inode == was.inode &&
        kept.device == was.device)
        return Status::ok();
    const std::string temp = tempPathFor(target, kBackupTemp);
    // The second name is the table's own file, so the maker's lock goes on that.
    const bool held = original.tryLock(kMakerLock, 1, true, nullptr) == LockResult::Acquired;
    Status s;
    if (fs.link(target, temp)) {
        s = fs.rename(temp, backup);
        if (!s)
            fs.remove(temp);
    } else {
        s = copyFile(fs, original, backup, target);
    }
    if (held)
        original.unlock(kMakerLock, 1);
    return s;
}

// Replaces the table file `target`, open as `original` with every lock of the table held,
// by a file that `fill` writes beside it. The new file takes the original's access rights
// before its first byte and goes on the disk whole; then the original is kept as the
// backup and the new file renamed over it in one step, and the rename made durable.
// Before the rename a failure leaves the table as it was; after it, the failure says that
// the table was replaced (`done`). `inPlace` tells whether the new file took the place.
Status replaceTable(FileSystem &fs, const std::string &target, File &original, const TempKind &kind,
                    dbferr::Done done, const std::function<Status(File &)> &fill, bool &inPlace)
{
    inPlace = false;
    TempFile temp(fs, target, kind);
    Status s = temp.create(true);
    if (!s)
        return s;
    File &out = temp.file();
    // The table's rights before the first byte: the other users keep theirs, and nobody
    // gets more.
    s = out.copyAccessFrom(original);
    if (!s)
        return dbferr::aboutTable(s, target);
    s = fill(out);
    if (!s)
        return dbferr::aboutTable(s, target);
    s = out.sync();
    if (!s)
        return dbferr::aboutTable(s, target);
    // Only now, with the new table whole on the disk, is the original kept as the backup
    // and replaced in one step.
    s = keepBackup(fs, target, original);
    if (!s)
        return s;
    s = fs.rename(temp.path(), target);
    if (!s)
        return s;
    temp.placed();
    inPlace = true;
    s = fs.syncFolder(folderOf(target));
    if (!s)
        return dbferr::doneBut(done, s, target);
    return Status::ok();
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

enum Kind { kHeader, kFlag, kNumber, kText, kControl };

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
    auto fill = [&](File &out) { return out.writeAt(0, bytes.data(), bytes.size()); };

    // A link to a table stays a link: the file it names is the one made anew.
    const std::string target = fs.realPath(resolvePath(fs, path));
    for (int tries = 1;; ++tries) {
        FileStat st;
        const bool exists = fs.stat(target, st).isOk();
        if (exists && !overwrite)
            return dbferr::exists(target);
        if (!exists) {
            // Made whole beside the target, then given its name in one step: never a
            // half-written table under that name, and never over a file that appeared
            // meanwhile.
            removeLeftovers(fs, target, {});
            TempFile temp(fs, target, kNewTemp);
            Status s = temp.create(false);
            if (s)
                s = fill(temp.file());
            if (s)
                s = temp.file().sync();
            if (!s)
                return dbferr::aboutTable(s, target);
            s = fs.publish(temp.path(), target);
            if (s.code() == DBE_EXISTS && overwrite && tries < kCreateTries)
                continue; // another program made it: replaced as asked, under its locks
            if (!s)
                return s;
            temp.placed();
            s = fs.syncFolder(folderOf(target));
            return s ? s : dbferr::doneBut(dbferr::Done::Created, s, target);
        }
        // Replaced as pack replaces it: under every lock of the table, so that no entry
        // being saved or imported is lost, keeping its access rights and the original.
        if (!fs.canWrite(target))
            return dbferr::readOnly(target);
        std::unique_ptr<File> original;
        Status s = fs.open(target, OpenMode::ReadWrite, original);
        if (s.code() == DBE_NOTFOUND && tries < kCreateTries)
            continue;
        if (!s)
            return s;
        s = lockWholeTable(fs, *original, target);
        if (!s) {
            // Replaced by another program between the open and the lock: look again.
            FileStat now;
            if (tries < kCreateTries && s.code() == DBE_ERROR && original->stat(st) &&
                (!fs.stat(target, now) || now.inode != st.inode || now.device != st.device))
                continue;
            return s;
        }
        removeLeftovers(fs, target, {});
        bool inPlace = false;
        return replaceTable(fs, target, *original, kNewTemp, dbferr::Done::Replaced, fill, inPlace);
    }
}

Status checkTable(FileSystem &fs, const std::string &path, bool repair,
                  const std::function<void(const std::string &)> &report, int &problems,
                  const ProgressFn &progress)
{
    problems = 0;
    // A table reached through a link is mended where the link points, so the link stays.
    const std::string target = fs.realPath(resolvePath(fs, path));
    FileStat exists;
    if (repair && fs.stat(target, exists) && !fs.canWrite(target))
        return dbferr::readOnly(target);
    std::unique_ptr<File> file;
    Status s = fs.open(target, repair ? OpenMode::ReadWrite : OpenMode::ReadOnly, file);
    if (!s)
        return s;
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
    // What stopped packs, repairs and creates left beside the table: no fault of the table.
    // A repair removes it; a check names it.
    if (repair) {
        removeLeftovers(fs, target, report);
    } else {
        for (const Leftover &l : leftoversOf(fs, target)) {
            if (report)
                report(dbferr::finding::leftover(nameOf(l.path), l.kind->maker));
        }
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

    HeaderCheck more(fs, target, layout, head.data(),
                     {[&](const std::string &l) { out.problem(kHeader, l); },
                      [&](const std::string &l) { out.problem(kText, l); },
                      [&](const std::string &l) { out.problem(kControl, l); },
                      [&](const std::string &l) { out.say(l); }});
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
    out.summarize(kControl, dbferr::finding::moreControlCharacters());

    const bool fixCount = layout.headerCount != counted;
    if (!repair || (!fixCount && !fixEnd && !fixRecordLength))
        return Status::ok();

    // The mended table is written beside the original and renamed over it, every lock
    // held since before the first look: at every moment the table is the old one or the
    // mended one. It holds the counted records, the header as mended, and the end mark.
    std::vector<uint8_t> header(head.begin(), head.begin() + hl);
    dbf::writeLe32(&header[dbf::kOffRecordCount], counted);
    dbf::writeLe16(&header[dbf::kOffWriteSequence], 0);
    bool inPlace = false;
    s = replaceTable(
        fs, target, *file, kRepairTemp, dbferr::Done::Mended,
        [&](File &out) {
            Status w = out.writeAt(0, header.data(), header.size());
            std::vector<uint8_t> copy;
            for (uint64_t at = hl; w && at < dataEnd;) {
                copy.resize(size_t(std::min<uint64_t>(kCopyBlock, dataEnd - at)));
                size_t n = 0;
                w = file->readAt(at, copy.data(), copy.size(), n);
                if (w && n != copy.size())
                    w = dbferr::corrupt(target, dbferr::damage::layoutChanged());
                if (w)
                    w = out.writeAt(at, copy.data(), copy.size());
                at += copy.size();
            }
            if (w)
                w = out.writeAt(dataEnd, &dbf::kEndOfFile, 1);
            return w;
        },
        inPlace);
    // Once the mended table is in place, what it mended is told, also when a later step
    // failed (the message then says that the table was mended).
    if (inPlace) {
        out.say(dbferr::finding::keptOriginal(target + kBackupSuffix));
        if (past > 0)
            out.say(
                dbferr::finding::removedInterruptedAppend(counted + 1, uint32_t(counted + past)));
        if (fixEnd)
            out.say(dbferr::finding::mendedEndMark(counted));
        if (fixRecordLength)
            out.say(dbferr::finding::mendedRecordLength(fixRecordLength));
        if (fixCount)
            out.say(dbferr::finding::mendedCount(counted));
    }
    return s;
}

Status packTable(FileSystem &fs, const std::string &path, const ProgressFn &progress,
                 PackCounts *counts)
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
    removeLeftovers(fs, target, {});

    std::vector<uint8_t> header;
    s = table->readHeaderBytes(header);
    if (!s)
        return s;
    const uint32_t rl = table->recordLength();
    const uint32_t total = table->recordCount();
    uint32_t kept = 0;
    bool inPlace = false;
    s = replaceTable(
        fs, target, table->handle(), kPackTemp, dbferr::Done::Packed,
        [&](File &out) {
            const uint32_t block = uint32_t(std::max<size_t>(1, kCopyBlock / rl));
            std::vector<uint8_t> in, packed;
            uint64_t offset = header.size();
            for (uint32_t first = 0; first < total; first += block) {
                uint32_t got = 0;
                Status w = table->readRecords(first, std::min(block, total - first), in, got);
                if (!w)
                    return w;
                packed.clear();
                for (uint32_t i = 0; i < got; ++i) {
                    const uint8_t *rec = in.data() + size_t(i) * rl;
                    if (rec[0] != dbf::kDeletedFlag) {
                        packed.insert(packed.end(), rec, rec + rl);
                        ++kept;
                    }
                }
                w = out.writeAt(offset, packed.data(), packed.size());
                if (!w)
                    return w;
                offset += packed.size();
                if (progress)
                    progress(first + got, total);
                if (got < std::min(block, total - first))
                    break;
            }
            Status w = out.writeAt(offset, &dbf::kEndOfFile, 1);
            if (!w)
                return w;
            todayYmd(&header[dbf::kOffYear]);
            dbf::writeLe32(&header[dbf::kOffRecordCount], kept);
            dbf::writeLe16(&header[dbf::kOffWriteSequence], 0);
            return out.writeAt(0, header.data(), header.size());
        },
        inPlace);
    // The counts are those of the table packed, told also when only a step after the
    // rename failed.
    if (counts && inPlace) {
        counts->kept = kept;
        counts->removed = total - kept;
    }
    return s;
}

std::string backupPath(FileSystem &fs, const std::string &path)
{
    return fs.realPath(resolvePath(fs, path)) + kBackupSuffix;
}

} // namespace dbe
