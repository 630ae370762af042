/*
 * Builds the failure statuses and report lines of the storage layer as English text. A status
 * about a table puts its message on the first line and the line from inTable() after it.
 * aboutTable() and doneBut() later find those table lines by their start and rewrite them, so the
 * builders and those two must keep the same shape. The damage texts are worded to sit inside
 * corrupt()'s message, while the finding texts are whole sentences for the check's report. System
 * error numbers become text in the C locale, so the wording stays English and ASCII whatever the
 * host's language.
 */
#include "dbf_errors.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <locale.h>

#include "codepage.h"
#include "disk_path.h"

namespace dbe::dbferr {

namespace {
// The table line of every status about a file. aboutTable() treats any line beginning with
// inTable("") as one of these, so every inTable(path) must begin with that same text.
std::string inTable(const std::string &path)
{
    return "Table: " + shownPath(path);
}

// The system's text for an error number, in English and ASCII whatever the host's locale:
// the messages reach the programs as 1251, and a translation would come in the locale's
// character set (UTF-8 as a rule).
std::string systemErrorText(int err)
{
    // Made once, on the first call, and kept for the life of the process; a function-local static
    // is initialized only once even when threads reach it together. newlocale gives a null
    // locale_t when it fails, which the test below sends to the numeric fallback.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    if (cLocale != locale_t(0)) {
        // strerror_l with the C locale gives the untranslated text; a null result also falls
        // through to the number.
        if (const char *text = strerror_l(err, cLocale))
            return text;
    }
    // Reached when the locale or its text could not be had; err 5 gives "system error 5".
    return "system error " + std::to_string(err);
}
} // namespace

// The message is the first line and the inTable() line follows it, the shape that aboutTable() and
// doneBut() expect.
Status notFound(const std::string &path)
{
    return Status::error(DBE_NOTFOUND, "Table does not exist.").addLine(inTable(path));
}

// `what` begins the sentence, so what = "Read" gives a first line "Read failed: " followed by the
// C-locale system text and a period.
Status io(const std::string &what, const std::string &path, int err)
{
    return Status::error(DBE_IOERR, what + " failed: " + systemErrorText(err) + ".")
        .addLine(inTable(path));
}

// Takes no error number: the write reported no error but moved fewer bytes than asked, and the
// message itself says so.
Status ioShort(const std::string &path)
{
    return Status::error(DBE_IOERR, "Write failed: the disk took only part of the data.")
        .addLine(inTable(path));
}

Status exists(const std::string &path)
{
    return Status::error(DBE_EXISTS, "Table already exists.").addLine(inTable(path));
}

Status corrupt(const std::string &path, const std::string &what)
{
    return Status::error(DBE_CORRUPT, "Damaged or not a dBASE table: " + what + ".")
        .addLine(inTable(path));
}

Status readOnly(const std::string &path)
{
    return Status::error(DBE_READONLY, "Table is read only.").addLine(inTable(path));
}

Status recordLocked()
{
    return Status::error(DBE_LOCKED, "Record locked by another user.");
}

Status tableLocked()
{
    return Status::error(DBE_LOCKED, "Table is locked by another user.");
}

// ENOLCK gets its own wording that names the likely cause; every other error number goes through
// systemErrorText. Both report DBE_IOERR rather than DBE_LOCKED, because the lock was refused, not
// held by another user.
Status lockFailed(const std::string &path, int err)
{
    // Nothing is written without its lock, so the user must learn why there is none.
    if (err == ENOLCK)
        return Status::error(DBE_IOERR,
                             "Lock failed: the file system that holds the table grants no "
                             "locks (ENOLCK; a network share mounted without its lock "
                             "service). Nothing was written.")
            .addLine(inTable(path));
    return Status::error(DBE_IOERR,
                         "Lock failed: " + systemErrorText(err) + ". Nothing was written.")
        .addLine(inTable(path));
}

// Reported with DBE_LOCKED, the code of a held lock, and without a table line.
Status writerStuck()
{
    return Status::error(DBE_LOCKED,
                         "Another user's change to the table does not finish; try again.");
}

Status deleted()
{
    return Status::error(DBE_DELETED, "Record deleted by another user.");
}

Status noRecord(uint32_t recno)
{
    return Status::error(DBE_NOTFOUND, "Record " + std::to_string(recno) + " does not exist.");
}

Status noFurtherRecord()
{
    return Status::error(DBE_NOTFOUND, "No further record.");
}

// n counts from 0 and is shown from 1; the widening to uint64_t keeps n = 4294967295 from wrapping
// to 0. n = 4 with live = 3 gives "No record 5 among the 3 records of the table."
Status noNthRecord(uint32_t n, size_t live)
{
    return Status::error(DBE_NOTFOUND, "No record " + std::to_string(uint64_t(n) + 1) +
                                           " among the " + std::to_string(live) +
                                           " records of the table.");
}

Status tooBusy()
{
    return Status::error(DBE_ERROR, "The table changes too fast to find a record; try again.");
}

Status tableFull()
{
    return Status::error(DBE_RANGE, "The table cannot hold more records.");
}

Status replaced(const std::string &path)
{
    return Status::error(DBE_ERROR,
                         "Table was replaced by another program; open it again to change it.")
        .addLine(inTable(path));
}

// Keeps the failure's code and first line, and swaps each later table line for the line of `path`.
// A failure that named a temporary file beside the table thus ends up naming the table; every
// other line is copied unchanged.
Status aboutTable(const Status &failure, const std::string &path)
{
    // The text that every table line begins with.
    const std::string prefix = inTable("");
    // A failure with no lines yields an empty first line instead of reading past the end.
    Status s = Status::error(failure.code(), failure.lines().empty() ? "" : failure.lines()[0]);
    for (size_t i = 1; i < failure.lines().size(); ++i) {
        const std::string &line = failure.lines()[i];
        // compare(0, n, prefix) == 0 is a starts-with test; a line shorter than the prefix
        // compares unequal and is kept as it is.
        s.addLine(line.compare(0, prefix.size(), prefix) == 0 ? inTable(path) : line);
    }
    return s;
}

Status misuse(const std::string &what)
{
    return Status::error(DBE_MISUSE, what);
}

Status noMemory()
{
    return Status::error(DBE_NOMEM, "Insufficient memory for this operation.");
}

Status tooLong(const std::string &field, size_t length, int width)
{
    return Status::error(DBE_RANGE, "Value too long for field '" + field +
                                        "': " + std::to_string(length) + " characters, at most " +
                                        std::to_string(width) + ".");
}

Status numberTooWide(const std::string &field, const std::string &value, int width, int decimals)
{
    return Status::error(DBE_RANGE, "Value " + value + " does not fit field '" + field +
                                        "' (width " + std::to_string(width) + ", decimals " +
                                        std::to_string(decimals) + ").");
}

Status tooManyDecimals(const std::string &field, const std::string &value, int decimals)
{
    return Status::error(DBE_RANGE, "Value " + value + " has more than " +
                                        std::to_string(decimals) + " decimals for field '" + field +
                                        "'.");
}

Status notNumber(const std::string &field, const std::string &value)
{
    return Status::error(DBE_TYPE, "'" + value + "' is not a number for field '" + field + "'.");
}

Status notLogical(const std::string &field, const std::string &value)
{
    return Status::error(DBE_TYPE, "'" + value +
                                       "' is not a logical value (T, F, Y, N, ?) for field '" +
                                       field + "'.");
}

Status notDate(const std::string &field, const std::string &value)
{
    return Status::error(DBE_TYPE,
                         "'" + value + "' is not a date (YYYYMMDD) for field '" + field + "'.");
}

Status notInCodePage(const std::string &field, int codePage)
{
    return Status::error(DBE_TYPE, "Value for field '" + field +
                                       "' holds a character that code page " +
                                       std::to_string(codePage) + " cannot store.");
}

Status tooLongInUtf8(const std::string &field, size_t bytes, int width)
{
    return Status::error(DBE_RANGE, "Value too long for field '" + field +
                                        "': " + std::to_string(bytes) +
                                        " bytes in UTF-8, at most " + std::to_string(width) + ".");
}

Status typeNotWritable(const std::string &field, char type)
{
    return Status::error(DBE_TYPE, std::string("Field '") + field + "' of type " + type +
                                       " cannot be written by this engine.");
}

Status autoIncrement(const std::string &field)
{
    return Status::error(DBE_TYPE, "Field '" + field +
                                       "' is numbered by the table itself (autoincrement); "
                                       "this engine cannot add records to such a table.");
}

Status badFieldDef(const std::string &field, const std::string &what)
{
    return Status::error(DBE_MISUSE, "Invalid field definition '" + field + "': " + what + ".");
}

Status bufferTooSmall()
{
    return Status::error(DBE_RANGE, "Buffer too small for the value.");
}

Status notRegularFile(const std::string &path)
{
    return Status::error(DBE_IOERR, "Not a regular file.").addLine(inTable(path));
}

Status entryKeptAsItWas(const Status &failure)
{
    // Copied because the failure is const; the outcome line comes after all of the failure's own
    // lines.
    Status s = failure;
    return s.addLine("Nothing was saved: the entry is as it was.");
}

Status entryMayHoldNewValues(const Status &failure)
{
    // Same copy-and-append as entryKeptAsItWas, with the line that asks the user to save again.
    Status s = failure;
    return s.addLine("The entry could not be put back as it was: it may show the new values, "
                     "which are not safe on the disk; save it again.");
}

Status doneBut(Done done, const Status &failure, const std::string &path)
{
    // Stays empty only for a Done value outside the four cases below.
    const char *what = "";
    switch (done) {
    case Done::Created:
        what = "The table was created";
        break;
    case Done::Replaced:
        what = "The table was replaced by a new empty one";
        break;
    case Done::Packed:
        what = "The table was packed";
        break;
    case Done::Mended:
        what = "The table was mended";
        break;
    }
    // The table lines are rewritten first, so the lines copied below name `path`, not the file the
    // failed step worked on.
    const Status named = aboutTable(failure, path);
    // The failure's code is kept and its first line is joined after the outcome. Done::Packed with
    // a first line "Flush failed: X." gives "The table was packed, but a power loss may yet undo
    // it: Flush failed: X."
    Status s = Status::error(failure.code(),
                             std::string(what) + ", but a power loss may yet undo it: " +
                                 (named.lines().empty() ? std::string() : named.lines()[0]));
    // Lines from index 1 on come from `named`, so their table lines already name `path`.
    for (size_t i = 1; i < named.lines().size(); ++i)
        s.addLine(named.lines()[i]);
    return s;
}

namespace {
std::string hexByte(uint8_t b)
{
    // "0x%02X" of a uint8_t takes at most 5 bytes with the terminator, so 8 is always enough; 10
    // prints as "0x0A".
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", b);
    return buf;
}
// Widens to uint64_t, so uint32_t counts and size_t positions print through one function.
std::string num(uint64_t v)
{
    return std::to_string(v);
}
} // namespace

Status badLanguageDriver(int ldid)
{
    // The cast keeps only the low byte of ldid, so 0x1C9 would print as "0xC9".
    return Status::error(DBE_MISUSE, "Unknown language driver " + hexByte(uint8_t(ldid)) + ".");
}

Status badFieldCount(int max)
{
    return Status::error(DBE_MISUSE, "A table has 1 to " + std::to_string(max) + " fields.");
}

Status recordTooWide()
{
    return Status::error(DBE_MISUSE, "The fields are wider than a record can be.");
}

namespace damage {
// The damage texts start in lower case and have no final period, since corrupt() puts them after
// "Damaged or not a dBASE table: " and adds the period. corrupt(path, noFields()) gives "Damaged
// or not a dBASE table: the table has no fields."
std::string tooShort()
{
    return "the file is shorter than a table header";
}
std::string notDbase(uint8_t version)
{
    return "not a dBASE table (version byte " + hexByte(version) + ")";
}
std::string headerLengthTooSmall(uint32_t length)
{
    return "header length " + num(length) + " is too small";
}
std::string headerTruncated(uint32_t length, uint64_t fileSize)
{
    // Both numbers are shown so the shortfall can be read off, e.g. header length 97 against a
    // file size of 64.
    return "the header is truncated (header length " + num(length) + ", file size " +
           num(fileSize) + ")";
}
std::string recordLengthTooSmall(uint32_t length)
{
    return "record length " + num(length) + " is too small";
}
std::string nameNotTerminated(size_t field)
{
    return "the name of field " + num(field) + " is not terminated";
}
std::string nameEmpty(size_t field)
{
    return "field " + num(field) + " has no name";
}
std::string badType(const std::string &field, uint8_t type)
{
    return "field " + field + " has an invalid type byte " + hexByte(type);
}
std::string zeroLength(const std::string &field)
{
    return "field " + field + " has length 0";
}
std::string noTerminator()
{
    return "the field descriptors lack their terminator";
}
std::string noFields()
{
    return "the table has no fields";
}
std::string noBacklink()
{
    return "the header lacks its backlink area";
}
std::string lengthsDisagree(uint32_t fieldSum, uint32_t recordLength)
{
    // fieldSum counts the deleted-flag byte as well (1 plus the field lengths, as DbfLayout keeps
    // it), so fields of 10 and 5 bytes give 16 against the record length.
    return "the field lengths (" + num(fieldSum) + ") do not add up to the record length (" +
           num(recordLength) + ")";
}
std::string layoutChanged()
{
    return "the table's layout changed while it was open";
}
std::string headerCut()
{
    return "the header is truncated";
}
std::string badMemoBlock(const std::string &field)
{
    return "memo field " + field + " holds no block number";
}
std::string memoPastEnd(const std::string &field, uint64_t block)
{
    return "memo field " + field + " names block " + num(block) + " past the memo file's end";
}
} // namespace damage

namespace finding {
std::string damaged(const std::string &what)
{
    // The same sentence that opens corrupt()'s message, but standing alone, with no table line,
    // for the report.
    return "Damaged or not a dBASE table: " + what + ".";
}
std::string notMendedHeader()
{
    return "Not mended: the header cannot be told right.";
}
std::string notMendedRecordLength()
{
    return "Not mended: the record length cannot be told from the file.";
}
std::string countTooLarge(uint32_t counted, uint32_t inFile)
{
    // Both are record counts; 12 against 10 reads "The header counts 12 records, but the file
    // holds only 10 whole records."
    return "The header counts " + num(counted) + " records, but the file holds only " +
           num(inFile) + " whole records.";
}
std::string interruptedAppend(uint32_t first, uint32_t last)
{
    return "Records " + num(first) + " to " + num(last) +
           " lie past the records that the header counts: an append that was interrupted. "
           "They are not part of the table.";
}
std::string removedInterruptedAppend(uint32_t first, uint32_t last)
{
    return "Removed records " + num(first) + " to " + num(last) + " of the interrupted append.";
}
std::string noEndMark()
{
    return "The end-of-file mark is missing.";
}
std::string tailNotEndMark(uint64_t bytes)
{
    // `bytes` is the whole length of the tail after the last whole record.
    return num(bytes) + " bytes after the last whole record are not the end-of-file mark alone.";
}
std::string badDeletedFlag(uint32_t recno, uint8_t flag)
{
    return "Record " + num(recno) + " has an invalid deleted flag " + hexByte(flag) + ".";
}
std::string notNumber(uint32_t recno, const std::string &field, const std::string &text)
{
    return "Record " + num(recno) + ", field " + field + ": '" + text + "' is not a number.";
}
std::string more(int count, const std::string &what)
{
    // Joined with one of the more... phrases below: more(3, moreBadFlags()) gives "... and 3 more
    // records with an invalid deleted flag."
    return "... and " + std::to_string(count) + " more " + what + ".";
}
std::string moreBadFlags()
{
    return "records with an invalid deleted flag";
}
std::string moreNotNumbers()
{
    return "non-numeric values";
}

namespace {
std::string codePageName(int codePage)
{
    // Only the UTF-8 constant gets a name; any other code page prints as its number, so 1251 stays
    // "1251".
    return codePage == kCodePageUtf8 ? std::string("UTF-8") : num(uint64_t(codePage));
}
} // namespace

std::string badDate(uint8_t year, uint8_t month, uint8_t day)
{
    // The three bytes print as stored, so a year byte of 124 shows as 124, not as a four-digit
    // year.
    return "The header's date of the last change (" + num(year) + " " + num(month) + " " +
           num(day) + ") is not a date.";
}
std::string unreadableType(const std::string &field, char type)
{
    return "Field " + field + " has type '" + std::string(1, type) +
           "', which this engine cannot read: it is shown as its stored bytes.";
}
std::string badWidth(const std::string &field, char type, int width, int expected)
{
    return "Field " + field + " of type " + std::string(1, type) + " is " + num(uint64_t(width)) +
           " bytes wide; the type takes " + num(uint64_t(expected)) + ".";
}
std::string badNumericWidth(const std::string &field, int width, int decimals)
{
    return "Field " + field + " is " + num(uint64_t(width)) + " wide with " +
           num(uint64_t(decimals)) + " decimals, which a number field cannot be.";
}
std::string badName(const std::string &field)
{
    return "Field name '" + field + "' is not a letter followed by letters, digits and '_'.";
}
std::string duplicateName(const std::string &field, size_t first, size_t second)
{
    return "Fields " + num(first) + " and " + num(second) + " are both named " + field +
           ": statements find only the first.";
}
std::string badPosition(const std::string &field, uint32_t stored, uint32_t actual)
{
    return "Field " + field + " says it starts at byte " + num(stored) +
           " of a record, but lies at byte " + num(actual) + ".";
}
std::string memoWithoutVersion(const std::string &field, uint8_t version)
{
    return "Field " + field + " is a memo, but the version byte " + hexByte(version) +
           " says the table has none.";
}
std::string versionWithoutMemo(uint8_t version)
{
    return "The version byte " + hexByte(version) +
           " says the table has memos, but no field is one.";
}
std::string memoFileMissing(const std::string &field)
{
    return "Field " + field +
           " is a memo, but the memo file beside the table is missing: "
           "its text is shown empty.";
}
std::string ldidNotRead(uint8_t ldid, int named, int used)
{
    return "The language driver byte " + hexByte(ldid) + " names code page " + codePageName(named) +
           ", which this engine does not read; it reads the text as " + codePageName(used) + ".";
}
std::string ldidUnknown(uint8_t ldid, int used)
{
    return "The language driver byte " + hexByte(ldid) +
           " names no known code page; the text is read as " + codePageName(used) + ".";
}
std::string cpgNotRead(const std::string &text, int used)
{
    return "The .cpg file names code page '" + text +
           "', which this engine does not read; the text is read as " + codePageName(used) + ".";
}
std::string cpgDisagrees(int byByte, int byCpg)
{
    return "The language driver byte names code page " + codePageName(byByte) +
           " and the .cpg file " + codePageName(byCpg) + "; the byte counts.";
}
std::string notIn1251(uint32_t recno, const std::string &field, size_t count)
{
    // Only a count of exactly 1 takes the singular; 0 and anything above 1 read "characters".
    return "Record " + num(recno) + ", field " + field + ": " + num(count) +
           (count == 1 ? " character" : " characters") +
           " that code page 1251 cannot hold, shown as '?'.";
}
std::string moreNotIn1251()
{
    return "values with characters that 1251 cannot hold";
}
std::string keptOriginal(const std::string &backup)
{
    return "Kept the original as " + shownPath(backup) + ".";
}
std::string mendedRecordLength(uint32_t length)
{
    return "Mended: the record length is now " + num(length) + ".";
}
std::string mendedEndMark(uint32_t records)
{
    return "Mended: the file ends with the end-of-file mark after record " + num(records) + ".";
}
std::string mendedCount(uint32_t records)
{
    return "Mended: the header counts " + num(records) + " records.";
}
std::string zeroDate()
{
    return "Remark: the header's date of the last change is empty (0 0 0), as many programs "
           "leave it; nothing depends on it, so it is no problem.";
}
std::string leftover(const std::string &name, const std::string &maker)
{
    // `maker` completes "an interrupted ...", so maker = "pack" gives "left over from an
    // interrupted pack".
    return "Remark: " + shownPath(name) + " beside the table is left over from an interrupted " +
           maker + "; the next pack, repair or create of the table removes it.";
}
std::string removedLeftover(const std::string &name, const std::string &maker)
{
    return "Removed " + shownPath(name) + ", left over from an interrupted " + maker + ".";
}
std::string controlCharacter(uint32_t recno, const std::string &field, uint8_t first, size_t count)
{
    // A CR or LF as the first character is called a line break; any other first byte is shown in
    // hex.
    const std::string what = first == '\r' || first == '\n'
                                 ? std::string("a line break")
                                 : "the control character " + hexByte(first);
    std::string more;
    // `count` includes the first character, so count 3 adds " and 2 more control characters",
    // count 2 the singular form, and 1 or 0 adds nothing.
    if (count > 1)
        more = " and " + num(count - 1) +
               (count == 2 ? " more control character" : " more control characters");
    return "Record " + num(recno) + ", field " + field + ": the text holds " + what + more + ".";
}
std::string moreControlCharacters()
{
    return "values with control characters or line breaks";
}
} // namespace finding

} // namespace dbe::dbferr
