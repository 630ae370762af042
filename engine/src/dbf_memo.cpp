/*
 * Opens the memo file beside a table and reads one memo's bytes from it. open picks the extension
 * and block layout from the table's version byte, then reads the first 32 bytes to get the block
 * size. read turns a memo field into a block number, either as a 4-byte little-endian integer or
 * as ASCII digits. It then reads either a length-prefixed block or, for dBASE III and unmarked
 * dBASE IV blocks, everything up to the 0x1A mark, and clamps the result to the file's end and to
 * maxBytes.
 */
#include "dbf_memo.h"

#include <algorithm>
#include <vector>

#include "dbf_errors.h"
#include "dbf_format.h"
#include "disk_path.h"

namespace dbe {

namespace {

constexpr uint32_t kDbase3BlockSize = 512;
constexpr int kOffDbase4BlockSize = 20;
constexpr int kOffFoxBlockSize = 6;
constexpr uint8_t kDbase4BlockMark[4] = {0xFF, 0xFF, 0x08, 0x00};
constexpr int kMemoBlockHeader = 8;
constexpr uint8_t kMemoEnd = 0x1A;

// Big-endian, the byte order in which a FoxPro block header stores the memo's type and length.
uint32_t readBe32(const uint8_t *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

bool isFoxPro(uint8_t version)
{
    return version == dbf::kVersionFoxPro || version == dbf::kVersionFoxProAutoinc ||
           version == dbf::kVersionFoxProVarchar || version == dbf::kVersionFoxPro2Memo;
}

} // namespace

std::unique_ptr<MemoFile> MemoFile::open(FileSystem &fs, const std::string &tablePath,
                                         uint8_t version)
{
    std::unique_ptr<MemoFile> memo(new MemoFile());
    const bool fox = isFoxPro(version);
    const char *extension = fox ? dbf::kFoxProMemoExtension : dbf::kDbaseMemoExtension;
    memo->m_path = resolvePath(fs, withExtension(tablePath, extension));
    if (!fs.open(memo->m_path, OpenMode::ReadOnly, memo->m_file))
        return nullptr;
    uint8_t head[32] = {};
    size_t got = 0;
    // A memo file shorter than 32 bytes is treated like a missing one: the caller gets null.
    if (!memo->m_file->readAt(0, head, sizeof head, got) || got < sizeof head)
        return nullptr;
    if (fox) {
        memo->m_kind = Kind::FoxPro;
        memo->m_blockSize = uint32_t(head[kOffFoxBlockSize]) << 8 | head[kOffFoxBlockSize + 1];
    } else if (version == dbf::kVersionDbase3Memo) {
        memo->m_kind = Kind::Dbase3;
        memo->m_blockSize = kDbase3BlockSize;
    } else {
        memo->m_kind = Kind::Dbase4;
        memo->m_blockSize = dbf::readLe16(head + kOffDbase4BlockSize);
    }
    // A stored size of zero would put every block at offset 0, so 512 is used instead.
    if (memo->m_blockSize == 0)
        memo->m_blockSize = kDbase3BlockSize;
    return memo;
}

Status MemoFile::read(const FieldInfo &field, const uint8_t *fieldBytes, size_t maxBytes,
                      std::string &out)
{
    out.clear();
    uint64_t block = 0;
    // A field of kBinaryMemoLength bytes holds the block number as uint32 LE. Any other width
    // holds ASCII digits padded with spaces or NULs, so "        12" gives 12. Any other byte
    // makes the field corrupt.
    if (field.length == dbf::kBinaryMemoLength) {
        block = dbf::readLe32(fieldBytes);
    } else {
        for (int i = 0; i < field.length; ++i) {
            const uint8_t c = fieldBytes[i];
            if (c >= '0' && c <= '9')
                block = block * 10 + uint64_t(c - '0');
            else if (c != ' ' && c != 0)
                return dbferr::corrupt(m_path, dbferr::damage::badMemoBlock(field.name));
        }
    }
    // Block 0 means an empty memo, and out stays "".
    if (block == 0)
        return Status::ok();
    // Computed in 64 bits; for example, block 12 with 64-byte FoxPro blocks starts at 768.
    const uint64_t start = block * m_blockSize;
    FileStat st;
    Status s = m_file->stat(st);
    if (!s)
        return s;
    if (start >= st.size)
        return dbferr::corrupt(m_path, dbferr::damage::memoPastEnd(field.name, block));

    // Near the end of the file the read may return fewer than 8 bytes. FoxPro then takes length 0,
    // and a dBASE IV block is then read as unmarked.
    uint8_t head[kMemoBlockHeader] = {};
    size_t got = 0;
    s = m_file->readAt(start, head, sizeof head, got);
    if (!s)
        return s;
    uint64_t dataStart = start;
    uint64_t length = 0;
    bool toEndMark = false;
    if (m_kind == Kind::FoxPro) {
        dataStart = start + kMemoBlockHeader;
        length = got == sizeof head ? readBe32(head + 4) : 0;
    } else if (m_kind == Kind::Dbase4 && got == sizeof head &&
               std::equal(head, head + 4, kDbase4BlockMark)) {
        dataStart = start + kMemoBlockHeader;
        const uint32_t total = dbf::readLe32(head + 4);
        // The stored total counts the 8 header bytes, so a total of 108 gives 100 data bytes, and
        // a total of 8 or less gives none.
        length = total > uint32_t(kMemoBlockHeader) ? total - kMemoBlockHeader : 0;
    } else {
        // With no length to go by, the rest of the file is read and then cut at the first 0x1A.
        toEndMark = true;
        length = st.size - start;
    }
    // The smallest of three wins: for example, a declared 500 bytes, a 1000-byte file with
    // dataStart 776, and maxBytes 4096 give 224.
    length = std::min<uint64_t>({length, st.size - std::min(st.size, dataStart), maxBytes});
    std::vector<uint8_t> data(size_t(length), 0);
    s = m_file->readAt(dataStart, data.data(), data.size(), got);
    if (!s)
        return s;
    // readAt may deliver fewer bytes than asked; only what arrived is kept.
    data.resize(got);
    if (toEndMark) {
        const auto end = std::find(data.begin(), data.end(), kMemoEnd);
        data.erase(end, data.end());
    }
    out.assign(data.begin(), data.end());
    return Status::ok();
}

} // namespace dbe
