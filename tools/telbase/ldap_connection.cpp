// The OpenLDAP client library behind LdapConnection: options, TLS, bind, the paged read,
// and the changes.

#include "ldap_connection.h"

#include <ldap.h>

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

#include "ascii.h"

namespace telbase {

namespace {

// A server that does not answer the connection at all is given up after this long (the
// library's own default is to wait for the system's TCP timeout, minutes).
constexpr int kConnectTimeoutSeconds = 30;
// Where Debian keeps the system's trusted certificates as one file (ca-certificates).
constexpr const char *kSystemCertificates = "/etc/ssl/certs/ca-certificates.crt";
// The SASL mechanism of the bind when the options carry no bind DN.
constexpr const char *kSaslExternal = "EXTERNAL";
// The search asks only for inetOrgPerson entries; readEntries still checks the objectClass values
// it gets back.
constexpr const char *kEntryFilter = "(objectClass=inetOrgPerson)";
// usesTls looks for this anywhere in the URI, ignoring case, so a URI list with any ldaps entry
// counts as TLS.
constexpr std::string_view kLdapsScheme = "ldaps://";
// uid by its other name and by its OID, as a server may write it in a DN.
constexpr std::array<std::string_view, 3> kUidNames = {"uid", "userid",
                                                       "0.9.2342.19200300.100.1.1"};

// Deleter for strings the library allocates (DNs, attribute names, diagnostics), freed with
// ldap_memfree.
struct LdapMemory
{
    void operator()(char *p) const { ldap_memfree(p); }
};
using LdapString = std::unique_ptr<char, LdapMemory>;

// Deleter for result messages; readEntries gives one up before ldap_parse_result, which frees it
// itself.
struct MessageFree
{
    void operator()(LDAPMessage *m) const { ldap_msgfree(m); }
};
using MessagePtr = std::unique_ptr<LDAPMessage, MessageFree>;

// Flattens a message to one line: CR and LF become blanks and trailing blanks go, so "bad\n"
// becomes "bad".
std::string oneLine(std::string text)
{
    for (char &c : text) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// The library's text for a result code, with a message from the server (or the library)
// after it.
std::string reasonOf(int code, const char *diagnostic)
{
    std::string reason = ldap_err2string(code);
    // The library's placeholder where it knows nothing more.
    constexpr std::string_view kNoDiagnostic = "(unknown error code)";
    // The diagnostic is added only when it is non-empty and not the library's placeholder.
    if (diagnostic && *diagnostic && diagnostic != kNoDiagnostic) {
        reason += " (";
        reason += diagnostic;
        reason += ')';
    }
    return oneLine(std::move(reason));
}

// Codes meaning the connection itself failed; they set connectionLost and make a failed bind count
// as a connect failure.
bool isConnectionFault(int code)
{
    return code == LDAP_SERVER_DOWN || code == LDAP_CONNECT_ERROR || code == LDAP_TIMEOUT;
}

bool usesTls(const LdapConnectOptions &options)
{
    if (options.startTls)
        return true;
    // Slides a window of the scheme's length over the URI; a URI shorter than the scheme never
    // enters the loop and is not TLS.
    for (std::size_t i = 0; i + kLdapsScheme.size() <= options.uri.size(); ++i) {
        if (ascii::equalsNoCase(std::string_view(options.uri).substr(i, kLdapsScheme.size()),
                                kLdapsScheme))
            return true;
    }
    return false;
}

// Whether the first RDN of dn is uid=<a value the mapping gives>; its value in uid.
bool ownedRdn(const char *dn, std::string &uid)
{
    // ldap_str2rdn parses only the first RDN of dn; next would point past it and is not used.
    LDAPRDN rdn = nullptr;
    char *next = nullptr;
    if (ldap_str2rdn(dn, &rdn, &next, LDAP_DN_FORMAT_LDAPV3) != LDAP_SUCCESS)
        return false;
    bool owned = false;
    // The RDN must be a single attribute-value pair, not multi-valued, with a value not in binary
    // form.
    if (rdn && rdn[0] && !rdn[1] && !(rdn[0]->la_flags & LDAP_AVA_BINARY)) {
        const std::string_view attribute(rdn[0]->la_attr.bv_val, rdn[0]->la_attr.bv_len);
        const std::string_view value(rdn[0]->la_value.bv_val, rdn[0]->la_value.bv_len);
        for (const std::string_view name : kUidNames)
            owned |= ascii::equalsNoCase(attribute, name);
        // The attribute must be uid under one of its names and isMappedUid must accept the value;
        // uid is set only then.
        owned = owned && isMappedUid(value);
        if (owned)
            uid.assign(value);
    }
    // Freed on both outcomes; uid was copied out before.
    ldap_rdnfree(rdn);
    return owned;
}

// The LDAPMod array of a change, over values that the caller keeps alive.
class Modifications
{
public:
    // Copies the attribute name but only points at each value's bytes with their length, so values
    // must stay alive and unchanged until the call that uses array() returns; values may hold
    // NULs.
    void add(int op, std::string_view name, const std::vector<std::string> &values)
    {
        Mod &mod = m_mods.emplace_back();
        mod.name.assign(name);
        mod.op = op;
        for (const std::string &v : values)
            mod.values.push_back({ber_len_t(v.size()), const_cast<char *>(v.data())});
    }

    // Valid until the object changes or goes.
    LDAPMod **array()
    {
        // Rebuilt on each call: every pointer into m_mods, their values and m_ldapMods is taken
        // afresh, since growing these vectors may have moved them.
        m_ldapMods.resize(m_mods.size());
        m_pointers.clear();
        for (std::size_t i = 0; i < m_mods.size(); ++i) {
            Mod &mod = m_mods[i];
            mod.pointers.clear();
            for (berval &v : mod.values)
                mod.pointers.push_back(&v);
            // Each value list, and the outer list below, ends in nullptr as the library expects.
            mod.pointers.push_back(nullptr);
            LDAPMod &m = m_ldapMods[i];
            // LDAP_MOD_BVALUES makes the library read mod_bvalues as counted bervals, not C
            // strings.
            m.mod_op = mod.op | LDAP_MOD_BVALUES;
            m.mod_type = mod.name.data();
            // A replace without values takes the attribute away (RFC 4511 4.6).
            m.mod_bvalues = mod.values.empty() ? nullptr : mod.pointers.data();
            m_pointers.push_back(&m);
        }
        m_pointers.push_back(nullptr);
        return m_pointers.data();
    }

private:
    // One modification as kept here; pointers is the nullptr-ended list that array() builds over
    // values.
    struct Mod
    {
        std::string name;
        int op = 0;
        std::vector<berval> values;
        std::vector<berval *> pointers;
    };
    std::vector<Mod> m_mods;
    std::vector<LDAPMod> m_ldapMods;
    std::vector<LDAPMod *> m_pointers;
};

} // namespace

LdapConnection::LdapConnection() = default;

// ldap_unbind_ext_s also frees the handle, so it is released only here.
LdapConnection::~LdapConnection()
{
    if (m_ld)
        ldap_unbind_ext_s(m_ld, nullptr, nullptr);
}

// Checks only that the library accepts uri: ldap_initialize makes no connection, and the temporary
// handle is released at once.
bool LdapConnection::validUri(const std::string &uri)
{
    LDAP *ld = nullptr;
    const bool valid = ldap_initialize(&ld, uri.c_str()) == LDAP_SUCCESS;
    if (ld)
        ldap_unbind_ext_s(ld, nullptr, nullptr);
    return valid;
}

// Records the failure and returns false, so callers can return fail(...). The handle's diagnostic
// is read first and freed by owner; without a handle there is none.
bool LdapConnection::fail(LdapFailure::Stage stage, int code)
{
    char *diagnostic = nullptr;
    if (m_ld)
        ldap_get_option(m_ld, LDAP_OPT_DIAGNOSTIC_MESSAGE, &diagnostic);
    const LdapString owner(diagnostic);
    // Reset first so flags of an earlier failure, such as sizeLimit or noBase, do not carry over.
    m_failure = {};
    m_failure.stage = stage;
    m_failure.code = code;
    m_failure.reason = reasonOf(code, diagnostic);
    m_failure.connectionLost = isConnectionFault(code);
    m_failure.tls = m_tls;
    return false;
}

bool LdapConnection::open(const LdapConnectOptions &options)
{
    using Stage = LdapFailure::Stage;
    int rc = ldap_initialize(&m_ld, options.uri.c_str());
    if (rc != LDAP_SUCCESS)
        return fail(Stage::Connect, rc);
    const int version = LDAP_VERSION3;
    timeval connectTimeout{kConnectTimeoutSeconds, 0};
    ldap_set_option(m_ld, LDAP_OPT_PROTOCOL_VERSION, &version);
    ldap_set_option(m_ld, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
    ldap_set_option(m_ld, LDAP_OPT_RESTART, LDAP_OPT_ON);
    // This timeout bounds the TCP connect, not the operations after it.
    ldap_set_option(m_ld, LDAP_OPT_NETWORK_TIMEOUT, &connectTimeout);

    // Kept so that fail() can tell whether a failure happened on a TLS connection.
    m_tls = usesTls(options);
    if (m_tls) {
        // What ldap.conf or LDAPTLS_CACERT(DIR) name stays; else the system's store. The
        // library keeps these settings for the whole process: a handle's own copy would
        // lose the rest of the configuration.
        char *file = nullptr;
        char *dir = nullptr;
        // A null handle reads, and below writes, the library's global options.
        ldap_get_option(nullptr, LDAP_OPT_X_TLS_CACERTFILE, &file);
        ldap_get_option(nullptr, LDAP_OPT_X_TLS_CACERTDIR, &dir);
        const bool configured = file || dir;
        ldap_memfree(file);
        ldap_memfree(dir);
        // The system bundle is set only when neither a file nor a directory is configured.
        if (!configured) {
            rc = ldap_set_option(nullptr, LDAP_OPT_X_TLS_CACERTFILE, kSystemCertificates);
            if (rc != LDAP_SUCCESS)
                return fail(Stage::Connect, rc);
        }
    }
    // StartTLS comes before the bind, so the password or the EXTERNAL identity goes over the
    // protected link.
    if (options.startTls) {
        rc = ldap_start_tls_s(m_ld, nullptr, nullptr);
        if (rc != LDAP_SUCCESS)
            return fail(Stage::Connect, rc);
    }

    if (options.bindDn.empty()) {
        // An empty initial response: no other identity than the one the connection proves.
        // Without it the server asks for one in a second round.
        berval none{0, const_cast<char *>("")};
        rc = ldap_sasl_bind_s(m_ld, nullptr, kSaslExternal, &none, nullptr, nullptr, nullptr);
    } else {
        // The password is passed as a counted berval over the options' own buffer, which lives
        // through the call.
        berval password{ber_len_t(options.password.size()),
                        const_cast<char *>(options.password.data())};
        rc = ldap_sasl_bind_s(m_ld, options.bindDn.c_str(), LDAP_SASL_SIMPLE, &password, nullptr,
                              nullptr, nullptr);
    }
    // A connection dropped or refused during the bind is reported as a connect failure, not as
    // refused credentials.
    if (rc != LDAP_SUCCESS)
        return fail(isConnectionFault(rc) ? Stage::Connect : Stage::Bind, rc);
    return true;
}

// Reads the level just below baseDn in pages of pageSize, hands each owned inetOrgPerson entry to
// owned, counts the rest as others, and calls progress after each page with the entries seen so
// far. It returns false with m_failure set at the first error; entries already handed over stay
// handed over.
bool LdapConnection::readEntries(const std::string &baseDn, int pageSize,
                                 const std::function<void(ServerEntry &&)> &owned,
                                 LdapReadCounts &counts,
                                 const std::function<void(std::size_t)> &progress)
{
    using Stage = LdapFailure::Stage;
    // The library takes a nullptr-ended array of non-const char pointers; names holds modifiable
    // copies, and the zero-initialized array keeps its last slot null.
    std::array<std::string, kLdapAttributeCount> names;
    std::array<char *, kLdapAttributeCount + 1> attributes{};
    for (std::size_t a = 0; a < kLdapAttributeCount; ++a) {
        names[a] = kLdapAttributeNames[a];
        attributes[a] = names[a].data();
    }

    // An empty cookie asks for the first page; after each page it holds the server's cookie for
    // the next, and CookieFree frees whatever it holds when the function returns.
    berval cookie{0, nullptr};
    struct CookieFree
    {
        berval &cookie;
        ~CookieFree() { ber_memfree(cookie.bv_val); }
    } cookieFree{cookie};

    for (;;) {
        LDAPControl *page = nullptr;
        // A page control is made for each request with the current cookie and freed as soon as the
        // search is sent.
        int rc = ldap_create_page_control(m_ld, pageSize, &cookie, 0, &page);
        if (rc != LDAP_SUCCESS)
            return fail(Stage::Read, rc);
        std::array<LDAPControl *, 2> controls = {page, nullptr};
        int id = 0;
        // One-level scope returns the direct children of baseDn only; attrsonly 0 asks for values
        // as well as names.
        rc = ldap_search_ext(m_ld, baseDn.c_str(), LDAP_SCOPE_ONELEVEL, kEntryFilter,
                             attributes.data(), 0, controls.data(), nullptr, nullptr, LDAP_NO_LIMIT,
                             &id);
        ldap_control_free(page);
        if (rc != LDAP_SUCCESS)
            return fail(Stage::Read, rc);

        for (;;) {
            LDAPMessage *raw = nullptr;
            // Takes one message of this search at a time; a null timeout waits without limit.
            const int type = ldap_result(m_ld, id, LDAP_MSG_ONE, nullptr, &raw);
            MessagePtr message(raw);
            // 0 is a timeout and -1 an error; the handle's result code gives the reason, or
            // LDAP_OTHER when it gives none.
            if (type <= 0) {
                int code = LDAP_OTHER;
                ldap_get_option(m_ld, LDAP_OPT_RESULT_CODE, &code);
                return fail(Stage::Read, code);
            }
            if (type == LDAP_RES_SEARCH_ENTRY) {
                const LdapString dn(ldap_get_dn(m_ld, message.get()));
                ServerEntry entry;
                // A DN that cannot be read or parsed, or whose first RDN is not a mapped uid,
                // counts as another's entry.
                if (!dn || !ownedRdn(dn.get(), entry.uid)) {
                    ++counts.others;
                    continue;
                }
                entry.dn = dn.get();
                BerElement *ber = nullptr;
                for (char *a = ldap_first_attribute(m_ld, message.get(), &ber); a;
                     a = ldap_next_attribute(m_ld, message.get(), ber)) {
                    // Each attribute name is freed after its own iteration.
                    const LdapString name(a);
                    LdapAttribute attribute;
                    // With options (cn;lang-ru), an attribute is somebody else's.
                    if (std::string_view(a).find(';') != std::string_view::npos ||
                        !ldapAttributeOf(a, attribute))
                        continue;
                    // Values are copied with their lengths, so binary values and embedded NULs are
                    // kept.
                    berval **values = ldap_get_values_len(m_ld, message.get(), a);
                    for (berval **v = values; v && *v; ++v)
                        entry.values[std::size_t(attribute)].emplace_back((*v)->bv_val,
                                                                          (*v)->bv_len);
                    ldap_value_free_len(values);
                }
                // Frees the iterator; 0 leaves its buffer, which belongs to the message.
                ber_free(ber, 0);
                // The entry is owned only if one of its objectClass values equals the entry class,
                // ignoring case.
                const std::vector<std::string> &classes =
                    entry.values[std::size_t(LdapAttribute::ObjectClass)];
                const bool person =
                    std::any_of(classes.begin(), classes.end(), [](const std::string &c) {
                        return ascii::equalsNoCase(c, kLdapEntryClass);
                    });
                if (person) {
                    ++counts.owned;
                    owned(std::move(entry));
                } else {
                    ++counts.others;
                }
                continue;
            }
            if (type != LDAP_RES_SEARCH_RESULT)
                continue; // a reference to elsewhere: not ours to follow

            int code = LDAP_OTHER;
            char *text = nullptr;
            LDAPControl **returned = nullptr;
            // The last argument 1 makes ldap_parse_result free the message, so message gives it up
            // with release() to avoid freeing it twice.
            rc = ldap_parse_result(m_ld, message.release(), &code, nullptr, &text, nullptr,
                                   &returned, 1);
            const LdapString textOwner(text);
            struct ControlsFree
            {
                LDAPControl **controls;
                ~ControlsFree() { ldap_controls_free(controls); }
            } controlsFree{returned};
            if (rc != LDAP_SUCCESS)
                return fail(Stage::Read, rc);
            // A failure the server reports in its result, with flags for a size limit and for a
            // base that does not exist; its reason uses the server's text.
            if (code != LDAP_SUCCESS) {
                m_failure = {};
                m_failure.stage = Stage::Read;
                m_failure.code = code;
                m_failure.reason = reasonOf(code, text);
                m_failure.sizeLimit = code == LDAP_SIZELIMIT_EXCEEDED;
                m_failure.noBase = code == LDAP_NO_SUCH_OBJECT;
                return false;
            }
            // The old cookie is freed before a response may set a new one; a result without the
            // paged control leaves it empty and ends the read.
            ber_memfree(cookie.bv_val);
            cookie = {0, nullptr};
            if (LDAPControl *response =
                    ldap_control_find(LDAP_CONTROL_PAGEDRESULTS, returned, nullptr)) {
                ber_int_t estimate = 0;
                rc = ldap_parse_pageresponse_control(m_ld, response, &estimate, &cookie);
                if (rc != LDAP_SUCCESS)
                    return fail(Stage::Read, rc);
            }
            // The page is complete; the outer loop asks for the next one with the new cookie.
            break;
        }
        if (progress)
            progress(counts.owned + counts.others);
        // No cookie: the last page, or a server that sent every entry at once.
        if (cookie.bv_len == 0)
            return true;
    }
}

bool LdapConnection::written(int code)
{
    if (code == LDAP_SUCCESS)
        return true;
    return fail(LdapFailure::Stage::Write, code);
}

bool LdapConnection::add(const LdapEntry &entry)
{
    Modifications mods;
    for (std::size_t a = 0; a < kLdapAttributeCount; ++a) {
        if (!entry.values[a].empty())
            mods.add(LDAP_MOD_ADD, kLdapAttributeNames[a], entry.values[a]);
    }
    return written(ldap_add_ext_s(m_ld, entry.dn.c_str(), mods.array(), nullptr, nullptr));
}

bool LdapConnection::modify(const LdapEntryChange &change)
{
    Modifications mods;
    for (const LdapModification &m : change.modifications) {
        mods.add(m.kind == LdapModification::Kind::Add ? LDAP_MOD_ADD : LDAP_MOD_REPLACE,
                 ldapAttributeName(m.attribute), m.values);
    }
    return written(ldap_modify_ext_s(m_ld, change.dn.c_str(), mods.array(), nullptr, nullptr));
}

bool LdapConnection::remove(const std::string &dn)
{
    return written(ldap_delete_ext_s(m_ld, dn.c_str(), nullptr, nullptr));
}

} // namespace telbase
