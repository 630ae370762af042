/*
 * Lays out modules in a temporary folder with chosen owners, modes, links and file types, runs
 * SafePath::check on them for kUser, and compares the verdict's real path, safe flag, reason text
 * and culprit with what each case expects. Every file and folder is made through the fixture,
 * whose give chowns and then chmods it. ModeTest varies the owner and mode of either the module or
 * its folder, and the plain tests cover links, folders further up, a pipe and a missing file.
 * Every test is skipped unless it runs as root.
 */
#include "safepath.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "qstringprinter.h"

namespace {

// Uids that name nobody on this machine: the user the check is made for, and another one.
uid_t unusedUid(uid_t from)
{
    // getpwuid returns null once no passwd entry has this uid, so the loop stops at the first free
    // uid at or above from.
    while (::getpwuid(from))
        ++from;
    return from;
}
const uid_t kUser = unusedUid(40000);
// Starting above kUser keeps the two uids distinct, and kUser is initialised first because it is
// defined earlier in this file.
const uid_t kOther = unusedUid(kUser + 1);

const QString kModule = QStringLiteral("libdbengine.so");

enum class Owner { Root, User, Other };

uid_t uidOf(Owner owner)
{
    switch (owner) {
    case Owner::Root:
        return 0;
    case Owner::User:
        return kUser;
    case Owner::Other:
        return kOther;
    }
    // Only reached with a value outside the three enumerators; it keeps the function from ending
    // without a return.
    return 0;
}

// Each test gets a temporary folder (root's, 0700, in /tmp, which is root's with the sticky
// bit), and makes files and folders in it with the owners and modes it needs.
class SafePathTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Without root, chown to kUser or kOther fails, so give would fail in every test.
        if (::geteuid() != 0)
            GTEST_SKIP() << "giving files to other users needs root";
        ASSERT_TRUE(m_dir.isValid());
    }

    QString at(const QString &relative) const { return m_dir.filePath(relative); }

    // mkpath also makes missing parents, but only the last folder gets the mode and owner, so
    // tests make each parent themselves first.
    QString folder(const QString &relative, mode_t mode = 0755, Owner owner = Owner::Root)
    {
        const QString path = at(relative);
        // EXPECT rather than ASSERT, because ASSERT can only be used in a function returning void.
        EXPECT_TRUE(QDir().mkpath(path));
        give(path, mode, owner);
        return path;
    }

    QString file(const QString &relative, mode_t mode = 0644, Owner owner = Owner::Root)
    {
        const QString path = at(relative);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        give(path, mode, owner);
        return path;
    }

    QString link(const QString &relative, const QString &target)
    {
        const QString path = at(relative);
        EXPECT_EQ(
            ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()),
            0);
        return path;
    }

    // ASSERT here returns from give only; the test goes on, with the failure recorded. The group
    // is always 0.
    static void give(const QString &path, mode_t mode, Owner owner)
    {
        const QByteArray name = QFile::encodeName(path);
        ASSERT_EQ(::chown(name.constData(), uidOf(owner), 0), 0);
        // After chown, which clears the set-id bits but not the sticky bit.
        ASSERT_EQ(::chmod(name.constData(), mode), 0);
    }

    QTemporaryDir m_dir;
};

// ---- Owners and modes of the module and of its folder ------------------------------------

enum class Target { File, Folder };
// Which reason the verdict must give: none, a foreign owner, group write or world write.
enum class Expect { Safe, Owner, Group, World };

struct ModeCase
{
    // The case names below rely on this field's layout together with Owner and mode.
    Target target; // which of the two gets the owner and the mode; the other is root's, safe
    Owner owner;
    mode_t mode;
    Expect expect;
};

// Builds a gtest-legal name such as "FileOther1777" for File, Other, 01777, or "FolderRoot0644";
// the owners array must keep the order of Owner.
std::string caseName(const ModeCase &c)
{
    static const char *const owners[] = {"Root", "User", "Other"};
    // Room for four octal digits and the terminator; any mode up to 07777 fits.
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", unsigned(c.mode));
    return std::string(c.target == Target::File ? "File" : "Folder") + owners[int(c.owner)] + mode;
}

void PrintTo(const ModeCase &c, std::ostream *os)
{
    *os << caseName(c);
}

class ModeTest : public SafePathTest, public testing::WithParamInterface<ModeCase>
{
};

TEST_P(ModeTest, OwnerAndWriteBits)
{
    const ModeCase &c = GetParam();
    const bool onFile = c.target == Target::File;
    // With the module as target, the folder is root's 0755; otherwise the folder takes the case's
    // owner and mode.
    const QString lib =
        folder(QStringLiteral("lib"), onFile ? 0755 : c.mode, onFile ? Owner::Root : c.owner);
    const QString module = file(QStringLiteral("lib/") + kModule, onFile ? c.mode : 0644,
                                onFile ? c.owner : Owner::Root);
    const QString target = onFile ? module : lib;
    char mode[8];
    // The same "%04o" spelling the reason must carry: 0775 gives "0775", 01777 gives "1777".
    std::snprintf(mode, sizeof mode, "%04o", unsigned(c.mode));

    // kUser is passed as the user running the program, which is why modules and folders owned by
    // User pass.
    const SafePath::Verdict v = SafePath::check(module, kUser);
    // No link is involved, so the real path is the module's own path even when the verdict is
    // unsafe.
    EXPECT_EQ(v.realPath, module);
    EXPECT_EQ(v.safe(), c.expect == Expect::Safe);
    QString reason;
    switch (c.expect) {
    case Expect::Safe:
        break;
    case Expect::Owner:
        // The reason names the foreign owner and the running user by numeric uid, not by name.
        reason = QStringLiteral("%1 is owned by user %2, not by root or by the user running the "
                                "program (%3)")
                     .arg(target)
                     .arg(kOther)
                     .arg(kUser);
        break;
    case Expect::Group:
        reason = QStringLiteral("%1 is writable by its group (mode %2)").arg(target, mode);
        break;
    case Expect::World:
        reason = QStringLiteral("%1 is writable by every user (mode %2)").arg(target, mode);
        break;
    }
    EXPECT_EQ(v.reason, reason);
    // A safe verdict carries an empty culprit; an unsafe one names whichever of the module or
    // folder was given the case.
    EXPECT_EQ(v.culprit, c.expect == Expect::Safe ? QString() : target);
}

using enum Target;
using enum Owner;
using E = Expect;

// Two targets, three owners and seven modes give 42 cases. A foreign owner is reported whatever
// the mode, and 0666 or 0777, writable by group as well, reports World. A root folder at 0644
// passes, so the search bit is not asked for.
INSTANTIATE_TEST_SUITE_P(
    Modes, ModeTest,
    testing::Values(
        // The module: its owner and no write for group or others; the sticky bit is no excuse.
        ModeCase{File, Root, 0644, E::Safe}, ModeCase{File, Root, 0664, E::Group},
        ModeCase{File, Root, 0666, E::World}, ModeCase{File, Root, 0755, E::Safe},
        ModeCase{File, Root, 0775, E::Group}, ModeCase{File, Root, 0777, E::World},
        ModeCase{File, Root, 01777, E::World}, //
        ModeCase{File, User, 0644, E::Safe}, ModeCase{File, User, 0664, E::Group},
        ModeCase{File, User, 0666, E::World}, ModeCase{File, User, 0755, E::Safe},
        ModeCase{File, User, 0775, E::Group}, ModeCase{File, User, 0777, E::World},
        ModeCase{File, User, 01777, E::World}, //
        ModeCase{File, Other, 0644, E::Owner}, ModeCase{File, Other, 0664, E::Owner},
        ModeCase{File, Other, 0666, E::Owner}, ModeCase{File, Other, 0755, E::Owner},
        ModeCase{File, Other, 0775, E::Owner}, ModeCase{File, Other, 0777, E::Owner},
        ModeCase{File, Other, 01777, E::Owner},
        // Its folder: the same, except that root's sticky folder (as /tmp) passes.
        ModeCase{Folder, Root, 0644, E::Safe}, ModeCase{Folder, Root, 0664, E::Group},
        ModeCase{Folder, Root, 0666, E::World}, ModeCase{Folder, Root, 0755, E::Safe},
        ModeCase{Folder, Root, 0775, E::Group}, ModeCase{Folder, Root, 0777, E::World},
        ModeCase{Folder, Root, 01777, E::Safe}, //
        ModeCase{Folder, User, 0644, E::Safe}, ModeCase{Folder, User, 0664, E::Group},
        ModeCase{Folder, User, 0666, E::World}, ModeCase{Folder, User, 0755, E::Safe},
        ModeCase{Folder, User, 0775, E::Group}, ModeCase{Folder, User, 0777, E::World},
        ModeCase{Folder, User, 01777, E::World}, //
        ModeCase{Folder, Other, 0644, E::Owner}, ModeCase{Folder, Other, 0664, E::Owner},
        ModeCase{Folder, Other, 0666, E::Owner}, ModeCase{Folder, Other, 0755, E::Owner},
        ModeCase{Folder, Other, 0775, E::Owner}, ModeCase{Folder, Other, 0777, E::Owner},
        ModeCase{Folder, Other, 01777, E::Owner}),
    [](const auto &info) { return caseName(info.param); });

// ---- Links, folders further up, what is not a module ----------------------------------------

TEST_F(SafePathTest, LinkToASafePlaceIsCheckedAndLoadedThere)
{
    // The module lives in real and lib holds only a link to it; the verdict's real path is the
    // link's target.
    folder(QStringLiteral("real"));
    const QString real = file(QStringLiteral("real/") + kModule);
    folder(QStringLiteral("lib"));
    const QString linked = link(QStringLiteral("lib/") + kModule, real);
    const SafePath::Verdict v = SafePath::check(linked, kUser);
    EXPECT_TRUE(v.safe()) << v.reason.toStdString();
    EXPECT_EQ(v.realPath, real);
}

// The link sits in a safe folder, but its target's folder is world-writable, and that folder is
// the culprit.
TEST_F(SafePathTest, LinkToAnUnsafePlaceFailsThere)
{
    const QString open = folder(QStringLiteral("open"), 0777);
    const QString real = file(QStringLiteral("open/") + kModule);
    folder(QStringLiteral("lib"));
    const QString linked = link(QStringLiteral("lib/") + kModule, real);
    const SafePath::Verdict v = SafePath::check(linked, kUser);
    EXPECT_FALSE(v.safe());
    EXPECT_EQ(v.realPath, real);
    EXPECT_EQ(v.culprit, open);
    EXPECT_EQ(v.reason, open + QStringLiteral(" is writable by every user (mode 0777)"));
}

// The configured folder is itself a link, into a folder that others may write.
TEST_F(SafePathTest, LinkedFolderIntoAnUnsafePlaceFailsThere)
{
    // Here the folder, not the module, is the link; the verdict names the folder it leads to, not
    // lib.
    const QString open = folder(QStringLiteral("open"), 0775);
    file(QStringLiteral("open/") + kModule);
    link(QStringLiteral("lib"), open);
    // The "lib/" path ends in a slash, so kModule can be appended directly.
    const SafePath::Verdict v = SafePath::check(at(QStringLiteral("lib/")) + kModule, kUser);
    EXPECT_EQ(v.culprit, open);
    EXPECT_EQ(v.reason, open + QStringLiteral(" is writable by its group (mode 0775)"));
}

// Only what is loaded counts: a link that others may replace leads, when checked, to a
// safe file, and the real path is the one loaded.
TEST_F(SafePathTest, LinkInAnUnsafeFolderToASafeFileLoadsTheSafeFile)
{
    // The link itself sits in a world-writable folder, yet the verdict is safe because the
    // resolved path passes.
    folder(QStringLiteral("real"));
    const QString real = file(QStringLiteral("real/") + kModule);
    folder(QStringLiteral("open"), 0777);
    const SafePath::Verdict v =
        SafePath::check(link(QStringLiteral("open/") + kModule, real), kUser);
    EXPECT_TRUE(v.safe()) << v.reason.toStdString();
    EXPECT_EQ(v.realPath, real);
}

// Every folder up to "/" counts, not only the module's own.
TEST_F(SafePathTest, UnsafeFolderFurtherUpFails)
{
    // shared is both foreign-owned and group-writable; the owner reason is the one reported, as in
    // the mode cases.
    const QString shared = folder(QStringLiteral("shared"), 0770, Owner::Other);
    folder(QStringLiteral("shared/fonvik"));
    folder(QStringLiteral("shared/fonvik/dll"));
    const QString module = file(QStringLiteral("shared/fonvik/dll/") + kModule);
    const SafePath::Verdict v = SafePath::check(module, kUser);
    EXPECT_EQ(v.culprit, shared);
    EXPECT_EQ(v.reason, QStringLiteral("%1 is owned by user %2, not by root or by the user "
                                       "running the program (%3)")
                            .arg(shared)
                            .arg(kOther)
                            .arg(kUser));
}

// A root-owned sticky folder passes, and so does a User-owned folder inside it; a folder of
// kOther's inside it is the culprit.
TEST_F(SafePathTest, RootsStickyFolderPassesButNotWhatOthersPutInIt)
{
    folder(QStringLiteral("tmp"), 01777);
    folder(QStringLiteral("tmp/mine"), 0755, Owner::User);
    EXPECT_TRUE(SafePath::check(file(QStringLiteral("tmp/mine/") + kModule), kUser).safe());
    const QString theirs = folder(QStringLiteral("tmp/theirs"), 0755, Owner::Other);
    const SafePath::Verdict v =
        SafePath::check(file(QStringLiteral("tmp/theirs/") + kModule), kUser);
    EXPECT_EQ(v.culprit, theirs);
}

// A named pipe in place of the module; the pipe itself is the culprit.
TEST_F(SafePathTest, WhatIsNoRegularFileFails)
{
    const QString pipe = at(kModule);
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    const SafePath::Verdict v = SafePath::check(pipe, kUser);
    EXPECT_EQ(v.culprit, pipe);
    EXPECT_EQ(v.reason, pipe + QStringLiteral(" is not a regular file"));
}

// With nothing at the path there is no real path, and the reason ends with the system's error text
// for the failed lookup.
TEST_F(SafePathTest, MissingFileCannotBeExamined)
{
    const QString missing = at(kModule);
    const SafePath::Verdict v = SafePath::check(missing, kUser);
    EXPECT_FALSE(v.safe());
    EXPECT_TRUE(v.realPath.isEmpty());
    EXPECT_EQ(v.reason, missing + QStringLiteral(" cannot be examined: No such file or directory"));
}

} // namespace
