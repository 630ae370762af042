// Nothing the engine throws crosses its C API, and system error texts are English whatever
// the host's locale.

#include "api_guard.h"

#include <clocale>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "dbengine.h"
#include "engine_fixture.h"
#include "sql_scan.h"
#include "tinydbf.h"

namespace {

// One thing to throw inside a guarded call, with the return code and the engine message the guard
// must turn it into.
struct ThrowCase
{
    const char *name;
    void (*raise)();
    int code;
    const char *message;
};

// A bad_alloc maps to DBE_NOMEM. The other two cases share DBE_ERROR and one message: a
// system_error of the kind a failed thread start raises, and a thrown int that is no exception
// class at all.
const ThrowCase kThrows[] = {
    {"OutOfMemory", [] { throw std::bad_alloc(); }, DBE_NOMEM,
     "Insufficient memory for this operation."},
    {"NoThread",
     [] {
         throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
     },
     DBE_ERROR, "The engine stopped this operation on an internal error."},
    {"Anything", [] { throw 42; }, DBE_ERROR,
     "The engine stopped this operation on an internal error."},
};

class Guard : public ::testing::TestWithParam<ThrowCase>
{
};

TEST_P(Guard, TurnsAnExceptionIntoItsCodeAndMessage)
{
    dbetest::TestEngine engine;
    const ThrowCase &c = GetParam();
    const int rc = dbe::guarded(engine, [&]() -> int {
        c.raise();
        return DBE_OK;
    });
    EXPECT_EQ(rc, c.code);
    EXPECT_EQ(engine.errmsg(), c.message);
    // Without an engine only the code comes back.
    EXPECT_EQ(dbe::guarded(nullptr,
                           [&]() -> int {
                               c.raise();
                               return DBE_OK;
                           }),
              c.code);
}

// The last argument names each instance after its case, so a failure reports which throw was
// mistranslated.
INSTANTIATE_TEST_SUITE_P(Exceptions, Guard, ::testing::ValuesIn(kThrows),
                         [](const auto &info) { return std::string(info.param.name); });

// Restores the process's locale and the thread switch at the end of a test.
class HostState : public ::testing::Test
{
protected:
    // A null locale argument only queries the current name. The name is copied into a string
    // because a later setlocale call may overwrite the buffer that the returned pointer refers to.
    void SetUp() override { m_locale = std::setlocale(LC_ALL, nullptr); }
    void TearDown() override
    {
        std::setlocale(LC_ALL, m_locale.c_str());
        // Tests here flip this process-wide switch, so clearing it keeps later tests running with
        // helper threads allowed.
        dbe::refuseHelperThreads = false;
    }

private:
    std::string m_locale;
};

TEST_F(HostState, SystemErrorsAreEnglishInARussianHost)
{
    // Without that locale the check below would pass whatever language the engine used, so a
    // missing locale stops the test instead.
    ASSERT_NE(std::setlocale(LC_ALL, "ru_RU.UTF-8"), nullptr)
        << "locale ru_RU.UTF-8 is not installed (scripts/install-deps makes it)";
    tinydbf::TempDir dir;
    dbetest::TestEngine engine;
    // The folder is never made, so the create fails on a missing directory. The message must then
    // carry the system's text for that error in English.
    const std::string path = dir.file("no-such-folder/T.dbf");
    const dbe_field_desc field{"FIO", 'C', 10, 0};
    ASSERT_EQ(dbe_table_create(engine, path.c_str(), &field, 1, DBE_LDID_1251, 0), DBE_IOERR);
    EXPECT_EQ(engine.errmsg(), "Create failed: No such file or directory.\nTable: " + path);
}

TEST_F(HostState, WithoutHelperThreadsAStatementRunsOnTheCallingThread)
{
    // Large enough for the scan and the sort to be split between two threads.
    tinydbf::TempDir dir;
    tinydbf::DbfLayout layout;
    layout.fields = {{"NAME", 'C', 6}, {"N", 'N', 6}};
    const int kRecords = 140000;
    for (int i = 0; i < kRecords; ++i) {
        char rec[16];
        // Each record is a blank deletion flag, a six-digit NAME and a six-wide N. Because 7919
        // shares no factor with 140000, (i*7919)%140000 takes every value once; for example, i=1
        // gives 007919. So NAME holds each of 000000..139999 exactly once, in shuffled order.
        std::snprintf(rec, sizeof rec, " %06d%6d", (i * 7919) % kRecords, i % 10);
        layout.records.push_back(rec);
    }
    const std::string path = dir.file("Big.dbf");
    tinydbf::writeFile(path, tinydbf::build(layout));

    auto run = [&](const char *where) {
        dbetest::TestEngine engine;
        // Each run uses a fresh engine, so nothing cached from the previous run carries over.
        const std::string sql = "select * from '" + path + "' " + where + " ORDER BY NAME";
        dbe_cursor *cursor = nullptr;
        EXPECT_EQ(dbe_query(engine, sql.c_str(), nullptr, 0, &cursor), DBE_OK) << engine.errmsg();
        std::string firstAndLast;
        char buf[16];
        const int64_t rows = dbe_cursor_row_count(cursor);
        dbe_cursor_text(cursor, 0, 0, buf, sizeof buf, nullptr);
        firstAndLast = std::string(buf) + "/";
        dbe_cursor_text(cursor, rows - 1, 0, buf, sizeof buf, nullptr);
        firstAndLast += buf;
        dbe_cursor_close(cursor);
        return std::to_string(rows) + ":" + firstAndLast;
    };
    // Each filter runs first with helper threads allowed and then refused, and both runs must give
    // the same row count and first and last NAME. The filter "N = 3" keeps the 14000 records with
    // i%10 == 3.
    for (const char *where : {"", "where N = 3"}) {
        dbe::refuseHelperThreads = false;
        const std::string withThreads = run(where);
        dbe::refuseHelperThreads = true;
        EXPECT_EQ(run(where), withThreads) << where;
    }
    // Sorting the full permutation puts 000000 first and 139999 last.
    EXPECT_EQ(run(""), "140000:000000/139999");
}

} // namespace
