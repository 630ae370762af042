/*
 * Checks an opened table for problems and hands each finding to m_reports by kind: remark, header,
 * text or control. checkHeader checks the header date, then runs checkFields and checkCodePage.
 * checkCodePage also settles m_codePage, which checkRecord reads, so it has to run before any
 * record is checked. checkRecord then inspects only the C fields of each record passed to it. A
 * finding is reported and checking goes on, so one table can yield many.
 */
#include "dbf_header_check.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ascii.h"
#include "codepage.h"
#include "dbf_errors.h"
#include "dbf_format.h"
#include "dbf_memo.h"
#include "disk_path.h"

namespace dbe {

namespace {

bool isFoxPro(uint8_t v)
{
    return v == dbf::kVersionFoxPro || v == dbf::kVersionFoxProAutoinc ||
           v == dbf::kVersionFoxProVarchar;
}

// Version bytes of dBASE and FoxBase tables that say a memo file goes with them.
bool versionHasMemo(uint8_t v)
{
    // The high bit marks these versions: 0x83, 0x8B, 0xCB, 0xF5 and 0xFB have it, while 0x03 does
    // not.
    return (v & 0x80) != 0;
}

bool isMemoType(const FieldInfo &f)
{
    // B, G and P hold memo block numbers, except at width 8, where B is a FoxPro double.
    return f.type == dbf::kTypeMemo ||
           ((f.type == 'B' || f.type == 'G' || f.type == 'P') && f.length != dbf::kDoubleLength);
}

// Types this engine reads (the others are shown as their stored bytes).
bool isReadType(const FieldInfo &f)
{
    switch (f.type) {
    case 'C':
    case 'N':
    case 'F':
    case 'L':
    case 'D':
    case 'I':
    case 'Y':
    case 'T':
    case dbf::kTypeMemo:
    case dbf::kTypeNullFlags:
        return true;
    case dbf::kTypeDouble:
        // B reads only as the eight-byte FoxPro double.
        return f.length == dbf::kDoubleLength;
    default:
        return false;
    }
}

// The width a type takes, or 0 when it may have several.
int fixedWidth(const FieldInfo &f, uint8_t version)
{
    switch (f.type) {
    case 'L':
        return dbf::kLogicalLength;
    case 'D':
        return dbf::kDateLength;
    case 'I':
        return 4;
    case 'Y':
    case 'T':
        return dbf::kDateTimeLength;
    case 'B':
        // B is fixed at 8 only in FoxPro versions. In others it is a memo of any width.
        return isFoxPro(version) ? dbf::kDoubleLength : 0;
    default:
        return 0;
    }
}

bool goodName(const std::string &n)
{
    // A name must not be empty and must not begin with a digit. After that, only letters of either
    // case, digits and '_' pass.
    if (n.empty() || (n[0] >= '0' && n[0] <= '9'))
        return false;
    for (char c : n) {
        const char u = ascii::upper(c);
        if (!((u >= 'A' && u <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    }
    return true;
}

} // namespace

HeaderCheck::HeaderCheck(FileSystem &fs, const std::string &path, const DbfLayout &layout,
                         const uint8_t *header, Reports reports)
    : m_fs(fs), m_path(path), m_layout(layout), m_header(header), m_reports(std::move(reports))
{
}

void HeaderCheck::checkHeader()
{
    namespace finding = dbferr::finding;
    const uint8_t year = m_header[dbf::kOffYear], month = m_header[dbf::kOffMonth],
                  day = m_header[dbf::kOffDay];
    // Many writers never fill the date in; nothing reads it, so it is worth a remark only.
    if (year == 0 && month == 0 && day == 0)
        m_reports.remark(finding::zeroDate());
    else if (month < 1 || month > 12 || day < 1 || day > 31)
        m_reports.headerProblem(finding::badDate(year, month, day));
    // The field and code page checks run after the date check.
    checkFields();
    checkCodePage();
}

void HeaderCheck::checkFields()
{
    namespace finding = dbferr::finding;
    const uint8_t version = m_layout.version;
    const FieldInfo *memo = nullptr;
    for (size_t i = 0; i < m_layout.fields.size(); ++i) {
        const FieldInfo &f = m_layout.fields[i];
        if (isMemoType(f) && !memo)
            memo = &f;
        if (!isReadType(f))
            m_reports.headerProblem(finding::unreadableType(f.name, f.type));
        const int width = fixedWidth(f, version);
        if (width && f.length != width)
            m_reports.headerProblem(finding::badWidth(f.name, f.type, f.length, width));
        // Wider than dBASE's 20 is common (GDAL writes 24) and reads well; decimals that
        // leave no room for the point and a digit do not.
        if ((f.type == 'N' || f.type == 'F') && f.decimals > 0 && f.decimals > f.length - 2)
            m_reports.headerProblem(finding::badNumericWidth(f.name, f.length, f.decimals));
        const bool system = (f.flags & dbf::kFlagSystem) != 0;
        // System fields such as _NullFlags skip the name rule.
        if (!system && !goodName(f.name))
            m_reports.headerProblem(finding::badName(f.name));
        // Compared case-insensitively, and only with earlier fields. Each repeat is reported once,
        // with 1-based positions: a third field repeating the first reports 1 and 3.
        for (size_t k = 0; k < i; ++k) {
            if (ascii::equalsNoCase(m_layout.fields[k].name, f.name)) {
                m_reports.headerProblem(finding::duplicateName(f.name, k + 1, i + 1));
                break;
            }
        }
        if (isFoxPro(version)) {
            // Reads the descriptors from m_header, so the buffer must hold them as well as the
            // 32-byte header. A stored position of 0 is not checked.
            const uint8_t *d = m_header + dbf::kHeaderSize + i * dbf::kDescriptorSize;
            const uint32_t stored = dbf::readLe32(d + dbf::kOffFieldType + 1);
            if (stored != 0 && stored != uint32_t(f.offset))
                m_reports.headerProblem(finding::badPosition(f.name, stored, uint32_t(f.offset)));
        }
    }
    // The memo bit of the version is checked only outside the FoxPro versions.
    if (!isFoxPro(version)) {
        if (memo && !versionHasMemo(version))
            m_reports.headerProblem(finding::memoWithoutVersion(memo->name, version));
        if (!memo && versionHasMemo(version))
            m_reports.headerProblem(finding::versionWithoutMemo(version));
    }
    // Only an M field makes a missing memo file a problem.
    if (memo && memo->type == dbf::kTypeMemo && !MemoFile::open(m_fs, m_path, version))
        m_reports.headerProblem(finding::memoFileMissing(memo->name));
}

void HeaderCheck::checkCodePage()
{
    namespace finding = dbferr::finding;
    const uint8_t ldid = m_layout.languageDriver;
    // The language driver byte wins, then the .cpg file, then 1251.
    const int byByte = codePageOfLanguageDriver(ldid);
    int byCpg = 0;
    std::string cpgText;
    bool hasCpg = false;
    std::unique_ptr<File> cpg;
    if (m_fs.open(resolvePath(m_fs, withExtension(m_path, dbf::kCpgExtension)), OpenMode::ReadOnly,
                  cpg)) {
        char text[64];
        size_t got = 0;
        // At most 64 bytes of the .cpg file are read.
        if (cpg->readAt(0, text, sizeof text, got)) {
            hasCpg = true;
            cpgText.assign(text, got);
            byCpg = codePageOfCpgText(cpgText);
        }
    }
    m_codePage = byByte ? byByte : (byCpg ? byCpg : kCodePage1251);
    if (!byByte && ldid != dbf::kLdidNone) {
        const int named = codePageNamedByLanguageDriver(ldid);
        m_reports.headerProblem(named ? finding::ldidNotRead(ldid, named, m_codePage)
                                      : finding::ldidUnknown(ldid, m_codePage));
    }
    if (hasCpg && !byCpg) {
        std::string shown;
        // The report shows only the first line of the file, with bytes outside printable ASCII
        // shown as '?'.
        for (char c : cpgText) {
            if (c == '\r' || c == '\n')
                break;
            shown += (uint8_t(c) >= 0x20 && uint8_t(c) < 0x7F) ? c : '?';
        }
        m_reports.headerProblem(finding::cpgNotRead(shown, m_codePage));
    }
    if (byByte && byCpg && byByte != byCpg)
        m_reports.headerProblem(finding::cpgDisagrees(byByte, byCpg));
}

void HeaderCheck::checkRecord(uint32_t recno, const uint8_t *record)
{
    // Uses m_codePage, so checkCodePage must already have run.
    const uint8_t *toCp1251 = toCp1251Table(m_codePage);
    for (const FieldInfo &f : m_layout.fields) {
        if (f.type != 'C')
            continue;
        const uint8_t *text = record + f.offset;
        size_t lost = 0;
        if (m_codePage == kCodePageUtf8) {
            // The UTF-8 conversion runs in place on a copy in m_scratch, so the record itself
            // stays unchanged.
            m_scratch.assign(reinterpret_cast<const char *>(text), size_t(f.length));
            lost =
                utf8To1251InPlace(reinterpret_cast<uint8_t *>(m_scratch.data()), m_scratch.size());
        } else if (!isIdentityTable(toCp1251)) {
            for (int k = 0; k < f.length; ++k)
                lost += toCp1251[text[k]] == '?' && text[k] != '?';
        }
        if (lost > 0)
            m_reports.textProblem(dbferr::finding::notIn1251(recno, f.name, lost));
        // NUL pads a field in files of many writers, and reads as the end of the text.
        size_t controls = 0;
        uint8_t first = 0;
        for (int k = 0; k < f.length; ++k) {
            const uint8_t c = text[k];
            // Bytes 1 to 31 and 0x7F count as control characters, and the first one found is
            // reported with the total count.
            if ((c > 0 && c < 0x20) || c == 0x7F) {
                if (controls++ == 0)
                    first = c;
            }
        }
        if (controls > 0)
            m_reports.controlProblem(
                dbferr::finding::controlCharacter(recno, f.name, first, controls));
    }
}

} // namespace dbe
