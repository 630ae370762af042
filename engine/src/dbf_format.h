#pragma once

// The dBASE table file, as this engine reads and writes it:
//
//   header     32 bytes: version, last update (YY MM DD, YY = year - 1900), record count
//              (uint32 LE), header length (uint16 LE), record length (uint16 LE), ...,
//              language driver byte at 29
//   fields     32 bytes each: name (11 bytes, NUL-padded), type letter, 4 bytes of
//              displacement (FoxPro; ignored), length, decimals, reserved
//   0x0D       ends the descriptors; FoxPro headers (0x30) add a 263-byte backlink area
//   records    from the header length on: deleted flag (' ' or '*'), then the fields
//   0x1A       end-of-file mark after the last record
//
// Locks follow the Clipper convention: one byte at kLockBase for the header (appends),
// one byte at kLockBase + n for record n (counted from 1).
//
// Commit point of an append. New records (and the end mark after them) are written past
// the records the header counts and put on the disk first; only then is the header's
// count raised, and put on the disk in turn. So at every moment, crash or power loss
// included, the header counts only whole records, and an append of many records (an
// import) is in the table whole or not at all. Records past the count are an interrupted
// append: never data. Readers that trust the header's count (this engine, dbfread, most
// xBase tools) do not show them, the next append writes over them, and a repair cuts them
// off. An xBase reader that counts records from the file's size instead would show them
// until then; this engine never leaves them behind itself except when stopped mid-append.
//
// In-place writes and readers. A record rewritten in place (an edit, a delete) is written
// between two steps of a write sequence number that dBASE leaves reserved in the header
// (bytes 12-13, zero in a new table): the number is made odd before the write and even
// after it, under an exclusive lock on the write gate byte. A reader reads the number,
// copies the record, reads the number again, and keeps the copy only when both reads give
// the same even number; otherwise it copies again, and at last takes the write gate shared
// to wait the writer out. The header's count is written the same way. Other tools leave
// the number alone or zero it, which readers merely see as a change.

#include <cstdint>

namespace dbe::dbf {

constexpr int kHeaderSize = 32;
constexpr int kDescriptorSize = 32;
constexpr int kFieldNameSize = 11;
constexpr int kBacklinkSize = 263;
constexpr uint8_t kHeaderTerminator = 0x0D;
constexpr uint8_t kEndOfFile = 0x1A;
constexpr uint8_t kDeletedFlag = '*';
constexpr uint8_t kLiveFlag = ' ';

// Offsets within the 32-byte header.
constexpr int kOffVersion = 0;
constexpr int kOffYear = 1;
constexpr int kOffMonth = 2;
constexpr int kOffDay = 3;
constexpr int kOffRecordCount = 4;
constexpr int kOffHeaderLength = 8;
constexpr int kOffRecordLength = 10;
constexpr int kOffWriteSequence = 12; // 16 bits, reserved by dBASE
constexpr int kOffLanguageDriver = 29;

// Offsets within a field descriptor.
constexpr int kOffFieldType = 11;
constexpr int kOffFieldLength = 16;
constexpr int kOffFieldDecimals = 17;

// Version bytes.
constexpr uint8_t kVersionDbase3 = 0x03;
constexpr uint8_t kVersionDbase3Memo = 0x83;
constexpr uint8_t kVersionDbase4 = 0x04;
constexpr uint8_t kVersionDbase4Memo = 0x8B;
constexpr uint8_t kVersionDbase4SqlTable = 0x43;
constexpr uint8_t kVersionDbase4SqlSystem = 0x63;
constexpr uint8_t kVersionDbase4SqlMemo = 0xCB;
constexpr uint8_t kVersionFoxBase = 0x02;
constexpr uint8_t kVersionFoxPro = 0x30;
constexpr uint8_t kVersionFoxProAutoinc = 0x31;
constexpr uint8_t kVersionFoxProVarchar = 0x32;
constexpr uint8_t kVersionFoxPro2Memo = 0xF5;
constexpr uint8_t kVersionFoxBaseMemo = 0xFB;

// Language driver bytes.
constexpr uint8_t kLdidNone = 0x00;
constexpr uint8_t kLdid866 = 0x26;
constexpr uint8_t kLdid866Alt = 0x65;
constexpr uint8_t kLdid1251 = 0xC9;

// Files beside the table, named as the table with another extension: the code page's name
// as text (GDAL, QGIS, ArcGIS), and the memo file of a dBASE or a FoxPro table.
constexpr const char *kCpgExtension = ".cpg";
constexpr const char *kDbaseMemoExtension = ".dbt";
constexpr const char *kFoxProMemoExtension = ".fpt";

// Field types beyond C, N, F, L, D that other tools write. I: int32 LE. Y (currency):
// int64 LE in ten-thousandths. B: a double LE in Visual FoxPro (8 bytes), a binary memo's
// block number in dBASE (10 bytes). T: int32 LE Julian day, then int32 LE milliseconds
// since midnight; both 0 for an empty value. M: a memo's block number in the .dbt/.fpt, as
// 10 ASCII digits or an int32 LE (Visual FoxPro, 4 bytes); blank or 0 for none.
// 0: Visual FoxPro's _NullFlags, one bit per nullable field (in field order).
constexpr char kTypeInteger = 'I';
constexpr char kTypeCurrency = 'Y';
constexpr char kTypeDouble = 'B';
constexpr char kTypeDateTime = 'T';
constexpr char kTypeMemo = 'M';
constexpr char kTypeNullFlags = '0';
constexpr int kDoubleLength = 8;
constexpr int kCurrencyDecimals = 4;
constexpr int kDateTimeLength = 8;
constexpr int kBinaryMemoLength = 4;
constexpr int32_t kJulianDayOf1970 = 2440588;

// Visual FoxPro's flags byte of a field descriptor.
constexpr int kOffFieldFlags = 18;
constexpr uint8_t kFlagSystem = 0x01; // a hidden field of the table's own (_NullFlags)
constexpr uint8_t kFlagNullable = 0x02;
constexpr uint8_t kFlagAutoIncrement = 0x0C;

// Field limits this engine creates and writes.
constexpr int kMaxCharLength = 254;
constexpr int kMaxNumericLength = 20;
constexpr int kLogicalLength = 1;
constexpr int kDateLength = 8;
constexpr int kMaxRecordLength = 65535;
constexpr int kMaxFields = 2046; // what a 16-bit header length can describe

// Clipper lock offsets.
constexpr uint64_t kLockBase = 1000000000ULL;
constexpr uint64_t headerLockOffset()
{
    return kLockBase;
}
constexpr uint64_t recordLockOffset(uint32_t recno)
{
    return kLockBase + recno;
}
// The header lock and every record lock a 32-bit count can reach: what pack and repair
// hold, so that no one edits or appends meanwhile.
constexpr uint64_t kAllLocksLength = uint64_t(UINT32_MAX) + 1;
// The write gate: just below the Clipper range, so programs of that convention never
// meet it.
constexpr uint64_t kWriteGateOffset = kLockBase - 1;

inline uint32_t readLe32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t readLe16(const uint8_t *p)
{
    return uint16_t(p[0] | p[1] << 8);
}
inline void writeLe32(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
inline void writeLe16(uint8_t *p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

} // namespace dbe::dbf
