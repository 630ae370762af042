#pragma once

#include <array>
#include <string>
#include <vector>

#include "dbengine.h"
#include "dbengine_handles.h"
#include "directory_table.h"

namespace telbase {

// Room for any cell's text: the engine's longest cell and its NUL.
inline constexpr std::size_t kCellBufferSize = 65536 + 1;

// The directory table's fields as the engine creates them, and its language driver byte.
inline constexpr std::array<dbe_field_desc, directory_table::kFieldCount> kDirectoryFields = [] {
    std::array<dbe_field_desc, directory_table::kFieldCount> descs{};
    for (std::size_t f = 0; f < descs.size(); ++f) {
        const directory_table::FieldDefinition &d = directory_table::kFields[f];
        for (std::size_t i = 0; d.name[i] != '\0'; ++i)
            descs[f].name[i] = d.name[i];
        descs[f].type = d.type;
        descs[f].length = d.length;
        descs[f].decimals = d.decimals;
    }
    return descs;
}();
static_assert(directory_table::kCodePage == 1251);
inline constexpr int kDirectoryLanguageDriver = DBE_LDID_1251;

// The message lines of a failed call, in UTF-8, each distinct line once; the code's own
// text when the engine gave none.
std::vector<std::string> engineMessage(dbe_engine *engine, int code);

struct CommandLine;
struct Console;
class Progress;

// Starts the engine; null after reporting on the console why it would not start.
DbeEnginePtr startEngine(const Console &console);

// A path as the engine takes it, in 1251, from a path as the user gave it: UTF-8, or
// bytes that are not UTF-8, which are handed on as they are (a name written in 1251 by an
// older tool, which the engine finds under those bytes). False, after reporting it on the
// console, when the path holds a character that code page 1251 cannot hold.
bool enginePath(const std::string &path, std::string &out, const Console &console);

// What a command on one table begins with: its one argument PATH, that path for the
// engine and a started engine.
struct TableCommand
{
    std::string path;     // as the user gave it, for messages
    std::string path1251; // for the engine (enginePath)
    DbeEnginePtr engine;

    // Fills the above: kExitOk when all is there; else the exit status, after reporting
    // why not on the console.
    int begin(const CommandLine &line, const Console &console);
};

// Opens a table file, named by its path in 1251 (see enginePath); null after reporting the
// engine's message on the console.
DbeTablePtr openTable(dbe_engine *engine, const std::string &path, const Console &console);
// Reports a failed call's message lines on the console.
void printEngineError(const Console &console, dbe_engine *engine, int code);

// Where the engine keeps the original of the table at `path` (1251) when it replaces it
// (pack, repair, create --force): the file itself, links followed, with ".bak", in UTF-8.
std::string backupPathOf(dbe_engine *engine, const std::string &path);

// A table's fields, in their order.
std::vector<dbe_field_desc> tableFields(dbe_table *table);

// Where a whole-file call of the engine (check, pack) reports while the object lives: its
// progress on the progress line, and, through lineFn() with the object as the context,
// its findings as lines on the console, each clearing the progress line first.
class WholeFileReport
{
public:
    WholeFileReport(dbe_engine *engine, const Console &console, Progress &progress);
    ~WholeFileReport();
    WholeFileReport(const WholeFileReport &) = delete;
    WholeFileReport &operator=(const WholeFileReport &) = delete;

    static dbe_report_fn lineFn() { return &line; }

private:
    static void line(void *context, const char *text);
    static void progressed(void *context, std::uint64_t done, std::uint64_t total);

    dbe_engine *m_engine;
    const Console &m_console;
    Progress &m_progress;
};

} // namespace telbase
