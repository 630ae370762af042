#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "directory_entry.h"

namespace telbase {

// Writes directory entries as LDIF (RFC 2849) for an LDAP server's stock schema: each
// entry an inetOrgPerson (with person and organizationalPerson beneath it) under a base
// DN, its attributes chosen by what IP phones and mail clients read for a phone book:
//
//   cn               the full name (else the name displayName() gives)
//   sn               the surname when splitName() can split the full name, else cn
//   givenName        the given name, when the full name splits
//   ou               the department
//   title            the position
//   roomNumber       the room
//   telephoneNumber  the internal number, then the city number: both are the person's
//                    work numbers, and phones and clients list every value of this
//                    attribute (the stock schema has none for an extension)
//   mobile           the mobile number
//   uid              the entry's name under the base: see below
//
// The DN is uid=<16 hex digits>,<base DN>: a 64-bit FNV-1a hash of the full name and the
// department (1251, without blanks around them). Entries that share both get "-2", "-3",
// ... after the hash in record order. So every entry has its own DN, and a DN stays the
// same across exports of the table as long as the name and the department stay, whatever
// else changes and however the table is reordered or packed.
//
// Values that are not plain ASCII (or begin or end in a way LDIF cannot write plainly)
// go in base64 after "::"; lines longer than 76 characters are folded. The telephone
// attributes hold a printable string only (RFC 4517): a no-break space counts as a
// space and a dash as a hyphen; a mobile number with any other character a telephone
// number cannot hold is left out, with a warning.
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
    std::string m_baseDn;
    std::unordered_map<std::uint64_t, unsigned> m_seen; // hash, entries with it so far
};

// The base64 form of bytes (RFC 4648, with padding).
std::string base64(std::string_view bytes);

// Whether a DN given for --base-dn may be one: valid UTF-8 without control characters,
// beginning with attribute=value. The server judges the rest.
bool plausibleDn(std::string_view dn);

} // namespace telbase
