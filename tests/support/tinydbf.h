#pragma once

// Small dBASE files for the tests, written and read byte by byte without the engine, so
// that a test shows the exact bytes it feeds the reader and checks what a writer left on
// disk independently of it. Plain C++: the engine's tests use it as the programs' do.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tinydbf {

// The format facts the writer lays down and the tests look at: the file header, then one
// descriptor per field, their end mark, the records (each led by its deleted flag) and the
// end-of-file mark. Numbers are little-endian.
inline constexpr std::uint8_t kDbase3 = 0x03;
inline constexpr std::uint8_t kVisualFoxPro = 0x30;
inline constexpr std::uint8_t kLanguage1251 = 0xC9;
inline constexpr int kFileHeaderSize = 32;
inline constexpr std::size_t kOffLastUpdate = 1;    // years since 1900, month, day
inline constexpr std::size_t kOffRecordCount = 4;   // 32 bits
inline constexpr std::size_t kOffHeaderLength = 8;  // 16 bits
inline constexpr std::size_t kOffRecordLength = 10; // 16 bits
inline constexpr std::size_t kOffLanguageDriver = 29;
inline constexpr int kDescriptorSize = 32;
inline constexpr std::size_t kFieldNameSize = 11; // the name, padded with zero bytes
inline constexpr std::size_t kOffFieldType = 11;
inline constexpr std::size_t kOffFieldLength = 16;
inline constexpr std::size_t kOffFieldDecimals = 17;
inline constexpr int kFoxProBacklinkSize = 263; // after the descriptors of a Visual FoxPro table
inline constexpr char kHeaderEnd = 0x0D;
inline constexpr char kEndOfFile = 0x1A;
inline constexpr char kLiveFlag = ' ';
inline constexpr char kDeletedFlag = '*';

// A little-endian number of 16 or 32 bits at `at` in a file's bytes.
std::uint32_t le16(const std::string &bytes, std::size_t at);
std::uint32_t le32(const std::string &bytes, std::size_t at);

struct FieldDef
{
    std::string name; // up to 11 bytes, as the descriptor holds it
    char type;
    int length;
    int decimals = 0;
};

// A table file as the writer lays it down: header (dated 1926-01-02), one descriptor per
// field, the records, the end-of-file mark.
struct DbfLayout
{
    std::uint8_t version = kDbase3;
    std::uint8_t languageDriver = kLanguage1251;
    std::vector<FieldDef> fields;
    // Each record's bytes: the deleted flag and the fields. build() pads a short one with
    // blanks and cuts a long one to the record length.
    std::vector<std::string> records;
    int headerCountDelta = 0; // the header's record count is records.size() plus this
    bool eofMark = true;
};

// The record length (the deleted flag and every field) and the header length (descriptors,
// their end mark and, for Visual FoxPro, the backlink area) of a layout.
int recordLength(const DbfLayout &layout);
int headerLength(const DbfLayout &layout);

// The file's bytes.
std::vector<std::uint8_t> build(const DbfLayout &layout);

// One record's bytes from values already in the file's code page, one per field (missing
// ones empty): character values padded on the right, numbers ('N', 'F') on the left.
// Throws std::length_error for a value longer than its field: a fixture that does not fit
// is a mistake in the test.
std::string record(const std::vector<FieldDef> &fields, const std::vector<std::string> &values,
                   bool deleted = false);

// The seven fields of the directory table, as the table tool creates them: FIO C(60),
// OTDEL C(60), DOLJ C(50), KAB N(6), NVNUTR N(6), NGOROD N(11), NSOT C(20).
std::vector<FieldDef> directoryFields();

// Writes bytes to a file, replacing it; throws std::runtime_error when that fails.
void writeFile(const std::filesystem::path &path, const std::vector<std::uint8_t> &bytes);
void writeFile(const std::filesystem::path &path, const std::string &bytes);
// A file's bytes; empty when it cannot be read.
std::vector<std::uint8_t> readFile(const std::filesystem::path &path);

// A record read back: its deleted flag and its fields' bytes with the blanks around them
// trimmed.
struct Record
{
    bool deleted = false;
    std::vector<std::string> values;
};

// Every record that the header counts and the file holds, deleted ones included, in stored
// order. Throws std::runtime_error for a file too short to be a table.
std::vector<Record> read(const std::filesystem::path &path);
// The values of the records that are not deleted, in stored order.
std::vector<std::vector<std::string>> liveRows(const std::filesystem::path &path);

// A temporary folder of its own, removed with everything in it when the object goes.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::filesystem::path &path() const { return m_path; }
    // The path of a file in the folder.
    std::string file(const std::string &name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

} // namespace tinydbf
