/*
 * dbengine.h: the public C API of the database engine module.
 *
 * The engine reads and writes dBASE table files and runs a small local SQL over them.
 * It is loaded at run time (dlopen), so this header is the whole boundary between the
 * programs and the engine: opaque handles, result codes and, per failure, message lines.
 *
 * Conventions for every function below:
 * - Text crossing this API (statements, parameter text, field values, messages, paths) is
 *   8-bit Windows Cyrillic code page 1251, NUL-terminated unless a length is given. The
 *   engine converts to and from the table file's own code page, and a path to the name of
 *   the file on disk (see dbe_table_open).
 * - A function returning int returns DBE_OK or one of the DBE_* result codes. After a
 *   failure, dbe_errmsg() on the engine handle that the object belongs to gives the
 *   failure's message lines.
 * - An engine handle and everything opened from it are used from one thread at a time.
 * - Record numbers are the file's physical record numbers, counted from 1.
 * - The engine is a guest in its host's process: no function throws (a C++ exception never
 *   leaves this API), none installs a signal handler or changes the locale, and numbers
 *   are read and written as digits with '.' whatever the host's locale is.
 * - Exhaustion: a function that runs out of memory returns DBE_NOMEM and has changed
 *   nothing (each function below tells where it differs). Threads are never required:
 *   where the engine would use a second thread and cannot start one, it does the work on
 *   the calling thread.
 */
#ifndef DBENGINE_H
#define DBENGINE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define DBE_EXPORT __attribute__((visibility("default")))
#else
#define DBE_EXPORT
#endif

/* Bumped on every incompatible change; the loader refuses a module of another version. */
#define DBE_API_VERSION 1

typedef struct dbe_engine dbe_engine; /* one started engine */
typedef struct dbe_cursor dbe_cursor; /* the read-only result of a statement */
typedef struct dbe_table dbe_table;   /* a table file open for browsing and editing */

/* Result codes. */
enum {
    DBE_OK = 0,
    DBE_ERROR = 1,     /* failure without a more precise code */
    DBE_NOMEM = 2,     /* out of memory */
    DBE_MISUSE = 3,    /* bad argument, closed handle, wrong call order */
    DBE_NOTFOUND = 4,  /* table file missing (or no further record for dbe_table_seek) */
    DBE_IOERR = 5,     /* read or write failed */
    DBE_CORRUPT = 6,   /* not a dBASE table, or a damaged one */
    DBE_SYNTAX = 7,    /* statement cannot be parsed */
    DBE_NOFIELD = 8,   /* statement or call names a field the table lacks */
    DBE_PARAM = 9,     /* a parameter of the statement has no value, or a value of a wrong type */
    DBE_READONLY = 10, /* the table was opened read-only */
    DBE_LOCKED = 11,   /* a lock is held by another user */
    DBE_RANGE = 12,    /* a value does not fit its field (width, decimals); or a buffer too small */
    DBE_TYPE = 13,     /* a value is not valid for its field's type */
    DBE_EXISTS = 14,   /* dbe_table_create: file exists and overwriting was not asked for */
    DBE_DELETED = 15   /* the record is deleted (by this or another user) */
};

/* Module version, DBE_API_VERSION of the module. The loader checks it first. */
DBE_EXPORT int dbe_api_version(void);

/* Starts an engine. On success *out is a new engine that the caller closes with
 * dbe_close. On failure *out is NULL and the result code tells why (there is no handle
 * to ask for messages): DBE_NOMEM when memory runs out. */
DBE_EXPORT int dbe_open(dbe_engine **out);

/* Closes the engine and every cursor and table still open on it. NULL is allowed. Never
 * fails, also when memory has run out. */
DBE_EXPORT void dbe_close(dbe_engine *engine);

/* The message lines of the last failure on this engine, separated by '\n', without a
 * final line break; "" when the last call succeeded. Owned by the engine, valid until the
 * next call on it or on an object opened from it. */
DBE_EXPORT const char *dbe_errmsg(dbe_engine *engine);

/* The text of a result code, for callers without an engine handle. Static storage. */
DBE_EXPORT const char *dbe_errstr(int code);

/* ---- Fields ---------------------------------------------------------------------- */

typedef struct dbe_field_desc
{
    char name[12]; /* as stored in the file (upper case by convention), NUL-terminated */
    char type;     /* 'C', 'N', 'F', 'L', 'D', or another type letter as stored */
    int length;    /* width in the record, in bytes */
    int decimals;  /* decimals of N and F fields, else 0 */
} dbe_field_desc;

/* ---- Statements ------------------------------------------------------------------ */

enum { DBE_PARAM_NULL = 0, DBE_PARAM_INT = 1, DBE_PARAM_TEXT = 2 };

typedef struct dbe_param
{
    const char *name;       /* without the colon; matched without regard to case */
    int type;               /* DBE_PARAM_* */
    int64_t int_value;      /* for DBE_PARAM_INT */
    const char *text_value; /* for DBE_PARAM_TEXT, 1251 */
} dbe_param;

/* Runs a statement (lines joined with '\n') with the given named parameters and opens
 * its result. Parameters the statement does not use are ignored; a used one missing from
 * the array fails with DBE_PARAM. On success *out is a cursor that the caller closes with
 * dbe_cursor_close; its rows are a snapshot taken when the statement ran.
 * Exhaustion: DBE_NOMEM and no cursor when memory runs out; without a second thread the
 * statement runs on the calling thread alone (slower, same result). */
DBE_EXPORT int dbe_query(dbe_engine *engine, const char *sql, const dbe_param *params,
                         size_t param_count, dbe_cursor **out);

DBE_EXPORT void dbe_cursor_close(dbe_cursor *cursor); /* never fails; NULL is allowed */
DBE_EXPORT int dbe_cursor_field_count(dbe_cursor *cursor);
DBE_EXPORT int dbe_cursor_field(dbe_cursor *cursor, int field, dbe_field_desc *out);
DBE_EXPORT int64_t dbe_cursor_row_count(dbe_cursor *cursor);

/* A cell's text in 1251, for rows 0 .. row_count-1 in the statement's order. Display
 * form: C text without trailing blanks; N and F without surrounding blanks, "" for an
 * empty value; L "T", "F" or ""; D "YYYYMMDD" or "". Writes at most bufsize bytes with a
 * terminating NUL and sets *len (may be NULL) to the text's full length; when the buffer
 * is too small the text is cut and DBE_RANGE returned. A cell is never longer than 65535
 * bytes. The record is read from the file when asked (rows read in turn share block reads).
 * Exhaustion: DBE_NOMEM, nothing copied, *len 0. */
DBE_EXPORT int dbe_cursor_text(dbe_cursor *cursor, int64_t row, int field, char *buf,
                               size_t bufsize, size_t *len);

/* The cells of rows from `first` on, for a caller that reads a whole result in turn (an
 * export): as many whole rows as fit into buf, at most `count`, for one call instead of
 * one per cell. Each cell is its dbe_cursor_text text, written as two bytes of its length
 * (low byte first) and then its bytes, no NUL; the cells of a row in field order, the rows
 * one after another. Sets *rows to the rows written and *used (may be NULL) to the bytes
 * used. first == row_count: DBE_OK and no rows. A row that cannot be read ends the call
 * early: the rows before it come with DBE_OK, and a call that starts at it gets the error
 * dbe_cursor_text would give. DBE_RANGE, nothing written, when the row at `first` does not
 * fit into bufsize bytes (no row needs more than 2 + 65535 bytes per cell).
 * Exhaustion: DBE_NOMEM, *rows 0. */
DBE_EXPORT int dbe_cursor_rows(dbe_cursor *cursor, int64_t first, int64_t count, char *buf,
                               size_t bufsize, int64_t *rows, size_t *used);

/* ---- Tables ---------------------------------------------------------------------- */

/* Opens a table file shared. Writable when the file can be written, else read-only
 * without an error (see dbe_table_readonly). A path without a folder is relative to the
 * current folder. Like all text here a path is 1251, also where its bytes happen to be
 * UTF-8 as well; the file is found under the UTF-8 form of the path (file names on disk
 * are UTF-8), else under the bytes as given (a name an older tool wrote in 1251), else
 * under a name that differs only in letter case (Latin or Cyrillic); a new file gets the
 * UTF-8 name. The same holds for every call that takes a path and for the tables named in
 * statements. Exhaustion: DBE_NOMEM, no table. */
DBE_EXPORT int dbe_table_open(dbe_engine *engine, const char *path, dbe_table **out);
DBE_EXPORT void dbe_table_close(dbe_table *table);   /* releases every lock it holds */
DBE_EXPORT int dbe_table_readonly(dbe_table *table); /* 1 read-only, 0 writable */
DBE_EXPORT int dbe_table_field_count(dbe_table *table);
DBE_EXPORT int dbe_table_field(dbe_table *table, int field, dbe_field_desc *out);

/* The browsing functions below (refresh, live count, seek, nth, is deleted) return
 * DBE_NOMEM on exhaustion and leave the table as it was; dbe_table_is_deleted gives
 * -DBE_NOMEM. */

/* Re-reads the header; *record_count is the number of physical records (deleted ones
 * included) that the file holds whole: the smaller of the header's count and what the
 * file's size holds. */
DBE_EXPORT int dbe_table_refresh(dbe_table *table, uint32_t *record_count);

/* Number of records not marked deleted (reads the deleted flags). */
DBE_EXPORT int dbe_table_live_count(dbe_table *table, uint32_t *count);

/* The numbers of the records not marked deleted, ascending, as the file holds them now
 * (read through the engine's index of the table, which it builds again only after the file
 * changed): copies at most `capacity` of them into recnos (may be NULL when capacity is 0)
 * and sets *count to how many there are; DBE_RANGE when they did not all fit (then call
 * again with room for *count). For a caller that keeps the entries it shows by record
 * number, 4 bytes an entry. */
DBE_EXPORT int dbe_table_live_records(dbe_table *table, uint32_t *recnos, size_t capacity,
                                      size_t *count);

/* A cheap look whether the table file changed, for a caller that polls a shared table:
 * one read of the fixed header and a look at the open file's size, modification time and
 * identity, nothing else. *stamp is a number that changes with every write through any
 * engine (the header's write sequence number and record count), with a write by another
 * tool that changes the file's size or modification time, and when the file is replaced;
 * compare it with the stamp taken before the records were last read. *replaced (may be
 * NULL) is 1 when the path now names another file than the one open (a pack or a
 * create replaced it) or none: close the table and open it again to see the new file. */
DBE_EXPORT int dbe_table_stamp(dbe_table *table, uint64_t *stamp, int *replaced);

/* The nearest record not marked deleted strictly after (direction +1) or before
 * (direction -1) record `from`; from = 0 with +1 finds the first, from = UINT32_MAX with
 * -1 finds the last. DBE_NOTFOUND when there is none. */
DBE_EXPORT int dbe_table_seek(dbe_table *table, uint32_t from, int direction, uint32_t *recno);

/* The n-th (0-based) record not marked deleted, in record order. DBE_NOTFOUND past the end. */
DBE_EXPORT int dbe_table_nth(dbe_table *table, uint32_t n, uint32_t *recno);

/* 1 when the record is marked deleted, 0 when not, negative DBE code on failure. */
DBE_EXPORT int dbe_table_is_deleted(dbe_table *table, uint32_t recno);

/* A field's text of a record, read from the file now; display form and buffer rules as
 * for dbe_cursor_text. Exhaustion: DBE_NOMEM, nothing copied. */
DBE_EXPORT int dbe_table_text(dbe_table *table, uint32_t recno, int field, char *buf,
                              size_t bufsize, size_t *len);

/* Record lock (1 byte at the lock offset of the record), held while the user edits the
 * record. Fails at once with DBE_LOCKED ("Record locked by another user.") when another
 * user holds it; only while a pack or repair holds every record is it waited for, a few
 * seconds at most. Locking a record this table already holds succeeds.
 *
 * Every lock taken for writing (here and in the calls below) is followed by a look at the
 * path: when it no longer names the file this table has open (a pack replaced it), the
 * call fails with DBE_ERROR and "Table was replaced ..." and writes nothing. A file system
 * that grants no locks fails the call with DBE_IOERR naming the cause (ENOLCK), and
 * nothing is written without its lock. */
DBE_EXPORT int dbe_table_lock(dbe_table *table, uint32_t recno);
DBE_EXPORT int dbe_table_unlock(dbe_table *table, uint32_t recno);

/* Writes new values into a stored record. values has one entry per field: NULL keeps the
 * stored value, "" empties the field, else the 1251 text of the value (C: at most the
 * field's length; N/F: a number that fits width and decimals; L: T/F/Y/N/?; D: YYYYMMDD).
 * Takes the record lock for the write when it is not held, and gives it back after. A
 * value that does not fit fails with DBE_RANGE or DBE_TYPE, naming the field, and writes
 * nothing. DBE_OK means the record is on the disk (synced): a power loss keeps it. A write
 * or sync that fails puts the record back as it was, and the message's last line says
 * whether that worked ("Nothing was saved: the entry is as it was."). Readers see the
 * record as it was or as it is now, never half of each. Exhaustion: DBE_NOMEM before
 * anything is locked or written. */
DBE_EXPORT int dbe_table_update(dbe_table *table, uint32_t recno, const char *const *values);

/* Appends records: `count` rows of field_count values each (row-major, NULL or "" for an
 * empty field). All rows are validated and encoded first; then, under the header lock
 * (waited for a few seconds at most while another writer holds it, then DBE_LOCKED "Table
 * is locked by another user."), they are written past the counted records and synced, and
 * only then counted in the header, which is synced in turn. So the table holds all of the
 * rows or, whatever happens to the process or the machine, none: one call is one commit.
 * DBE_OK means they are on the disk. A table that another program replaced meanwhile (a
 * pack) is opened again at its path and the rows go there, when no record number has
 * passed through this table yet (an import's: numbers of the old file may name other
 * entries in the new one), it holds no lock and the new file has the same fields; else
 * "Table was replaced ...". *first_recno (may be NULL) gets the number of the first new
 * record. Exhaustion: DBE_NOMEM while the rows
 * are prepared, before anything is locked or written. */
DBE_EXPORT int dbe_table_append(dbe_table *table, const char *const *values, size_t count,
                                uint32_t *first_recno);

/* Marks a record deleted (takes its lock for the write when not held); synced before
 * DBE_OK, and put back on failure, as dbe_table_update. */
DBE_EXPORT int dbe_table_delete(dbe_table *table, uint32_t recno);

/* ---- Whole-file operations (the table tool) -------------------------------------- */

enum { DBE_LDID_866 = 0x26, DBE_LDID_1251 = 0xC9 }; /* language driver bytes */
enum { DBE_CREATE_OVERWRITE = 1 };

/* The calls below that replace a table file (dbe_table_create with DBE_CREATE_OVERWRITE over
 * an existing file, dbe_table_check with repair, dbe_table_pack) take every lock of the
 * table before they look: DBE_LOCKED at once while another user holds a record lock (an
 * edit), or when an append does not end within a few seconds; DBE_IOERR, and nothing
 * written, where the file system grants no locks. They write the new file beside the file
 * itself (a path that is a symbolic link stays one) with its permission bits, group, owner
 * (where the system allows) and access control list from the first byte, sync it, keep the
 * original as the file's path + ".bak" (dbe_table_backup_path), and rename the new file
 * over it in one step. So the table is the old one or the new one whatever happens; a
 * failure after the rename (flushing the folder) says in its message that the table was
 * replaced. Users that still have the old file open are refused any further edit of it
 * (see dbe_table_lock); an import's appends go to the new file (see dbe_table_append).
 * Files that such a call left when it was stopped are removed by the next one on the same
 * table; dbe_table_check names them as remarks. */

/* Creates an empty dBASE III table with these fields and language driver byte. A new file
 * is written whole beside the path and then given its name in one step, so it appears
 * whole or not at all. Fails with DBE_EXISTS when the file exists (or appears meanwhile)
 * and DBE_CREATE_OVERWRITE is not in flags; with the flag an existing file is replaced as
 * described above (DBE_READONLY when it cannot be written). A path that is a symbolic link
 * stays one: the file it names is made anew. Exhaustion: DBE_NOMEM, no file made and an
 * overwritten one left as it was. */
DBE_EXPORT int dbe_table_create(dbe_engine *engine, const char *path, const dbe_field_desc *fields,
                                int field_count, int language_driver, int flags);

/* The path (1251) under which the calls that replace the table at `path` keep its
 * original: the file itself, found as every call finds it and links followed, with ".bak"
 * added. Buffer rules as for dbe_cursor_text. */
DBE_EXPORT int dbe_table_backup_path(dbe_engine *engine, const char *path, char *buf,
                                     size_t bufsize, size_t *len);

/* How far a long whole-file call (dbe_table_check, dbe_table_pack) has come: `done` of
 * `total` records, called now and then on the calling thread while it works. */
typedef void (*dbe_progress_fn)(void *context, uint64_t done, uint64_t total);

/* Sets the progress callback of the engine's later whole-file calls; NULL for none (the
 * start). context is handed back to it as it is. */
DBE_EXPORT void dbe_set_progress(dbe_engine *engine, dbe_progress_fn progress, void *context);

/* One finding of dbe_table_check, a line of text in 1251. */
typedef void (*dbe_report_fn)(void *context, const char *line);

/* Checks a table file and reports each problem through report (may be NULL). *problems
 * gets their number; DBE_OK is returned when the check could run, whatever it found.
 * Remarks are reported too, as lines that begin with "Remark:", and not counted: a date of
 * the last change left empty, files left beside the table by an interrupted pack, repair
 * or create. Records past the header's count are reported as an interrupted append, by
 * number: they were never part of the table. With repair != 0 it replaces the file as
 * described above with one mended as far as it can be without losing a counted record (an
 * interrupted append is removed, never counted), removes what interrupted commands left,
 * and reports what it did. Exhaustion: DBE_NOMEM, the table left as it was. */
DBE_EXPORT int dbe_table_check(dbe_engine *engine, const char *path, int repair,
                               dbe_report_fn report, void *context, int *problems);

/* Removes deleted records for good, replacing the file as described above. DBE_READONLY
 * when the file cannot be written. *kept and *removed (each may be NULL) get the number of
 * records in the packed table and of deleted ones left out, once the packed table is in
 * place (also when a later step failed). Exhaustion: DBE_NOMEM, the table left as it was. */
DBE_EXPORT int dbe_table_pack(dbe_engine *engine, const char *path, uint32_t *kept,
                              uint32_t *removed);

#ifdef __cplusplus
}
#endif

#endif /* DBENGINE_H */
