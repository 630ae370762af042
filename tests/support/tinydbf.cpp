/*
 * Builds and parses dBASE table bytes by plain byte arithmetic. build() sizes the header with
 * headerLength() and recordLength(), writes one descriptor per field and appends records, which
 * record() produces field by field. read() takes the record count and both lengths from the
 * header, collects field widths from the descriptors and slices each record by them; liveRows()
 * filters its result. writeFile, readFile and TempDir handle the files on disk.
 */
#include "tinydbf.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include <stdlib.h>

namespace tinydbf {

namespace {

// Every header gets these same bytes, so building one layout twice gives identical files.
constexpr std::uint8_t kLastUpdate[3] = {126, 1, 2}; // years since 1900, month, day

// Lowest byte first: putLe16(b, 8, 0x0141) sets b[8] to 0x41 and b[9] to 0x01.
void putLe16(std::vector<std::uint8_t> &b, std::size_t at, unsigned v)
{
    b[at] = std::uint8_t(v);
    b[at + 1] = std::uint8_t(v >> 8);
}

void putLe32(std::vector<std::uint8_t> &b, std::size_t at, std::uint32_t v)
{
    for (std::size_t i = 0; i < 4; ++i)
        b[at + i] = std::uint8_t(v >> (8 * i));
}

// Walks from the highest byte down, shifting left each step: bytes 41 01 at `at` with size 2 give
// 0x0141. The caller must keep at + size within the string.
std::uint32_t le(const std::string &b, std::size_t at, int size)
{
    std::uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i)
        v = v << 8 | std::uint8_t(b[at + std::size_t(i)]);
    return v;
}

// Trims blanks only, not other whitespace; a field of all blanks becomes empty.
std::string trimmed(const std::string &s)
{
    const std::size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

} // namespace

std::uint32_t le16(const std::string &bytes, std::size_t at)
{
    return le(bytes, at, 2);
}

std::uint32_t le32(const std::string &bytes, std::size_t at)
{
    return le(bytes, at, 4);
}

// Starts at 1 for the deleted-flag byte, so C(60) plus N(6) gives 67.
int recordLength(const DbfLayout &layout)
{
    int length = 1;
    for (const FieldDef &f : layout.fields)
        length += f.length;
    return length;
}

int headerLength(const DbfLayout &layout)
{
    // Two fields in a dBASE III table give 32 + 2*32 + 1 = 97 bytes; Visual FoxPro adds 263 to
    // make 360.
    int length = kFileHeaderSize + kDescriptorSize * int(layout.fields.size()) + 1;
    if (layout.version == kVisualFoxPro)
        length += kFoxProBacklinkSize;
    return length;
}

std::vector<std::uint8_t> build(const DbfLayout &layout)
{
    const int headerSize = headerLength(layout);
    const int recordSize = recordLength(layout);
    // The zero fill supplies the name padding, the reserved bytes and the FoxPro backlink area.
    std::vector<std::uint8_t> b(std::size_t(headerSize), 0);
    b[0] = layout.version;
    std::copy(std::begin(kLastUpdate), std::end(kLastUpdate), b.begin() + kOffLastUpdate);
    // With a nonzero headerCountDelta, the stored count disagrees with the records actually
    // appended.
    putLe32(b, kOffRecordCount,
            std::uint32_t(int(layout.records.size()) + layout.headerCountDelta));
    putLe16(b, kOffHeaderLength, unsigned(headerSize));
    putLe16(b, kOffRecordLength, unsigned(recordSize));
    b[kOffLanguageDriver] = layout.languageDriver;
    std::size_t at = kFileHeaderSize;
    for (const FieldDef &f : layout.fields) {
        // A name longer than 11 bytes is cut; a shorter one keeps the zero bytes from the fill.
        std::memcpy(&b[at], f.name.data(), std::min(f.name.size(), kFieldNameSize));
        b[at + kOffFieldType] = std::uint8_t(f.type);
        b[at + kOffFieldLength] = std::uint8_t(f.length);
        b[at + kOffFieldDecimals] = std::uint8_t(f.decimals);
        at += kDescriptorSize;
    }
    b[at] = std::uint8_t(kHeaderEnd);
    // Taken by value, so resizing pads or cuts this copy and leaves the layout untouched.
    for (std::string r : layout.records) {
        r.resize(std::size_t(recordSize), ' ');
        b.insert(b.end(), r.begin(), r.end());
    }
    if (layout.eofMark)
        b.push_back(std::uint8_t(kEndOfFile));
    return b;
}

std::string record(const std::vector<FieldDef> &fields, const std::vector<std::string> &values,
                   bool deleted)
{
    std::string r(1, deleted ? kDeletedFlag : kLiveFlag);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // Values past the last field are ignored; a missing value fills its field with blanks.
        const std::string v = i < values.size() ? values[i] : std::string();
        const std::size_t width = std::size_t(fields[i].length);
        if (v.size() > width)
            throw std::length_error("fixture value too long for field " + fields[i].name + ": " +
                                    v);
        const std::string pad(width - v.size(), ' ');
        const bool number = fields[i].type == 'N' || fields[i].type == 'F';
        // For example, N(6) with "12" gives "    12", while C(6) with "ab" gives "ab    ".
        r += number ? pad + v : v + pad;
    }
    return r;
}

std::vector<FieldDef> directoryFields()
{
    return {{"FIO", 'C', 60},   {"OTDEL", 'C', 60},  {"DOLJ", 'C', 50}, {"KAB", 'N', 6},
            {"NVNUTR", 'N', 6}, {"NGOROD", 'N', 11}, {"NSOT", 'C', 20}};
}

void writeFile(const std::filesystem::path &path, const std::vector<std::uint8_t> &bytes)
{
    writeFile(path, std::string(bytes.begin(), bytes.end()));
}

void writeFile(const std::filesystem::path &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // Closing before the check lets a failed final flush be seen as well.
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::uint8_t> readFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<Record> read(const std::filesystem::path &path)
{
    const std::vector<std::uint8_t> raw = readFile(path);
    const std::string in(raw.begin(), raw.end());
    // Only the 32-byte header is required; records the file lacks are dealt with below.
    if (in.size() < std::size_t(kFileHeaderSize))
        throw std::runtime_error("not a table: " + path.string());
    const std::uint32_t count = le32(in, kOffRecordCount);
    const std::uint32_t headerSize = le16(in, kOffHeaderLength);
    const std::uint32_t recordSize = le16(in, kOffRecordLength);
    std::vector<std::size_t> lengths;
    // Stops at the end mark or at a descriptor that would not fit in the header length. Only
    // widths are kept, so values come back in descriptor order whatever their types.
    for (std::size_t at = kFileHeaderSize;
         at + kDescriptorSize <= headerSize && in[at] != kHeaderEnd; at += kDescriptorSize)
        lengths.push_back(std::uint8_t(in[at + kOffFieldLength]));
    std::vector<Record> records;
    for (std::uint32_t r = 0; r < count; ++r) {
        const std::size_t at = headerSize + std::size_t(r) * recordSize;
        // A count larger than the file holds ends the loop quietly. For example, a count one
        // higher than the stored records stops at the missing record, since the end-of-file byte
        // alone cannot fill it.
        if (at + recordSize > in.size())
            break;
        Record record;
        // Any flag byte other than '*' counts as live.
        record.deleted = in[at] == kDeletedFlag;
        std::size_t pos = at + 1;
        for (const std::size_t length : lengths) {
            record.values.push_back(trimmed(in.substr(pos, length)));
            pos += length;
        }
        records.push_back(std::move(record));
    }
    return records;
}

std::vector<std::vector<std::string>> liveRows(const std::filesystem::path &path)
{
    std::vector<std::vector<std::string>> rows;
    for (Record &r : read(path))
        if (!r.deleted)
            rows.push_back(std::move(r.values));
    return rows;
}

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "fonvik-test-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in the buffer itself, so pattern then holds the created
    // folder's name.
    if (!::mkdtemp(pattern.data()))
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    m_path = pattern;
}

TempDir::~TempDir()
{
    // The error_code overload keeps the destructor from throwing; a failed removal is ignored.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

} // namespace tinydbf
