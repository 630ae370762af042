/*
 * Holds the texts telbase prints, grouped by the command or stage that reports them. Fixed texts
 * are constexpr string_view constants, and the help texts are extern string_views. Texts that
 * carry a value are functions that take that value and return a std::string. The shown callers
 * hand these to printError, printLine or Progress: query prints the argument and parameter texts,
 * pack prints packDone and tableInUse, and Progress joins an action name such as kPacking with a
 * count or percentage.
 */
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Every text that telbase shows, in one place. Texts are UTF-8.
namespace telbase::msg {

inline constexpr std::string_view kProgram = "telbase";

// CSV syntax faults (a record's reason).
inline constexpr std::string_view kCsvUnclosedQuote = "a quoted field is not closed";
inline constexpr std::string_view kCsvTextAfterQuote = "text follows a closing quote";
inline constexpr std::string_view kCsvQuoteInField = "a quote inside a field that is not quoted";

// Command line.
std::string unknownCommand(std::string_view command);
std::string unknownOption(std::string_view option);
std::string missingArgument(std::string_view what);
std::string extraArgument(std::string_view argument);
std::string optionNeedsValue(std::string_view option);
std::string badEntryCount(std::string_view text);
// query prints this with the whole --param value when that value has no '=' or begins with one, so
// the parameter would have no name, and the command then exits with kExitUsage.
std::string badParam(std::string_view text);
std::string badDelimiter(std::string_view text);
std::string badFormat(std::string_view text);
std::string optionOnlyFor(std::string_view option, std::string_view format);
inline constexpr std::string_view kLdifNeedsBaseDn =
    "--format ldif needs --base-dn, the DN to write the entries under (such as "
    "ou=phonebook,dc=example,dc=org)";
std::string badBaseDn(std::string_view text);
inline constexpr std::string_view kSeeHelp = "try 'telbase --help'";
// "telbase" and the release, for --version.
std::string version();

// Files.
inline constexpr std::string_view kStandardOutput = "the standard output"; // as a file's name
// error is an errno value. query passes errno after a failed write to the standard output, with
// kStandardOutput standing as the path.
std::string cannotRead(std::string_view path, int error);
std::string cannotWrite(std::string_view path, int error);
// what names the argument inside the text, and query passes "statement", "parameter name" or
// "parameter value". The first text is for input that appendUtf8AsCp1251 finds to be invalid
// UTF-8. The second takes the code point that has no 1251 form.
std::string notValidUtf8Argument(std::string_view what);
std::string notInCodePageArgument(std::string_view what, char32_t codePoint);
// A table's path that the engine cannot be given: it takes paths in code page 1251.
std::string pathNotInCodePage(std::string_view path, char32_t codePoint);

// The engine.
std::string engineStartFailed(std::string_view reason);
std::string tableExists(std::string_view path);
std::string tableReadOnly(std::string_view path);

// Import: the header and the rows.
inline constexpr std::string_view kNoHeader = "the file is empty: no header row";
std::string readAsCp1251(std::string_view path);
std::string mixedCodePages(std::string_view path, std::size_t line, bool lineIsUtf8,
                           std::size_t firstLine);
std::string codePageTwice();
std::string controlInText(std::string_view field, std::size_t column, unsigned char c);
std::string unknownColumn(std::string_view name, std::string_view fieldList);
std::string duplicateColumn(std::string_view name);
std::string headerFault(std::size_t line, std::string_view reason);
std::string rowFault(std::size_t line, std::string_view reason);
std::string wrongFieldCount(std::size_t got, std::size_t expected);
std::string notWholeNumber(std::string_view field, std::string_view text);
std::string notNumber(std::string_view field, std::string_view text, int decimals);
std::string numberTooWide(std::string_view field, std::string_view text, int width);
std::string textTooLong(std::string_view field, std::size_t length, int maxLength);
std::string notInCodePage(std::string_view field, char32_t codePoint);
std::string invalidUtf8(std::string_view field);
std::string importRefused(std::size_t badRows);
std::string importDone(std::size_t entries, std::string_view path);
std::string importSkipped(std::size_t badRows);
std::string importNothingWritten(std::string_view path);

// Export as vCard and LDIF.
std::string notDirectoryTable(std::string_view path, std::string_view field);
std::string skippedEmpty(std::size_t entries);
std::string mobileLeftOut(std::string_view name, std::string_view number);

// Progress lines: what is being done, and how far it has come.
inline constexpr std::string_view kCheckingRows = "checking the rows";
inline constexpr std::string_view kImporting = "importing";
inline constexpr std::string_view kExporting = "exporting";
inline constexpr std::string_view kWritingDemo = "writing demo entries";
inline constexpr std::string_view kChecking = "checking";
inline constexpr std::string_view kPacking = "packing";
// Progress builds its lines from these three. percent() uses progressPercent, entries() uses
// progressEntries and count() uses progressCount, each with the action string its constructor
// took. The constants above are the actions commands pass, such as kPacking in pack.
std::string progressPercent(std::string_view action, std::size_t percent);
std::string progressEntries(std::string_view action, std::size_t percent, std::size_t done,
                            std::size_t total);

// The other commands.
std::string created(std::string_view path);
std::string demoDone(std::size_t entries, std::string_view path);
std::string exported(std::size_t entries, std::string_view path);
std::string checkSound(std::string_view path);
std::string checkProblems(int problems, std::string_view path);
std::string repairLeft(int problems);
// pack passes the kept and removed counts that dbe_table_pack reports for the table as it was
// under its locks, and the path that backupPathOf gives for the kept original.
std::string packDone(std::size_t kept, std::size_t removed, std::string_view backup);
// pack prints this after the engine's own error text, and only when dbe_table_pack returns
// DBE_LOCKED. Any other failure gets the engine error alone.
std::string tableInUse(std::string_view path);
std::string replacedTable(std::string_view path, std::string_view backup);

// Help texts.
extern const std::string_view kUsage;
extern const std::string_view kCreateHelp;
extern const std::string_view kImportHelp;
extern const std::string_view kExportHelp;
extern const std::string_view kDemoHelp;
extern const std::string_view kCheckHelp;
extern const std::string_view kQueryHelp;
extern const std::string_view kPackHelp;

// ldap-sync: the command line, the server's answers, the guard and the report.
inline constexpr std::string_view kReadingTable = "reading the table";
inline constexpr std::string_view kReadingServer = "reading the server";
inline constexpr std::string_view kSendingChanges = "sending changes";
// Progress::count draws this on every call, with no percentage, for work whose total is not known,
// such as kReadingServer.
std::string progressCount(std::string_view action, std::size_t done);
inline constexpr std::string_view kSyncNeedsUri =
    "ldap-sync needs -H URI, the LDAP server (such as ldap://ldap.example.org)";
inline constexpr std::string_view kSyncNeedsBaseDn =
    "ldap-sync needs -b BASE-DN, the DN to keep the entries under (such as "
    "ou=phonebook,dc=example,dc=org)";
inline constexpr std::string_view kBindDnNeedsPassword =
    "-D (--bind-dn) needs -y PASSWORD-FILE: telbase asks for no password";
inline constexpr std::string_view kPasswordNeedsBindDn =
    "-y (--password-file) needs -D BIND-DN, the account to bind as";
inline constexpr std::string_view kStartTlsOverLdaps =
    "-Z (--starttls) is for ldap:// URIs: an ldaps:// connection is TLS from the start";
std::string badLdapUri(std::string_view text);
std::string badPageSize(std::string_view text);
std::string badDeleteShare(std::string_view text);
std::string emptyPasswordFile(std::string_view path);
// tls: the connection was to be over TLS, whose failures the library reports as this.
std::string ldapUnreachable(std::string_view uri, std::string_view reason, bool tls);
// bindDn "" for SASL EXTERNAL. lineBreak: the password file ends in one.
std::string ldapBindRefused(std::string_view bindDn, std::string_view reason, bool lineBreak);
std::string ldapNoBase(std::string_view baseDn);
std::string ldapSizeLimit(std::size_t read);
std::string ldapReadFailed(std::size_t read, std::string_view reason);
std::string ldapEmptyTable(std::size_t owned);
std::string ldapTooManyDeletes(std::size_t deletes, std::size_t owned, unsigned sharePercent);
// kind: 'a'dd, 'c'hange or 'd'elete.
std::string ldapWriteRefused(char kind, std::string_view dn, std::string_view reason,
                             std::size_t done, std::size_t total);
std::string ldapConnectionLost(std::string_view reason, std::size_t done, std::size_t total);
std::string ldapInStep(std::size_t unchanged);
std::string ldapSummary(std::size_t added, std::size_t changed, std::size_t deleted,
                        std::size_t unchanged, bool dryRun);
std::string ldapLeftAlone(std::size_t others);
extern const std::string_view kLdapSyncHelp;

} // namespace telbase::msg
