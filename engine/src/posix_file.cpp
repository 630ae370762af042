/*
 * Implements FileSystem and File on Linux system calls. PosixFileSystem::open checks what is at
 * the path and wraps the descriptor in a PosixFile, which owns it and closes it when destroyed.
 * Reads and writes go through pread and pwrite at absolute offsets, looping over partial transfers
 * and over calls cut short by a signal (EINTR). Failures become Status values from dbferr carrying
 * the path and errno. Locks are open-file-description locks, so two PosixFile objects in one
 * process exclude each other just as two processes would.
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

#include "dbf_errors.h"

namespace dbe {

namespace {

// Copies the fields the engine compares between two looks at a file. The modification time is
// joined into nanoseconds since the epoch. The mode is masked with 07777, which keeps the
// permission, set-id and sticky bits but drops the file type: a regular file with st_mode 0100644
// gives 0644.
void fillStat(const struct stat &st, FileStat &out)
{
    out.size = uint64_t(st.st_size);
    out.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    out.inode = uint64_t(st.st_ino);
    out.device = uint64_t(st.st_dev);
    out.mode = uint32_t(st.st_mode & 07777);
    out.uid = uint32_t(st.st_uid);
    out.gid = uint32_t(st.st_gid);
}

// Owns its descriptor from construction to destruction. The path is used only in failure messages,
// and writable records whether the file was opened in any mode other than ReadOnly.
class PosixFile : public File
{
public:
    PosixFile(int fd, std::string path, bool writable)
        : m_fd(fd), m_path(std::move(path)), m_writable(writable)
    {
    }
    ~PosixFile() override { ::close(m_fd); }

    // pread may move fewer bytes than asked, so the loop carries on from where it stopped until n
    // bytes are in or pread returns 0 at end of file. Example: a 100-byte file read for 50 bytes
    // at offset 80 gives got 20 and success, and a read starting past the end gives got 0.
    Status readAt(uint64_t offset, void *buf, size_t n, size_t &got) override
    {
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

    // Loops over partial writes in the same way. A pwrite that returns 0 moved nothing and would
    // loop for ever, so it is reported as a short write instead.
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
            if (r == 0)
                return dbferr::ioShort(m_path);
            done += size_t(r);
        }
        return Status::ok();
    }

    // Sets the size exactly: a smaller size drops the tail, and a larger one adds bytes that read
    // as zeros.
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
        // fdatasync can be interrupted by a signal before it finishes, so it is repeated until it
        // succeeds or fails for some other reason.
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
        // The source is taken to be a PosixFile of this same file system, and its descriptor is
        // read directly.
        const int from = static_cast<PosixFile &>(source).m_fd;
        struct stat st;
        if (::fstat(from, &st) != 0)
            return dbferr::io("Stat", m_path, errno);
        // Only root may give a file away; anyone may keep a group they belong to. The
        // group and the bits are what lets the other users in.
        if (::fchown(m_fd, st.st_uid, st.st_gid) != 0) {
            // EPERM means this process may not give the file to the source's owner. The call is
            // then repeated with uid -1, which leaves the owner as it is and changes only the
            // group. Any other failure, or a group this process cannot give, ends the copy.
            if (errno != EPERM || ::fchown(m_fd, uid_t(-1), st.st_gid) != 0)
                return dbferr::io("Keeping the group", m_path, errno);
        }
        // This comes after the change of owner, because that change can clear the set-user-ID and
        // set-group-ID bits for an unprivileged process; this step puts the source's bits back.
        if (::fchmod(m_fd, st.st_mode & 07777) != 0)
            return dbferr::io("Keeping the permissions", m_path, errno);
        // The access control list, where the file system keeps one.
        constexpr const char *kAclName = "system.posix_acl_access";
        // Starts at 256 bytes. On ERANGE the buffer grows fourfold (1024, 4096, 16384, 65536), and
        // an ERANGE at 65536 bytes is reported as a failure.
        std::vector<char> acl(256);
        for (;;) {
            const ssize_t n = ::fgetxattr(from, kAclName, acl.data(), acl.size());
            if (n >= 0) {
                // Written after the permission bits, so the list, which carries its own owner,
                // group and other entries, is applied last.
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

    // F_OFD_SETLK never waits. A length of 0 covers everything from offset to the end of the file,
    // however far the file grows, as with any fcntl lock.
    LockResult tryLock(uint64_t offset, uint64_t length, bool exclusive, int *error) override
    {
        struct flock fl = {};
        fl.l_type = short(exclusive ? F_WRLCK : F_RDLCK);
        fl.l_whence = SEEK_SET;
        fl.l_start = off_t(offset);
        fl.l_len = off_t(length);
        int rc;
        do {
            rc = ::fcntl(m_fd, F_OFD_SETLK, &fl);
        } while (rc != 0 && errno == EINTR);
        if (rc == 0)
            return LockResult::Acquired;
        // EAGAIN and EACCES are the two errors POSIX allows for a range held elsewhere, and both
        // mean Busy. The error out-parameter is written only when the result is Failed.
        if (errno == EAGAIN || errno == EACCES)
            return LockResult::Busy;
        if (error)
            *error = errno;
        return LockResult::Failed;
    }

    // For fcntl, releasing bytes this file does not hold is no error, and the result of the call
    // is not looked at.
    void unlock(uint64_t offset, uint64_t length) override
    {
        struct flock fl = {};
        fl.l_type = F_UNLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = off_t(offset);
        fl.l_len = off_t(length);
        ::fcntl(m_fd, F_OFD_SETLK, &fl);
    }

    // Probes with an exclusive request. F_OFD_GETLK leaves l_type as F_UNLCK when nothing would
    // block it; otherwise it describes one conflicting lock. Locks held by this same File never
    // conflict and are not reported. If the query itself fails, the answer is false.
    bool lockedByOther(uint64_t offset, uint64_t length) override
    {
        struct flock fl = {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = off_t(offset);
        fl.l_len = off_t(length);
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
        // Without O_NONBLOCK the open of a named pipe waits for a writer, for ever: whoever
        // may write the table's folder could stop every program that opens the table.
        int flags = O_CLOEXEC | O_NONBLOCK;
        // New files get 0666, or 0600 for CreatePrivate, each narrowed by the process umask.
        mode_t access = 0666;
        switch (mode) {
        case OpenMode::ReadOnly:
            flags |= O_RDONLY;
            break;
        case OpenMode::ReadWrite:
            flags |= O_RDWR;
            break;
        case OpenMode::CreateNew:
            flags |= O_RDWR | O_CREAT | O_EXCL;
            break;
        case OpenMode::CreatePrivate:
            flags |= O_RDWR | O_CREAT | O_EXCL;
            access = 0600;
            break;
        case OpenMode::Replace:
            // O_TRUNC empties an existing file but keeps its owner, bits and other names, and
            // creates the file when it is missing.
            flags |= O_RDWR | O_CREAT | O_TRUNC;
            break;
        }
        int fd;
        do {
            fd = ::open(path.c_str(), flags, access);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            // In the creating modes, ENOENT means a folder on the path is missing rather than the
            // file, so it falls through to a Create failure instead of not-found.
            const bool creating = mode != OpenMode::ReadOnly && mode != OpenMode::ReadWrite;
            if ((errno == ENOENT || errno == ENOTDIR) && !creating)
                return dbferr::notFound(path);
            if (errno == EEXIST)
                return dbferr::exists(path);
            // A folder asked for writing, a socket: refused as any file that is not regular.
            if (errno == EISDIR || errno == ENXIO)
                return dbferr::notRegularFile(path);
            return dbferr::io(creating ? "Create" : "Open", path, errno);
        }
        struct stat st;
        // A read-only open of a named pipe or a device succeeds under O_NONBLOCK, so the type is
        // checked on the open descriptor. That checks what was actually opened, even if the path
        // is changed meanwhile.
        if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
            ::close(fd);
            return dbferr::notRegularFile(path);
        }
        // A regular file reads and writes the same with the flag; it goes all the same, so
        // that nothing of it reaches a file system that treats it otherwise.
        const int status = ::fcntl(fd, F_GETFL);
        if (status >= 0)
            (void)::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
        // Every mode other than ReadOnly opens for writing.
        out = std::make_unique<PosixFile>(fd, path, mode != OpenMode::ReadOnly);
        return Status::ok();
    }

    Status stat(const std::string &path, FileStat &out) override
    {
        struct stat st;
        // Follows symbolic links, so a link reports its target's size and times. ENOTDIR (a file
        // standing where a folder of the path should be) also counts as not found.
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
        // rename replaces an existing `to` in one step: anyone opening `to` sees either the old
        // file or the new one, never neither.
        if (::rename(from.c_str(), to.c_str()) != 0)
            return dbferr::io("Rename", to, errno);
        return Status::ok();
    }

    Status publish(const std::string &from, const std::string &to) override
    {
        // RENAME_NOREPLACE makes the call fail with EEXIST instead of replacing an existing `to`.
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
            return Status::ok();
        if (errno == EEXIST)
            return dbferr::exists(to);
        // Only EINVAL, ENOSYS and ENOTSUP, meaning the kernel or file system lacks the flag, lead
        // to the fallback. Example: publishing t.tmp as t.dbf links t.dbf to the same file and
        // then drops the name t.tmp.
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
        // realpath also makes the path absolute and resolves '.', '..' and every link along the
        // way. When it fails, for instance on a missing file, the path is returned as given. The
        // buffer that realpath allocates is released with free.
        char *real = ::realpath(path.c_str(), nullptr);
        if (!real)
            return path;
        std::string out(real);
        std::free(real);
        return out;
    }

    Status remove(const std::string &path) override
    {
        // A path that is already gone counts as removed, so removing twice succeeds.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            return dbferr::io("Remove", path, errno);
        return Status::ok();
    }

    Status list(const std::string &folder, std::vector<std::string> &names) override
    {
        // The names include '.' and '..', since readdir returns them. Sorting makes the order
        // independent of the file system.
        names.clear();
        DIR *dir = ::opendir(folder.empty() ? "." : folder.c_str());
        if (!dir)
            return dbferr::io("List", folder, errno);
        while (struct dirent *e = ::readdir(dir))
            names.emplace_back(e->d_name);
        ::closedir(dir);
        std::sort(names.begin(), names.end());
        return Status::ok();
    }

    Status syncFolder(const std::string &folder) override
    {
        int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return dbferr::io("Open folder", folder, errno);
        // fsync on the folder's own descriptor makes its entries, and so a rename or a new name in
        // it, survive a power loss. EINVAL, from a file system that cannot sync a folder, counts
        // as success.
        int rc = ::fsync(fd);
        // errno is saved before close, which may change it.
        int err = errno;
        ::close(fd);
        if (rc != 0 && err != EINVAL)
            return dbferr::io("Flush folder", folder, err);
        return Status::ok();
    }

    // access checks against the process's real user and group IDs, not the effective ones, and the
    // answer holds only for the moment of the call.
    bool canWrite(const std::string &path) override { return ::access(path.c_str(), W_OK) == 0; }
};

} // namespace

FileSystem &FileSystem::posix()
{
    // A function-local static is built on the first call, its construction is thread-safe, and it
    // lives until the program ends.
    static PosixFileSystem fs;
    return fs;
}

} // namespace dbe
