// telbase ldap-sync as a whole process, where no server is needed: its command line, and
// what it does before it reaches a server or when it cannot. The sync against a real
// server is ldap_sync_check.py.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "paramname.h"
#include "telbase_runner.h"
#include "tinydbf.h"

namespace telbase {
namespace {

using testing::RunResult;
using testing::runTelbase;
using testing::writeFile;
using tinydbf::TempDir;

// A DN that passes plausibleDn, for the -b option.
const std::string kBase = "ou=phonebook,dc=example,dc=org";

// A loopback port that nothing listens on.
int closedPort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    ::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
    ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &length);
    ::close(s);
    // sin_port is in network byte order.
    return ntohs(a.sin_port);
}

class LdapSync : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The demo command writes a 20-entry table T.dbf into the test's directory. Every test
        // here starts from it.
        ASSERT_EQ(run({"demo", "T.dbf", "--entries", "20"}).status, 0);
        writeFile(m_dir.file("password"), "secret");
        // Tests that must fail at the connection use this URI.
        m_closed = "ldap://127.0.0.1:" + std::to_string(closedPort()) + "/";
    }
    RunResult run(const std::vector<std::string> &args)
    {
        // telbase runs in the temporary directory, so relative names such as T.dbf and password
        // resolve there.
        return runTelbase(args, m_dir.path().string());
    }

    TempDir m_dir;
    std::string m_closed;
};

struct UsageCase
{
    std::vector<std::string> args; // after "ldap-sync T.dbf"
    std::string error;
};

void PrintTo(const UsageCase &c, std::ostream *os)
{
    // Prints the arguments separated by blanks, since a case has no name of its own.
    for (const std::string &a : c.args)
        *os << a << ' ';
}

class LdapSyncUsage : public LdapSync, public ::testing::WithParamInterface<UsageCase>
{
};

TEST_P(LdapSyncUsage, RefusesWrongUseBeforeReadingAnything)
{
    std::vector<std::string> args = {"ldap-sync", "T.dbf"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const RunResult r = run(args);
    // Wrong use exits with 2, writes nothing to stdout, and must mention the expected message
    // somewhere in stderr.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(GetParam().error), std::string::npos) << r.err;
}

// Page sizes run from 1 to 100000 and shares from 0 to 100, so the values just outside are
// refused. --dry-run takes no value. A stray argument is refused even when it comes before the
// options.
INSTANTIATE_TEST_SUITE_P(
    Cases, LdapSyncUsage,
    ::testing::Values(
        UsageCase{{"-b", kBase}, "ldap-sync needs -H URI"},
        UsageCase{{"-H", "ldap://localhost"}, "ldap-sync needs -b BASE-DN"},
        UsageCase{{"-H", "http://localhost", "-b", kBase}, "'http://localhost' is not an LDAP URI"},
        UsageCase{{"-H", "ldaps://localhost", "-Z", "-b", kBase}, "-Z (--starttls) is for ldap://"},
        UsageCase{{"-H", "ldap://localhost", "-b", "phonebook"}, "'phonebook' is not a DN"},
        UsageCase{{"-H", "ldap://localhost", "-b", kBase, "-D", "cn=sync,dc=example,dc=org"},
                  "-D (--bind-dn) needs -y PASSWORD-FILE"},
        UsageCase{{"-H", "ldap://localhost", "-b", kBase, "-y", "password"},
                  "-y (--password-file) needs -D BIND-DN"},
        UsageCase{{"-H", "ldap://localhost", "-b", kBase, "--page-size", "0"},
                  "'0' is not a page size"},
        UsageCase{{"-H", "ldap://localhost", "-b", kBase, "--page-size", "100001"},
                  "'100001' is not a page size"},
        UsageCase{{"-H", "ldap://localhost", "-b", kBase, "--delete-share", "101"},
                  "'101' is not a share"},
        UsageCase{{"-H", "ldap://localhost", "-b", kBase, "--delete-share", "-1"},
                  "'-1' is not a share"},
        UsageCase{{"-H", "ldap://localhost", "-b", kBase, "--dry-run=yes"},
                  "unknown option '--dry-run=yes'"},
        UsageCase{{"-b", kBase, "-H"}, "option '-H' needs a value"},
        UsageCase{{"-H", "ldap://localhost", "-b", kBase, "-x"}, "unknown option '-x'"},
        UsageCase{{"extra", "-H", "ldap://localhost", "-b", kBase}, "unexpected argument 'extra'"}),
    // Each case by the error it expects: "ldap-sync needs -H URI" is ldap_sync_needs_H_URI.
    [](const auto &info) { return testtext::phraseName(info.param.error); });

TEST_F(LdapSync, HelpNamesEveryOption)
{
    const RunResult r = run({"ldap-sync", "--help"});
    // Help asked for under ldap-sync exits 0 and names each option in its short and long form. The
    // top-level --help shows the command's usage line.
    EXPECT_EQ(r.status, 0);
    for (const char *option :
         {"-H, --uri", "-b, --base-dn", "-D, --bind-dn", "-y, --password-file", "-Z, --starttls",
          "--dry-run", "--allow-deletes", "--delete-share", "--page-size"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
    EXPECT_NE(run({"--help"}).out.find("ldap-sync TABLE -H URI -b BASE-DN"), std::string::npos);
}

// The long forms name the same options: here they reach as far as the closed port.
TEST_F(LdapSync, AnUnreachableServerIsOneLineAndAFailure)
{
    // Short forms with a bind, long forms with every option, and "--name=value" forms. Even
    // --dry-run has to reach the server and fails the same way.
    for (const std::vector<std::string> &form :
         {std::vector<std::string>{"-H", m_closed, "-b", kBase, "-D", "cn=sync,dc=example,dc=org",
                                   "-y", "password"},
          std::vector<std::string>{"--uri", m_closed, "--base-dn", kBase, "--bind-dn",
                                   "cn=sync,dc=example,dc=org", "--password-file", "password",
                                   "--starttls", "--page-size", "100", "--delete-share", "5"},
          std::vector<std::string>{"--uri=" + m_closed, "--base-dn=" + kBase, "--dry-run"}}) {
        std::vector<std::string> args = {"ldap-sync", "T.dbf"};
        args.insert(args.end(), form.begin(), form.end());
        const RunResult r = run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        // rfind at 0 checks that stderr starts with the message and the URI.
        EXPECT_EQ(r.err.rfind("telbase: cannot reach the LDAP server " + m_closed, 0), 0u) << r.err;
        // The LDAP library's own reason is kept in the message.
        EXPECT_NE(r.err.find("Can't contact LDAP server"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("; nothing changed\n"), std::string::npos) << r.err;
        // The only newline is the last character, so the whole report is one line.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
}

TEST_F(LdapSync, APasswordFileThatCannotBeReadOrIsEmptyStopsIt)
{
    writeFile(m_dir.file("empty"), "");
    // The list ends with "-y", so the password file name is pushed on next.
    const std::vector<std::string> common = {
        "ldap-sync", "T.dbf", "-H", m_closed, "-b", kBase, "-D", "cn=sync,dc=example,dc=org", "-y"};
    std::vector<std::string> args = common;
    args.push_back("absent");
    RunResult r = run(args);
    EXPECT_EQ(r.status, 1);
    // The system's error text follows the file name.
    EXPECT_EQ(r.err, "telbase: cannot read absent: No such file or directory\n");

    args = common;
    args.push_back("empty");
    r = run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the password file empty is empty"), std::string::npos) << r.err;
}

// The table is read before any server is asked: a table that cannot be read is never
// taken for an empty one.
TEST_F(LdapSync, ATableThatCannotBeReadStopsItBeforeTheServer)
{
    // A 24-byte file that the table reader cannot read.
    writeFile(m_dir.file("damaged.dbf"), std::string("\x03\x7c\x01\x01", 4) + std::string(20, 'x'));
    for (const char *table : {"absent.dbf", "damaged.dbf"}) {
        // --allow-deletes would let an empty table delete everything. The run still has to stop on
        // the table itself.
        const RunResult r =
            run({"ldap-sync", table, "-H", m_closed, "-b", kBase, "--allow-deletes"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(table), std::string::npos) << r.err;
        // With no mention of the LDAP server, the failure came before any connection.
        EXPECT_EQ(r.err.find("LDAP server"), std::string::npos) << r.err;
    }
}

} // namespace
} // namespace telbase
