#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "directory_entry.h"
#include "ldap_entry.h"

namespace telbase {

// Writes directory entries as LDIF (RFC 2849) for an LDAP server's stock schema: each
// entry's DN and attributes as LdapEntryMapper gives them (see ldap_entry.h), under a base
// DN. Values that are not plain ASCII (or begin or end in a way LDIF cannot write plainly)
// go in base64 after "::"; lines longer than 76 characters are folded.
class LdifWriter
{
public:
    // baseDn is UTF-8, as given on the command line.
    explicit LdifWriter(std::string baseDn);

    // Appends the "version: 1" line that begins the file.
    void appendVersion(std::string &out) const;

    // Appends the record of one entry, with its blank line before it. The entry must
    // have a name to show (displayName() not empty). A value left out adds its reason
    // (UTF-8) to warnings.
    void appendEntry(std::string &out, const EntryValues &entry,
                     std::vector<std::string> &warnings);

private:
    LdapEntryMapper m_mapper;
};

// Appends the lines of one entry's attributes, in the order of LdapAttribute, each value
// on a line of its own.
void appendLdifAttributes(std::string &out, const LdapEntry &entry);

// Change records (RFC 2849), as ldapmodify applies them, each with its blank line before
// it; a file of them begins with appendLdifVersion.
void appendLdifVersion(std::string &out);
void appendLdifAdd(std::string &out, const LdapEntry &entry);
void appendLdifModify(std::string &out, std::string_view dn,
                      const std::vector<LdapModification> &modifications);
void appendLdifDelete(std::string &out, std::string_view dn);

// The base64 form of bytes (RFC 4648, with padding).
std::string base64(std::string_view bytes);

// Whether a DN given for --base-dn may be one: valid UTF-8 without control characters,
// beginning with attribute=value. The server judges the rest.
bool plausibleDn(std::string_view dn);

} // namespace telbase
