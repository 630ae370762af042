/*
 * Tests how the engine loader finds and starts the engine module. It tries its folders in order
 * and loads the first usable libdbengine.so; otherwise it raises an engine error carrying a code.
 * A loaded engine is kept, while a failed load may be tried again. Prebuilt variant folders under
 * STUB_ENGINES_DIR supply a complete module and modules that fail in set ways. Table-driven cases
 * cover given folders, the default folders taken from the settings store and program folder, and
 * planted modules whose owner or folder mode decides whether they load. Standard error is captured
 * to check each refusal line.
 */
#include "engineloader.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "exceptions.h"
#include "query.h"
#include "raised.h"
#include "storefixture.h"
#include "table.h"
#include "tinydbf_qt.h"

namespace {

// The trailing slash lets a caller append libdbengine.so and get exactly the path ModulePath
// reports for a module loaded from that variant.
QString stubFolder(const char *variant)
{
    return QStringLiteral(STUB_ENGINES_DIR "/") + QLatin1String(variant) + u'/';
}

// %1 takes the code in lower-case hex with no prefix: code 0x2501 gives QString::number(0x2501,
// 16) = "2501", so the message ends "(error $2501)".
const QString StartText = QStringLiteral(
    "An error occurred while attempting to initialize the Borland Database Engine (error $%1)");

// One row of the folder-order table: the folders handed to the loader, in order, and the outcome
// expected.
struct LoadCase
{
    const char *name;
    std::vector<const char *> folders; // stub variants, "missing" for an empty folder
    int code;                          // 0 when the load succeeds
    const char *loadedFrom;            // the variant whose module is used
};

// Lets googletest print a failing case by its name rather than as raw bytes.
void PrintTo(const LoadCase &c, std::ostream *os)
{
    *os << c.name;
}

class LoadTest : public testing::TestWithParam<LoadCase>
{
protected:
    // Used as the empty "missing" folder and as the parent of the "garbage" one; each case gets a
    // fresh folder.
    QTemporaryDir m_dir;
};

TEST_P(LoadTest, TriesEachFolderInOrder)
{
    const LoadCase &c = GetParam();
    QStringList folders;
    for (const char *variant : c.folders) {
        // "missing" maps to the temporary folder itself, which holds no module file.
        if (QByteArray(variant) == "missing") {
            folders << m_dir.path();
        } else if (QByteArray(variant) == "garbage") {
            // A file with the module's name but plain text inside, so the folder does hold a
            // module file and only loading it fails; the case therefore expects 0x2502, not the
            // no-module 0x2501.
            const QString folder = m_dir.path() + QStringLiteral("/garbage/");
            QDir().mkpath(folder);
            tinydbf::writeFile(tinydbf::fsPath(folder + QStringLiteral("libdbengine.so")),
                               "not a module at all");
            folders << folder;
        } else {
            folders << stubFolder(variant);
        }
    }
    EngineLoader loader(folders);
    // A success must come from the loadedFrom variant, which shows that every folder before it was
    // passed over.
    if (c.code == 0) {
        loader.Engine();
        EXPECT_TRUE(loader.IsLoaded());
        EXPECT_EQ(loader.ModulePath(), stubFolder(c.loadedFrom) + QStringLiteral("libdbengine.so"));
        return;
    }
    // The result tests false when nothing of that type was raised, and the next line then stops
    // the test.
    const auto error = raised<EDBEngineError>([&] { loader.Engine(); });
    ASSERT_TRUE(error) << "the load succeeded";
    EXPECT_EQ(error->Message(), StartText.arg(QString::number(c.code, 16)));
    EXPECT_EQ(error->code(), c.code);
    EXPECT_FALSE(loader.IsLoaded());
}

// Where several folders fail, the code is not simply the last folder's. In WrongThenMissing the
// first folder gives 0x2502 and the second, with no module, would alone give 0x2501, yet 0x2502 is
// expected. A complete module loads whether a bad one comes before it (SkipsBadModule) or after it
// (ConfiguredFirst).
INSTANTIATE_TEST_SUITE_P(
    Folders, LoadTest,
    testing::Values(LoadCase{"NoFolders", {}, 0x2501, nullptr},
                    LoadCase{"NoModule", {"missing"}, 0x2501, nullptr},
                    LoadCase{"WrongVersion", {"wrongversion"}, 0x2502, nullptr},
                    LoadCase{"MissingFunction", {"nosymbol"}, 0x2502, nullptr},
                    LoadCase{"NotAModule", {"garbage"}, 0x2502, nullptr},
                    LoadCase{"StartFails", {"openfails"}, 0x2503, nullptr},
                    LoadCase{"WrongThenMissing", {"wrongversion", "missing"}, 0x2502, nullptr},
                    LoadCase{"ConfiguredFirst", {"complete", "wrongversion"}, 0, "complete"},
                    LoadCase{"FallsBackToSecond", {"missing", "complete"}, 0, "complete"},
                    LoadCase{"SkipsBadModule", {"nosymbol", "complete"}, 0, "complete"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(EngineLoaderTest, LoadsOnceAndKeepsItsEngine)
{
    EngineLoader loader({stubFolder("complete")});
    dbe_engine *first = loader.Engine();
    // The second call returns the same engine pointer, so the module is loaded and started only
    // once.
    EXPECT_EQ(loader.Engine(), first);
}

TEST(EngineLoaderTest, RetriesAfterAFailedLoad)
{
    QTemporaryDir dir;
    // The empty folder makes the first call fail with 2501; the same loader then loads once its
    // folders are changed, so a failure is not kept.
    EngineLoader loader({dir.path()});
    EXPECT_EQ(raisedMessage<EDBEngineError>([&] { loader.Engine(); }),
              StartText.arg(QStringLiteral("2501")));
    loader.SetFolders({stubFolder("complete")});
    EXPECT_NO_THROW(loader.Engine());
    EXPECT_EQ(loader.ModulePath(), stubFolder("complete") + QStringLiteral("libdbengine.so"));
}

TEST(EngineLoaderTest, EngineMessageLinesEachOnce)
{
    EngineLoader loader({stubFolder("complete")});
    loader.Engine();
    // Engine is called first so a module is loaded; the expected message is then two lines, each
    // present once, with the code kept as DBE_NOTFOUND.
    const auto error = raised<EDBEngineError>([&] { loader.raiseEngineError(DBE_NOTFOUND); });
    ASSERT_TRUE(error) << "nothing raised";
    EXPECT_EQ(error->Message(), QStringLiteral("Stub engine\nHolds no tables"));
    EXPECT_EQ(error->code(), DBE_NOTFOUND);
}

// A dataset's open reaches the process-wide loader: the start error comes from Open,
// and the dataset stays closed with its statement as set.
TEST(EngineLoaderTest, OpenWithoutEngineRaisesTheStartError)
{
    QTemporaryDir dir;
    // Points the process-wide loader at an empty folder, so the engine start inside Open fails
    // with 2501.
    EngineLoader::instance().SetFolders({dir.path()});
    TQuery query;
    query.SQL.Add(QStringLiteral("select * from 'TelBase.dbf'"));
    query.SQL.Add(QStringLiteral("ORDER BY FIO"));
    EXPECT_EQ(raisedMessage<EDBEngineError>([&] { query.Open(); }),
              StartText.arg(QStringLiteral("2501")));
    // The failed Open leaves the query closed and its two SQL lines untouched.
    EXPECT_FALSE(query.Active());
    EXPECT_EQ(query.SQL.Count(), 2);

    TTable table;
    // No table file exists here either; the start error is what Open raises, not a missing-table
    // error.
    table.SetTableName(dir.path() + QStringLiteral("/Telbase.dbf"));
    EXPECT_EQ(raisedMessage<EDBEngineError>([&] { table.Open(); }),
              StartText.arg(QStringLiteral("2501")));
    EXPECT_FALSE(table.Active());
    EXPECT_EQ(table.State(), dsInactive);
}

// ---- The default folders: the configured location, then the program folder's dll/ --------

struct DefaultCase
{
    const char *name;
    const char *configured;   // DLLPATH in the store; null for none
    bool programDllHolds;     // a complete module in the program folder's dll/
    int code;                 // 0: loads
    const char *loadedFrom;   // "stub" or "program"
    const char *skipped = ""; // what the loader says on standard error
    // 0755 lets only the owner write the dll folder; the two cases that set 0775 make it
    // group-writable so that it is refused.
    mode_t programDllMode = 0755;
};

void PrintTo(const DefaultCase &c, std::ostream *os)
{
    *os << c.name;
}

// StoreTest supplies the temporary folder m_dir, writeStore for the settings store and
// programFolder.
class DefaultFoldersTest : public StoreTest, public testing::WithParamInterface<DefaultCase>
{
};

TEST_P(DefaultFoldersTest, ConfiguredLocationFirst)
{
    const DefaultCase &c = GetParam();
    const QString stubs = QStringLiteral(STUB_ENGINES_DIR "/");
    const QString complete = stubs + QStringLiteral("complete/libdbengine.so");
    // "<open>": a folder that every user may write, holding a complete module.
    const QString open = m_dir.filePath(QStringLiteral("open"));
    ASSERT_TRUE(QDir().mkpath(open));
    ASSERT_TRUE(QFile::copy(complete, open + QStringLiteral("/libdbengine.so")));
    // The mode is set after the copy; 0777 makes the folder writable by every user, the case the
    // loader must refuse.
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0777), 0);
    const QString dll = programFolder() + QStringLiteral("dll");
    // Replaces the placeholders in a case's texts with this run's paths, so the tables can name
    // folders that only exist at run time.
    auto expand = [&](const char *text) {
        return QString::fromUtf8(text)
            .replace(QStringLiteral("<stubs>"), stubs)
            .replace(QStringLiteral("<open>"), open)
            .replace(QStringLiteral("<dll>"), dll);
    };
    // Stores DLLPATH as a string value ending in the two characters \0; for example, a configured
    // "<stubs>complete/" is written as DLLPATH=sz: followed by the real stub path, complete/ and
    // \0.
    if (c.configured)
        writeStore("[SOFTWARE\\Borland\\Database Engine]\nDLLPATH=sz:" +
                   expand(c.configured).toUtf8() + "\\0\n");
    if (c.programDllHolds) {
        QDir().mkpath(dll);
        // The dll folder gets the case's mode before the module is copied in.
        ASSERT_EQ(::chmod(QFile::encodeName(dll).constData(), c.programDllMode), 0);
        ASSERT_TRUE(QFile::copy(complete, dll + QStringLiteral("/libdbengine.so")));
    }
    // No folders are given: the loader takes the configured DLLPATH folders first and the program
    // folder's dll/ after them.
    EngineLoader loader;
    // Capturing starts before Engine, so every skip line printed during the load is caught; an
    // empty skipped text means nothing may be printed.
    testing::internal::CaptureStderr();
    const auto error = raised<EDBEngineError>([&] { loader.Engine(); });
    // 0 stands for a load that raised nothing, matching the table's code 0.
    const int code = error ? error->code() : 0;
    EXPECT_EQ(QString::fromStdString(testing::internal::GetCapturedStderr()), expand(c.skipped));
    EXPECT_EQ(code, c.code);
    if (c.code != 0)
        return;
    // "program" means the dll folder; any other loadedFrom means the complete variant.
    const QString expected =
        QByteArray(c.loadedFrom) == "program" ? dll + QStringLiteral("/libdbengine.so") : complete;
    EXPECT_EQ(loader.ModulePath(), expected);
}

// The line printed when the world-writable <open> folder is passed over; every case that
// configures it expects it once.
const char *const kOpenSkipped = "Engine module <open>/libdbengine.so is not loaded: <open> is "
                                 "writable by every user (mode 0777)\n";

// ConfiguredWithoutSeparator shows that a missing trailing slash is supplied.
// ConfiguredEmptyFolderFallsBack shows that a configured folder with no module leads on to dll/.
// Semicolons separate configured folders. An unsafe folder is skipped with a line on standard
// error and the search goes on; when nothing safe is left, the code is 0x2504 rather than 0x2501.
// ConfiguredIsTheProgramFolderSaidOnce configures dll/ itself and expects its refusal printed
// once, not once as configured and again as the default.
INSTANTIATE_TEST_SUITE_P(
    Locations, DefaultFoldersTest,
    testing::Values(
        DefaultCase{"NothingAnywhere", nullptr, false, 0x2501, nullptr},
        DefaultCase{"ProgramFolderOnly", nullptr, true, 0, "program"},
        DefaultCase{"ConfiguredWins", "<stubs>complete/", true, 0, "stub"},
        DefaultCase{"ConfiguredWithoutSeparator", "<stubs>complete", false, 0, "stub"},
        DefaultCase{"ConfiguredEmptyFolderFallsBack", "<stubs>", true, 0, "program"},
        DefaultCase{"ConfiguredWrongVersion", "<stubs>wrongversion/", false, 0x2502, nullptr},
        DefaultCase{"SeveralConfiguredFolders", "<stubs>wrongversion/;<stubs>complete/", false, 0,
                    "stub"},
        // A module that others could have put there is never loaded.
        DefaultCase{"ConfiguredUnsafeFallsBackToTheProgramFolder", "<open>", true, 0, "program",
                    kOpenSkipped},
        DefaultCase{"ConfiguredUnsafeWithoutFallBack", "<open>/", false, 0x2504, nullptr,
                    kOpenSkipped},
        DefaultCase{"ConfiguredUnsafeThenNextConfigured", "<open>;<stubs>complete", true, 0, "stub",
                    kOpenSkipped},
        DefaultCase{"ProgramFolderUnsafeToo", "<open>", true, 0x2504, nullptr,
                    "Engine module <open>/libdbengine.so is not loaded: <open> is "
                    "writable by every user (mode 0777)\n"
                    "Engine module <dll>/libdbengine.so is not loaded: <dll> is "
                    "writable by its group (mode 0775)\n",
                    0775},
        DefaultCase{"ConfiguredIsTheProgramFolderSaidOnce", "<dll>/", true, 0x2504, nullptr,
                    "Engine module <dll>/libdbengine.so is not loaded: <dll> is "
                    "writable by its group (mode 0775)\n",
                    0775}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- A planted module: loaded from a safe folder, never from one that others may write -----

struct PlantCase
{
    const char *name;
    // Set on the folder after the module is copied in; 01777 adds the sticky bit to a
    // world-writable mode.
    mode_t folderMode;
    bool givenAway;     // the module belongs to another user
    const char *reason; // why it is not loaded; null when it loads
};

void PrintTo(const PlantCase &c, std::ostream *os)
{
    *os << c.name;
}

// A uid that names nobody on this machine.
uid_t unusedUid()
{
    // Counts up from 40000 until getpwuid finds no account, so the module's new owner is neither
    // root nor the user running the test.
    uid_t uid = 40000;
    while (::getpwuid(uid))
        ++uid;
    return uid;
}

class PlantedModuleTest : public testing::TestWithParam<PlantCase>
{
protected:
    // Removes the variable after each case so that no later test's module leaves a mark.
    void TearDown() override { qunsetenv("FONVIK_TEST_LOAD_MARK"); }
    QTemporaryDir m_dir;
};

// The module marks its loading the moment it is loaded, before the loader calls it, as
// a planted library's constructor would run.
TEST_P(PlantedModuleTest, MarksOnlyWhenLoadedFromASafePlace)
{
    const PlantCase &c = GetParam();
    // Only root makes a sticky folder of root's, or gives a file to another user.
    if ((c.givenAway || (c.folderMode & S_ISVTX)) && ::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    const QString mark = m_dir.filePath(QStringLiteral("mark"));
    // The marking module writes to the file this variable names, so the file's existence shows its
    // code ran.
    qputenv("FONVIK_TEST_LOAD_MARK", QFile::encodeName(mark));
    const QString folder = m_dir.filePath(QStringLiteral("planted"));
    const QString module = folder + QStringLiteral("/libdbengine.so");
    ASSERT_TRUE(QDir().mkpath(folder));
    // The "marks" variant is copied, so the module's path is the planted folder's rather than one
    // under STUB_ENGINES_DIR.
    ASSERT_TRUE(QFile::copy(stubFolder("marks") + QStringLiteral("libdbengine.so"), module));
    const uid_t other = unusedUid();
    if (c.givenAway) {
        // Gives the module to the unused uid with group 0; only root may do this, hence the skip
        // above.
        ASSERT_EQ(::chown(QFile::encodeName(module).constData(), other, 0), 0);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.folderMode), 0);

    EngineLoader loader({folder});
    testing::internal::CaptureStderr();
    const auto error = raised<EDBEngineError>([&] { loader.Engine(); });
    const int code = error ? error->code() : 0;
    const QString said = QString::fromStdString(testing::internal::GetCapturedStderr());
    const bool loads = !c.reason;
    // The mark exists exactly when the module loads: a refused module must be turned away before
    // it is loaded, because loading alone would run its code.
    EXPECT_EQ(QFile::exists(mark), loads);
    EXPECT_EQ(loader.IsLoaded(), loads);
    EXPECT_EQ(code, loads ? 0 : 0x2504);
    // For WorldWritableFolder this builds "Engine module <folder>/libdbengine.so is not loaded:
    // <folder> is writable by every user (mode 0777)" with the real paths and a line end; a module
    // that loads prints nothing.
    const QString expected =
        loads ? QString()
              : QStringLiteral("Engine module %1 is not loaded: %2\n")
                    .arg(module,
                         QString::fromUtf8(c.reason)
                             .replace(QStringLiteral("<folder>"), folder)
                             .replace(QStringLiteral("<module>"), module)
                             .replace(QStringLiteral("<other>"), QString::number(other))
                             .replace(QStringLiteral("<user>"), QString::number(::geteuid())));
    EXPECT_EQ(said, expected);
}

// A sticky world-writable folder is accepted when its module belongs to the running user
// (RootsStickyFolder, run as root), while the same folder with a module owned by another uid is
// refused; plain 0777 and 0775 folders are refused.
INSTANTIATE_TEST_SUITE_P(
    Folders, PlantedModuleTest,
    testing::Values(PlantCase{"OwnFolder", 0755, false, nullptr},
                    PlantCase{"RootsStickyFolder", 01777, false, nullptr},
                    PlantCase{"WorldWritableFolder", 0777, false,
                              "<folder> is writable by every user (mode 0777)"},
                    PlantCase{"GroupWritableFolder", 0775, false,
                              "<folder> is writable by its group (mode 0775)"},
                    PlantCase{"OthersModuleInRootsStickyFolder", 01777, true,
                              "<module> is owned by user <other>, not by root or by "
                              "the user running the program (<user>)"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
