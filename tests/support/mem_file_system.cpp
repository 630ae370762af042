/*
 * Holds files in memory for engine tests. MemFileSystem maps path keys to shared Nodes, and each
 * MemFile handle keeps its Node alive, so renames, links and removes leave open handles on the
 * same bytes. Writes and truncates on a writable handle, syncs, renames, links, removes and folder
 * syncs first ask dropChange (a played kill), then faultNow (one counted failure). Each recorded
 * write or truncate is also appended to the node's unsynced list, so powerLoss can rebuild a file
 * from its durable bytes. Locks live in the Node, tagged with their owning handle, and a handle's
 * locks go when it is destroyed.
 */
#include "mem_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "dbf_errors.h"
#include "disk_path.h"

namespace dbe {

// A handle on one Node. It shares the file system's fault, crash and hook state through m_fs.
class MemFile : public File
{
public:
    MemFile(MemFileSystem &fs, std::shared_ptr<MemFileSystem::Node> node, bool writable)
        : m_fs(fs), m_node(std::move(node)), m_writable(writable)
    {
    }
    // Removes every lock this handle took, shared or exclusive, and leaves those of other handles
    // on the node.
    ~MemFile() override
    {
        auto &locks = m_node->locks;
        for (auto it = locks.begin(); it != locks.end();)
            it = owner(it->second.second) == this ? locks.erase(it) : std::next(it);
    }

    // Reading at or past the end gives got = 0 and ok. On a 10-byte file, offset 8 and n 4 give
    // got 2.
    Status readAt(uint64_t offset, void *buf, size_t n, size_t &got) override
    {
        got = 0;
        const auto &b = m_node->bytes;
        if (offset >= b.size())
            return Status::ok();
        got = size_t(std::min<uint64_t>(n, b.size() - offset));
        std::memcpy(buf, b.data() + offset, got);
        return Status::ok();
    }

    Status writeAt(uint64_t offset, const void *buf, size_t n) override
    {
        if (m_writable && m_fs.dropChange())
            return Status::ok();
        if (m_writable && m_fs.faultNow(MemFileSystem::Op::Write))
            return dbferr::io("Write", "(memory)", m_fs.fault.error);
        // A read-only handle never reaches dropChange or faultNow: its write fails here with EIO
        // and is not counted.
        if (!m_writable || !m_fs.consumeWrite())
            return dbferr::io("Write", "(memory)", EIO);
        auto &b = m_node->bytes;
        // Writing past the end zero-fills the gap: 2 bytes at offset 6 of a 4-byte file make 8
        // bytes, with bytes 4 and 5 zero.
        if (b.size() < offset + n)
            b.resize(size_t(offset + n), 0);
        const auto *p = static_cast<const uint8_t *>(buf);
        size_t done = 0;
        // With n 10, 5 bytes are copied, the hook runs, then the other 5 follow. The hook is moved
        // out and cleared before it runs, so a write inside it does not trigger it again.
        if (m_fs.midWrite && n >= std::max<size_t>(2, m_fs.midWriteAtLeast)) {
            done = n / 2;
            std::memcpy(b.data() + offset, p, done);
            std::function<void()> act = std::move(m_fs.midWrite);
            m_fs.midWrite = nullptr;
            act();
            // The hook may have shrunk the bytes, for example through another handle, so the size
            // is ensured again before the second half.
            if (b.size() < offset + n)
                b.resize(size_t(offset + n), 0);
        }
        std::memcpy(b.data() + offset + done, p + done, n - done);
        // The whole write is recorded, not its halves, for powerLoss to replay.
        m_node->unsynced.push_back({offset, std::vector<uint8_t>(p, p + n), false});
        // The shared clock gives each change a larger mtime than any before it.
        m_node->mtimeNs = m_fs.m_clock++;
        return Status::ok();
    }

    Status truncate(uint64_t size) override
    {
        if (m_writable && m_fs.dropChange())
            return Status::ok();
        if (m_writable && m_fs.faultNow(MemFileSystem::Op::Truncate))
            return dbferr::io("Truncate", "(memory)", m_fs.fault.error);
        // failTruncates applies only after a dropped change and a fault have been ruled out.
        if (!m_writable || m_fs.failTruncates || !m_fs.consumeWrite())
            return dbferr::io("Truncate", "(memory)", EIO);
        m_node->bytes.resize(size_t(size), 0);
        m_node->unsynced.push_back({size, {}, true});
        m_node->mtimeNs = m_fs.m_clock++;
        return Status::ok();
    }

    // Asks dropChange even on a read-only handle. Copying the bytes into durable makes them the
    // base of any later powerLoss.
    Status sync() override
    {
        if (m_fs.dropChange())
            return Status::ok();
        if (m_fs.faultNow(MemFileSystem::Op::Sync))
            return dbferr::io("Flush", "(memory)", m_fs.fault.error);
        m_node->durable = m_node->bytes;
        m_node->unsynced.clear();
        return Status::ok();
    }

    Status stat(FileStat &out) override
    {
        out.size = m_node->bytes.size();
        out.mtimeNs = m_node->mtimeNs;
        // The inode belongs to the node, so two linked names report the same inode.
        out.inode = m_node->inode;
        out.device = 1;
        return Status::ok();
    }

    Status copyAccessFrom(File &) override { return Status::ok(); }

    LockResult tryLock(uint64_t offset, uint64_t length, bool exclusive, int *error) override
    {
        // Runs at most once, before refusal or conflict is decided.
        if (m_fs.beforeLock) {
            std::function<void()> act = std::move(m_fs.beforeLock);
            m_fs.beforeLock = nullptr;
            act();
        }
        if (m_fs.refuseLocks) {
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
            // No entry is split: after a lock on [5,15), unlock(0,10) leaves it held.
            bool mine = owner(it->second.second) == this && it->first >= offset &&
                        it->first + it->second.first <= offset + length;
            it = mine ? locks.erase(it) : std::next(it);
        }
    }

    bool lockedByOther(uint64_t offset, uint64_t length) override
    {
        // Asking as exclusive makes any overlapping lock of another handle count, shared or not.
        return conflicts(offset, length, true);
    }

    bool writable() const override { return m_writable; }

private:
    // The lock table keeps the owner pointer with its low bit telling an exclusive lock.
    const void *encode(bool exclusive) const
    {
        // The low bit is free because a MemFile, which holds pointers, is aligned to at least 2.
        return reinterpret_cast<const void *>(reinterpret_cast<uintptr_t>(this) |
                                              (exclusive ? 1 : 0));
    }
    static const void *owner(const void *tag)
    {
        return reinterpret_cast<const void *>(reinterpret_cast<uintptr_t>(tag) & ~uintptr_t(1));
    }
    static bool isExclusive(const void *tag) { return reinterpret_cast<uintptr_t>(tag) & 1; }

    // Ranges are half-open. If another handle holds shared [0,10), a shared request for [5,8)
    // passes, an exclusive one conflicts, and [10,12) does not overlap.
    bool conflicts(uint64_t offset, uint64_t length, bool exclusive) const
    {
        for (const auto &[start, held] : m_node->locks) {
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

bool MemFileSystem::dropChange()
{
    // With crashAfterChanges 2, two changes pass and the third and every later one is dropped.
    // Once crashed, the counter is no longer touched.
    if (!m_crashed && crashAfterChanges >= 0 && crashAfterChanges-- == 0)
        m_crashed = true;
    return m_crashed;
}

bool MemFileSystem::faultNow(Op op)
{
    // Counts every call that reaches it, fault or not, so a first run can read opCount. Changes
    // already dropped are not counted.
    const int n = opCount[op]++;
    return fault.at >= 0 && fault.op == op && fault.at == n;
}

bool MemFileSystem::consumeWrite()
{
    // With failWritesAfter 1, one write passes, the value becomes 0, and later writes and
    // truncates fail.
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
    const bool createNew = mode == OpenMode::CreateNew || mode == OpenMode::CreatePrivate;
    if (createNew || mode == OpenMode::Replace) {
        if (it != m_files.end() && createNew)
            return dbferr::exists(path);
        // Replace keeps an existing node, so its inode stays and handles already open see the
        // emptied bytes.
        if (it != m_files.end() && it->second->readOnly)
            return dbferr::io("Open", path, EACCES);
        if (m_crashed) {
            // A "killed" process makes no file: it gets one that lies nowhere.
            out = std::make_unique<MemFile>(*this, std::make_shared<Node>(), true);
            return Status::ok();
        }
        if (it == m_files.end()) {
            put(path, {});
            it = m_files.find(path);
        }
        it->second->bytes.clear();
        // durable is left as it was, so a power loss that drops this truncate brings the old
        // content back.
        it->second->unsynced.push_back({0, {}, true});
        out = std::make_unique<MemFile>(*this, it->second, true);
        return Status::ok();
    }
    if (it == m_files.end())
        return dbferr::notFound(path);
    if (mode == OpenMode::ReadWrite && it->second->readOnly)
        return dbferr::io("Open", path, EACCES);
    // Any mode other than ReadWrite gives a handle that cannot write.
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
    if (dropChange())
        return Status::ok();
    if (faultNow(Op::Rename))
        return dbferr::io("Rename", to, fault.error);
    // Rename replaces an existing target; handles on the replaced node keep it.
    return move(from, to);
}

Status MemFileSystem::move(const std::string &from, const std::string &to)
{
    auto it = m_files.find(from);
    if (it == m_files.end())
        return dbferr::notFound(from);
    // Two names of one file: the rename does nothing, as POSIX has it, and both stay.
    auto there = m_files.find(to);
    // When both names already share one node, nothing is removed.
    if (there != m_files.end() && there->second == it->second)
        return Status::ok();
    auto node = it->second;
    m_files.erase(it);
    m_files[to] = std::move(node);
    return Status::ok();
}

// Unlike rename, this refuses an existing target. It shares the Rename counter, so a Rename fault
// can hit either call.
Status MemFileSystem::publish(const std::string &from, const std::string &to)
{
    if (dropChange())
        return Status::ok();
    if (faultNow(Op::Rename))
        return dbferr::io("Rename", to, fault.error);
    if (m_files.count(to))
        return dbferr::exists(to);
    return move(from, to);
}

Status MemFileSystem::link(const std::string &from, const std::string &to)
{
    if (dropChange())
        return Status::ok();
    if (faultNow(Op::Link))
        return dbferr::io("Link", to, fault.error);
    auto it = m_files.find(from);
    if (it == m_files.end())
        return dbferr::notFound(from);
    // An existing target gives an io error with EEXIST rather than exists().
    if (m_files.count(to))
        return dbferr::io("Link", to, EEXIST);
    m_files[to] = it->second;
    return Status::ok();
}

Status MemFileSystem::remove(const std::string &path)
{
    if (dropChange())
        return Status::ok();
    if (faultNow(Op::Remove))
        return dbferr::io("Remove", path, fault.error);
    // A missing path still succeeds, and open handles keep the removed node.
    m_files.erase(path);
    return Status::ok();
}

Status MemFileSystem::list(const std::string &folder, std::vector<std::string> &names)
{
    names.clear();
    // The map is ordered, so names come out in the order of their keys.
    for (const auto &[path, node] : m_files) {
        if (folderOf(path) == folder)
            names.push_back(nameOf(path));
    }
    return Status::ok();
}

Status MemFileSystem::syncFolder(const std::string &folder)
{
    if (dropChange())
        return Status::ok();
    if (faultNow(Op::SyncFolder))
        return dbferr::io("Flush folder", folder, fault.error);
    // Only counts and may fail; no state changes.
    return Status::ok();
}

bool MemFileSystem::canWrite(const std::string &path)
{
    auto it = m_files.find(path);
    // A missing path gives false.
    return it != m_files.end() && !it->second->readOnly;
}

void MemFileSystem::put(const std::string &path, std::vector<uint8_t> bytes, bool readOnly)
{
    // Replaces any existing entry with a new node and a new inode. durable equals the bytes, so
    // put content counts as synced, and handles on the old node keep it.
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
    // A missing path gives an empty vector, the same as an empty file; has() tells the two apart.
    return it == m_files.end() ? std::vector<uint8_t>() : it->second->bytes;
}

// Write numbers start at 0 for each file. With durable 4 bytes and unsynced [2 bytes at 6,
// truncate to 2], keeping only write 1 gives 2 bytes, while keeping only write 0 gives 8 bytes.
void MemFileSystem::powerLoss(const std::function<bool(size_t)> &keep)
{
    m_crashed = false;
    crashAfterChanges = -1;
    for (auto &[path, node] : m_files) {
        std::vector<uint8_t> bytes = node->durable;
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
        // Setting both bytes and durable lets handles still open read the rebuilt content.
        node->bytes = bytes;
        node->durable = std::move(bytes);
        node->unsynced.clear();
        node->mtimeNs = m_clock++;
    }
}

} // namespace dbe
