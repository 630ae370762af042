/*
 * Builds the English texts telbase shows: errors, warnings, progress lines and summaries, each
 * assembled from its arguments, plus the fixed help text of the program and of each command. A few
 * local helpers shape the pieces they share: quoted() wraps user text in single quotes, num()
 * writes a plain decimal count, and grouped() and entries() write counts with spaced digit groups
 * and the word "entry" or "entries". Where a message names a count, it picks the singular only
 * when the count is exactly 1, so 0 reads as plural. Nothing here keeps state between calls.
 */
#include "messages.h"

#include <cstring>

#include "fonvik_version.h"
#include "input_text.h"

namespace telbase::msg {

namespace {

// Quotes with single quotes and no escaping, so a quote inside the text stays as it is: "it's"
// becomes 'it's'.
std::string quoted(std::string_view text)
{
    std::string out = "'";
    out += text;
    out += '\'';
    return out;
}

// Plain decimal digits without grouping; most messages that count rows, lines or columns use this,
// while the LDAP messages use grouped() instead.
std::string num(std::size_t n)
{
    return std::to_string(n);
}

// A count in groups of three digits: "99 986".
std::string grouped(std::size_t n)
{
    // Inserts a space before each full group of three digits, counting from the right, so nothing
    // is inserted for numbers of three digits or fewer. For 1234567: at starts at 7, becomes 4 and
    // gives "1234 567", then becomes 1 and gives "1 234 567"; at 1 the loop stops, so no space
    // leads the number.
    std::string digits = num(n);
    for (std::size_t at = digits.size(); at > 3;) {
        at -= 3;
        digits.insert(at, 1, ' ');
    }
    return digits;
}

std::string entries(std::size_t n)
{
    // Only n == 1 takes the singular, so 0 gives "0 entries" and 1000 gives "1 000 entries".
    return grouped(n) + (n == 1 ? " entry" : " entries");
}

} // namespace

std::string version()
{
    // The program's name and the version constant, joined by one space.
    return std::string(kProgram) + ' ' + fonvik::kVersion;
}

std::string unknownCommand(std::string_view command)
{
    return "unknown command " + quoted(command);
}

std::string unknownOption(std::string_view option)
{
    return "unknown option " + quoted(option);
}

std::string missingArgument(std::string_view what)
{
    // what is written without quotes, since it names a kind of argument rather than text the user
    // typed.
    return "missing " + std::string(what);
}

std::string extraArgument(std::string_view argument)
{
    return "unexpected argument " + quoted(argument);
}

std::string optionNeedsValue(std::string_view option)
{
    return "option " + quoted(option) + " needs a value";
}

std::string badEntryCount(std::string_view text)
{
    // The range in the text is only words; this function does not check any number itself.
    return quoted(text) + " is not a number of entries (a whole number from 0 to 100000000)";
}

std::string badParam(std::string_view text)
{
    return quoted(text) + " is not a parameter: write it as NAME=VALUE";
}

std::string badDelimiter(std::string_view text)
{
    return quoted(text) + " is not a delimiter: give ',', ';' or tab";
}

std::string badFormat(std::string_view text)
{
    return quoted(text) + " is not a format: give csv, vcard or ldif";
}

std::string optionOnlyFor(std::string_view option, std::string_view format)
{
    return "option " + quoted(option) + " is for --format " + std::string(format) + " only";
}

std::string badBaseDn(std::string_view text)
{
    // The example DN in the message matches the one the export help gives for --base-dn.
    return quoted(text) + " is not a DN: write it as attribute=value pairs, such as "
                          "ou=phonebook,dc=example,dc=org";
}

std::string cannotRead(std::string_view path, int error)
{
    // std::strerror turns the errno value given by the caller into the system's description of it.
    return "cannot read " + std::string(path) + ": " + std::strerror(error);
}

std::string cannotWrite(std::string_view path, int error)
{
    return "cannot write " + std::string(path) + ": " + std::strerror(error);
}

std::string notValidUtf8Argument(std::string_view what)
{
    return "the " + std::string(what) + " is not valid UTF-8";
}

std::string notInCodePageArgument(std::string_view what, char32_t codePoint)
{
    // describeCharacter, from input_text.h, writes the code point that code page 1251 lacks in a
    // form a reader can tell apart.
    return "the " + std::string(what) + " holds the character " + describeCharacter(codePoint) +
           ", which code page 1251 cannot hold";
}

std::string pathNotInCodePage(std::string_view path, char32_t codePoint)
{
    // Reuses the argument message with "path" and the path as its subject, so it reads "the path X
    // holds the character ...".
    return notInCodePageArgument("path " + std::string(path), codePoint);
}

std::string engineStartFailed(std::string_view reason)
{
    return "the database engine cannot start: " + std::string(reason);
}

std::string tableExists(std::string_view path)
{
    return std::string(path) + " already exists; give --force to replace it";
}

std::string tableReadOnly(std::string_view path)
{
    return std::string(path) + " can only be read: nothing imported";
}

std::string readAsCp1251(std::string_view path)
{
    return std::string(path) + " is not UTF-8: reading it as code page 1251";
}

std::string mixedCodePages(std::string_view path, std::size_t line, bool lineIsUtf8,
                           std::size_t firstLine)
{
    const char *page = lineIsUtf8 ? "UTF-8" : "code page 1251";
    const char *firstPage = lineIsUtf8 ? "code page 1251" : "UTF-8";
    return "nothing imported: " + std::string(path) + " mixes code pages: line " + num(line) +
           " is in " + page + ", line " + num(firstLine) + " before it in " + firstPage +
           " (give --cp1251 or --utf8 to read the whole file in one)";
}

std::string codePageTwice()
{
    return "give --cp1251 or --utf8, not both";
}

std::string controlInText(std::string_view field, std::size_t column, unsigned char c)
{
    // A CR or LF is named as a line break, whatever the byte; any other control byte is named by
    // describeCharacter, so a tab reads as the control character it is.
    const std::string what = c == '\r' || c == '\n'
                                 ? std::string("a line break")
                                 : "the control character " + describeCharacter(c);
    return std::string(field) + " (column " + num(column) + "): the text holds " + what +
           ", which a field cannot hold";
}

std::string unknownColumn(std::string_view name, std::string_view fieldList)
{
    // fieldList is inserted as given, so the caller decides how the table's field names are
    // separated.
    return "the header names the column " + quoted(name) +
           ", which the table lacks (its fields: " + std::string(fieldList) + ")";
}

std::string duplicateColumn(std::string_view name)
{
    return "the header names the column " + quoted(name) + " twice";
}

std::string headerFault(std::size_t line, std::string_view reason)
{
    // The header's faults and the rows' faults share the "line N:" form, so both sort alike in a
    // list of faults; the header's adds "header:" to tell them apart.
    return "line " + num(line) + ": header: " + std::string(reason);
}

std::string rowFault(std::size_t line, std::string_view reason)
{
    return "line " + num(line) + ": " + std::string(reason);
}

std::string wrongFieldCount(std::size_t got, std::size_t expected)
{
    // Only got picks singular or plural; expected is written as a bare number after "the header
    // has".
    return "the row has " + num(got) + (got == 1 ? " field" : " fields") + ", the header has " +
           num(expected);
}

std::string notWholeNumber(std::string_view field, std::string_view text)
{
    return std::string(field) + ": " + quoted(text) + " is not a whole number";
}

std::string notNumber(std::string_view field, std::string_view text, int decimals)
{
    // decimals and width are ints cast to size_t for num(); they are expected to be non-negative
    // field sizes.
    return std::string(field) + ": " + quoted(text) + " is not a number with at most " +
           num(std::size_t(decimals)) + " decimals";
}

std::string numberTooWide(std::string_view field, std::string_view text, int width)
{
    // The number is written without quotes here, unlike the other field faults.
    return std::string(field) + ": " + std::string(text) + " is too long for the field (at most " +
           num(std::size_t(width)) + " characters)";
}

std::string textTooLong(std::string_view field, std::size_t length, int maxLength)
{
    return std::string(field) + ": the text is " + num(length) +
           " characters long, longer than the field (at most " + num(std::size_t(maxLength)) + ")";
}

std::string notInCodePage(std::string_view field, char32_t codePoint)
{
    return std::string(field) + ": the character " + describeCharacter(codePoint) +
           " cannot be stored in code page 1251";
}

std::string invalidUtf8(std::string_view field)
{
    // The hint names --cp1251 because a file forced to UTF-8 or mixed reports its bad lines
    // through this text.
    return std::string(field) +
           ": the text is not valid UTF-8 (use --cp1251 for a code page 1251 file)";
}

std::string importRefused(std::size_t badRows)
{
    // Names --skip-bad as the way out, since without it one bad row stops the whole import.
    return "nothing imported: " + num(badRows) + (badRows == 1 ? " bad row" : " bad rows") +
           " (fix them, or give --skip-bad to import the good rows only)";
}

std::string importDone(std::size_t entries, std::string_view path)
{
    return "imported " + num(entries) + (entries == 1 ? " entry" : " entries") + " into " +
           std::string(path);
}

std::string importSkipped(std::size_t badRows)
{
    return "skipped " + num(badRows) + (badRows == 1 ? " bad row" : " bad rows");
}

std::string importNothingWritten(std::string_view path)
{
    return "no entry of the file was written into " + std::string(path);
}

std::string notDirectoryTable(std::string_view path, std::string_view field)
{
    // field is the field whose absence shows the table is not a directory table.
    return std::string(path) + " has no field " + std::string(field) +
           ": only a directory table can be written as vCard or LDIF";
}

std::string skippedEmpty(std::size_t entries)
{
    // The bracket lists the four kinds of data whose absence makes an entry empty, matching the
    // export help's wording.
    return "skipped " + num(entries) + (entries == 1 ? " empty entry" : " empty entries") +
           " (no name, department, position or number)";
}

std::string mobileLeftOut(std::string_view name, std::string_view number)
{
    // The entry's name leads so the warning can be found among many; the number is quoted and is
    // left out of the LDIF.
    return std::string(name) + ": the mobile number " + quoted(number) +
           " holds a character that an LDAP telephone number cannot; left out";
}

std::string progressPercent(std::string_view action, std::size_t percent)
{
    // percent is written as given; nothing here bounds it to 100.
    return std::string(action) + ": " + num(percent) + "%";
}

std::string progressEntries(std::string_view action, std::size_t percent, std::size_t done,
                            std::size_t total)
{
    // Extends progressPercent with the counts; total alone picks "entry" or "entries", so "3 of 1
    // entry" is possible when done exceeds total.
    return progressPercent(action, percent) + " (" + num(done) + " of " + num(total) +
           (total == 1 ? " entry)" : " entries)");
}

std::string created(std::string_view path)
{
    return "created " + std::string(path);
}

std::string demoDone(std::size_t entries, std::string_view path)
{
    // "demo" sits between the number and the noun, so the plural is chosen here rather than
    // through entries().
    return "wrote " + num(entries) + " demo " + (entries == 1 ? "entry" : "entries") + " into " +
           std::string(path);
}

std::string exported(std::size_t entries, std::string_view path)
{
    return "exported " + num(entries) + (entries == 1 ? " entry" : " entries") + " to " +
           std::string(path);
}

std::string checkSound(std::string_view path)
{
    return std::string(path) + ": sound";
}

std::string checkProblems(int problems, std::string_view path)
{
    // problems is an int cast to size_t for num(); only exactly 1 takes "problem found".
    return std::string(path) + ": " + num(std::size_t(problems)) +
           (problems == 1 ? " problem found" : " problems found");
}

std::string repairLeft(int problems)
{
    // The count is of problems that a repair left in place.
    return num(std::size_t(problems)) + (problems == 1 ? " problem remains" : " problems remain") +
           " that cannot be mended without losing entries";
}

std::string packDone(std::size_t kept, std::size_t removed, std::string_view backup)
{
    // removed picks the singular or plural of "deleted entry"; kept is always a bare number.
    return "removed " + num(removed) + (removed == 1 ? " deleted entry" : " deleted entries") +
           ", kept " + num(kept) + "; the original is kept as " + std::string(backup);
}

std::string replacedTable(std::string_view path, std::string_view backup)
{
    return "created " + std::string(path) + "; the table it replaced is kept as " +
           std::string(backup);
}

std::string tableInUse(std::string_view path)
{
    // Shown when a table is locked by another program; the lock is what tells telbase another
    // program holds it.
    return std::string(path) +
           " is in use by another program (it holds a lock on the table); close it and try again";
}

// The top-level usage text, printed for a wrong or missing command; its last line states the exit
// codes 0, 1 and 2 that the command line uses.
const std::string_view kUsage =
    "Usage: telbase COMMAND [ARGUMENTS]\n"
    "       telbase --version\n"
    "Makes and keeps the telephone directory table (TelBase.dbf).\n"
    "\n"
    "Commands:\n"
    "  create PATH [--force]              make an empty directory table\n"
    "  import PATH FILE.csv [options]     append entries from a CSV file\n"
    "  export PATH [FILE] [options]       write every entry as CSV, vCard or LDIF\n"
    "                                     (to the standard output without FILE)\n"
    "  demo PATH [--entries N] [--force]  make a table filled with demo entries\n"
    "  check PATH [--repair]              report what is wrong with a table file\n"
    "  query STATEMENT [--param NAME=VALUE ...] [--count]\n"
    "                                     run a statement, print its result as CSV\n"
    "  pack PATH                          remove deleted entries for good\n"
    "  ldap-sync TABLE -H URI -b BASE-DN [options]\n"
    "                                     bring an LDAP server's phone book in step\n"
    "\n"
    "'telbase COMMAND --help' tells more about each command; 'telbase --version' tells\n"
    "the version.\n"
    "Exit status: 0 on success, 1 on failure, 2 for a wrong command line.\n";

// Help for create; it lists the fixed field layout a new directory table gets and the way --force
// replaces an existing table.
const std::string_view kCreateHelp =
    "Usage: telbase create PATH [--force]\n"
    "Makes an empty directory table with the fields FIO C(60), OTDEL C(60), DOLJ C(50),\n"
    "KAB N(6,0), NVNUTR N(6,0), NGOROD N(11,0), NSOT C(20), text in code page 1251.\n"
    "\n"
    "  --force   replace the table when it exists (otherwise an existing file is\n"
    "            refused), as pack replaces it: refused while another program holds a\n"
    "            lock on it, its permissions, owner and group kept, and the table it\n"
    "            replaces kept as PATH.bak\n";

// Help for import; it states which names a column may have, how the delimiter is chosen, how the
// code page is found and that an import writes all its entries or none.
const std::string_view kImportHelp =
    "Usage: telbase import PATH FILE.csv [--cp1251 | --utf8] [--skip-bad]\n"
    "Appends the entries of a CSV file to the table. The first row names the columns\n"
    "(any order); missing columns stay empty. A column is named by its field (FIO,\n"
    "OTDEL, DOLJ, KAB, NVNUTR, NGOROD, NSOT) or by the title that the viewer or the\n"
    "editor shows over it (\"ФИО\", \"Отдел\", \"Должность\", \"№ кабинета\" or \"Кабинет\",\n"
    "\"№ внутренний\" or \"Внутренний номер\", \"№ городской\" or \"Городской номер\",\n"
    "\"№ сотовый\" or \"Номер сотового\"), in any letter case. Fields are separated by\n"
    "commas, semicolons or tabs: whichever the first row holds most of. Text is UTF-8,\n"
    "with or without a byte-order mark; a file that is not UTF-8 is read as code page\n"
    "1251, and telbase says so. A file with lines in both is refused, naming the first\n"
    "line that differs, unless --cp1251 or --utf8 tells which it is in. A field holds\n"
    "one line of text: a line break or another control character in it makes the row\n"
    "bad. Every bad row is reported with its line number; nothing is written unless\n"
    "every row is good. The table gets every entry of the import or, should the import\n"
    "fail or be stopped at any moment, none of them.\n"
    "\n"
    "  --cp1251     the file is in code page 1251, even where it would pass for UTF-8\n"
    "  --utf8       the file is in UTF-8: lines that are not are reported as bad rows\n"
    "  --skip-bad   import the good rows and only report the bad ones\n";

// Help for export; it describes how CSV, vCard and LDIF each map an entry's fields, and how the
// LDIF DN is formed.
const std::string_view kExportHelp =
    "Usage: telbase export PATH [FILE] [--format csv|vcard|ldif] [options]\n"
    "Writes every entry of the table, in record order, to FILE or to the standard\n"
    "output.\n"
    "\n"
    "  --format F      csv (the default), vcard or ldif\n"
    "  --delimiter D   CSV: separate the fields by D: ',' (the default), ';' or tab\n"
    "                  (write 'tab'); a spreadsheet in a Russian locale opens ';'\n"
    "  --cp1251        CSV: write code page 1251 instead of UTF-8\n"
    "  --base-dn DN    LDIF, required: the DN to write the entries under, such as\n"
    "                  ou=phonebook,dc=example,dc=org\n"
    "\n"
    "CSV has a header row of the field names. Importing the file into an empty table\n"
    "gives the same entries back.\n"
    "\n"
    "vCard 4.0 in UTF-8, a card per entry, for phones, Thunderbird and Evolution: FN the\n"
    "name; N its parts (surname; given name; patronymic) where it splits into words of\n"
    "letters; ORG the department; TITLE the position; NOTE the room (\"Кабинет 12\");\n"
    "TEL of type work the internal number (labelled \"Внутренний номер\") and the city\n"
    "number, of type cell the mobile number.\n"
    "\n"
    "LDIF for any LDAP server's stock schema, an inetOrgPerson per entry: cn the name;\n"
    "sn and givenName the surname and given name (sn the whole name where it does not\n"
    "split); ou the department; title the position; roomNumber the room;\n"
    "telephoneNumber the internal number and the city number (the schema has no\n"
    "attribute for an extension, and phone books list every value); mobile the mobile\n"
    "number (left out, with a warning, when it holds a character that a telephone\n"
    "number attribute cannot). Each entry's DN is uid=H,DN: H is a hash of its name and\n"
    "department (16 hex digits), with -2, -3, ... added for the second, third entry with\n"
    "both the same. So every entry has its own DN, and keeps it in every export for as\n"
    "long as its name and department stay. Text that is not ASCII is written in base64.\n"
    "\n"
    "An entry without a name, department, position or number has no card and no record;\n"
    "telbase counts them on the standard error.\n";

// Help for demo; the default of 2000 entries is stated only in this text.
const std::string_view kDemoHelp =
    "Usage: telbase demo PATH [--entries N] [--force]\n"
    "Makes a directory table filled with N realistic demo entries (default 2000). The\n"
    "same N always gives the same table.\n"
    "\n"
    "  --entries N   how many entries to write\n"
    "  --force       replace the file when it exists\n";

// Help for check; it lists what is checked and what --repair does with the original file.
const std::string_view kCheckHelp =
    "Usage: telbase check PATH [--repair]\n"
    "Reports every problem of a table file. Exit status 0 only for a sound file.\n"
    "It checks:\n"
    "  - the header: version, lengths, field descriptors and their terminator, the record\n"
    "    count against the file's size, the end-of-file mark;\n"
    "  - each field: a type this engine reads (others are named and shown as stored), a\n"
    "    width and decimals that fit its type, a name of letters, digits and _ used once,\n"
    "    the stored position (FoxPro); memo fields against the version byte and the memo\n"
    "    file (.dbt, .fpt) beside the table;\n"
    "  - the header's date, the language driver byte and the .cpg file beside the table:\n"
    "    a code page the engine cannot read, or the two naming different ones;\n"
    "  - each record: its deleted flag, numbers in number fields, characters that code\n"
    "    page 1251 cannot hold (the programs show them as ?), and control characters\n"
    "    or line breaks in text.\n"
    "\n"
    "Lines that begin with \"Remark:\" are worth knowing but no problem: a date of the\n"
    "last change left empty, files that a stopped pack, repair or create left beside\n"
    "the table (the next of those removes them).\n"
    "\n"
    "  --repair   mend what can be mended without losing an entry: the mended table is\n"
    "             written beside the original and takes its place in one step; the\n"
    "             original is kept as PATH.bak\n";

// Help for query; the example statement binds :kab through --param as a whole number.
const std::string_view kQueryHelp =
    "Usage: telbase query STATEMENT [--param NAME=VALUE ...] [--count]\n"
    "Runs a statement of the engine's SQL and prints its result as CSV in UTF-8 with a\n"
    "header row. Example:\n"
    "  telbase query \"select * from 'TelBase.dbf' where kab=:kab ORDER BY FIO\" --param kab=12\n"
    "\n"
    "  --param NAME=VALUE   value of the parameter :NAME; a whole number binds as an\n"
    "                       integer, anything else as text\n"
    "  --count              print only the number of rows\n";

// Help for pack; it states that a pack is refused while the table is locked and that the original
// is kept as PATH.bak.
const std::string_view kPackHelp =
    "Usage: telbase pack PATH\n"
    "Removes the deleted entries for good. The packed table is written beside the\n"
    "original and takes its place in one step, so a stopped or failed pack leaves the\n"
    "table as it was. The original is kept as PATH.bak (beside the file itself where\n"
    "PATH is a link). Refused while another program holds a lock on the table.\n";

std::string progressCount(std::string_view action, std::size_t done)
{
    // Unlike progressEntries, this writes the count grouped, with its noun, and without a total or
    // percentage, for work whose size is not known ahead.
    return std::string(action) + ": " + entries(done);
}

std::string badLdapUri(std::string_view text)
{
    // The three schemes named are the ones the ldap-sync help lists for -H.
    return quoted(text) + " is not an LDAP URI: give ldap://HOST, ldaps://HOST or ldapi://";
}

std::string badPageSize(std::string_view text)
{
    // States the bounds of 1 and 100000 that the page size must keep.
    return quoted(text) + " is not a page size: give a whole number of entries from 1 to 100000";
}

std::string badDeleteShare(std::string_view text)
{
    // The percentage here is the one DeleteGuard::sharePercent holds.
    return quoted(text) + " is not a share of the entries: give a percentage from 0 to 100";
}

std::string emptyPasswordFile(std::string_view path)
{
    // Explains why an empty password file is refused: the bind would then be anonymous.
    return "the password file " + std::string(path) +
           " is empty; a bind without a password is anonymous and may write nothing";
}

std::string ldapUnreachable(std::string_view uri, std::string_view reason, bool tls)
{
    // With tls set, a hint about the trusted certificate follows the URI, since a failed TLS setup
    // can look like an unreachable server; every form ends in "nothing changed".
    return "cannot reach the LDAP server " + std::string(uri) +
           (tls ? " or set up TLS with it (is its certificate trusted by ldap.conf's "
                  "TLS_CACERT, or else by the system's store?)"
                : "") +
           ": " + std::string(reason) + "; nothing changed";
}

std::string ldapBindRefused(std::string_view bindDn, std::string_view reason, bool lineBreak)
{
    // An empty bindDn means no -D was given, so the bind was by SASL EXTERNAL and the text says so
    // instead of naming a DN.
    std::string text =
        "the LDAP server refused the bind " +
        (bindDn.empty() ? std::string("by SASL EXTERNAL") : "as " + std::string(bindDn)) + ": " +
        std::string(reason);
    // lineBreak adds a hint that a trailing line break in the password file is part of the
    // password.
    if (lineBreak)
        text += " (the password file ends in a line break, which counts as part of the "
                "password, as with ldapsearch -y)";
    return text + "; nothing changed";
}

std::string ldapNoBase(std::string_view baseDn)
{
    // Points to the README for making the base, since ldap-sync needs it to exist before it
    // starts.
    return "the base DN " + std::string(baseDn) +
           " does not exist on the LDAP server; nothing changed (make it first: the README "
           "shows how)";
}

std::string ldapSizeLimit(std::size_t read)
{
    // read is how many entries arrived before the limit; the text stresses that a short read
    // deletes nothing, and names the server setting that lifts the limit.
    return "the LDAP server stopped the read at its size limit, after " + entries(read) +
           "; nothing changed: an entry not read is never taken for deleted. Give the sync "
           "account a limits rule with size.prtotal=unlimited (the README shows it)";
}

std::string ldapReadFailed(std::size_t read, std::string_view reason)
{
    return "the read of the LDAP server's entries failed after " + entries(read) + ": " +
           std::string(reason) + "; nothing changed";
}

std::string ldapEmptyTable(std::size_t owned)
{
    // Counterpart of GuardVerdict::EmptyTable: owned is how many of the server's entries the sync
    // would delete.
    return "the table gives no entries: the sync would delete all " + entries(owned) +
           " of the directory on the LDAP server; nothing changed (give --allow-deletes if "
           "that is meant)";
}

std::string ldapTooManyDeletes(std::size_t deletes, std::size_t owned, unsigned sharePercent)
{
    // Counterpart of GuardVerdict::TooMany: deletes and owned are grouped, and sharePercent is the
    // guard's limit.
    return "the sync would delete " + grouped(deletes) + " of the " + entries(owned) +
           " of the directory on the LDAP server, more than " + num(sharePercent) +
           "%; nothing changed (give --allow-deletes if that is meant)";
}

std::string ldapWriteRefused(char kind, std::string_view dn, std::string_view reason,
                             std::size_t done, std::size_t total)
{
    // kind picks the verb: 'a' gives "add", 'c' gives "change", and any other character gives
    // "delete".
    const char *verb = kind == 'a' ? "add " : kind == 'c' ? "change " : "delete ";
    // done and total count changes, so the reader learns how far the sync got: the refused change
    // and all after it were not sent.
    return "the LDAP server refused to " + std::string(verb) + std::string(dn) + ": " +
           std::string(reason) + "; " + grouped(done) + " of " + grouped(total) +
           " changes were made before it, none after";
}

std::string ldapConnectionLost(std::string_view reason, std::size_t done, std::size_t total)
{
    // Unlike a refusal, a lost connection leaves the change being sent unknown, so the text asks
    // for another run rather than saying none was made.
    return "the connection to the LDAP server was lost (" + std::string(reason) + ") after " +
           grouped(done) + " of " + grouped(total) +
           " changes; the one being sent may or may not have been made. Run the sync again "
           "to finish";
}

std::string ldapInStep(std::size_t unchanged)
{
    // Shown when the plan has nothing to send; only the unchanged count is given.
    return "in step: nothing to send (unchanged " + grouped(unchanged) + ")";
}

std::string ldapSummary(std::size_t added, std::size_t changed, std::size_t deleted,
                        std::size_t unchanged, bool dryRun)
{
    // dryRun changes only the opening verb and adds the closing note; the four counts are written
    // the same in both.
    std::string text = (dryRun ? "would have added " : "added ") + grouped(added) + ", changed " +
                       grouped(changed) + ", deleted " + grouped(deleted) + ", unchanged " +
                       grouped(unchanged);
    if (dryRun)
        text += " (--dry-run: nothing sent)";
    return text;
}

std::string ldapLeftAlone(std::size_t others)
{
    // others counts entries under the base that do not match telbase's own, which the sync never
    // touches.
    return "left alone " + entries(others) + " under the base that telbase did not make";
}

// Help for ldap-sync; it states the order of adds, modifies and deletes, what is left alone, each
// option with its default, and when a run changes nothing and exits with 1.
const std::string_view kLdapSyncHelp =
    "Usage: telbase ldap-sync TABLE -H URI -b BASE-DN [-D BIND-DN -y FILE] [-Z]\n"
    "                         [--dry-run] [--allow-deletes] [options]\n"
    "Brings the entries of an LDAP server under BASE-DN in step with the table: the\n"
    "entries that telbase export --format ldif writes (an inetOrgPerson each, named\n"
    "uid=H,BASE-DN). It reads them, compares them with the table by DN and\n"
    "attribute, and sends only what differs: adds, then modifies of the attributes\n"
    "that changed, and only then deletes, so that a phone searching meanwhile finds\n"
    "every entry that is in the table before and after. Entries under the base that\n"
    "telbase did not make, and attributes it does not write (added by hand on the\n"
    "server), are left alone. A run that is cut off leaves old and new entries side\n"
    "by side; the next run finishes it.\n"
    "\n"
    "  -H, --uri URI           the server: ldap://HOST[:PORT], ldaps://HOST[:PORT]\n"
    "                          or ldapi:// (the local server's socket)\n"
    "  -b, --base-dn DN        the DN the entries are under; it must exist\n"
    "  -D, --bind-dn DN        bind as DN with the password in the file of -y\n"
    "  -y, --password-file F   the whole of the file F is the password (as with\n"
    "                          ldapsearch -y); without -D and -y telbase binds by\n"
    "                          SASL EXTERNAL, as its own user over ldapi://\n"
    "  -Z, --starttls          StartTLS before the bind. With it and with ldaps://,\n"
    "                          the server's certificate must be trusted: by\n"
    "                          ldap.conf's TLS_CACERT, else by the system's store\n"
    "  --dry-run               change nothing: print the changes as LDIF change\n"
    "                          records, which ldapmodify applies\n"
    "  --allow-deletes         go on even when the sync would delete more than the\n"
    "                          share below, or the table gives no entries at all\n"
    "  --delete-share PERCENT  the largest share of the server's entries of the\n"
    "                          directory that a sync deletes without\n"
    "                          --allow-deletes (default 10)\n"
    "  --page-size N           read the server's entries N at a time (default 500,\n"
    "                          which a stock OpenLDAP allows any account)\n"
    "\n"
    "Every entry is read before anything is sent: a read that the server cuts short\n"
    "(at its size limit, say) changes nothing. A sync that would delete more than\n"
    "the share, or one from a table that gives no entries, changes nothing either\n"
    "and exits with 1. On a terminal, telbase shows its progress, the mobile numbers\n"
    "it leaves out and a summary; otherwise it prints errors only.\n";

} // namespace telbase::msg
