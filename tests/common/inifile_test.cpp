/*
 * Tests the settings-file reader and writer. ReadString finds a key in a section of a cp1251 file,
 * comparing names without case and letting the first match win, and returns the default for
 * anything unreadable. WriteString changes only the bytes it must and keeps the file's mode and
 * any symbolic link; on failure it raises and leaves file and folder as they were. IniFileTest
 * writes and reads the file as raw bytes in a temporary folder. Parameter tables drive the read
 * rules, the write rules, links out of a read-only program folder and failing writes.
 */
#include "inifile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "cp1251.h"
#include "exceptions.h"
#include "raised.h"

namespace {

// A temporary folder with helpers to write and read the settings file as bytes.
class IniFileTest : public testing::Test
{
protected:
    // Every helper defaults to the same file name, so tests that pass none all work on one file.
    QString path(const char *name = "fonvik.ini") const
    {
        return m_dir.filePath(QString::fromLatin1(name));
    }

    void write(const QByteArray &bytes, const char *name = "fonvik.ini") const
    {
        QFile f(path(name));
        // An ASSERT in a void helper only leaves the helper; the calling test goes on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    QByteArray read(const char *name = "fonvik.ini") const
    {
        QFile f(path(name));
        // A file that cannot be opened reads as "<missing>", so it differs from an empty file.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // The names the folder holds, so that a failed write is seen to leave no temporary file.
    QStringList entries() const
    {
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir m_dir;
};

struct ReadCase
{
    const char *name;
    QByteArray file; // "<none>": no file at all
    QString section;
    QString key;
    QString expected;
};

void PrintTo(const ReadCase &c, std::ostream *os)
{
    *os << c.name;
}

class IniReadTest : public IniFileTest, public testing::WithParamInterface<ReadCase>
{
};

// Differs from every value a present key yields, so PresentEmpty's empty string is told apart from
// a key that was not found.
const QString kDefault = QStringLiteral("<default>");

TEST_P(IniReadTest, ReadsByTheRules)
{
    const ReadCase &c = GetParam();
    if (c.file != "<none>")
        write(c.file);
    // A fresh object per case, reading the file the case just wrote.
    EXPECT_EQ(TIniFile(path()).ReadString(c.section, c.key, kDefault), c.expected);
}

const QString P = QStringLiteral("param");
const QString B = QStringLiteral("base");
// Name has a capital, so writing it shows that the key keeps the caller's spelling while a read
// with "name" still finds it.
const QString N = QStringLiteral("Name");

// Blanks around section and key names and before the value are dropped, but a trailing blank in
// the value stays; quotes stay, and only the first = splits. Lines starting with ; or # are
// comments. Only the first matching section is searched, so in FirstSectionWins the base in the
// second [param] is never seen; within a section the first key wins. A key before any header
// belongs to no section, and a header without ] opens none. A leading byte order mark is skipped,
// a value ends at a NUL byte, and lines of stray bytes are passed over.
INSTANTIATE_TEST_SUITE_P(
    Rules, IniReadTest,
    testing::Values(
        ReadCase{"MissingFile", "<none>", P, B, kDefault},
        ReadCase{"EmptyFile", "", P, B, kDefault},
        ReadCase{"MissingSection", "[other]\nbase=/x/\n", P, B, kDefault},
        ReadCase{"MissingKey", "[param]\nname=A\n", P, B, kDefault},
        ReadCase{"Present", "[param]\nbase=/data/\n", P, B, QStringLiteral("/data/")},
        ReadCase{"PresentEmpty", "[param]\nbase=\n", P, B, QString()},
        ReadCase{"UpperCaseNames", "[PARAM]\nBASE=/d/\nNAME=Org\n", P, N, QStringLiteral("Org")},
        ReadCase{"CyrillicNamesIgnoreCase", "[\xCF\xE0\xF0\xE0\xEC]\n\xCA\xEB\xFE\xF7=1\n",
                 QStringLiteral("пАРАМ"), QStringLiteral("КЛЮЧ"), QStringLiteral("1")},
        ReadCase{"Cp1251Value", "[param]\nname=\xCE\xCE\xCE \xAB\xD0\xEE\xEC\xE0\xF8\xEA\xE0\xBB\n",
                 P, N, QStringLiteral("ООО «Ромашка»")},
        ReadCase{"BlanksAroundNamesAndEquals", "  [ param ]  \n\t base \t=  /d/ \n", P, B,
                 QStringLiteral("/d/ ")},
        ReadCase{"QuotesKept", "[param]\nname=\"A\"\n", P, N, QStringLiteral("\"A\"")},
        ReadCase{"ValueWithEquals", "[param]\nname=a=b\n", P, N, QStringLiteral("a=b")},
        ReadCase{"CrLf", "[param]\r\nbase=/d/\r\nname=X\r\n", P, B, QStringLiteral("/d/")},
        ReadCase{"NoFinalLineEnd", "[param]\nbase=/d/", P, B, QStringLiteral("/d/")},
        ReadCase{"CommentsIgnored", "[param]\n;base=/a/\n#base=/b/\nbase=/c/\n", P, B,
                 QStringLiteral("/c/")},
        ReadCase{"FirstKeyWins", "[param]\nbase=/1/\nBASE=/2/\n", P, B, QStringLiteral("/1/")},
        ReadCase{"FirstSectionWins", "[param]\nname=A\n[x]\n[param]\nbase=/2/\n", P, B, kDefault},
        ReadCase{"KeyBeforeAnySection", "base=/0/\n[param]\n", P, B, kDefault},
        ReadCase{"ByteOrderMarkSkipped", "\xEF\xBB\xBF[param]\nbase=/d/\n", P, B,
                 QStringLiteral("/d/")},
        ReadCase{"UnclosedHeaderIsNoSection", "[param\nbase=/d/\n", P, B, kDefault},
        ReadCase{"KeyOfOtherSectionNotSeen", "[param]\n[other]\nbase=/d/\n", P, B, kDefault},
        ReadCase{"ValueEndsAtNul", QByteArray("[param]\nbase=/a\0b/\n", 19), P, B,
                 QStringLiteral("/a")},
        ReadCase{"NulBytesElsewhere", QByteArray("\0\0\n[param]\n\0=1\nbase=/d/\n", 24), P, B,
                 QStringLiteral("/d/")},
        ReadCase{"BinaryGarbage",
                 QByteArray("\xFF\xFE[\x01\x02]\n=\n[\n]\n\r\r\r\n[param]\nbase=/d/\n"), P, B,
                 QStringLiteral("/d/")}),
    [](const testing::TestParamInfo<ReadCase> &info) { return info.param.name; });

TEST_F(IniFileTest, LongValuesAreCutAfter2047Characters)
{
    // 3000 characters, more than the limit, with a key on the next line that must still be found.
    const QByteArray value(3000, 'x');
    write("[param]\nname=" + value + "\nbase=/d/\n");
    const TIniFile ini(path());
    // Only the first 2047 characters are returned; the rest of the line is dropped, not read as a
    // new line.
    EXPECT_EQ(ini.ReadString(P, N, kDefault), QString(2047, u'x'));
    EXPECT_EQ(ini.ReadString(P, B, kDefault), QStringLiteral("/d/"));
}

TEST_F(IniFileTest, ATenMegabyteLineReadsByTheSameRules)
{
    // Ten-mebibyte lines: one with no = at all and one value of that length; both must be passed
    // by the same rules, with the value still cut to 2047.
    QByteArray garbage(10 * 1024 * 1024, 'g');
    write("[param]\n" + garbage + "\nname=" + garbage + "\nbase=/d/\n");
    const TIniFile ini(path());
    EXPECT_EQ(ini.ReadString(P, B, kDefault), QStringLiteral("/d/"));
    EXPECT_EQ(ini.ReadString(P, N, kDefault).size(), 2047);
}

TEST_F(IniFileTest, PathsThatAreNoReadableFileReadAsMissing)
{
    // A folder named like the file, a path through a missing folder and a mode-0 file all yield
    // the default, never an error.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("folder.ini")));
    EXPECT_EQ(TIniFile(path("folder.ini")).ReadString(P, B, kDefault), kDefault);
    EXPECT_EQ(TIniFile(path("nofolder/fonvik.ini")).ReadString(P, B, kDefault), kDefault);

    write("[param]\nbase=/d/\n");
    ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0), 0); // unreadable, root included
    EXPECT_EQ(TIniFile(path()).ReadString(P, B, kDefault), kDefault);
}

TEST_F(IniFileTest, CreatingTheObjectTouchesNoFile)
{
    {
        TIniFile ini(path());
        EXPECT_EQ(ini.FileName(), path());
    }
    // Constructing the object and asking its name leave the folder empty, so nothing is created
    // before a write.
    EXPECT_TRUE(entries().isEmpty());
}

struct WriteCase
{
    const char *name;
    QByteArray before; // "<none>": no file at all
    QString section;
    QString key;
    QString value;
    // The exact bytes the file must hold after the write.
    QByteArray after;
};

void PrintTo(const WriteCase &c, std::ostream *os)
{
    *os << c.name;
}

class IniWriteTest : public IniFileTest, public testing::WithParamInterface<WriteCase>
{
};

TEST_P(IniWriteTest, ChangesOnlyWhatItMust)
{
    const WriteCase &c = GetParam();
    if (c.before != "<none>")
        write(c.before);
    TIniFile ini(path());
    ini.WriteString(c.section, c.key, c.value);
    EXPECT_EQ(read(), c.after);
    // Reading back gives the value cut to kMaxValueLength, though LongValueWrittenWhole shows the
    // file holds all of it.
    EXPECT_EQ(ini.ReadString(c.section, c.key, kDefault), c.value.left(TIniFile::kMaxValueLength));
    EXPECT_EQ(entries(), QStringList{QStringLiteral("fonvik.ini")}); // no temporary file left
}

// A file as a person might write it: CRLF line ends, comments and blank lines, the same key in an
// earlier section, an upper-case header with a spaced upper-case key, and a last line with no line
// end.
const QByteArray kHandWritten = "; settings of the telephone directory\r\n"
                                "\r\n"
                                "[Other]\r\n"
                                "base=/not/this/\r\n"
                                "\r\n"
                                "[PARAM]\r\n"
                                "# the folder of the table\r\n"
                                "BASE = /old/\r\n"
                                "colour=blue\r\n"
                                "\r\n"
                                "[more]\r\n"
                                "x=1";

// A new file or section gets LF line ends. A new key goes straight after the section's last key,
// before any blank line, and an unended last line gets a line end first. A replaced value keeps
// the rest of the line, as BASE = /new/ shows; a new key takes the CRLF of the file it joins, and
// of repeated keys only the first is replaced. Values are stored in cp1251 and written whole,
// whatever their length.
INSTANTIATE_TEST_SUITE_P(
    Rules, IniWriteTest,
    testing::Values(
        WriteCase{"NewFile", "<none>", P, B, QStringLiteral("/d/"), "[param]\nbase=/d/\n"},
        WriteCase{"EmptyFile", "", P, B, QString(), "[param]\nbase=\n"},
        WriteCase{"NewKeyAfterLastKey", "[param]\nbase=/d/\n\n[x]\n", P, N, QStringLiteral("Org"),
                  "[param]\nbase=/d/\nName=Org\n\n[x]\n"},
        WriteCase{"NewKeyAfterHeader", "[param]\n\n[x]\n", P, B, QStringLiteral("/d/"),
                  "[param]\nbase=/d/\n\n[x]\n"},
        WriteCase{"NewSectionAfterUnendedLine", "[x]\ny=1", P, B, QStringLiteral("/d/"),
                  "[x]\ny=1\n[param]\nbase=/d/\n"},
        WriteCase{"NewKeyAfterUnendedLine", "[param]\nbase=/d/", P, N, QStringLiteral("A"),
                  "[param]\nbase=/d/\nName=A\n"},
        WriteCase{"ReplacedInPlaceKeepingOtherBytes", kHandWritten, P, B, QStringLiteral("/new/"),
                  QByteArray(kHandWritten).replace("BASE = /old/", "BASE = /new/")},
        WriteCase{
            "NewKeyUsesTheFilesCrLf", kHandWritten, P, N, QStringLiteral("Org"),
            QByteArray(kHandWritten).replace("colour=blue\r\n", "colour=blue\r\nName=Org\r\n")},
        WriteCase{"EmptyValueReplaces", "[param]\nName=Old\n", P, N, QString(), "[param]\nName=\n"},
        WriteCase{"FirstOfRepeatedKeysReplaced", "[param]\nbase=/1/\nbase=/2/\n", P, B,
                  QStringLiteral("/3/"), "[param]\nbase=/3/\nbase=/2/\n"},
        WriteCase{"Cp1251Bytes", "<none>", P, N, QStringLiteral("Телефоны"),
                  "[param]\nName=\xD2\xE5\xEB\xE5\xF4\xEE\xED\xFB\n"},
        WriteCase{"LongValueWrittenWhole", "<none>", P, N, QString(3000, u'y'),
                  "[param]\nName=" + QByteArray(3000, 'y') + "\n"}),
    [](const testing::TestParamInfo<WriteCase> &info) { return info.param.name; });

// Two writes to a new file: the first makes the section and the second adds Name after base, with
// its value stored in cp1251.
TEST_F(IniFileTest, TheEditorsSaveWritesBaseThenName)
{
    TIniFile ini(path());
    ini.WriteString(P, B, QStringLiteral("/data/"));
    ini.WriteString(P, N, QStringLiteral("Завод"));
    EXPECT_EQ(read(), "[param]\nbase=/data/\nName=\xC7\xE0\xE2\xEE\xE4\n");
    // The viewer reads the editor's "Name" as "name".
    EXPECT_EQ(TIniFile(path()).ReadString(P, QStringLiteral("name"), kDefault),
              QStringLiteral("Завод"));
}

TEST_F(IniFileTest, AWriteKeepsTheFilesMode)
{
    write("[param]\nbase=/d/\n");
    const QByteArray name = QFile::encodeName(path());
    ASSERT_EQ(::chmod(name.constData(), 0640), 0);
    TIniFile(path()).WriteString(P, B, QStringLiteral("/e/"));
    struct stat st
    {
    };
    ASSERT_EQ(::stat(name.constData(), &st), 0);
    // The 07777 mask keeps the permission and special bits and drops the file-type bits, so the
    // rewritten file must still be 0640 rather than carry a new file's default mode.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(IniFileTest, AWriteThroughASymbolicLinkReplacesItsTarget)
{
    write("[param]\nbase=/d/\n", "real.ini");
    // The settings path becomes a symbolic link to real.ini.
    ASSERT_TRUE(QFile::link(path("real.ini"), path()));
    TIniFile(path()).WriteString(P, B, QStringLiteral("/e/"));
    // The write went through the link: the link is still a link, and real.ini holds the new value.
    EXPECT_TRUE(QFileInfo(path()).isSymLink());
    EXPECT_EQ(read("real.ini"), "[param]\nbase=/e/\n");
}

// The settings file as a link from the program folder into a folder of its own, where the
// people who edit the directory may write; the program folder itself stays read-only.
struct LinkCase
{
    const char *name;
    const char *linkText;    // what the link holds; "<var>" stands for the data folder's path
    QByteArray targetBefore; // "<none>": the link dangles
};

void PrintTo(const LinkCase &c, std::ostream *os)
{
    *os << c.name;
}

class IniLinkTest : public IniFileTest, public testing::WithParamInterface<LinkCase>
{
protected:
    void SetUp() override
    {
        // The opt folder holds the link, as a program folder would, and the var folder is the data
        // folder it points into.
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("opt/fonvik")));
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("var/fonvik")));
    }
    void TearDown() override
    {
        // Let QTemporaryDir remove what a test made read-only.
        ::chmod(QFile::encodeName(path("opt/fonvik")).constData(), 0755);
        ::chmod(QFile::encodeName(path("var/fonvik")).constData(), 0755);
    }
    QString link() const { return path("opt/fonvik/fonvik.ini"); }
    QString target() const { return path("var/fonvik/fonvik.ini"); }
    // Makes the link in the opt folder holding the given text, with <var> replaced by the data
    // folder's absolute path; relative texts are kept as given.
    void makeLink(const char *text) const
    {
        QString to = QString::fromUtf8(text);
        to.replace(QStringLiteral("<var>"), path("var/fonvik"));
        ASSERT_EQ(
            ::symlink(QFile::encodeName(to).constData(), QFile::encodeName(link()).constData()), 0);
    }
    QByteArray linkText() const
    {
        // readlink adds no NUL, so exactly n bytes are taken; a failure gives "<no link>".
        char buffer[4096];
        const ssize_t n = ::readlink(QFile::encodeName(link()).constData(), buffer, sizeof buffer);
        return n < 0 ? QByteArray("<no link>") : QByteArray(buffer, n);
    }
    QStringList entriesOf(const char *folder) const
    {
        return QDir(path(folder))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
};

TEST_P(IniLinkTest, AWriteGoesToTheTargetAndKeepsTheLink)
{
    const LinkCase &c = GetParam();
    if (c.targetBefore != "<none>")
        write(c.targetBefore, "var/fonvik/fonvik.ini");
    makeLink(c.linkText);
    // The link's text is kept to show that the writes leave the link itself untouched, relative
    // text included.
    const QByteArray before = linkText();
    // The program folder may not be written, as when the programs are installed.
    ASSERT_EQ(::chmod(QFile::encodeName(path("opt/fonvik")).constData(), 0555), 0);

    TIniFile ini(link());
    // Two writes through the link: the folder holding it is read-only, so both must change the
    // target in the data folder.
    ini.WriteString(P, B, QStringLiteral("/srv/fonvik/"));
    ini.WriteString(P, N, QStringLiteral("Завод"));

    EXPECT_TRUE(QFileInfo(link()).isSymLink());
    EXPECT_EQ(linkText(), before);
    EXPECT_EQ(read("var/fonvik/fonvik.ini"),
              "[param]\nbase=/srv/fonvik/\nName=\xC7\xE0\xE2\xEE\xE4\n");
    EXPECT_EQ(TIniFile(link()).ReadString(P, N, kDefault), QStringLiteral("Завод"));
    // No temporary file stays behind in either folder.
    EXPECT_EQ(entriesOf("opt/fonvik"), QStringList{QStringLiteral("fonvik.ini")});
    EXPECT_EQ(entriesOf("var/fonvik"), QStringList{QStringLiteral("fonvik.ini")});
}

// The relative text climbs two folders from the link's own folder to reach the data folder; a
// dangling link gets its target created by the first write.
INSTANTIATE_TEST_SUITE_P(
    Links, IniLinkTest,
    testing::Values(LinkCase{"AbsoluteLinkToAnotherFolder", "<var>/fonvik.ini", "[param]\nbase=\n"},
                    LinkCase{"RelativeLinkToAnotherFolder", "../../var/fonvik/fonvik.ini",
                             "[param]\nbase=\n"},
                    LinkCase{"DanglingLinkMakesItsTarget", "<var>/fonvik.ini", "<none>"}),
    [](const testing::TestParamInfo<LinkCase> &info) { return info.param.name; });

TEST_F(IniLinkTest, ALinkThatCannotBeWrittenThroughRaisesAndChangesNothing)
{
    // The message names the path the object was given, the link, not its target.
    const QString expected = QStringLiteral("Unable to write to ") + link();
    auto expectRefused = [&](const char *what) {
        EXPECT_EQ(raisedMessage<EIniFileException>(
                      [&] { TIniFile(link()).WriteString(P, B, QStringLiteral("/e/")); }),
                  expected)
            << what;
        EXPECT_TRUE(QFileInfo(link()).isSymLink()) << what;
    };

    // The target's folder may not be written.
    write("[param]\nbase=/d/\n", "var/fonvik/fonvik.ini");
    makeLink("<var>/fonvik.ini");
    // With the data folder read-only the target cannot be replaced, so the write must fail and
    // leave no temporary file beside it.
    ASSERT_EQ(::chmod(QFile::encodeName(path("var/fonvik")).constData(), 0555), 0);
    expectRefused("read-only target folder");
    EXPECT_EQ(read("var/fonvik/fonvik.ini"), "[param]\nbase=/d/\n");
    EXPECT_EQ(entriesOf("var/fonvik"), QStringList{QStringLiteral("fonvik.ini")});
    // Restored so the next sub-case can remove and remake things in this folder.
    ASSERT_EQ(::chmod(QFile::encodeName(path("var/fonvik")).constData(), 0755), 0);

    // The link dangles into a folder that does not exist.
    ASSERT_TRUE(QFile::remove(link()));
    makeLink("<var>/missing/fonvik.ini");
    expectRefused("missing target folder");
    // A dangling link into a missing folder is refused, and that folder is not created.
    EXPECT_FALSE(QFileInfo::exists(path("var/fonvik/missing")));

    // Links in a loop name no file.
    ASSERT_TRUE(QFile::remove(link()));
    // A relative link holding its own name points at itself, so resolving it never ends in a file.
    makeLink("fonvik.ini");
    expectRefused("loop");
    EXPECT_EQ(entriesOf("opt/fonvik"), QStringList{QStringLiteral("fonvik.ini")});
}

struct FailCase
{
    const char *name;
    const char *file; // the path written to, inside the temporary folder
    QString key;
    QString value;
};

void PrintTo(const FailCase &c, std::ostream *os)
{
    *os << c.name;
}

class IniWriteFailTest : public IniFileTest, public testing::WithParamInterface<FailCase>
{
};

TEST_P(IniWriteFailTest, RaisesAndLeavesTheFileAsItWas)
{
    const FailCase &c = GetParam();
    const QByteArray before = "; keep me\n[param]\nbase=/d/\n";
    write(before);
    const QByteArray name = QFile::encodeName(path());
    // ReadOnlyFile makes the file 0444; every other case keeps it writable, so their failure must
    // come from the path or the value.
    ASSERT_EQ(::chmod(name.constData(), std::string(c.name) == "ReadOnlyFile" ? 0444 : 0644), 0);
    // folder.ini is made for every case, so entriesBefore is the same each time and PathIsAFolder
    // has a folder to hit.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("folder.ini")));
    const QStringList entriesBefore = entries();

    const QString target = path(c.file);
    // The message names the path written to, as given.
    EXPECT_EQ(
        raisedMessage<EIniFileException>([&] { TIniFile(target).WriteString(P, c.key, c.value); }),
        QStringLiteral("Unable to write to ") + target);
    EXPECT_EQ(read(), before);
    // No temporary file may remain beside the file.
    EXPECT_EQ(entries(), entriesBefore);
}

// A line break or carriage return in a value, an = in a key, or an empty key is refused before
// anything is written; written out, "/e/\n[x]" would add a line that opens a new section.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniWriteFailTest,
    testing::Values(FailCase{"ReadOnlyFile", "fonvik.ini", B, QStringLiteral("/e/")},
                    FailCase{"PathIsAFolder", "folder.ini", B, QStringLiteral("/e/")},
                    FailCase{"MissingFolder", "missing/fonvik.ini", B, QStringLiteral("/e/")},
                    FailCase{"LineBreakInValue", "fonvik.ini", B, QStringLiteral("/e/\n[x]")},
                    FailCase{"CarriageReturnInValue", "fonvik.ini", B, QStringLiteral("/e/\r")},
                    FailCase{"EqualsInKey", "fonvik.ini", QStringLiteral("a=b"),
                             QStringLiteral("1")},
                    FailCase{"EmptyKey", "fonvik.ini", QString(), QStringLiteral("1")}),
    [](const testing::TestParamInfo<FailCase> &info) { return info.param.name; });

TEST_F(IniFileTest, AFileThatCannotBeReadIsNotReplaced)
{
    write("[param]\nbase=/d/\nother=keep\n");
    const QByteArray name = QFile::encodeName(path());
    // 0200 lets the file be written but not read, so the writer cannot keep the lines it would not
    // change and must refuse; other=keep shows the file is intact.
    ASSERT_EQ(::chmod(name.constData(), 0200), 0); // write-only
    EXPECT_EQ(raisedMessage<EIniFileException>(
                  [&] { TIniFile(path()).WriteString(P, B, QStringLiteral("/e/")); }),
              QStringLiteral("Unable to write to ") + path());
    ASSERT_EQ(::chmod(name.constData(), 0644), 0);
    EXPECT_EQ(read(), "[param]\nbase=/d/\nother=keep\n");
}

} // namespace
