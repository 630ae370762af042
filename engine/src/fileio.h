#pragma once

// The engine's one seam to the disk. Table code reads, writes and locks files only through
// FileSystem and File: the real disk is FileSystem::posix() (posix_file.cpp), and tests
// swap in a file system held in memory to hand it damaged bytes or a disk that fails.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "status.h"

namespace dbe {

struct FileStat
{
    uint64_t size = 0;
    int64_t mtimeNs = 0;
    uint64_t inode = 0;
    uint64_t device = 0;
    uint32_t mode = 0; // permission bits (and set-id bits)
    uint32_t uid = 0;
    uint32_t gid = 0;
};

enum class OpenMode {
    ReadOnly,  // existing file, reading only
    ReadWrite, // existing file, reading and writing
    CreateNew, // new file for reading and writing; fails with DBE_EXISTS when it exists
    // As CreateNew, but readable and writable by this process's user alone: a file that
    // takes another's access rights (copyAccessFrom) before its first byte is written.
    CreatePrivate,
    Replace // new or emptied file for reading and writing
};

enum class LockResult { Acquired, Busy, Failed };

// One open file. Offsets are absolute. Every function is safe when the file has been
// shortened or replaced by another process meanwhile: reads then come back short. Files are
// read with calls into the system, never through a mapping: a mapped file that another
// program shortens faults the reader, and catching that would take a signal handler, which
// a module loaded into someone else's process has no business installing.
class File
{
public:
    virtual ~File() = default;

    // Reads up to n bytes at offset; got is set to what was read (short at end of file).
    virtual Status readAt(uint64_t offset, void *buf, size_t n, size_t &got) = 0;
    // Writes all n bytes at offset, or fails with DBE_IOERR.
    virtual Status writeAt(uint64_t offset, const void *buf, size_t n) = 0;
    virtual Status truncate(uint64_t size) = 0;
    // Puts what was written on the disk (the data and the size, not the times): after it
    // returns, a power loss keeps every write made before the call.
    virtual Status sync() = 0;
    virtual Status stat(FileStat &out) = 0;
    // Gives this file the permission bits, owner, group and access control list of
    // `source`. The owner is kept where the system lets this process give it (root, or
    // the same owner); the group and the bits must be kept, or it fails.
    virtual Status copyAccessFrom(File &source) = 0;

    // Byte-range locks held by this open file (open-file-description locks: they belong
    // to this File object, not to the process, and go away when it is destroyed). Never
    // waits: a range held by another open file gives Busy at once. Failed means the file
    // system refused the lock itself; `error` (may be null) then gets the errno, ENOLCK
    // for a network share without a lock service.
    virtual LockResult tryLock(uint64_t offset, uint64_t length, bool exclusive, int *error) = 0;
    virtual void unlock(uint64_t offset, uint64_t length) = 0;
    // True when another open file holds a lock that would keep an exclusive lock on any
    // byte of the range from being taken.
    virtual bool lockedByOther(uint64_t offset, uint64_t length) = 0;

    virtual bool writable() const = 0;
};

class FileSystem
{
public:
    virtual ~FileSystem() = default;

    // The real disk (POSIX calls, OFD locks). Lives for the whole program.
    static FileSystem &posix();

    // Opens a regular file. Never waits for what it finds at the path: anything else (a
    // folder, a device, a named pipe) is refused at once, as "Not a regular file.".
    virtual Status open(const std::string &path, OpenMode mode, std::unique_ptr<File> &out) = 0;
    // DBE_NOTFOUND when the path does not exist.
    virtual Status stat(const std::string &path, FileStat &out) = 0;
    // Replaces `to` with `from` in one step.
    virtual Status rename(const std::string &from, const std::string &to) = 0;
    // Gives `from` the name `to` in one step, only when `to` does not exist: DBE_EXISTS
    // otherwise, and `from` is left as it was. Never replaces a file that appeared meanwhile.
    virtual Status publish(const std::string &from, const std::string &to) = 0;
    // A second name `to` for the file `from` (a hard link). Fails where the file system
    // has no links; callers then copy.
    virtual Status link(const std::string &from, const std::string &to) = 0;
    // The path of the file itself when `path` is a symbolic link (followed to its end);
    // else `path`. A file replaced in place of a link's target keeps the link working.
    virtual std::string realPath(const std::string &path) = 0;
    virtual Status remove(const std::string &path) = 0;
    // Names of the entries of a folder ("" is the current folder).
    virtual Status list(const std::string &folder, std::vector<std::string> &names) = 0;
    // Makes a rename in the folder durable.
    virtual Status syncFolder(const std::string &folder) = 0;
    // True when the file could be opened for writing by this process.
    virtual bool canWrite(const std::string &path) = 0;
};

} // namespace dbe
