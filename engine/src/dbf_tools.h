#pragma once

// Whole-file operations on tables: create, check (and repair), pack. Paths are 1251 text,
// found on disk as resolvePath() tells.

#include <functional>
#include <string>
#include <vector>

#include "dbf_field.h"
#include "fileio.h"
#include "status.h"

namespace dbe {

// How far a whole-file operation has come: done of total records (may be empty).
using ProgressFn = std::function<void(uint64_t done, uint64_t total)>;

// Every command here that replaces a table file (create over an existing one, repair,
// pack) takes every lock of the table before it looks (DBE_LOCKED while another user edits
// an entry, or an append holds the header beyond the lock wait; a file system that grants
// no locks fails it, and nothing is written), writes the new file beside the table itself
// (a symbolic link is followed, and stays) with the table's access rights from its first
// byte, syncs it, keeps the original as the file's path + ".bak" and renames the new file
// over the table in one step. So after a kill or an error at any moment the table is the
// old one or the new one. A failure after the rename (the folder's flush) says that the
// table was replaced. Files that such a command left when it was stopped are removed by
// the next one on the same table (a check names them).

// Creates an empty dBASE III table (version 0x03) with these fields and language driver
// byte. Field names are stored in upper case. DBE_EXISTS when the file (or one whose name
// differs only in letter case) exists, or appears while it is made, and overwrite is
// false; DBE_MISUSE for a field definition this engine cannot write (naming it). A new
// file is written beside the path and given its name in one step: it appears whole or not
// at all. With overwrite an existing file is replaced as above; DBE_READONLY when it
// cannot be written.
Status createTable(FileSystem &fs, const std::string &path, const std::vector<FieldInfo> &fields,
                   int languageDriver, bool overwrite);

// The bytes of an empty table with these fields (no validation; used by createTable).
std::vector<uint8_t> emptyTableBytes(const std::vector<FieldInfo> &fields, uint8_t languageDriver);

// Checks a table file; each finding goes to `report` (1251 text) and counts in `problems`;
// remarks (a date left empty, files left over beside the table) are reported, not counted.
// Records past the header's count are an interrupted append, reported by number. With
// repair, takes every lock of the table before it looks, then mends what can be mended
// without losing a counted record (an interrupted append is cut off, never counted) by
// replacing the file as above, and reports each mend. Fails (no check) with DBE_NOTFOUND,
// DBE_IOERR.
Status checkTable(FileSystem &fs, const std::string &path, bool repair,
                  const std::function<void(const std::string &)> &report, int &problems,
                  const ProgressFn &progress = {});

// What a pack did: the records of the packed table, and the deleted ones it left out.
struct PackCounts
{
    uint32_t kept = 0;
    uint32_t removed = 0;
};

// Removes deleted records by replacing the file as above. DBE_READONLY when the file
// cannot be written. `counts` (may be null) gets what the packed table holds, once it is in
// place (also when a later step failed).
Status packTable(FileSystem &fs, const std::string &path, const ProgressFn &progress = {},
                 PackCounts *counts = nullptr);

// Where the commands above keep the original of the table at `path`: the file itself (found
// as every call finds it, links followed) with ".bak" added, as a path on disk.
std::string backupPath(FileSystem &fs, const std::string &path);

} // namespace dbe
