#pragma once

// The engine's file system held in memory, for tests: damaged bytes handed to the table
// code, a disk that fails, a process killed and a power lost at any write.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fileio.h"

namespace dbe {

// Files held in memory. Paths are plain keys (a folder is the text before the last '/').
// Failures can be injected: after `failWritesAfter` more successful writes, every write
// fails with DBE_IOERR (negative = never); with `failTruncates` every truncate fails; with
// `refuseLocks` every lock is refused as a network share without a lock service does
// (ENOLCK); and `fault` fails one operation of a kind, by its number among those of its
// kind (opCount counts them, so a test can first count and then fail each in turn).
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
        std::vector<uint8_t> durable; // the bytes as of the last sync
        std::vector<Write> unsynced;  // writes since then, in order
    };

    // The operations that `fault` can fail, each counted in opCount.
    enum class Op { Write, Truncate, Sync, Rename, Link, Remove, SyncFolder };
    struct Fault
    {
        Op op = Op::Write;
        int at = -1;     // the number (from 0) of the operation of that kind to fail
        int error = EIO; // its errno
    };

    Status open(const std::string &path, OpenMode mode, std::unique_ptr<File> &out) override;
    Status stat(const std::string &path, FileStat &out) override;
    Status rename(const std::string &from, const std::string &to) override;
    Status publish(const std::string &from, const std::string &to) override;
    Status link(const std::string &from, const std::string &to) override;
    std::string realPath(const std::string &path) override { return path; }
    Status remove(const std::string &path) override;
    Status list(const std::string &folder, std::vector<std::string> &names) override;
    Status syncFolder(const std::string &folder) override;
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
    Fault fault;
    std::map<Op, int> opCount;
    // Plays the process being killed: after this many more changes (writes, truncates,
    // syncs, renames, links, removes, flushes of a folder) nothing the engine does reaches
    // any file any more: every change is dropped and reported as done, as it would never
    // be made at all (negative = never).
    int crashAfterChanges = -1;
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
    // Counts an operation; true when `fault` names it.
    bool faultNow(Op op);
    // A rename that no fault touches.
    Status move(const std::string &from, const std::string &to);
    // Counts a change; true when it must be dropped: the process has been "killed".
    bool dropChange();
    bool m_crashed = false;
    std::map<std::string, std::shared_ptr<Node>> m_files;
    uint64_t m_nextInode = 1;
    int64_t m_clock = 1;
};

} // namespace dbe
