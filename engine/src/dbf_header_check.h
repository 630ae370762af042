#pragma once

// What the check of a table reports beyond what stops a read: a header whose parts do not
// hold together, and text that the programs cannot be shown as stored. Reading goes on
// past all of these; each is one finding, a line of 1251 text.
//
// The header:  the version byte against the memo fields and the memo file; each field's
//              type (one this engine cannot read is named), width and decimals against its
//              type, its name (letters, digits, '_', not twice), its stored position
//              (FoxPro); the date of the last change; the language driver byte and the
//              .cpg file beside the table, and which of them the engine follows.
// The records: characters in text fields that code page 1251 cannot hold (shown as "?"),
//              and control characters or line breaks in them.
// Remarks, which are worth a line but no fault: a date of the last change left empty.

#include <cstdint>
#include <functional>
#include <string>

#include "dbf.h"
#include "fileio.h"

namespace dbe {

class HeaderCheck
{
public:
    using Report = std::function<void(const std::string &line)>;

    // Where each kind of finding goes.
    struct Reports
    {
        Report headerProblem;
        Report textProblem;    // characters 1251 cannot hold
        Report controlProblem; // control characters and line breaks
        Report remark;
    };
    // `header` holds at least layout.headerLength bytes of the file at `path` (on disk);
    // `layout` was parsed from them.
    HeaderCheck(FileSystem &fs, const std::string &path, const DbfLayout &layout,
                const uint8_t *header, Reports reports);

    // Reports what the header says that does not hold together.
    void checkHeader();
    // Reports the text fields of one record (`record` as stored, recordLength bytes) that
    // hold characters 1251 cannot hold, or control characters.
    void checkRecord(uint32_t recno, const uint8_t *record);

private:
    void checkCodePage();
    void checkFields();

    FileSystem &m_fs;
    std::string m_path;
    const DbfLayout &m_layout;
    const uint8_t *m_header;
    Reports m_reports;
    int m_codePage = 0; // as the engine reads the table
    std::string m_scratch;
};

} // namespace dbe
