#pragma once

// The engine's one seam to the disk. Table code reads, writes and locks files only through
// FileSystem and File, so tests can swap in MemFileSystem to hand it damaged bytes in
// memory or a disk that fails.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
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
    Replace    // new or emptied file for reading and writing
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
    virtual LockResult tryLock(uint64_t offset, uint64_t length, bool exclusive,
                               int *error) = 0;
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

// Files held in memory, for tests. Paths are plain keys (a folder is the text before the
// last '/'). Failures can be injected: after `failWritesAfter` more successful writes,
// every write fails with DBE_IOERR (negative = never); with `failTruncates` every truncate
// fails; with `refuseLocks` every lock is
// refused as a network share without a lock service does (ENOLCK).
//
// A power loss can be played: each file keeps what its last sync put on the disk, and the
// writes made since; powerLoss() keeps, of each file's later writes, those that `keep`
// chooses (any subset, as a disk that reorders its writes might), and drops the rest.
class MemFileSystem : public FileSystem
{
public:
    struct Write
    {
        uint64_t offset = 0;
        std::vector<uint8_t> bytes;
        bool truncate = false; // a truncate to `offset`
    };
    struct Node
    {
        std::vector<uint8_t> bytes;
        bool readOnly = false;
        uint64_t inode = 0;
        int64_t mtimeNs = 0;
        // Held ranges: offset -> (length, owner File with its low bit set for an exclusive lock).
        std::multimap<uint64_t, std::pair<uint64_t, const void *>> locks;
        std::vector<uint8_t> durable;  // the bytes as of the last sync
        std::vector<Write> unsynced;   // writes since then, in order
    };

    Status open(const std::string &path, OpenMode mode, std::unique_ptr<File> &out) override;
    Status stat(const std::string &path, FileStat &out) override;
    Status rename(const std::string &from, const std::string &to) override;
    Status publish(const std::string &from, const std::string &to) override;
    Status link(const std::string &from, const std::string &to) override;
    std::string realPath(const std::string &path) override { return path; }
    Status remove(const std::string &path) override;
    Status list(const std::string &folder, std::vector<std::string> &names) override;
    Status syncFolder(const std::string &) override { return Status::ok(); }
    bool canWrite(const std::string &path) override;

    // Test helpers: put bytes under a path (a new inode), read them back.
    void put(const std::string &path, std::vector<uint8_t> bytes, bool readOnly = false);
    std::vector<uint8_t> get(const std::string &path) const;
    bool has(const std::string &path) const { return m_files.count(path) != 0; }
    // Plays a power loss: each file keeps its synced bytes plus the later writes that
    // keep(write number since the sync) accepts, applied in order. Open files stay open.
    // It also ends a played crash, so a test can go on as the next program would; with
    // keep always true it is a crash of the process alone (the system kept every write).
    void powerLoss(const std::function<bool(size_t)> &keep);

    int failWritesAfter = -1;
    // Plays the process being killed: after this many more writes (or truncates) nothing
    // the engine does reaches any file any more: writes, truncates and syncs are dropped
    // and reported as done, as they would be never made at all (negative = never).
    int crashAfterWrites = -1;
    bool crashed() const { return m_crashed; }
    bool failTruncates = false;
    bool refuseLocks = false;
    // Lets a test act inside a window on purpose: each runs once, at the next lock asked
    // for (before it is granted), or halfway through the next write of at least
    // midWriteAtLeast bytes.
    std::function<void()> beforeLock;
    std::function<void()> midWrite;
    size_t midWriteAtLeast = 2;

private:
    friend class MemFile;
    bool consumeWrite();
    // True when a write must be dropped: the process has been "killed".
    bool dropWrite();
    bool m_crashed = false;
    std::map<std::string, std::shared_ptr<Node>> m_files;
    uint64_t m_nextInode = 1;
    int64_t m_clock = 1;
};

// The folder part of a path ("" when there is none) and the name part.
std::string folderOf(const std::string &path);
std::string nameOf(const std::string &path);

// The path on disk of a path as callers of the engine give it, in 1251. File names on disk
// are UTF-8, so the UTF-8 form is tried first, then the bytes as given (a name written in
// 1251 by some other tool). When neither exists, an entry of the folder (in either form)
// whose name differs only in letter case, Latin or Cyrillic, is taken (the first in folder
// order). When nothing matches, the UTF-8 form: where a new file goes. A path that is
// UTF-8 already (a caller that encoded it for the disk) is tried as it is first.
std::string resolvePath(FileSystem &fs, const std::string &path);

// A path on disk as text for a message, which callers read as 1251: a UTF-8 name is
// converted back, bytes that are not UTF-8 (already 1251) stay as they are.
std::string shownPath(const std::string &diskPath);

} // namespace dbe
