#pragma once

// Every failure text of the storage layer, in one place.

#include <cstdint>
#include <string>

#include "status.h"

namespace dbe::dbferr {

Status notFound(const std::string &path);
Status io(const std::string &what, const std::string &path, int err);
Status ioShort(const std::string &path);
Status exists(const std::string &path);
// A damaged or foreign file; `what` says what is wrong.
Status corrupt(const std::string &path, const std::string &what);
Status readOnly(const std::string &path);
Status recordLocked();
Status tableLocked();
Status lockFailed(const std::string &path, int err);
Status writerStuck();
Status deleted();
Status noRecord(uint32_t recno);
Status noFurtherRecord();
Status noNthRecord(uint32_t n, size_t live);
Status tooBusy();
Status tableFull();
Status replaced(const std::string &path);
// The same failure, naming the table at `path` instead of a file made on its way (a
// temporary file beside it), which the user never asked for.
Status aboutTable(const Status &failure, const std::string &path);
Status misuse(const std::string &what);
Status noMemory();
Status tooLong(const std::string &field, size_t length, int width);
Status numberTooWide(const std::string &field, const std::string &value, int width, int decimals);
Status tooManyDecimals(const std::string &field, const std::string &value, int decimals);
Status notNumber(const std::string &field, const std::string &value);
Status notLogical(const std::string &field, const std::string &value);
Status notDate(const std::string &field, const std::string &value);
Status notInCodePage(const std::string &field, int codePage);
Status tooLongInUtf8(const std::string &field, size_t bytes, int width);
Status typeNotWritable(const std::string &field, char type);
Status autoIncrement(const std::string &field);
Status badFieldDef(const std::string &field, const std::string &what);
Status bufferTooSmall();
Status badLanguageDriver(int ldid);
Status badFieldCount(int max);
Status recordTooWide();
Status notRegularFile(const std::string &path);

// A write that failed after it had begun, and whether the entry it wrote is as it was.
Status entryKeptAsItWas(const Status &failure);
Status entryMayHoldNewValues(const Status &failure);

// What a command that replaces a table file had done when a later step failed.
enum class Done { Created, Replaced, Packed, Mended };
// The failure of a step after the table was replaced (the folder's flush): the change is
// in place, and the message says so before it says what failed. `path` names the table.
Status doneBut(Done done, const Status &failure, const std::string &path);

// What is wrong with a header (the first line of a DBE_CORRUPT status, before the path).
namespace damage {
std::string tooShort();
std::string notDbase(uint8_t version);
std::string headerLengthTooSmall(uint32_t length);
std::string headerTruncated(uint32_t length, uint64_t fileSize);
std::string recordLengthTooSmall(uint32_t length);
std::string nameNotTerminated(size_t field);
std::string nameEmpty(size_t field);
std::string badType(const std::string &field, uint8_t type);
std::string zeroLength(const std::string &field);
std::string noTerminator();
std::string noFields();
std::string noBacklink();
std::string lengthsDisagree(uint32_t fieldSum, uint32_t recordLength);
std::string layoutChanged();
std::string headerCut();
std::string badMemoBlock(const std::string &field);
std::string memoPastEnd(const std::string &field, uint64_t block);
} // namespace damage

// The lines of the check's report.
namespace finding {
std::string damaged(const std::string &what);
std::string notMendedHeader();
std::string notMendedRecordLength();
std::string countTooLarge(uint32_t counted, uint32_t inFile);
std::string interruptedAppend(uint32_t first, uint32_t last);
std::string removedInterruptedAppend(uint32_t first, uint32_t last);
std::string noEndMark();
std::string tailNotEndMark(uint64_t bytes);
std::string badDeletedFlag(uint32_t recno, uint8_t flag);
std::string notNumber(uint32_t recno, const std::string &field, const std::string &text);
std::string more(int count, const std::string &what);
std::string moreBadFlags();
std::string moreNotNumbers();
std::string badDate(uint8_t year, uint8_t month, uint8_t day);
std::string unreadableType(const std::string &field, char type);
std::string badWidth(const std::string &field, char type, int width, int expected);
std::string badNumericWidth(const std::string &field, int width, int decimals);
std::string badName(const std::string &field);
std::string duplicateName(const std::string &field, size_t first, size_t second);
std::string badPosition(const std::string &field, uint32_t stored, uint32_t actual);
std::string memoWithoutVersion(const std::string &field, uint8_t version);
std::string versionWithoutMemo(uint8_t version);
std::string memoFileMissing(const std::string &field);
std::string ldidNotRead(uint8_t ldid, int named, int used);
std::string ldidUnknown(uint8_t ldid, int used);
std::string cpgNotRead(const std::string &text, int used);
std::string cpgDisagrees(int byByte, int byCpg);
std::string notIn1251(uint32_t recno, const std::string &field, size_t count);
std::string moreNotIn1251();
std::string keptOriginal(const std::string &backup);
std::string mendedRecordLength(uint32_t length);
std::string mendedEndMark(uint32_t records);
std::string mendedCount(uint32_t records);
// Remarks: worth knowing, not a fault of the table (the check still calls it sound).
std::string zeroDate();
// A file beside the table that an interrupted pack, repair or create (`maker`) left.
std::string leftover(const std::string &name, const std::string &maker);
std::string removedLeftover(const std::string &name, const std::string &maker);
// Text fields whose value holds a control character or a line break.
std::string controlCharacter(uint32_t recno, const std::string &field, uint8_t first, size_t count);
std::string moreControlCharacters();
} // namespace finding

} // namespace dbe::dbferr
