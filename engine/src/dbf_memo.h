#pragma once

// The memo file beside a table (.dbt of dBASE, .fpt of FoxPro), read-only: the text of a
// memo field is kept there in blocks, and the record holds the first block's number.
//
//   dBASE III .dbt   blocks of 512 bytes; a memo runs to its 0x1A end mark
//   dBASE IV  .dbt   block size (uint16 LE) at offset 20 of the first block; a memo's
//                    block starts FF FF 08 00 and its length (uint32 LE, these 8 bytes
//                    included)
//   FoxPro    .fpt   block size (uint16 BE) at offset 6; a memo's block starts with its
//                    type and its length (uint32 BE each), then the data

#include <cstdint>
#include <memory>
#include <string>

#include "dbf_field.h"
#include "fileio.h"
#include "status.h"

namespace dbe {

class MemoFile
{
public:
    // The memo file of the table at `tablePath` (on disk), when there is one: the table's
    // name with .fpt for a FoxPro table, else .dbt, in any letter case. Null when none.
    static std::unique_ptr<MemoFile> open(FileSystem &fs, const std::string &tablePath,
                                          uint8_t version);

    // The stored bytes of the memo whose block number a memo field holds (field.length
    // bytes at `fieldBytes`), at most maxBytes; "" for an empty field. DBE_CORRUPT when
    // the block lies past the file's end.
    Status read(const FieldInfo &field, const uint8_t *fieldBytes, size_t maxBytes,
                std::string &out);

    const std::string &path() const { return m_path; }

private:
    enum class Kind { Dbase3, Dbase4, FoxPro };
    MemoFile() = default;

    std::unique_ptr<File> m_file;
    std::string m_path;
    Kind m_kind = Kind::Dbase3;
    uint32_t m_blockSize = 512;
};

} // namespace dbe
