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

// Creates an empty dBASE III table (version 0x03) with these fields and language driver
// byte. Field names are stored in upper case. DBE_EXISTS when the file (or one whose name
// differs only in letter case) exists, or appears while it is made, and overwrite is
// false; DBE_MISUSE for a field definition this engine cannot write (naming it). The new
// file is written beside the path and renamed into place: it appears whole or not at all.
Status createTable(FileSystem &fs, const std::string &path, const std::vector<FieldInfo> &fields,
                   int languageDriver, bool overwrite);

// The bytes of an empty table with these fields (no validation; used by createTable).
std::vector<uint8_t> emptyTableBytes(const std::vector<FieldInfo> &fields, uint8_t languageDriver);

// Checks a table file; each finding goes to `report` (1251 text) and counts in `problems`.
// Records past the header's count are an interrupted append, reported by number. With
// repair, takes every lock of the table before it looks (DBE_LOCKED while another user
// edits a record, or an append holds the header beyond the lock wait), copies the file to
// path + ".bak", then mends what can be mended without losing a counted record (an
// interrupted append is cut off, never counted) and reports each mend. Fails (no check)
// with DBE_NOTFOUND, DBE_IOERR.
Status checkTable(FileSystem &fs, const std::string &path, bool repair,
                  const std::function<void(const std::string &)> &report, int &problems,
                  const ProgressFn &progress = {});

// Removes deleted records: takes every lock of the table first (DBE_LOCKED at once while
// another user holds a record lock, or when an append holds the header beyond the lock
// wait), writes the packed table to a temporary file beside the file itself (a symbolic
// link is followed, and stays), gives it the original's access rights, syncs it, keeps the
// original as path + ".bak", and renames the packed table over it. DBE_READONLY when the
// file cannot be written.
Status packTable(FileSystem &fs, const std::string &path, const ProgressFn &progress = {});

} // namespace dbe
