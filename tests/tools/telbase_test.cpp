// The telbase program, run as a whole process on small tables in a folder of its own.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cp1251text.h"
#include "dbengine.h"
#include "fonvik_version.h"
#include "telbase_runner.h"
#include "tinydbf.h"

namespace telbase {
namespace {

using testing::readFile;
using testing::RunResult;
using testing::runTelbase;
using testing::writeFile;
using tinydbf::TempDir;

// The dBASE header, as far as the tests look at it.
using tinydbf::kDescriptorSize;
using tinydbf::kEndOfFile;
using tinydbf::kFileHeaderSize;
using tinydbf::kHeaderEnd;
using tinydbf::kOffFieldDecimals;
using tinydbf::kOffFieldLength;
using tinydbf::kOffFieldType;
using tinydbf::kOffHeaderLength;
using tinydbf::kOffLanguageDriver;
using tinydbf::kOffRecordCount;
using tinydbf::kOffRecordLength;
using tinydbf::le16;
using tinydbf::le32;

// The first line that export writes for a directory table: the seven field names in table order,
// ended by CR LF. joinRows and many expected outputs start from it.
const std::string kHeaderRow = "FIO,OTDEL,DOLJ,KAB,NVNUTR,NGOROD,NSOT\r\n";

// The records of a table file: everything after the header.
std::string recordArea(const std::string &path)
{
    // Cutting at the header's own length field leaves the records and the end-of-file mark, so two
    // tables with the same entries compare equal even when other header bytes differ. A file
    // shorter than the fixed header part gives an empty string instead of a length read from bytes
    // that are not there.
    const std::string bytes = readFile(path);
    return bytes.size() < std::size_t(kFileHeaderSize)
               ? std::string()
               : bytes.substr(le16(bytes, kOffHeaderLength));
}

std::string joinRows(const std::vector<std::string> &rows)
{
    // Builds the exact text that export prints: the header row, then each row with CR LF after it.
    // For {"A,,,1,,,"} that is kHeaderRow followed by A,,,1,,, and CR LF.
    std::string s = kHeaderRow;
    for (const std::string &r : rows)
        s += r + "\r\n";
    return s;
}

// Marks entries deleted through the engine, as the editor does.
void deleteRecords(const std::string &path, const std::vector<std::uint32_t> &recnos)
{
    // Record numbers count from 1, as the engine's delete takes them: deleting {1, 3} from A, B,
    // C, D leaves B and D. A failed delete is recorded, but the remaining numbers are still tried,
    // and the engine is closed before returning.
    dbe_engine *engine = nullptr;
    ASSERT_EQ(dbe_open(&engine), DBE_OK);
    dbe_table *table = nullptr;
    ASSERT_EQ(dbe_table_open(engine, path.c_str(), &table), DBE_OK) << dbe_errmsg(engine);
    for (const std::uint32_t r : recnos)
        EXPECT_EQ(dbe_table_delete(table, r), DBE_OK) << dbe_errmsg(engine);
    dbe_close(engine);
}

class TelbaseTest : public ::testing::Test
{
protected:
    // Each run takes the test's own temporary folder as its working folder, so relative names such
    // as T.dbf land there and runs in different tests never share files.
    RunResult run(const std::vector<std::string> &args) { return runTelbase(args, m_dir.path()); }
    std::string file(const std::string &name) const { return m_dir.file(name); }

    // Runs a command that must succeed.
    RunResult ok(const std::vector<std::string> &args)
    {
        // A failure is recorded with the command word and the error text but does not stop the
        // test; the result is still returned so that its output can be checked.
        RunResult r = run(args);
        EXPECT_EQ(r.status, 0) << args[0] << ": " << r.err;
        return r;
    }

    // A table T.dbf with the given CSV imported.
    void makeTable(const std::string &csv)
    {
        // The CSV may name any subset of the fields, since import maps columns by the header. The
        // table starts empty, so the rows come out of an export in the CSV's order.
        ok({"create", "T.dbf"});
        writeFile(file("in.csv"), csv);
        ok({"import", "T.dbf", "in.csv"});
    }

    std::string exportTable(const std::string &table = "T.dbf")
    {
        // With no output file named, export writes the CSV to the standard output, and that text
        // is what comes back.
        return ok({"export", table}).out;
    }

    // A fresh temporary folder per test; its path is the working folder of every run and the base
    // of every file() name.
    TempDir m_dir;
};

// ---- create ------------------------------------------------------------------------

TEST_F(TelbaseTest, CreateWritesTheDirectoryStructure)
{
    ok({"create", "T.dbf"});
    const std::string b = readFile(file("T.dbf"));
    struct Field
    {
        const char *name;
        char type;
        int length;
    };
    const Field fields[] = {{"FIO", 'C', 60}, {"OTDEL", 'C', 60}, {"DOLJ", 'C', 50},
                            {"KAB", 'N', 6},  {"NVNUTR", 'N', 6}, {"NGOROD", 'N', 11},
                            {"NSOT", 'C', 20}};
    // The header length is the fixed part, one descriptor for each of the seven fields and the
    // one-byte end mark; an empty table adds only the end-of-file mark.
    const std::size_t headerLength = kFileHeaderSize + 7 * kDescriptorSize + 1;
    ASSERT_EQ(b.size(), headerLength + 1)
        << "header, descriptors, their end mark, end-of-file mark";
    EXPECT_EQ(b[0], 0x03) << "dBASE III";
    EXPECT_EQ(le32(b, kOffRecordCount), 0u);
    EXPECT_EQ(le16(b, kOffHeaderLength), headerLength);
    // 214 is the one-byte deletion flag plus the field lengths: 1 + 60 + 60 + 50 + 6 + 6 + 11 +
    // 20.
    EXPECT_EQ(le16(b, kOffRecordLength), 214u);
    EXPECT_EQ(std::uint8_t(b[kOffLanguageDriver]), 0xC9) << "code page 1251";
    for (std::size_t i = 0; i < 7; ++i) {
        const std::size_t d = kFileHeaderSize + i * kDescriptorSize;
        // The comparison stops at the first zero byte, so it passes only when a zero directly
        // follows the name in its slot.
        EXPECT_STREQ(b.c_str() + d, fields[i].name);
        EXPECT_EQ(b[d + kOffFieldType], fields[i].type) << fields[i].name;
        EXPECT_EQ(std::uint8_t(b[d + kOffFieldLength]), fields[i].length) << fields[i].name;
        EXPECT_EQ(b[d + kOffFieldDecimals], 0) << fields[i].name;
    }
    EXPECT_EQ(b[headerLength - 1], kHeaderEnd);
    EXPECT_EQ(b.back(), kEndOfFile);
}

TEST_F(TelbaseTest, CreateRefusesToOverwriteUnlessForced)
{
    makeTable("FIO\nПетров\n");
    const std::string before = readFile(file("T.dbf"));
    const RunResult refused = run({"create", "T.dbf"});
    // Status 1, with the file byte for byte as it was: a refused create writes nothing.
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("already exists"), std::string::npos) << refused.err;
    EXPECT_EQ(readFile(file("T.dbf")), before);

    // --force replaces the table with an empty one, so the export afterwards is the header row
    // alone.
    ok({"create", "T.dbf", "--force"});
    EXPECT_EQ(exportTable(), kHeaderRow);
}

TEST_F(TelbaseTest, CreateInAMissingFolderFails)
{
    const RunResult r = run({"create", "no/such/folder/T.dbf"});
    EXPECT_EQ(r.status, 1);
    // The whole standard error is compared: the engine's message with the system's error text,
    // then the path as the user gave it.
    EXPECT_EQ(r.err, "telbase: Create failed: No such file or directory.\n"
                     "telbase: Table: no/such/folder/T.dbf\n");
}

// The engine takes paths in 1251: a Cyrillic folder reaches it converted, and the table
// lies on the disk under the name the user wrote.
TEST_F(TelbaseTest, TablesInACyrillicFolderWork)
{
    std::filesystem::create_directory(file("Справочник"));
    const std::string table = "Справочник/Телефоны.dbf";
    ok({"create", table});
    writeFile(file("in.csv"), "FIO,KAB\nЁлкин,12\nЖуков,7\n");
    ok({"import", table, "in.csv"});
    // Fields missing from the CSV export as empty cells, so each row keeps all seven columns.
    EXPECT_EQ(exportTable(table), joinRows({"Ёлкин,,,12,,,", "Жуков,,,7,,,"}));
    EXPECT_EQ(
        ok({"query", "select * from '" + table + "' where kab=:k", "--param", "k=7", "--count"})
            .out,
        "1\n");
    ok({"check", table});
    ok({"pack", table});
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(file("Справочник")))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // A pack leaves exactly the table and its .bak backup, both under the Cyrillic names the user
    // wrote; a name changed on its way into code page 1251 and back would show up here.
    EXPECT_EQ(names, (std::vector<std::string>{"Телефоны.dbf", "Телефоны.dbf.bak"}));
}

TEST_F(TelbaseTest, APathThatCodePage1251CannotHoldIsRefused)
{
    writeFile(file("in.csv"), "FIO\nx\n");
    const std::string path = "日本/T.dbf";
    for (const std::vector<std::string> &args :
         std::vector<std::vector<std::string>>{{"create", path},
                                               {"demo", path},
                                               {"import", path, "in.csv"},
                                               {"export", path},
                                               {"check", path},
                                               {"pack", path}}) {
        SCOPED_TRACE(args[0]);
        const RunResult r = run(args);
        EXPECT_EQ(r.status, 2);
        // Every command, import included even though its CSV exists, gives the same message and
        // status 2, the status of a wrong command line, and writes nothing to the standard output.
        EXPECT_EQ(r.err, "telbase: the path 日本/T.dbf holds the character '日' (U+65E5), which "
                         "code page 1251 cannot hold\n");
        EXPECT_EQ(r.out, "");
    }
}

// ---- import ------------------------------------------------------------------------

TEST_F(TelbaseTest, ThreeImportsAtOnceLandEveryEntryOnceAndAReaderSeesEachWholeOrNot)
{
    ok({"create", "T.dbf"});
    const std::string table = file("T.dbf");
    // Three imports of 2000 rows each give 6000 entries in all, so that the reader's queries can
    // fall in the middle of an import.
    constexpr int kImports = 3, kRows = 2000;
    for (int i = 0; i < kImports; ++i) {
        std::filesystem::create_directory(file("i" + std::to_string(i)));
        std::string csv = kHeaderRow;
        for (int k = 0; k < kRows; ++k)
            csv += "P" + std::to_string(i) + "-" + std::to_string(k) + ",Dept,,1,2,3,\r\n";
        writeFile(file("i" + std::to_string(i) + "/in.csv"), csv);
    }
    std::filesystem::create_directory(file("reader"));

    // Each run in a folder of its own, the table named by its full path.
    std::atomic<bool> importing{true};
    std::vector<int> counts;
    // Keeps counting the table's entries until all importers are done; a query that fails is
    // skipped, not recorded.
    std::thread reader([&] {
        while (importing) {
            const RunResult r = runTelbase(
                {"query", "select * from '" + table + "' ORDER BY FIO", "--count"}, file("reader"));
            if (r.status == 0)
                counts.push_back(std::stoi(r.out));
        }
    });
    std::vector<RunResult> results(kImports);
    std::vector<std::thread> importers;
    for (int i = 0; i < kImports; ++i)
        importers.emplace_back([&, i] {
            results[size_t(i)] =
                runTelbase({"import", table, "in.csv"}, file("i" + std::to_string(i)));
        });
    for (std::thread &t : importers)
        t.join();
    importing = false;
    reader.join();

    for (const RunResult &r : results)
        EXPECT_EQ(r.status, 0) << r.err;
    // An import is in the table whole or not at all, whenever a reader looks.
    for (int c : counts)
        EXPECT_EQ(c % kRows, 0) << c;
    // Counts never fall over time: an entry that a reader has seen stays in the table.
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));

    std::map<std::string, int> seen;
    const std::string out = exportTable();
    // Skips the header line, then takes each line's text up to its first comma as the name. Since
    // the names are distinct by construction, each of the 6000 must appear exactly once.
    for (size_t pos = out.find('\n') + 1; pos < out.size();) {
        const size_t end = out.find('\n', pos);
        seen[out.substr(pos, out.find(',', pos) - pos)]++;
        pos = end == std::string::npos ? out.size() : end + 1;
    }
    EXPECT_EQ(seen.size(), size_t(kImports * kRows));
    for (const auto &[name, times] : seen)
        EXPECT_EQ(times, 1) << name;
}

struct ImportCase
{
    const char *name;
    std::string csv;
    std::vector<std::string> flags;
    int status;
    std::vector<std::string> messages; // each appears in the program's output
    std::vector<std::string> rows;     // the exported rows afterwards, the prefilled one first
};

// gtest uses this to print a case, so a failing case shows its name instead of a byte dump of the
// struct.
void PrintTo(const ImportCase &c, std::ostream *os)
{
    *os << c.name;
}

class Import : public TelbaseTest, public ::testing::WithParamInterface<ImportCase>
{
};

// Every case starts from a table holding this one entry, so a refused import must leave exactly
// it, and a good one appends after it.
const std::string kOldRow = "Старый Сергей Иванович,,,,,,";

using testtext::cp1251;

TEST_P(Import, AppendsGoodFilesWholeAndReportsBadRows)
{
    const ImportCase &c = GetParam();
    makeTable("FIO\nСтарый Сергей Иванович\n");
    writeFile(file("case.csv"), c.csv);
    std::vector<std::string> args = {"import", "T.dbf", "case.csv"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const RunResult r = run(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    // A message may go to either stream, so both are searched together.
    for (const std::string &m : c.messages)
        EXPECT_NE((r.out + r.err).find(m), std::string::npos)
            << "missing: " << m << "\nin: " << r.out << r.err;
    std::vector<std::string> rows = {kOldRow};
    rows.insert(rows.end(), c.rows.begin(), c.rows.end());
    // The whole table is compared, so even a partly good file that was refused must leave only the
    // prefilled entry.
    EXPECT_EQ(exportTable(), joinRows(rows));
}

// One character more than FIO's 60, to reach the length check.
const std::string kLong61(61, 'x');

// The last lambda names each generated test after its case's name. In the header case, 012 in KAB
// exports as 12 while NSOT keeps its text as written. In bad_rows_refuse_the_whole_file six rows
// fail, so the good row is not imported either, and with --skip-bad the good rows are kept and the
// bad ones counted.
INSTANTIATE_TEST_SUITE_P(
    Cases, Import,
    ::testing::Values(
        ImportCase{"header_in_any_order_and_case",
                   "nsot,Fio, kab \n+7 912 000-00-01,\"Петров, Пётр\",012\n",
                   {},
                   0,
                   {"imported 1 entry"},
                   {"\"Петров, Пётр\",,,12,,,+7 912 000-00-01"}},
        ImportCase{"quotes",
                   "FIO,DOLJ\r\n\"Иванов \"\"Ив\"\" Иван\",\"Инженер, старший\"\r\n",
                   {},
                   0,
                   {},
                   {"\"Иванов \"\"Ив\"\" Иван\",,\"Инженер, старший\",,,,"}},
        // A field holds one line: a break or a control character in it is named by the line
        // it is on and the column.
        ImportCase{"line_break_inside_a_field",
                   "FIO,DOLJ\r\nХороший,\r\n\"Иванов\",\"Инженер\r\nстарший\"\r\n",
                   {},
                   1,
                   {"line 3: DOLJ (column 2): the text holds a line break, which a field cannot "
                    "hold",
                    "nothing imported: 1 bad row"},
                   {}},
        ImportCase{"control_characters",
                   "FIO,OTDEL,NSOT\nЗвонок\a,x,1\n\"Таб\tуляция\",y,2\nКонец,z,3\x1A\nХороший,,4\n",
                   {"--skip-bad"},
                   0,
                   {"line 2: FIO (column 1): the text holds the control character (U+0007)",
                    "line 3: FIO (column 1): the text holds the control character (U+0009)",
                    "line 4: NSOT (column 3): the text holds the control character (U+001A)",
                    "imported 1 entry", "skipped 3 bad rows"},
                   {"Хороший,,,,,,4"}},
        ImportCase{"utf8_with_bom",
                   "\xEF\xBB\xBF"
                   "FIO,KAB\r\nСидоров,7\r\n",
                   {},
                   0,
                   {},
                   {"Сидоров,,,7,,,"}},
        ImportCase{"code_page_1251",
                   "FIO,OTDEL\r\n\xD1\xE8\xE4\xEE\xF0\xEE\xE2,\xC0\xF0\xF5\xE8\xE2\r\n",
                   {"--cp1251"},
                   0,
                   {},
                   {"Сидоров,Архив,,,,,"}},
        ImportCase{"code_page_1251_without_the_option",
                   "FIO\r\n\xD1\xE8\xE4\xEE\xF0\xEE\xE2\r\n",
                   {},
                   0,
                   {"case.csv is not UTF-8: reading it as code page 1251", "imported 1 entry"},
                   {"Сидоров,,,,,,"}},
        // Lines in two code pages: one part would be stored as nonsense either way.
        ImportCase{"utf8_with_a_pasted_1251_line",
                   "FIO\r\nСидоров Иван\r\nПетров Пётр\r\n\xD1\xE8\xE4\xEE\xF0\xEE\xE2\r\n",
                   {},
                   1,
                   {"nothing imported: case.csv mixes code pages: line 4 is in code page 1251, "
                    "line 2 before it in UTF-8 (give --cp1251 or --utf8"},
                   {}},
        ImportCase{"1251_with_a_pasted_utf8_line",
                   "FIO\r\n\xD1\xE8\xE4\xEE\xF0\xEE\xE2\r\nПетров Пётр\r\n",
                   {"--skip-bad"},
                   1,
                   {"line 3 is in UTF-8, line 2 before it in code page 1251"},
                   {}},
        ImportCase{"mixed_but_told_utf8",
                   "FIO\r\nСидоров Иван\r\n\xD1\xE8\xE4\xEE\xF0\xEE\xE2\r\n",
                   {"--utf8", "--skip-bad"},
                   0,
                   {"line 3: FIO: the text is not valid UTF-8", "imported 1 entry"},
                   {"Сидоров Иван,,,,,,"}},
        ImportCase{"mixed_but_told_cp1251",
                   "FIO\r\n\xD1\xE8\xE4\xEE\xF0\xEE\xE2\r\nOK\xC2\xAB\r\n",
                   {"--cp1251"},
                   0,
                   {"imported 2 entries"},
                   {"Сидоров,,,,,,", "OKВ«,,,,,,"}},
        ImportCase{"both_code_pages_asked_for",
                   "FIO\nx\n",
                   {"--cp1251", "--utf8"},
                   2,
                   {"give --cp1251 or --utf8, not both"},
                   {}},
        ImportCase{"spreadsheet_in_1251_with_semicolons_and_viewer_titles",
                   cp1251("ФИО;Отдел;Должность;№ кабинета;№ внутренний;№ городской;№ сотовый\r\n"
                          "Ёлкина Анна;Отдел кадров, сектор 2;Инспектор;12;2001;4951234567;+7 912 "
                          "000-00-01\r\n"),
                   {},
                   0,
                   {"reading it as code page 1251", "imported 1 entry"},
                   {"Ёлкина Анна,\"Отдел кадров, сектор 2\",Инспектор,12,2001,4951234567,+7 912 "
                    "000-00-01"}},
        ImportCase{"tabs_and_editor_titles_in_any_case",
                   "номер сотового\tКАБИНЕТ\tвнутренний  номер\tГородской Номер\tфио\n8 "
                   "912\t7\t3\t4\tИванов\n",
                   {},
                   0,
                   {"imported 1 entry"},
                   {"Иванов,,,7,3,4,8 912"}},
        ImportCase{"titles_and_field_names_mixed",
                   "\xEF\xBB\xBF"
                   "Fio;Отдел;kab\nИванов;Склад;5\n",
                   {},
                   0,
                   {"imported 1 entry"},
                   {"Иванов,Склад,,5,,,"}},
        ImportCase{
            "title_and_field_name_for_one_column", "ФИО,FIO\nx,y\n", {}, 1, {"'FIO' twice"}, {}},
        ImportCase{"unknown_title",
                   "ФИО;Телефон\nx;1\n",
                   {},
                   1,
                   {"line 1: header: the header names the column 'Телефон', which the table lacks"},
                   {}},
        ImportCase{
            "bad_rows_refuse_the_whole_file",
            "FIO,KAB,NVNUTR\n\"Ок\nОдин\",1,2\nПлохой,1.5,2\n" + kLong61 +
                ",1,2\nЭмодзи \xF0\x9F\x98\x80,1,2\nЛишний,1,2,3\nХороший,3,4\nШирокий,1234567,1\n",
            {},
            1,
            {"line 4: KAB: '1.5' is not a whole number", "line 5: FIO: the text is 61 characters",
             "line 6: FIO: the character '\xF0\x9F\x98\x80' (U+1F600) cannot be stored in code "
             "page 1251",
             "line 7: the row has 4 fields, the header has 3", "line 9: KAB: 1234567 is too long",
             "line 2: FIO (column 1): the text holds a line break", "nothing imported: 6 bad rows"},
            {}},
        ImportCase{
            "bad_rows_skipped_when_asked",
            "FIO,KAB,NVNUTR\n\"Ок, Один\",1,2\n\"Две\nстроки\",1,2\nПлохой,1.5,2\nХороший,3,4\n",
            {"--skip-bad"},
            0,
            {"line 3: FIO (column 1): the text holds a line break",
             "line 5: KAB: '1.5' is not a whole number", "imported 2 entries",
             "skipped 2 bad rows"},
            {"\"Ок, Один\",,,1,2,,", "Хороший,,,3,4,,"}},
        ImportCase{"unclosed_quote",
                   "FIO\nПервый\n\"Второй\n",
                   {},
                   1,
                   {"line 3: a quoted field is not closed"},
                   {}},
        ImportCase{"unknown_column", "FIO,ROOM\nx,1\n", {"--skip-bad"}, 1, {"'ROOM'"}, {}},
        ImportCase{"column_named_twice", "FIO,fio\nx,y\n", {}, 1, {"'fio' twice"}, {}},
        ImportCase{"empty_file", "", {}, 1, {"no header row"}, {}},
        ImportCase{"header_only", "FIO,KAB\n", {}, 0, {"imported 0 entries"}, {}}),
    [](const ::testing::TestParamInfo<ImportCase> &info) { return std::string(info.param.name); });

TEST_F(TelbaseTest, ImportOfAMissingFileFails)
{
    ok({"create", "T.dbf"});
    const RunResult r = run({"import", "T.dbf", "missing.csv"});
    EXPECT_EQ(r.status, 1);
    // Only the file's name in the error is required, not the exact wording.
    EXPECT_NE(r.err.find("missing.csv"), std::string::npos) << r.err;
}

// ---- export and import -------------------------------------------------------------

TEST_F(TelbaseTest, ExportThenImportGivesTheSameTable)
{
    // A demo table with the tricky.csv rows added. Exporting, importing into a fresh table and
    // exporting again must give the same records and the same CSV bytes, whether export writes to
    // a file or to the standard output.
    ok({"demo", "A.dbf", "--entries", "300"});
    // Entries that test the quoting as well.
    writeFile(file("tricky.csv"), readFile(std::string(TOOLS_TEST_DATA) + "/tricky.csv"));
    ok({"import", "A.dbf", "tricky.csv"});
    ok({"export", "A.dbf", "a.csv"});

    ok({"create", "B.dbf"});
    ok({"import", "B.dbf", "a.csv"});
    // Record areas are compared, not whole files, so only the header bytes may differ.
    EXPECT_EQ(recordArea(file("B.dbf")), recordArea(file("A.dbf")));
    ok({"export", "B.dbf", "b.csv"});
    EXPECT_EQ(readFile(file("b.csv")), readFile(file("a.csv")));
    EXPECT_EQ(exportTable("B.dbf"), readFile(file("a.csv")))
        << "the standard output gets the same text";
}

// What a spreadsheet in a Russian locale opens directly, and imports back unchanged.
struct CsvStyleCase
{
    const char *name;
    std::vector<std::string> flags;
    std::string written;
};

// Prints only the case's name when gtest reports a failing case.
void PrintTo(const CsvStyleCase &c, std::ostream *os)
{
    *os << c.name;
}

class ExportCsvStyle : public TelbaseTest, public ::testing::WithParamInterface<CsvStyleCase>
{
};

TEST_P(ExportCsvStyle, WritesTheSeparatorAndCodePageAskedForAndImportsBack)
{
    const CsvStyleCase &c = GetParam();
    // The entry holds a semicolon, a comma and doubled quotes, so each separator style must quote
    // some fields and leave others bare.
    makeTable("FIO,OTDEL,KAB,NSOT\n\"Ёлкин; Иван\",\"Отдел, кадров\",12,\"8 \"\"912\"\"\"\n");
    std::vector<std::string> args = {"export", "T.dbf", "out.csv"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    ok(args);
    // The written bytes are compared whole. With a semicolon the name with its semicolon is quoted
    // and the department with its comma is not; with a tab neither is quoted, and only NSOT with
    // its quotes is.
    EXPECT_EQ(readFile(file("out.csv")), c.written);

    ok({"create", "B.dbf"});
    // No flags are given, so import must find the separator and the code page on its own.
    ok({"import", "B.dbf", "out.csv"});
    EXPECT_EQ(recordArea(file("B.dbf")), recordArea(file("T.dbf")));
}

// cp1251 turns the expected text into code page 1251 bytes, so the last case checks the file's
// encoding as well as its separators.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExportCsvStyle,
    ::testing::Values(
        CsvStyleCase{
            "comma", {}, kHeaderRow + "Ёлкин; Иван,\"Отдел, кадров\",,12,,,\"8 \"\"912\"\"\"\r\n"},
        CsvStyleCase{"semicolon",
                     {"--delimiter", ";"},
                     "FIO;OTDEL;DOLJ;KAB;NVNUTR;NGOROD;NSOT\r\n\"Ёлкин; Иван\";Отдел, "
                     "кадров;;12;;;\"8 \"\"912\"\"\"\r\n"},
        CsvStyleCase{"tab",
                     {"--delimiter=tab"},
                     "FIO\tOTDEL\tDOLJ\tKAB\tNVNUTR\tNGOROD\tNSOT\r\nЁлкин; Иван\tОтдел, "
                     "кадров\t\t12\t\t\t\"8 \"\"912\"\"\"\r\n"},
        CsvStyleCase{"semicolon_in_1251",
                     {"--cp1251", "--delimiter", ";"},
                     cp1251("FIO;OTDEL;DOLJ;KAB;NVNUTR;NGOROD;NSOT\r\n\"Ёлкин; Иван\";Отдел, "
                            "кадров;;12;;;\"8 \"\"912\"\"\"\r\n")}),
    [](const ::testing::TestParamInfo<CsvStyleCase> &info) {
        return std::string(info.param.name);
    });

// vCard and LDIF: what the command reports; the cards and records themselves are read by
// vcard_check.py (python3-vobject) and loaded by ldif_check.py (OpenLDAP).
struct DirectoryFormatCase
{
    const char *name;
    std::vector<std::string> args;
    std::string begins; // the output's first bytes
    std::size_t records;
    std::string recordStart;
};

void PrintTo(const DirectoryFormatCase &c, std::ostream *os)
{
    *os << c.name;
}

class ExportDirectoryFormat : public TelbaseTest,
                              public ::testing::WithParamInterface<DirectoryFormatCase>
{
};

TEST_P(ExportDirectoryFormat, WritesEveryEntryWithANameAndSaysWhatItSkipped)
{
    const DirectoryFormatCase &c = GetParam();
    // Five rows, two of them wholly empty. The rows holding only a name, a name with a department,
    // or only a department count as entries, so three are written and two are skipped.
    makeTable("FIO,OTDEL,NSOT\nИванов Иван,,\n,,\nБез Номеров,Архив,\n,Приёмная,\n,,\n");
    std::vector<std::string> args = {"export", "T.dbf", "out"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    // The report counts written entries; the skipped ones are told on the standard error as a
    // message of their own.
    EXPECT_EQ(r.out, "exported 3 entries to out\n");
    EXPECT_EQ(r.err,
              "telbase: skipped 2 empty entries (no name, department, position or number)\n");
    const std::string written = readFile(file("out"));
    EXPECT_EQ(written.substr(0, c.begins.size()), c.begins);
    std::size_t records = 0;
    // Counts the places where a record starts. For LDIF the mark begins with a newline, so the
    // version line at the top is not counted while each dn after a blank line is.
    for (std::size_t at = written.find(c.recordStart); at != std::string::npos;
         at = written.find(c.recordStart, at + 1))
        ++records;
    EXPECT_EQ(records, c.records);

    args.erase(args.begin() + 2); // to the standard output: the same text, and no report there
    const RunResult toOut = run(args);
    EXPECT_EQ(toOut.status, 0);
    // With the output on the standard output there is no report line, so the stream equals the
    // file byte for byte.
    EXPECT_EQ(toOut.out, written);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ExportDirectoryFormat,
    ::testing::Values(
        DirectoryFormatCase{
            "vcard", {"--format", "vcard"}, "BEGIN:VCARD\r\nVERSION:4.0\r\n", 3, "BEGIN:VCARD\r\n"},
        DirectoryFormatCase{"ldif",
                            {"--format", "ldif", "--base-dn", "ou=phonebook,dc=example,dc=org"},
                            "version: 1\n\ndn: uid=",
                            3,
                            "\ndn: uid="}),
    [](const ::testing::TestParamInfo<DirectoryFormatCase> &info) {
        return std::string(info.param.name);
    });

TEST_F(TelbaseTest, OnlyADirectoryTableIsWrittenAsVCardOrLdif)
{
    dbe_engine *engine = nullptr;
    ASSERT_EQ(dbe_open(&engine), DBE_OK);
    // A table with FIO but no OTDEL, made through the engine, so that the refusal names OTDEL as
    // the field it lacks.
    const dbe_field_desc fields[] = {{"FIO", 'C', 60, 0}, {"PHONE", 'C', 20, 0}};
    ASSERT_EQ(dbe_table_create(engine, file("other.dbf").c_str(), fields, 2, DBE_LDID_1251, 0),
              DBE_OK);
    dbe_close(engine);
    const std::vector<std::vector<std::string>> formats = {
        {"--format", "vcard"}, {"--format", "ldif", "--base-dn", "dc=org"}};
    for (const std::vector<std::string> &format : formats) {
        std::vector<std::string> args = {"export", "other.dbf", "out"};
        args.insert(args.end(), format.begin(), format.end());
        const RunResult r = run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err,
                  "telbase: other.dbf has no field OTDEL: only a directory table can be written as "
                  "vCard or LDIF\n");
        // Neither format leaves an out file behind after the refusal.
        EXPECT_FALSE(testing::fileExists(file("out")));
    }
}

TEST_F(TelbaseTest, ExportToAnUnwritablePlaceLeavesNothing)
{
    makeTable("FIO\nx\n");
    const RunResult r = run({"export", "T.dbf", "no/such/folder/out.csv"});
    EXPECT_EQ(r.status, 1);
    // Only the output file's name in the error is required.
    EXPECT_NE(r.err.find("out.csv"), std::string::npos) << r.err;
}

TEST_F(TelbaseTest, ExportOfAMissingTableFails)
{
    const RunResult r = run({"export", "none.dbf"});
    EXPECT_EQ(r.status, 1);
    // Two lines: the engine's message, then the path as given.
    EXPECT_EQ(r.err, "telbase: Table does not exist.\ntelbase: Table: none.dbf\n");
    EXPECT_EQ(r.out, "");
}

// A path that a statement cannot name is read record by record: the same text.
TEST_F(TelbaseTest, ExportReadsAnyPathTheSameWay)
{
    for (const std::string name : {"plain.dbf", "O'Brien Ёлкин.dbf"}) {
        ok({"demo", name, "--entries", "60"});
        // Records 2, 5 and 60, the last among them, are deleted in both tables alike.
        deleteRecords(file(name), {2, 5, 60});
    }
    const std::string plain = exportTable("plain.dbf");
    // 60 entries less the three deleted leave 57 rows, plus the header line.
    EXPECT_EQ(std::count(plain.begin(), plain.end(), '\n'), 1 + 57);
    EXPECT_EQ(exportTable("O'Brien Ёлкин.dbf"), plain);
}

// ---- demo --------------------------------------------------------------------------

TEST_F(TelbaseTest, DemoIsTheSameForTheSameCount)
{
    ok({"demo", "A.dbf", "--entries", "700"});
    ok({"demo", "B.dbf", "--entries=700"});
    EXPECT_EQ(recordArea(file("A.dbf")), recordArea(file("B.dbf")));
    // 700 records of 214 bytes each, plus the one-byte end-of-file mark.
    EXPECT_EQ(recordArea(file("A.dbf")).size(), 700u * 214 + 1);

    // Without --force, demo refuses a table that exists.
    const RunResult refused = run({"demo", "A.dbf", "--entries", "5"});
    EXPECT_EQ(refused.status, 1);
    ok({"demo", "A.dbf", "--entries", "5", "--force"});
    EXPECT_EQ(recordArea(file("A.dbf")).size(), 5u * 214 + 1);
    // No A.dbf.partial may be left beside the table after the forced run.
    EXPECT_FALSE(testing::fileExists(file("A.dbf.partial")));
}

// ---- progress on a terminal --------------------------------------------------------

struct ProgressCase
{
    const char *name;
    std::vector<std::string> args;
    std::vector<std::string> lines; // progress lines that must have been shown
};

void PrintTo(const ProgressCase &c, std::ostream *os)
{
    *os << c.name;
}

class ProgressLine : public TelbaseTest, public ::testing::WithParamInterface<ProgressCase>
{
};

// 3000 entries make the 0%, 50% and 100% steps fall on whole counts: 50% is 1500 of 3000.
constexpr int kProgressEntries = 3000;

TEST_P(ProgressLine, ShowsOnATerminalOnlyAndIsClearedAtTheEnd)
{
    const ProgressCase &c = GetParam();
    // The table and the CSV made here are the input of the export, check, pack and import cases;
    // the demo case writes D.dbf of its own.
    ok({"demo", "T.dbf", "--entries", std::to_string(kProgressEntries)});
    ok({"export", "T.dbf", "in.csv"});

    // Standard error goes to a pseudo-terminal, the only place where progress is shown.
    const RunResult shown = runTelbase(c.args, m_dir.path(), testing::ErrorStream::Terminal);
    EXPECT_EQ(shown.status, 0) << shown.err;
    for (const std::string &line : c.lines)
        EXPECT_NE(shown.err.find("\r" + line), std::string::npos) << "missing: " << line;
    // The last thing on the terminal blanks the line out and returns to its start.
    const std::size_t lastLine = shown.err.rfind('\r', shown.err.size() - 2);
    ASSERT_NE(lastLine, std::string::npos) << shown.err;
    EXPECT_EQ(shown.err.back(), '\r');
    // Only spaces may lie between those two carriage returns, so a run ending with a carriage
    // return, some spaces and a carriage return passes.
    EXPECT_EQ(shown.err.find_first_not_of(' ', lastLine + 1), shown.err.size() - 1) << shown.err;

    std::vector<std::string> again = c.args;
    // D.dbf exists after the first demo run, which a second demo would refuse without --force.
    if (again[0] == "demo")
        again.push_back("--force");
    const RunResult silent = run(again);
    EXPECT_EQ(silent.status, 0) << silent.err;
    EXPECT_EQ(silent.err, "") << "nothing but a terminal gets the progress";
    // Progress must not change the standard output: the run without a terminal prints the same.
    EXPECT_EQ(silent.out, shown.out);
}

const std::string kAll = "100% (3000 of 3000 entries)";

// import shows two phases, first checking the rows, then importing. The vCard case checks that an
// export in another format shows the same exporting line.
INSTANTIATE_TEST_SUITE_P(
    Commands, ProgressLine,
    ::testing::Values(ProgressCase{"demo",
                                   {"demo", "D.dbf", "--entries", "3000"},
                                   {"writing demo entries: 0% (0 of 3000 entries)",
                                    "writing demo entries: " + kAll}},
                      ProgressCase{"export",
                                   {"export", "T.dbf", "out.csv"},
                                   {"exporting: 50% (1500 of 3000 entries)", "exporting: " + kAll}},
                      ProgressCase{"import",
                                   {"import", "T.dbf", "in.csv"},
                                   {"checking the rows: 100%", "importing: " + kAll}},
                      ProgressCase{"vcard",
                                   {"export", "T.dbf", "out.vcf", "--format", "vcard"},
                                   {"exporting: " + kAll}},
                      ProgressCase{"check", {"check", "T.dbf"}, {"checking: " + kAll}},
                      ProgressCase{"pack", {"pack", "T.dbf"}, {"packing: " + kAll}}),
    [](const ::testing::TestParamInfo<ProgressCase> &info) {
        return std::string(info.param.name);
    });

// ---- query -------------------------------------------------------------------------

struct QueryCase
{
    const char *name;
    std::vector<std::string> args;
    int status;
    std::string out;    // exact standard output when status is 0
    std::string errHas; // a fragment of the errors otherwise
};

void PrintTo(const QueryCase &c, std::ostream *os)
{
    *os << c.name;
}

class Query : public TelbaseTest, public ::testing::WithParamInterface<QueryCase>
{
};

TEST_P(Query, PrintsTheResultAsCsv)
{
    const QueryCase &c = GetParam();
    // Four entries: two in Архив in room 101, and one whose department holds a comma. Filters,
    // parameters and the quoting of output cells can each be checked against them.
    makeTable("FIO,OTDEL,KAB,NVNUTR,NGOROD\n"
              "Ивлев Олег Петрович,Архив,101,2001,2345678\n"
              "Петров Пётр Петрович,\"Отдел, кадров\",102,2002,\n"
              "Иванов Иван Иванович,Архив,101,2003,\n"
              "Смирнова Анна Олеговна,Склад,7,2004,3000000\n");
    std::vector<std::string> args = {"query"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = run(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    // The output is compared exactly only on success; on failure a fragment of the error text is
    // enough.
    if (c.status == 0)
        EXPECT_EQ(r.out, c.out);
    else
        EXPECT_NE(r.err.find(c.errHas), std::string::npos) << r.err;
}

// Иванов sorts before Ивлев because а comes before л, so ORDER BY FIO puts Ivanov first in the
// expected rows.
const std::string kIvanov = "Иванов Иван Иванович,Архив,,101,2003,,";
const std::string kIvlev = "Ивлев Олег Петрович,Архив,,101,2001,2345678,";

// 007 binds as the integer 7 and matches KAB 7. A query with no matching rows prints the header
// row alone. A missing parameter fails with status 1 and names it, while a --param without '=' is
// a command-line error with status 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, Query,
    ::testing::Values(
        QueryCase{"name_fragment",
                  {"select * from 'T.dbf'\nwhere FIO like '%Ив%'\nORDER BY FIO"},
                  0,
                  joinRows({kIvanov, kIvlev}),
                  ""},
        QueryCase{"count_only",
                  {"select * from 'T.dbf' where FIO like '%Ив%' ORDER BY FIO", "--count"},
                  0,
                  "2\n",
                  ""},
        QueryCase{"integer_parameter",
                  {"select * from 'T.dbf' where kab=:kab ORDER BY FIO", "--param", "kab=101"},
                  0,
                  joinRows({kIvanov, kIvlev}),
                  ""},
        QueryCase{"leading_zeros_bind_as_integer",
                  {"select * from 'T.dbf' where kab=:kab ORDER BY FIO", "--param=kab=007"},
                  0,
                  joinRows({"Смирнова Анна Олеговна,Склад,,7,2004,3000000,"}),
                  ""},
        QueryCase{"quoted_cells",
                  {"select * from 'T.dbf' where nvnutr=:n ORDER BY FIO", "--param", "n=2002"},
                  0,
                  joinRows({"Петров Пётр Петрович,\"Отдел, кадров\",,102,2002,,"}),
                  ""},
        QueryCase{
            "no_rows",
            {"select * from 'T.dbf' where ngorod=:ngorod ORDER BY FIO", "--param", "ngorod=1"},
            0,
            kHeaderRow,
            ""},
        QueryCase{"parameter_missing",
                  {"select * from 'T.dbf' where kab=:kab ORDER BY FIO"},
                  1,
                  "",
                  "kab"},
        QueryCase{"missing_table", {"select * from 'none.dbf' ORDER BY FIO"}, 1, "", "none.dbf"},
        QueryCase{"parameter_without_value",
                  {"select * from 'T.dbf'", "--param", "kab"},
                  2,
                  "",
                  "NAME=VALUE"}),
    [](const ::testing::TestParamInfo<QueryCase> &info) { return std::string(info.param.name); });

// ---- pack --------------------------------------------------------------------------

TEST_F(TelbaseTest, PackRemovesDeletedEntriesAndKeepsTheOriginal)
{
    makeTable("FIO,KAB\nA,1\nB,2\nC,3\nD,4\n");
    // Entries A and C, numbers 1 and 3, are marked deleted, so B and D are kept.
    deleteRecords(file("T.dbf"), {1, 3});
    const std::string before = readFile(file("T.dbf"));
    const RunResult r = ok({"pack", "T.dbf"});
    // The backup is named by its canonical path, not by the path the user typed.
    EXPECT_EQ(r.out, "removed 2 deleted entries, kept 2; the original is kept as " +
                         std::filesystem::canonical(file("T.dbf")).string() + ".bak\n");
    EXPECT_EQ(exportTable(), joinRows({"B,,,2,,,", "D,,,4,,,"}));
    // Two records of 214 bytes each, plus the end-of-file mark.
    EXPECT_EQ(recordArea(file("T.dbf")).size(), 2u * 214 + 1);
    // The backup holds the table's bytes from before the pack, unchanged.
    EXPECT_EQ(readFile(file("T.dbf.bak")), before);
}

// Through a link, and under another letter case, the backup is kept beside the file
// itself, and that is the path telbase prints.
TEST_F(TelbaseTest, ReplacingCommandsNameTheBackupWhereItIs)
{
    std::filesystem::create_directory(file("shared"));
    makeTable("FIO\nA\nB\n");
    std::filesystem::rename(file("T.dbf"), file("shared/TelBase.dbf"));
    // link.dbf is a relative symlink into shared, so commands given link.dbf reach TelBase.dbf.
    std::filesystem::create_symlink("shared/TelBase.dbf", file("link.dbf"));
    deleteRecords(file("link.dbf"), {1});
    const std::string backup =
        std::filesystem::canonical(file("shared")).string() + "/TelBase.dbf.bak";

    EXPECT_EQ(ok({"pack", "link.dbf"}).out,
              "removed 1 deleted entry, kept 1; the original is kept as " + backup + "\n");
    EXPECT_EQ(ok({"create", "shared/TELBASE.DBF", "--force"}).out,
              "created shared/TELBASE.DBF; the table it replaced is kept as " + backup + "\n");
    EXPECT_EQ(readFile(backup).size(), readFile(file("shared/TelBase.dbf")).size() + 214)
        << "the packed table with its one entry";
    // The commands worked on the file the link points to and left the link itself a link.
    EXPECT_TRUE(std::filesystem::is_symlink(file("link.dbf")));
    EXPECT_EQ(ok({"create", "new.dbf", "--force"}).out, "created new.dbf\n")
        << "nothing replaced, nothing kept";
}

// Another program edits an entry: every command that would replace or mend the table
// is refused at once, and the table stays as it was.
struct LockedCase
{
    const char *name;
    std::vector<std::string> args;
};

void PrintTo(const LockedCase &c, std::ostream *os)
{
    *os << c.name;
}

class RefusedWhileLocked : public TelbaseTest, public ::testing::WithParamInterface<LockedCase>
{
};

TEST_P(RefusedWhileLocked, WhileAnotherProgramHoldsALock)
{
    makeTable("FIO\nA\nB\n");
    deleteRecords(file("T.dbf"), {1});
    std::string damaged = readFile(file("T.dbf"));
    damaged.pop_back(); // no end-of-file mark: something for a repair to mend
    writeFile(file("T.dbf"), damaged);
    const std::string before = readFile(file("T.dbf"));

    // The other program: locks record 2 through the engine, says so, and waits.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    // The lock is held by a separate process, as another program would hold it. The pipes order
    // the steps: ready carries whether the lock was taken, and release lets the child close the
    // engine and exit.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child sends 0 on any failure, so the parent's assertion stops the test instead of
    // running commands against an unlocked table.
    if (child == 0) {
        dbe_engine *engine = nullptr;
        dbe_table *table = nullptr;
        char ok = 0;
        if (dbe_open(&engine) == DBE_OK &&
            dbe_table_open(engine, file("T.dbf").c_str(), &table) == DBE_OK &&
            dbe_table_lock(table, 2) == DBE_OK)
            ok = 1;
        (void)!write(ready[1], &ok, 1);
        char c;
        (void)!read(release[0], &c, 1);
        dbe_close(engine);
        // _exit ends the child without running the exit handlers and destructors it shares with
        // the test process.
        _exit(0);
    }
    char locked = 0;
    // The read blocks until the child writes its one byte, so the command below runs only while
    // the lock is held.
    ASSERT_EQ(read(ready[0], &locked, 1), 1);
    ASSERT_EQ(locked, 1);

    const RunResult refused = run(GetParam().args);
    EXPECT_EQ(refused.status, 1);
    // Both lines in full: the engine's message, then telbase's advice naming the table.
    EXPECT_EQ(refused.err, "telbase: Table is locked by another user.\n"
                           "telbase: T.dbf is in use by another program (it holds a lock on the "
                           "table); close it and try again\n");
    EXPECT_EQ(readFile(file("T.dbf")), before);
    // No backup is left either, so a refused pack, create or repair copies nothing.
    EXPECT_FALSE(testing::fileExists(file("T.dbf.bak")));

    // Releasing the child lets it close the engine and drop the lock; after it exits, the same
    // command must succeed and leave a backup.
    ASSERT_EQ(write(release[1], "x", 1), 1);
    int status = 0;
    waitpid(child, &status, 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]})
        close(fd);

    ok(GetParam().args);
    EXPECT_TRUE(testing::fileExists(file("T.dbf.bak")));
}

INSTANTIATE_TEST_SUITE_P(Commands, RefusedWhileLocked,
                         ::testing::Values(LockedCase{"pack", {"pack", "T.dbf"}},
                                           LockedCase{"create", {"create", "T.dbf", "--force"}},
                                           LockedCase{"repair", {"check", "T.dbf", "--repair"}}),
                         [](const ::testing::TestParamInfo<LockedCase> &info) {
                             return std::string(info.param.name);
                         });

// A named pipe where the table should be: every command is refused at once (a run is given
// far more time than it takes, and ended when it waits on the pipe).
TEST_F(TelbaseTest, ANamedPipeAtTheTablesPathIsRefusedAtOnce)
{
    // A named pipe opened for reading would block until a writer comes, which is what the time
    // limit below guards against.
    ASSERT_EQ(mkfifo(file("T.dbf").c_str(), 0644), 0);
    writeFile(file("in.csv"), "FIO\nA\n");
    for (const std::vector<std::string> &args :
         std::vector<std::vector<std::string>>{{"check", "T.dbf"},
                                               {"check", "T.dbf", "--repair"},
                                               {"pack", "T.dbf"},
                                               {"import", "T.dbf", "in.csv"},
                                               {"export", "T.dbf"},
                                               {"create", "T.dbf", "--force"},
                                               {"query", "select * from 'T.dbf'"}}) {
        SCOPED_TRACE(args[0] + (args.size() > 2 ? " " + args[2] : std::string()));
        // A 20-second limit: a command that opened the pipe and waited on it would be killed and
        // show status 137 instead of 1.
        const RunResult r = runTelbase(args, m_dir.path(), testing::ErrorStream::File, 20);
        EXPECT_EQ(r.status, 1) << "128 + 9: still waiting on the pipe when ended";
        EXPECT_NE(r.err.find("telbase: Not a regular file.\n"), std::string::npos) << r.err;
    }
    // None of the commands removed or replaced the pipe.
    EXPECT_TRUE(std::filesystem::is_fifo(file("T.dbf")));
}

// ---- check and repair --------------------------------------------------------------

constexpr std::size_t kRecordSize = 214;
// The sum is 171, the first byte of KAB within a record.
constexpr std::size_t kKabOffset = 1 + 60 + 60 + 50; // deleted flag, FIO, OTDEL, DOLJ

struct DamageCase
{
    const char *name;
    // A plain function pointer, so each case's damage is written as a lambda that captures
    // nothing.
    void (*damage)(std::string &bytes);
    std::string finding; // a fragment of what check reports
    int repairStatus;    // 0: mended; 1: cannot be mended
    std::vector<std::string> rowsAfterRepair;
};

void PrintTo(const DamageCase &c, std::ostream *os)
{
    *os << c.name;
}

class CheckAndRepair : public TelbaseTest, public ::testing::WithParamInterface<DamageCase>
{
};

std::size_t headerLength(const std::string &b)
{
    return le16(b, kOffHeaderLength);
}

const std::string kRowA = "A,,,1,,,", kRowB = "B,,,2,,,", kRowC = "C,,,3,,,";

TEST_F(TelbaseTest, CheckFindsASoundTableSound)
{
    makeTable("FIO,KAB\nA,1\nB,2\n");
    const RunResult r = ok({"check", "T.dbf"});
    EXPECT_NE(r.out.find("T.dbf: sound"), std::string::npos) << r.out;
    // A repair of a sound table succeeds as well.
    ok({"check", "T.dbf", "--repair"});
    EXPECT_FALSE(testing::fileExists(file("T.dbf.bak"))) << "nothing to mend, nothing copied";
}

// Remarks are told, and the table is still sound: a date left empty, and what a stopped
// pack left beside it, which the next pack removes.
TEST_F(TelbaseTest, CheckTellsRemarksAndCallsTheTableSound)
{
    makeTable("FIO,KAB\nA,1\n");
    std::string bytes = readFile(file("T.dbf"));
    // Bytes 1 to 3 of a dBASE header hold the date of the last change; zeroing them gives the 0 0
    // 0 date that the remark names.
    bytes.replace(1, 3, std::string(3, '\0'));
    writeFile(file("T.dbf"), bytes);
    // A file named as a stopped pack leaves it beside the table.
    writeFile(file(".T.dbf.pack-99999-0"), "a stopped pack's");
    const RunResult r = ok({"check", "T.dbf"});
    // Remarks come before the verdict and keep the status at 0, as ok() requires.
    EXPECT_EQ(r.out, "Remark: .T.dbf.pack-99999-0 beside the table is left over from an "
                     "interrupted pack; the next pack, repair or create of the table removes "
                     "it.\n"
                     "Remark: the header's date of the last change is empty (0 0 0), as many "
                     "programs leave it; nothing depends on it, so it is no problem.\n"
                     "T.dbf: sound\n");
    ok({"pack", "T.dbf"});
    EXPECT_FALSE(testing::fileExists(file(".T.dbf.pack-99999-0")));
}

TEST_F(TelbaseTest, CheckOfAMissingFileFails)
{
    const RunResult r = run({"check", "none.dbf"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "telbase: Table does not exist.\ntelbase: Table: none.dbf\n");
}

TEST_P(CheckAndRepair, ReportsTheDamageAndMendsWhatCanBeMended)
{
    const DamageCase &c = GetParam();
    // Three entries A, B and C in rooms 1 to 3; each case damages these bytes and writes them
    // back.
    makeTable("FIO,KAB\nA,1\nB,2\nC,3\n");
    std::string bytes = readFile(file("T.dbf"));
    c.damage(bytes);
    writeFile(file("T.dbf"), bytes);

    const RunResult checked = run({"check", "T.dbf"});
    EXPECT_EQ(checked.status, 1);
    EXPECT_NE(checked.out.find(c.finding), std::string::npos) << checked.out << checked.err;
    EXPECT_NE(checked.out.find("problem"), std::string::npos) << checked.out;
    EXPECT_EQ(readFile(file("T.dbf")), bytes) << "check alone changes nothing";

    const RunResult repaired = run({"check", "T.dbf", "--repair"});
    EXPECT_EQ(repaired.status, c.repairStatus) << repaired.out << repaired.err;
    if (c.repairStatus == 0) {
        EXPECT_EQ(readFile(file("T.dbf.bak")), bytes) << "the original is kept";
        // After a repair the table must check sound, and the export shows which entries survived.
        ok({"check", "T.dbf"});
        EXPECT_EQ(exportTable(), joinRows(c.rowsAfterRepair));
    } else {
        // When the damage cannot be mended, repair says which problems remain.
        EXPECT_NE(repaired.out.find("remain"), std::string::npos) << repaired.out;
    }
}

// last_record_cut_short keeps the header, 2 records and 100 bytes of the third, so repair keeps A
// and B. records_past_the_count sets the count's low byte to 1, so B and C are removed and not
// adopted as entries.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckAndRepair,
    ::testing::Values(
        DamageCase{"last_record_cut_short",
                   [](std::string &b) { b.resize(headerLength(b) + 2 * kRecordSize + 100); },
                   "only 2 whole records",
                   0,
                   {kRowA, kRowB}},
        DamageCase{"end_mark_missing",
                   [](std::string &b) { b.pop_back(); },
                   "end-of-file mark",
                   0,
                   {kRowA, kRowB, kRowC}},
        // An interrupted append: removed, never adopted as entries.
        DamageCase{"records_past_the_count",
                   [](std::string &b) { b[kOffRecordCount] = 1; },
                   "Records 2 to 3 lie past the records that the header counts",
                   0,
                   {kRowA}},
        DamageCase{"letters_in_a_number",
                   [](std::string &b) {
                       // Record 2 starts at the header length plus 214 bytes, and KAB lies 171
                       // bytes further on; its six bytes become "  12a ".
                       b.replace(headerLength(b) + kRecordSize + kKabOffset, 6, "  12a ");
                   },
                   "is not a number",
                   1,
                   {}},
        DamageCase{"not_a_table", [](std::string &b) { b = "FIO,KAB\nA,1\n"; }, "problem", 1, {}},
        // Stored by another program: named, and left to be mended by hand.
        DamageCase{"control_characters_in_a_name",
                   [](std::string &b) { b.replace(headerLength(b) + kRecordSize + 1, 3, "B\r\n"); },
                   "Record 2, field FIO: the text holds a line break and 1 more control "
                   "character.",
                   1,
                   {}}),
    [](const ::testing::TestParamInfo<DamageCase> &info) { return std::string(info.param.name); });

// ---- the command line --------------------------------------------------------------

struct CommandLineCase
{
    std::string name;
    std::vector<std::string> args;
    int status;
    std::string outHas;
    std::string errHas;
};

void PrintTo(const CommandLineCase &c, std::ostream *os)
{
    *os << c.name;
}

class CommandLine : public TelbaseTest, public ::testing::WithParamInterface<CommandLineCase>
{
};

TEST_P(CommandLine, HelpsAndRefusesWrongUse)
{
    const CommandLineCase &c = GetParam();
    const RunResult r = run(c.args);
    EXPECT_EQ(r.status, c.status);
    // An empty fragment is found in any text, so a case with "" checks only the other stream.
    EXPECT_NE(r.out.find(c.outHas), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.errHas), std::string::npos) << r.err;
}

TEST_F(TelbaseTest, VersionPrintsTheProjectsRelease)
{
    const RunResult r = run({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string("telbase ") + fonvik::kVersion + "\n");
    EXPECT_EQ(r.err, "");
    // --help must mention the version option.
    EXPECT_NE(run({"--help"}).out.find("telbase --version"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    ::testing::Values(
        CommandLineCase{"help_option", {"--help"}, 0, "Usage: telbase COMMAND", ""},
        CommandLineCase{"no_command", {}, 2, "", "Usage: telbase COMMAND"},
        CommandLineCase{"create_help", {"create", "--help"}, 0, "Usage: telbase create", ""},
        CommandLineCase{"import_short_help", {"import", "-h"}, 0, "--skip-bad", ""},
        CommandLineCase{"export_help", {"export", "--help"}, 0, "Usage: telbase export", ""},
        CommandLineCase{"demo_help", {"demo", "--help"}, 0, "--entries", ""},
        CommandLineCase{"check_help", {"check", "--help"}, 0, "--repair", ""},
        CommandLineCase{"query_help", {"query", "--help"}, 0, "--count", ""},
        CommandLineCase{"pack_help", {"pack", "--help"}, 0, "Usage: telbase pack", ""},
        CommandLineCase{"unknown_command", {"frobnicate"}, 2, "", "unknown command 'frobnicate'"},
        CommandLineCase{"missing_path", {"create"}, 2, "", "missing PATH"},
        CommandLineCase{"unexpected_argument",
                        {"create", "a.dbf", "b.dbf"},
                        2,
                        "",
                        "unexpected argument 'b.dbf'"},
        CommandLineCase{
            "unknown_option", {"create", "a.dbf", "--forse"}, 2, "", "unknown option '--forse'"},
        CommandLineCase{"missing_csv_file", {"import", "a.dbf"}, 2, "", "missing FILE.csv"},
        CommandLineCase{
            "option_without_value", {"demo", "a.dbf", "--entries"}, 2, "", "needs a value"},
        CommandLineCase{
            "not_a_number", {"demo", "a.dbf", "--entries", "12x"}, 2, "", "'12x' is not a number"},
        CommandLineCase{"short_help_option", {"-h"}, 0, "Usage: telbase COMMAND", ""},
        CommandLineCase{"help_command", {"help"}, 0, "Usage: telbase COMMAND", ""},
        CommandLineCase{"unknown_command_option", {"--bogus"}, 2, "", "unknown command '--bogus'"},
        CommandLineCase{"try_help", {"create", "--bogus"}, 2, "", "try 'telbase --help'"},
        CommandLineCase{"value_for_a_flag",
                        {"create", "a.dbf", "--force=yes"},
                        2,
                        "",
                        "unknown option '--force=yes'"},
        CommandLineCase{
            "path_like_an_option", {"create", "-a.dbf"}, 2, "", "unknown option '-a.dbf'"},
        CommandLineCase{
            "path_after_double_dash", {"create", "--", "-a.dbf"}, 0, "created -a.dbf", ""},
        CommandLineCase{"param_without_value",
                        {"query", "select 1", "--param"},
                        2,
                        "",
                        "option '--param' needs a value"},
        CommandLineCase{"double_dash_as_value",
                        {"demo", "a.dbf", "--entries", "--"},
                        2,
                        "",
                        "'--' is not a number"},
        CommandLineCase{"version_after_command",
                        {"pack", "a.dbf", "--version"},
                        2,
                        "",
                        "unknown option '--version'"},
        CommandLineCase{"bad_delimiter",
                        {"export", "a.dbf", "--delimiter", "|"},
                        2,
                        "",
                        "'|' is not a delimiter: give ',', ';' or tab"},
        CommandLineCase{"bad_format",
                        {"export", "a.dbf", "--format", "xml"},
                        2,
                        "",
                        "'xml' is not a format: give csv, vcard or ldif"},
        CommandLineCase{"ldif_without_base_dn",
                        {"export", "a.dbf", "--format", "ldif"},
                        2,
                        "",
                        "--format ldif needs --base-dn"},
        CommandLineCase{"base_dn_not_a_dn",
                        {"export", "a.dbf", "--format=ldif", "--base-dn", "phonebook"},
                        2,
                        "",
                        "'phonebook' is not a DN"},
        CommandLineCase{"base_dn_without_ldif",
                        {"export", "a.dbf", "--base-dn", "dc=org"},
                        2,
                        "",
                        "option '--base-dn' is for --format ldif only"},
        CommandLineCase{"delimiter_without_csv",
                        {"export", "a.dbf", "--format", "vcard", "--delimiter", ";"},
                        2,
                        "",
                        "option '--delimiter' is for --format csv only"},
        CommandLineCase{"cp1251_without_csv",
                        {"export", "a.dbf", "--cp1251", "--format", "ldif", "--base-dn", "dc=org"},
                        2,
                        "",
                        "option '--cp1251' is for --format csv only"}),
    [](const auto &info) { return info.param.name; });

TEST_F(TelbaseTest, VersionNamesTheProgramAndItsVersion)
{
    const RunResult r = run({"--version"});
    EXPECT_EQ(r.status, 0);
    // TELBASE_VERSION is a string literal macro, joined to the text around it at compile time.
    EXPECT_EQ(r.out, "telbase " TELBASE_VERSION "\n");
    EXPECT_EQ(r.err, "");
}

} // namespace
} // namespace telbase
