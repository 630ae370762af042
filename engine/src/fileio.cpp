/*
 * Implements File and FileSystem twice. PosixFile and PosixFileSystem wrap POSIX calls, retry on
 * EINTR and turn errno into dbferr statuses. MemFile and MemFileSystem keep each file as a shared
 * Node in a map, so every handle on a path sees the same bytes and locks. MemFileSystem logs each
 * unsynced write per node, so powerLoss can replay a chosen subset over the last synced bytes.
 * Hooks such as crashAfterWrites, failWritesAfter, midWrite and beforeLock inject failures. The
 * path helpers resolve a caller's 1251 path to its name on disk, trying both encodings and then a
 * case-insensitive match in the folder.
 */
#include "fileio.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "codepage.h"
#include "dbf_errors.h"

namespace dbe {

namespace {

void fillStat(const struct stat &st, FileStat &out)
{
    out.size = uint64_t(st.st_size);
    // The time becomes one nanosecond count: 2 s and 5 ns give 2000000005. The mode keeps only the
    // permission bits, not the file type.
    out.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    out.inode = uint64_t(st.st_ino);
    out.device = uint64_t(st.st_dev);
    out.mode = uint32_t(st.st_mode & 07777);
    out.uid = uint32_t(st.st_uid);
    out.gid = uint32_t(st.st_gid);
}

// Owns the descriptor and closes it on destruction. m_path is used only in error messages.
class PosixFile : public File
{
public:
    PosixFile(int fd, std::string path, bool writable)
        : m_fd(fd), m_path(std::move(path)), m_writable(writable)
    {
    }
    ~PosixFile() override { ::close(m_fd); }

    Status readAt(uint64_t offset, void *buf, size_t n, size_t &got) override
    {
        // pread may return fewer bytes than asked, hence the loop. End of file stops it with got
        // below n and still returns ok, so callers must check got.
        got = 0;
        auto *p = static_cast<uint8_t *>(buf);
        while (got < n) {
            ssize_t r = ::pread(m_fd, p + got, n - got, off_t(offset + got));
            if (r < 0) {
                if (errno == EINTR)
                    continue;
                return dbferr::io("Read", m_path, errno);
            }
            if (r == 0)
                break;
            got += size_t(r);
        }
        return Status::ok();
    }

    Status writeAt(uint64_t offset, const void *buf, size_t n) override
    {
        const auto *p = static_cast<const uint8_t *>(buf);
        size_t done = 0;
        while (done < n) {
            ssize_t r = ::pwrite(m_fd, p + done, n - done, off_t(offset + done));
            if (r < 0) {
                if (errno == EINTR)
                    continue;
                return dbferr::io("Write", m_path, errno);
            }
            // A write must land in full, so a pwrite that writes nothing is reported as a short
            // write instead of looping forever.
            if (r == 0)
                return dbferr::ioShort(m_path);
            done += size_t(r);
        }
        return Status::ok();
    }

    Status truncate(uint64_t size) override
    {
        if (::ftruncate(m_fd, off_t(size)) != 0)
            return dbferr::io("Truncate", m_path, errno);
        return Status::ok();
    }

    Status sync() override
    {
        // The size is part of what fdatasync writes; the times are not needed to read.
        int rc;
        do {
            rc = ::fdatasync(m_fd);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0)
            return dbferr::io("Flush", m_path, errno);
        return Status::ok();
    }

    Status stat(FileStat &out) override
    {
        struct stat st;
        if (::fstat(m_fd, &st) != 0)
            return dbferr::io("Stat", m_path, errno);
        fillStat(st, out);
        return Status::ok();
    }

    Status copyAccessFrom(File &source) override
    {
        // source must be a PosixFile, as the static_cast relies on it. fchmod comes after fchown
        // because a change of owner can clear the set-id bits.
        const int from = static_cast<PosixFile &>(source).m_fd;
        struct stat st;
        if (::fstat(from, &st) != 0)
            return dbferr::io("Stat", m_path, errno);
        // Only root may give a file away; anyone may keep a group they belong to. The
        // group and the bits are what lets the other users in.
        if (::fchown(m_fd, st.st_uid, st.st_gid) != 0) {
            // On EPERM only the group is set. A uid of -1 leaves the owner unchanged.
            if (errno != EPERM || ::fchown(m_fd, uid_t(-1), st.st_gid) != 0)
                return dbferr::io("Keeping the group", m_path, errno);
        }
        if (::fchmod(m_fd, st.st_mode & 07777) != 0)
            return dbferr::io("Keeping the permissions", m_path, errno);
        // The access control list, where the file system keeps one.
        constexpr const char *kAclName = "system.posix_acl_access";
        // The buffer grows fourfold on ERANGE: 256, 1024, 4096, 16384, 65536. An ERANGE at 65536
        // falls through and is reported as a failure.
        std::vector<char> acl(256);
        for (;;) {
            const ssize_t n = ::fgetxattr(from, kAclName, acl.data(), acl.size());
            if (n >= 0) {
                if (::fsetxattr(m_fd, kAclName, acl.data(), size_t(n), 0) != 0)
                    return dbferr::io("Keeping the access control list", m_path, errno);
                break;
            }
            if (errno == ERANGE && acl.size() < 65536) {
                acl.resize(acl.size() * 4);
                continue;
            }
            if (errno == ENODATA || errno == ENOTSUP || errno == EOPNOTSUPP)
                break; // none, or a file system without them
            return dbferr::io("Reading the access control list", m_path, errno);
        }
        return Status::ok();
    }

    LockResult tryLock(uint64_t offset, uint64_t length, bool exclusive, int *error) override
    {
        struct flock fl = {};
        fl.l_type = short(exclusive ? F_WRLCK : F_RDLCK);
        fl.l_whence = SEEK_SET;
        fl.l_start = off_t(offset);
        fl.l_len = off_t(length);
        int rc;
        do {
            // Open-file-description locks belong to this descriptor, not the process, so two
            // handles on one file in the same process conflict with each other.
            rc = ::fcntl(m_fd, F_OFD_SETLK, &fl);
        } while (rc != 0 && errno == EINTR);
        if (rc == 0)
            return LockResult::Acquired;
        // EAGAIN or EACCES means another holder, which gives Busy. Any other errno gives Failed,
        // stored through error when one is given.
        if (errno == EAGAIN || errno == EACCES)
            return LockResult::Busy;
        if (error)
            *error = errno;
        return LockResult::Failed;
    }

    // The fcntl result is ignored, because unlocking has no way to report failure.
    void unlock(uint64_t offset, uint64_t length) override
    {
        struct flock fl = {};
        fl.l_type = F_UNLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = off_t(offset);
        fl.l_len = off_t(length);
        ::fcntl(m_fd, F_OFD_SETLK, &fl);
    }

    bool lockedByOther(uint64_t offset, uint64_t length) override
    {
        struct flock fl = {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = off_t(offset);
        fl.l_len = off_t(length);
        // F_OFD_GETLK asks whether a write lock could be placed. Locks held through this
        // descriptor never conflict, so only other holders change l_type from F_UNLCK. A failed
        // query answers false.
        if (::fcntl(m_fd, F_OFD_GETLK, &fl) != 0)
            return false;
        return fl.l_type != F_UNLCK;
    }

    bool writable() const override { return m_writable; }

private:
    int m_fd;
    std::string m_path;
    bool m_writable;
};

class PosixFileSystem : public FileSystem
{
public:
    Status open(const std::string &path, OpenMode mode, std::unique_ptr<File> &out) override
    {
        // O_CLOEXEC keeps the descriptor out of child processes. CreateNew fails on an existing
        // file through O_EXCL, and Replace empties one. New files get 0666 before the umask.
        int flags = O_CLOEXEC;
        switch (mode) {
        case OpenMode::ReadOnly: flags |= O_RDONLY; break;
        case OpenMode::ReadWrite: flags |= O_RDWR; break;
        case OpenMode::CreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
        case OpenMode::Replace: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
        }
        int fd;
        do {
            fd = ::open(path.c_str(), flags, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            const bool creating = mode == OpenMode::CreateNew || mode == OpenMode::Replace;
            // ENOENT while creating means a missing folder, not a missing file, so it is reported
            // as an I/O error.
            if ((errno == ENOENT || errno == ENOTDIR) && !creating)
                return dbferr::notFound(path);
            if (errno == EEXIST)
                return dbferr::exists(path);
            return dbferr::io(creating ? "Create" : "Open", path, errno);
        }
        struct stat st;
        // A directory opens fine read-only, so the descriptor is checked and closed when it is not
        // a regular file.
        if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
            ::close(fd);
            return dbferr::notRegularFile(path);
        }
        out = std::make_unique<PosixFile>(fd, path, mode != OpenMode::ReadOnly);
        return Status::ok();
    }

    Status stat(const std::string &path, FileStat &out) override
    {
        struct stat st;
        if (::stat(path.c_str(), &st) != 0) {
            if (errno == ENOENT || errno == ENOTDIR)
                return dbferr::notFound(path);
            return dbferr::io("Stat", path, errno);
        }
        fillStat(st, out);
        return Status::ok();
    }

    Status rename(const std::string &from, const std::string &to) override
    {
        if (::rename(from.c_str(), to.c_str()) != 0)
            return dbferr::io("Rename", to, errno);
        return Status::ok();
    }

    Status publish(const std::string &from, const std::string &to) override
    {
        // RENAME_NOREPLACE makes the existence check and the move a single step, so an existing
        // target is never replaced.
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
            return Status::ok();
        if (errno == EEXIST)
            return dbferr::exists(to);
        // Only EINVAL, ENOSYS or ENOTSUP, meaning the flag is not supported, fall back to link and
        // unlink.
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
            return dbferr::io("Rename", to, errno);
        // A file system without the flag (NFS among them): a link fails as well when the
        // name is taken, and the temporary name then goes.
        if (::link(from.c_str(), to.c_str()) != 0)
            return errno == EEXIST ? dbferr::exists(to) : dbferr::io("Rename", to, errno);
        ::unlink(from.c_str());
        return Status::ok();
    }

    Status link(const std::string &from, const std::string &to) override
    {
        if (::link(from.c_str(), to.c_str()) != 0)
            return dbferr::io("Link", to, errno);
        return Status::ok();
    }

    std::string realPath(const std::string &path) override
    {
        char *real = ::realpath(path.c_str(), nullptr);
        // When the path cannot be resolved, for example a file not yet created, it is returned as
        // given.
        if (!real)
            return path;
        std::string out(real);
        std::free(real);
        return out;
    }

    Status remove(const std::string &path) override
    {
        // Removing a path that is already gone counts as success.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            return dbferr::io("Remove", path, errno);
        return Status::ok();
    }

    Status list(const std::string &folder, std::vector<std::string> &names) override
    {
        names.clear();
        // An empty folder means the current directory. The entries include "." and "..".
        DIR *dir = ::opendir(folder.empty() ? "." : folder.c_str());
        if (!dir)
            return dbferr::io("List", folder, errno);
        while (struct dirent *e = ::readdir(dir))
            names.emplace_back(e->d_name);
        ::closedir(dir);
        // Sorting by byte value fixes the order in which matchNoCase scans, so the first
        // case-insensitive match is the same on every run.
        std::sort(names.begin(), names.end());
        return Status::ok();
    }

    Status syncFolder(const std::string &folder) override
    {
        // Flushing the directory makes a rename or a new name durable. EINVAL from fsync, which
        // some file systems return for directories, is not treated as a failure.
        int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return dbferr::io("Open folder", folder, errno);
        int rc = ::fsync(fd);
        int err = errno;
        ::close(fd);
        if (rc != 0 && err != EINVAL)
            return dbferr::io("Flush folder", folder, err);
        return Status::ok();
    }

    // access checks against the real user and group IDs, not the effective ones.
    bool canWrite(const std::string &path) override { return ::access(path.c_str(), W_OK) == 0; }
};

// A 1251 byte in capitals: Latin, Russian and the other Cyrillic letters 1251 holds.
uint8_t upper1251(uint8_t b)
{
    if (b >= 'a' && b <= 'z')
        return uint8_t(b - 'a' + 'A');
    if (b >= 0xE0)
        return uint8_t(b - 0x20); // а..я
    // The remaining lower-case letters sit at scattered codes, so each one is mapped singly. All
    // other bytes, capitals included, map to themselves.
    switch (b) {
    case 0xB8: return 0xA8; // ё
    case 0x90: return 0x80; // ђ
    case 0x83: return 0x81; // ѓ
    case 0x9A: return 0x8A; // љ
    case 0x9C: return 0x8C; // њ
    case 0x9D: return 0x8D; // ќ
    case 0x9E: return 0x8E; // ћ
    case 0x9F: return 0x8F; // џ
    case 0xA2: return 0xA1; // ў
    case 0xBC: return 0xA3; // ј
    case 0xB4: return 0xA5; // ґ
    case 0xBA: return 0xAA; // є
    case 0xBF: return 0xAF; // ї
    case 0xB3: return 0xB2; // і
    case 0xBE: return 0xBD; // ѕ
    default: return b;
    }
}

bool equalsNoCase1251(const std::string &a, const std::string &b)
{
    // Equal lengths are required, since upper1251 maps each byte to exactly one byte.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (upper1251(uint8_t(a[i])) != upper1251(uint8_t(b[i])))
            return false;
    }
    return true;
}

// A file name as 1251 text: a UTF-8 name converted, any other bytes taken as 1251.
std::string nameAs1251(const std::string &name)
{
    std::string text;
    return cp1251FromUtf8(name, text) ? text : name;
}

// An entry of the folder whose name equals `name` but for letter case; "" when there is
// none. Both names are compared as 1251 text, so a caller that already gave the UTF-8
// form is served too.
std::string matchNoCase(FileSystem &fs, const std::string &folder, const std::string &name)
{
    std::vector<std::string> names;
    if (!fs.list(folder, names).isOk())
        return std::string();
    // Both sides are converted the same way, so a UTF-8 request and a 1251 request meet as 1251
    // text.
    const std::string wanted = nameAs1251(name);
    for (const std::string &candidate : names) {
        if (equalsNoCase1251(nameAs1251(candidate), wanted))
            return folder + candidate;
    }
    return std::string();
}

// The first of the forms that exists; else a letter-case match in the folder of each form
// in turn; else the first form.
std::string resolveIn(FileSystem &fs, const std::vector<std::string> &forms, const std::string &path)
{
    FileStat st;
    for (const std::string &form : forms) {
        if (fs.stat(form, st).isOk())
            return form;
    }
    if (!nameOf(path).empty()) {
        for (const std::string &form : forms) {
            // The folder comes from each form but the name from the original path, so the UTF-8
            // folder is also searched for the 1251 name.
            const std::string found = matchNoCase(fs, folderOf(form), nameOf(path));
            if (!found.empty())
                return found;
        }
    }
    // forms is never empty, so front() is the preferred form, where a new file would be created.
    return forms.front();
}

} // namespace

FileSystem &FileSystem::posix()
{
    // A function-local static: one shared instance, built on first use.
    static PosixFileSystem fs;
    return fs;
}

std::string folderOf(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string nameOf(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string resolvePath(FileSystem &fs, const std::string &path)
{
    // A path that is UTF-8 already came in the disk's own form (real 1251 text with
    // Cyrillic letters is next to never UTF-8); else its UTF-8 form comes first.
    const std::string converted = utf8FromCp1251(path);
    // For example, a pure ASCII "t.dbf" converts to itself and is tried once. A name that is valid
    // UTF-8 is tried as given first. A 1251 name with Cyrillic letters is tried converted first,
    // then raw.
    if (converted == path)
        return resolveIn(fs, {path}, path);
    if (isUtf8(path))
        return resolveIn(fs, {path, converted}, path);
    return resolveIn(fs, {converted, path}, path);
}

std::string shownPath(const std::string &diskPath) { return nameAs1251(diskPath); }

// ---- In-memory files ---------------------------------------------------------------

class MemFile : public File
{
public:
    // The node is shared, so its bytes outlive a rename or remove of the path while the handle
    // stays open. m_fs is a reference, so the MemFileSystem must outlive every MemFile.
    MemFile(MemFileSystem &fs, std::shared_ptr<MemFileSystem::Node> node, bool writable)
        : m_fs(fs), m_node(std::move(node)), m_writable(writable)
    {
    }
    ~MemFile() override
    {
        // Drops each lock this handle holds, found by the owner pointer with the exclusive bit
        // masked off, the way closing a descriptor releases its locks.
        auto &locks = m_node->locks;
        for (auto it = locks.begin(); it != locks.end();)
            it = owner(it->second.second) == this ? locks.erase(it) : std::next(it);
    }

    Status readAt(uint64_t offset, void *buf, size_t n, size_t &got) override
    {
        got = 0;
        const auto &b = m_node->bytes;
        if (offset >= b.size())
            return Status::ok();
        // A read across the end is cut short: offset 8 and n 10 on 12 bytes copy 4. Reads past the
        // end give got 0.
        got = size_t(std::min<uint64_t>(n, b.size() - offset));
        std::memcpy(buf, b.data() + offset, got);
        return Status::ok();
    }

    Status writeAt(uint64_t offset, const void *buf, size_t n) override
    {
        // Past the simulated crash point, writes are accepted but dropped, so nothing reaches the
        // node. dropWrite is only consulted for writable handles.
        if (m_writable && m_fs.dropWrite())
            return Status::ok();
        // A read-only handle, or an exhausted failWritesAfter budget, fails with EIO.
        if (!m_writable || !m_fs.consumeWrite())
            return dbferr::io("Write", "(memory)", EIO);
        auto &b = m_node->bytes;
        if (b.size() < offset + n)
            b.resize(size_t(offset + n), 0);
        const auto *p = static_cast<const uint8_t *>(buf);
        size_t done = 0;
        // midWrite fires once, between the halves of a write of at least max(2, midWriteAtLeast)
        // bytes. The first n/2 bytes are already in place when it runs. The hook is moved out and
        // cleared first, so a write from inside it cannot fire it again.
        if (m_fs.midWrite && n >= std::max<size_t>(2, m_fs.midWriteAtLeast)) {
            done = n / 2;
            std::memcpy(b.data() + offset, p, done);
            std::function<void()> act = std::move(m_fs.midWrite);
            m_fs.midWrite = nullptr;
            act();
            // The hook may have shrunk the file, so the size is checked again before the second
            // half is copied.
            if (b.size() < offset + n)
                b.resize(size_t(offset + n), 0);
        }
        std::memcpy(b.data() + offset + done, p + done, n - done);
        // The whole write is logged as one entry for powerLoss, even though it was applied in two
        // halves.
        m_node->unsynced.push_back({offset, std::vector<uint8_t>(p, p + n), false});
        // mtime comes from a counter, so every change gets a distinct, increasing time.
        m_node->mtimeNs = m_fs.m_clock++;
        return Status::ok();
    }

    Status truncate(uint64_t size) override
    {
        if (m_writable && m_fs.dropWrite())
            return Status::ok();
        // failTruncates fails truncation alone and leaves writes alone.
        if (!m_writable || m_fs.failTruncates || !m_fs.consumeWrite())
            return dbferr::io("Truncate", "(memory)", EIO);
        m_node->bytes.resize(size_t(size), 0);
        // A truncate is logged as an entry with the flag set and the new size as its offset.
        m_node->unsynced.push_back({size, {}, true});
        m_node->mtimeNs = m_fs.m_clock++;
        return Status::ok();
    }

    Status sync() override
    {
        // After the crash point sync does nothing, so durable stays at the last sync before the
        // crash.
        if (m_fs.m_crashed)
            return Status::ok();
        m_node->durable = m_node->bytes;
        m_node->unsynced.clear();
        return Status::ok();
    }

    Status stat(FileStat &out) override
    {
        out.size = m_node->bytes.size();
        out.mtimeNs = m_node->mtimeNs;
        out.inode = m_node->inode;
        // device is always 1 and inode comes from the node, so two handles or links on one node
        // report the same file.
        out.device = 1;
        return Status::ok();
    }

    Status copyAccessFrom(File &) override { return Status::ok(); }

    LockResult tryLock(uint64_t offset, uint64_t length, bool exclusive, int *error) override
    {
        // beforeLock runs once before the attempt and is cleared before it runs.
        if (m_fs.beforeLock) {
            std::function<void()> act = std::move(m_fs.beforeLock);
            m_fs.beforeLock = nullptr;
            act();
        }
        if (m_fs.refuseLocks) {
            // refuseLocks makes every attempt fail with ENOLCK, without touching the lock table.
            if (error)
                *error = ENOLCK;
            return LockResult::Failed;
        }
        if (conflicts(offset, length, exclusive))
            return LockResult::Busy;
        // A lock taken again over a range this file holds replaces it, as fcntl does.
        unlock(offset, length);
        m_node->locks.emplace(offset, std::make_pair(length, encode(exclusive)));
        return LockResult::Acquired;
    }

    void unlock(uint64_t offset, uint64_t length) override
    {
        auto &locks = m_node->locks;
        for (auto it = locks.begin(); it != locks.end();) {
            // Only this handle's locks lying wholly inside the range are removed. A lock that only
            // partly overlaps stays whole.
            bool mine = owner(it->second.second) == this && it->first >= offset &&
                        it->first + it->second.first <= offset + length;
            it = mine ? locks.erase(it) : std::next(it);
        }
    }

    bool lockedByOther(uint64_t offset, uint64_t length) override
    {
        // Asking as if for an exclusive lock makes any overlapping lock of another handle count.
        return conflicts(offset, length, true);
    }

    bool writable() const override { return m_writable; }

private:
    // The lock table keeps the owner pointer with its low bit telling an exclusive lock.
    const void *encode(bool exclusive) const
    {
        // A MemFile's address is at least 2-byte aligned, so its low bit is free for the flag.
        return reinterpret_cast<const void *>(reinterpret_cast<uintptr_t>(this) | (exclusive ? 1 : 0));
    }
    static const void *owner(const void *tag)
    {
        return reinterpret_cast<const void *>(reinterpret_cast<uintptr_t>(tag) & ~uintptr_t(1));
    }
    static bool isExclusive(const void *tag) { return reinterpret_cast<uintptr_t>(tag) & 1; }

    bool conflicts(uint64_t offset, uint64_t length, bool exclusive) const
    {
        for (const auto &[start, held] : m_node->locks) {
            // Ranges overlap when each starts before the other ends. A held range of 10..20
            // overlaps 15..25 but not 20..30. This handle's own locks are skipped, and two shared
            // locks never conflict.
            if (owner(held.second) != this && start < offset + length &&
                offset < start + held.first && (exclusive || isExclusive(held.second)))
                return true;
        }
        return false;
    }

    MemFileSystem &m_fs;
    std::shared_ptr<MemFileSystem::Node> m_node;
    bool m_writable;
};

bool MemFileSystem::dropWrite()
{
    // crashAfterWrites counts the writes still allowed. With 2, two writes pass, the third sets
    // m_crashed, and the count drops to -1. A negative value never crashes, and once crashed every
    // later call returns true.
    if (!m_crashed && crashAfterWrites >= 0 && crashAfterWrites-- == 0)
        m_crashed = true;
    return m_crashed;
}

bool MemFileSystem::consumeWrite()
{
    // Negative means no limit. Otherwise that many writes or truncates succeed, then every later
    // one fails, and the count stays at 0.
    if (failWritesAfter < 0)
        return true;
    if (failWritesAfter == 0)
        return false;
    --failWritesAfter;
    return true;
}

Status MemFileSystem::open(const std::string &path, OpenMode mode, std::unique_ptr<File> &out)
{
    auto it = m_files.find(path);
    // CreateNew and Replace empty the node in place, so handles already open on the path see the
    // empty file too. Logging that as a truncate to 0 lets powerLoss keep or undo it.
    if (mode == OpenMode::CreateNew || mode == OpenMode::Replace) {
        if (it != m_files.end() && mode == OpenMode::CreateNew)
            return dbferr::exists(path);
        // A read-only file cannot be replaced. A ReadOnly open of it still succeeds below.
        if (it != m_files.end() && it->second->readOnly)
            return dbferr::io("Open", path, EACCES);
        if (it == m_files.end()) {
            put(path, {});
            it = m_files.find(path);
        }
        it->second->bytes.clear();
        it->second->unsynced.push_back({0, {}, true});
        out = std::make_unique<MemFile>(*this, it->second, true);
        return Status::ok();
    }
    if (it == m_files.end())
        return dbferr::notFound(path);
    if (mode == OpenMode::ReadWrite && it->second->readOnly)
        return dbferr::io("Open", path, EACCES);
    out = std::make_unique<MemFile>(*this, it->second, mode == OpenMode::ReadWrite);
    return Status::ok();
}

Status MemFileSystem::stat(const std::string &path, FileStat &out)
{
    auto it = m_files.find(path);
    if (it == m_files.end())
        return dbferr::notFound(path);
    out.size = it->second->bytes.size();
    out.mtimeNs = it->second->mtimeNs;
    out.inode = it->second->inode;
    out.device = 1;
    return Status::ok();
}

Status MemFileSystem::rename(const std::string &from, const std::string &to)
{
    // After the crash point, name changes are dropped. A rename onto an existing name replaces its
    // node, as POSIX rename does. Renames are not logged, so powerLoss keeps them.
    if (m_crashed)
        return Status::ok();
    auto it = m_files.find(from);
    if (it == m_files.end())
        return dbferr::notFound(from);
    auto node = it->second;
    m_files.erase(it);
    m_files[to] = std::move(node);
    return Status::ok();
}

Status MemFileSystem::publish(const std::string &from, const std::string &to)
{
    if (m_crashed)
        return Status::ok();
    // The target is checked before the move, so an existing name is never replaced.
    if (m_files.count(to))
        return dbferr::exists(to);
    return rename(from, to);
}

Status MemFileSystem::link(const std::string &from, const std::string &to)
{
    if (m_crashed)
        return Status::ok();
    auto it = m_files.find(from);
    if (it == m_files.end())
        return dbferr::notFound(from);
    // Linking onto an existing name fails with EEXIST. A successful link shares the node, so both
    // names see every write.
    if (m_files.count(to))
        return dbferr::io("Link", to, EEXIST);
    m_files[to] = it->second;
    return Status::ok();
}

Status MemFileSystem::remove(const std::string &path)
{
    if (m_crashed)
        return Status::ok();
    // Erasing a missing path is no error.
    m_files.erase(path);
    return Status::ok();
}

Status MemFileSystem::list(const std::string &folder, std::vector<std::string> &names)
{
    names.clear();
    for (const auto &[path, node] : m_files) {
        // Only paths whose folder part equals folder exactly are listed, so folder must end in
        // '/', or be empty for the top level.
        if (folderOf(path) == folder)
            names.push_back(nameOf(path));
    }
    return Status::ok();
}

bool MemFileSystem::canWrite(const std::string &path)
{
    auto it = m_files.find(path);
    return it != m_files.end() && !it->second->readOnly;
}

void MemFileSystem::put(const std::string &path, std::vector<uint8_t> bytes, bool readOnly)
{
    // A put file starts fully durable, so powerLoss leaves it as given. Putting an existing path
    // creates a new node and inode, and handles already open keep the old node.
    auto node = std::make_shared<Node>();
    node->bytes = std::move(bytes);
    node->durable = node->bytes;
    node->readOnly = readOnly;
    node->inode = m_nextInode++;
    node->mtimeNs = m_clock++;
    m_files[path] = std::move(node);
}

std::vector<uint8_t> MemFileSystem::get(const std::string &path) const
{
    auto it = m_files.find(path);
    // Returns the current bytes, not the durable ones, and an empty vector for a missing path.
    return it == m_files.end() ? std::vector<uint8_t>() : it->second->bytes;
}

void MemFileSystem::powerLoss(const std::function<bool(size_t)> &keep)
{
    // Clears the crash so the file system can be used again.
    m_crashed = false;
    crashAfterWrites = -1;
    for (auto &[path, node] : m_files) {
        std::vector<uint8_t> bytes = node->durable;
        // Each node is rebuilt from its durable bytes plus the unsynced entries for which keep(i)
        // holds, where i is the entry's place in that node's log. With durable "abcd" and a log of
        // "XY" at 1 followed by a truncate to 2, keeping only entry 0 gives "aXYd", and keeping
        // both gives "aX".
        for (size_t i = 0; i < node->unsynced.size(); ++i) {
            if (!keep(i))
                continue;
            const Write &w = node->unsynced[i];
            if (w.truncate) {
                bytes.resize(size_t(w.offset), 0);
                continue;
            }
            if (bytes.size() < w.offset + w.bytes.size())
                bytes.resize(size_t(w.offset + w.bytes.size()), 0);
            std::copy(w.bytes.begin(), w.bytes.end(), bytes.begin() + std::ptrdiff_t(w.offset));
        }
        // The result is treated as synced, and the log starts empty again.
        node->bytes = bytes;
        node->durable = std::move(bytes);
        node->unsynced.clear();
        node->mtimeNs = m_clock++;
    }
}

} // namespace dbe
