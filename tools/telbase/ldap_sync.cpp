// telbase ldap-sync: an LDAP server's phone book brought in step with the table, by
// sending only what differs.

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "directory_entry.h"
#include "engine_session.h"
#include "entry_reader.h"
#include "ldap_connection.h"
#include "ldap_entry.h"
#include "ldap_sync_plan.h"
#include "ldif.h"
#include "messages.h"
#include "output_buffer.h"
#include "progress.h"

namespace telbase {

namespace {

// A stock OpenLDAP lets any account read pages of up to its size limit, 500 entries.
constexpr int kDefaultPageSize = 500;
constexpr int kMaxPageSize = 100000;
constexpr unsigned kDefaultDeleteShare = 10; // percent
constexpr unsigned kWholeShare = 100;
// A password file larger than this is no password file.
constexpr std::size_t kMaxPasswordSize = 65536;

struct SyncOptions
{
    std::string table;
    std::string baseDn;
    LdapConnectOptions server;
    std::string passwordFile;
    bool dryRun = false;
    int pageSize = kDefaultPageSize;
    DeleteGuard guard{kDefaultDeleteShare, false};
};

// A whole number from min to max, all of text.
template <typename Number>
bool parseWhole(std::string_view text, Number min, Number max, Number &out)
{
    Number value{};
    const char *end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < min || value > max)
        return false;
    out = value;
    return true;
}

bool readOptions(const CommandLine &line, SyncOptions &options, const Console &console)
{
    if (!expectPositional(line, 1, 1, "TABLE", console))
        return false;
    options.table = line.positional[0];
    const std::string *uri = line.value("--uri");
    if (!uri) {
        printError(console, std::string(msg::kSyncNeedsUri));
        return false;
    }
    if (!LdapConnection::validUri(*uri)) {
        printError(console, msg::badLdapUri(*uri));
        return false;
    }
    options.server.uri = *uri;
    options.server.startTls = line.has("--starttls");
    if (options.server.startTls && uri->find("ldaps://") != std::string::npos) {
        printError(console, std::string(msg::kStartTlsOverLdaps));
        return false;
    }
    const std::string *baseDn = line.value("--base-dn");
    if (!baseDn) {
        printError(console, std::string(msg::kSyncNeedsBaseDn));
        return false;
    }
    if (!plausibleDn(*baseDn)) {
        printError(console, msg::badBaseDn(*baseDn));
        return false;
    }
    options.baseDn = *baseDn;

    const std::string *bindDn = line.value("--bind-dn");
    const std::string *passwordFile = line.value("--password-file");
    if (bindDn && !passwordFile) {
        printError(console, std::string(msg::kBindDnNeedsPassword));
        return false;
    }
    if (passwordFile && !bindDn) {
        printError(console, std::string(msg::kPasswordNeedsBindDn));
        return false;
    }
    if (bindDn && !plausibleDn(*bindDn)) {
        printError(console, msg::badBaseDn(*bindDn));
        return false;
    }
    if (bindDn) {
        options.server.bindDn = *bindDn;
        options.passwordFile = *passwordFile;
    }

    if (const std::string *size = line.value("--page-size")) {
        if (!parseWhole(*size, 1, kMaxPageSize, options.pageSize)) {
            printError(console, msg::badPageSize(*size));
            return false;
        }
    }
    if (const std::string *share = line.value("--delete-share")) {
        if (!parseWhole(*share, 0u, kWholeShare, options.guard.sharePercent)) {
            printError(console, msg::badDeleteShare(*share));
            return false;
        }
    }
    options.guard.allowDeletes = line.has("--allow-deletes");
    options.dryRun = line.has("--dry-run");
    return true;
}

// The whole of a password file, as ldapsearch -y takes it; false after reporting why not.
bool readPassword(const std::string &path, std::string &password, const Console &console)
{
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) {
        printError(console, msg::cannotRead(path, errno));
        return false;
    }
    const std::unique_ptr<std::FILE, int (*)(std::FILE *)> closer(file, std::fclose);
    std::vector<char> buffer(kMaxPasswordSize + 1);
    const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file);
    if (std::ferror(file)) {
        printError(console, msg::cannotRead(path, errno));
        return false;
    }
    if (got == 0 || got > kMaxPasswordSize) {
        printError(console, msg::emptyPasswordFile(path));
        return false;
    }
    password.assign(buffer.data(), got);
    return true;
}

// The table's entries as LDAP entries, in record order.
struct TableEntries
{
    std::vector<LdapEntry> entries;
    std::size_t skipped = 0; // entries with nothing to show: no record
    std::vector<std::string> warnings;
};

// Reads every entry of the table; false after reporting why it could not.
bool readTable(const SyncOptions &options, TableEntries &out, const Console &console)
{
    std::string path1251;
    if (!enginePath(options.table, path1251, console))
        return false;
    DbeEnginePtr engine = startEngine(console);
    if (!engine)
        return false;
    DbeTablePtr table = openTable(engine.get(), path1251, console);
    if (!table)
        return false;
    DirectoryColumns columns;
    if (const char *missing = findDirectoryColumns(tableFields(table.get()), columns)) {
        printError(console, msg::notDirectoryTable(options.table, missing));
        return false;
    }
    EntryReader reader(engine.get(), table.get(), path1251);
    int rc = reader.start();
    LdapEntryMapper mapper(options.baseDn);
    EntryValues entry;
    std::vector<char> cell(kCellBufferSize);
    Progress progress(console, msg::kReadingTable);
    const std::size_t total = rc == DBE_OK ? reader.total() : 0;
    for (std::size_t done = 0; rc == DBE_OK;) {
        rc = reader.next();
        if (rc == DBE_OK)
            rc = readDirectoryEntry(reader, columns, cell, entry);
        if (rc != DBE_OK)
            break;
        progress.entries(++done, total);
        if (displayName(entry).empty())
            ++out.skipped;
        else
            out.entries.push_back(mapper.map(entry, out.warnings));
    }
    progress.clear();
    if (rc != DBE_NOTFOUND) {
        printEngineError(console, engine.get(), rc);
        return false;
    }
    return true;
}

// Reports a failed connection, bind or read.
void reportServerFailure(const SyncOptions &options, const LdapFailure &failure, std::size_t read,
                         const Console &console)
{
    using Stage = LdapFailure::Stage;
    switch (failure.stage) {
    case Stage::Connect:
        printError(console, msg::ldapUnreachable(options.server.uri, failure.reason, failure.tls));
        break;
    case Stage::Bind: {
        const std::string &password = options.server.password;
        const bool lineBreak = !password.empty() && password.back() == '\n';
        printError(console, msg::ldapBindRefused(options.server.bindDn, failure.reason, lineBreak));
        break;
    }
    case Stage::Read:
        if (failure.noBase)
            printError(console, msg::ldapNoBase(options.baseDn));
        else if (failure.sizeLimit)
            printError(console, msg::ldapSizeLimit(read));
        else
            printError(console, msg::ldapReadFailed(read, failure.reason));
        break;
    case Stage::Write:
        break; // reported where the change is known
    }
}

// Prints the plan as LDIF change records on the standard output; false after reporting a
// failed write.
bool printPlan(const SyncPlan &plan, const Console &console)
{
    OutputBuffer out(console.out);
    appendLdifVersion(out.text());
    for (const LdapEntry &entry : plan.adds) {
        appendLdifAdd(out.text(), entry);
        out.written();
    }
    for (const LdapEntryChange &change : plan.modifies) {
        appendLdifModify(out.text(), change.dn, change.modifications);
        out.written();
    }
    for (const std::string &dn : plan.deletes) {
        appendLdifDelete(out.text(), dn);
        out.written();
    }
    if (!out.flush()) {
        printError(console, msg::cannotWrite(msg::kStandardOutput, errno));
        return false;
    }
    return true;
}

// Sends the plan, adds and modifies before deletes, each change answered before the next
// goes; false after reporting the change the server refused or the lost connection.
bool sendPlan(LdapConnection &server, const SyncPlan &plan, const Console &console)
{
    const std::size_t total = plan.operations();
    std::size_t done = 0;
    Progress progress(console, msg::kSendingChanges);
    const auto failed = [&](char kind, const std::string &dn) {
        progress.clear();
        const LdapFailure &failure = server.failure();
        if (failure.connectionLost)
            printError(console, msg::ldapConnectionLost(failure.reason, done, total));
        else
            printError(console, msg::ldapWriteRefused(kind, dn, failure.reason, done, total));
        return false;
    };
    if (total > 0)
        progress.entries(0, total);
    for (const LdapEntry &entry : plan.adds) {
        if (!server.add(entry))
            return failed('a', entry.dn);
        progress.entries(++done, total);
    }
    for (const LdapEntryChange &change : plan.modifies) {
        if (!server.modify(change))
            return failed('c', change.dn);
        progress.entries(++done, total);
    }
    for (const std::string &dn : plan.deletes) {
        if (!server.remove(dn))
            return failed('d', dn);
        progress.entries(++done, total);
    }
    return true;
}

} // namespace

int commandLdapSync(const CommandLine &line, const Console &console)
{
    SyncOptions options;
    if (!readOptions(line, options, console))
        return kExitUsage;
    if (!options.passwordFile.empty() &&
        !readPassword(options.passwordFile, options.server.password, console))
        return kExitFailure;
    // A server that drops the connection is an error to report, not the end of the
    // process without a word.
    std::signal(SIGPIPE, SIG_IGN);

    // The table first: one that cannot be read stops the sync before the server is asked
    // anything, so it can never be taken for an empty one.
    TableEntries table;
    if (!readTable(options, table, console))
        return kExitFailure;
    const std::size_t tableEntries = table.entries.size();

    LdapConnection server;
    if (!server.open(options.server)) {
        reportServerFailure(options, server.failure(), 0, console);
        return kExitFailure;
    }
    // The server's entries are compared as they come: only the table's are held.
    SyncPlanner planner(std::move(table.entries));
    LdapReadCounts read;
    {
        Progress progress(console, msg::kReadingServer);
        const bool whole = server.readEntries(
            options.baseDn, options.pageSize,
            [&](ServerEntry &&entry) { planner.compare(std::move(entry)); }, read,
            [&](std::size_t n) { progress.count(n); });
        progress.clear();
        if (!whole) {
            reportServerFailure(options, server.failure(), read.owned + read.others, console);
            return kExitFailure;
        }
    }

    const SyncPlan plan = planner.finish();
    switch (judgeDeletes(plan, tableEntries, options.guard)) {
    case GuardVerdict::Go:
        break;
    case GuardVerdict::EmptyTable:
        printError(console, msg::ldapEmptyTable(plan.owned));
        return kExitFailure;
    case GuardVerdict::TooMany:
        printError(console, msg::ldapTooManyDeletes(plan.deletes.size(), plan.owned,
                                                    options.guard.sharePercent));
        return kExitFailure;
    }

    if (options.dryRun) {
        if (!printPlan(plan, console))
            return kExitFailure;
    } else if (!sendPlan(server, plan, console)) {
        return kExitFailure;
    }

    // What a person at a terminal wants to know; a timer's log gets errors only.
    if (console.errIsTerminal) {
        printErrors(console, table.warnings);
        if (table.skipped > 0)
            printError(console, msg::skippedEmpty(table.skipped));
        if (read.others > 0)
            printError(console, msg::ldapLeftAlone(read.others));
        if (plan.operations() == 0)
            printError(console, msg::ldapInStep(plan.unchanged));
        else
            printError(console,
                       msg::ldapSummary(plan.adds.size(), plan.modifies.size(), plan.deletes.size(),
                                        plan.unchanged, options.dryRun));
    }
    return kExitOk;
}

} // namespace telbase
