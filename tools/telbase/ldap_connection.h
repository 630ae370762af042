#pragma once

// A connection to an LDAP server through the OpenLDAP client library (libldap), for
// ldap-sync: bind, a paged read of the entries one level under a base, and changes sent
// one at a time, each answered before the next goes.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ldap_entry.h"
#include "ldap_sync_plan.h"

struct ldap; // libldap's handle (LDAP)

namespace telbase {

// How to reach and bind to the server.
struct LdapConnectOptions
{
    std::string uri;       // one or more LDAP URIs, as -H of the OpenLDAP tools takes them
    bool startTls = false; // StartTLS (RFC 4513) before the bind
    // Simple bind as bindDn with password when bindDn is given; else SASL EXTERNAL (the
    // peer's credentials over ldapi://, or a client certificate over TLS).
    std::string bindDn;
    std::string password;
};

// Why a call failed: where, the LDAP result code, and the library's text for it with the
// server's diagnostic message (UTF-8, one line).
struct LdapFailure
{
    enum class Stage {
        Connect, // the server could not be reached, or TLS could not be set up
        Bind,    // the server refused the bind
        Read,    // the read of the entries failed or was cut short
        Write,   // the server refused a change, or the connection was lost meanwhile
    };
    Stage stage = Stage::Connect;
    int code = 0;
    std::string reason;
    bool connectionLost = false; // a change may or may not have been made
    bool sizeLimit = false;      // the server stopped a read at its size limit
    bool noBase = false;         // the base DN does not exist on the server
    bool tls = false;            // the connection is (to be) over TLS
};

// How many entries a read under a base found.
struct LdapReadCounts
{
    std::size_t owned = 0;  // of ours: each given to the caller
    std::size_t others = 0; // under the base but not ours: left alone
};

class LdapConnection
{
public:
    LdapConnection();
    ~LdapConnection(); // unbinds
    LdapConnection(const LdapConnection &) = delete;
    LdapConnection &operator=(const LdapConnection &) = delete;

    // Whether uri is one or more LDAP URIs that the library takes.
    static bool validUri(const std::string &uri);

    // Connects, starts TLS where asked (ldaps:// needs nothing more) and binds. The
    // certificates trusted are those of the library's configuration (ldap.conf,
    // LDAPTLS_CACERT) or, where it names none, the system's store. False, with the reason
    // in failure(), when any step fails.
    bool open(const LdapConnectOptions &options);

    // Reads the inetOrgPerson entries one level under baseDn in pages of pageSize entries
    // (RFC 2696), and gives each of ours (see ServerEntry) to owned as it comes. progress
    // is called with the count read so far after each page. False, with the reason in
    // failure(), unless every entry was read.
    bool readEntries(const std::string &baseDn, int pageSize,
                     const std::function<void(ServerEntry &&)> &owned, LdapReadCounts &counts,
                     const std::function<void(std::size_t)> &progress);

    // One change each; false, with the reason in failure(), when it was not made.
    bool add(const LdapEntry &entry);
    bool modify(const LdapEntryChange &change);
    bool remove(const std::string &dn);

    const LdapFailure &failure() const { return m_failure; }

private:
    bool fail(LdapFailure::Stage stage, int code);
    bool written(int code);

    ldap *m_ld = nullptr;
    bool m_tls = false;
    LdapFailure m_failure;
};

} // namespace telbase
