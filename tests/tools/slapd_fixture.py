"""A real OpenLDAP server (Debian's slapd) for the tests: started in the foreground on
loopback ports with a configuration and a database of its own, in a folder of its own, and
stopped again. Besides the administrator (the rootdn) it knows these accounts:

    cn=sync      may write under the phone book's base, and has the README's limits rule
                 (size.prtotal=unlimited), so it reads every entry page by page
    cn=limited   may write there too, but has no limits rule: a stock server's size limit
                 of 500 entries stops its reads
    cn=reader    may read only (every entry: it has the limits rule too)
    the test's own user over ldapi:// (SASL EXTERNAL) may write there too

It counts the operations it has done (cn=Monitor), so a test sees what a client sent.
"""
import base64
import os
import shutil
import socket
import subprocess
import sys
import time

SLAPD = shutil.which("slapd") or shutil.which("slapd", path="/usr/sbin")
TOOLS = ["ldapadd", "ldapmodify", "ldapsearch", "ldapdelete"]
SCHEMA = "/etc/ldap/schema"
MODULES = "/usr/lib/ldap"

SUFFIX = "dc=example,dc=org"
BASE = "ou=phonebook," + SUFFIX
ADMIN = "cn=admin," + SUFFIX
PASSWORD = "secret"
SYNC = "cn=sync," + SUFFIX
LIMITED = "cn=limited," + SUFFIX
READER = "cn=reader," + SUFFIX
REPLICATOR = "cn=replicator," + SUFFIX
ACCOUNT_PASSWORD = "Pass-word 1"  # each account's, with a blank in it

SUFFIX_LDIF = """dn: dc=example,dc=org
objectClass: dcObject
objectClass: organization
dc: example
o: Example

"""
BASE_LDIF = """dn: ou=phonebook,dc=example,dc=org
objectClass: organizationalUnit
ou: phonebook

"""


def missing_tools():
    """What of slapd and the LDAP tools is not installed, as a sentence; "" when all are."""
    missing = [t for t in TOOLS if not shutil.which(t)]
    if not SLAPD:
        missing.insert(0, "slapd")
    if not missing:
        return ""
    return "%s not installed (scripts/install-deps test)" % ", ".join(missing)


def account_ldif(dn):
    name = dn.split(",")[0].split("=")[1]
    return ("dn: %s\nobjectClass: organizationalRole\nobjectClass: simpleSecurityObject\n"
            "cn: %s\nuserPassword: %s\n\n" % (dn, name, ACCOUNT_PASSWORD))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def peer_dn():
    """The identity slapd gives this process over ldapi:// with SASL EXTERNAL."""
    return "gidNumber=%d+uidNumber=%d,cn=peercred,cn=external,cn=auth" % (os.getgid(), os.getuid())


def make_certificates(folder):
    """A certificate authority of the test's own and a server certificate it signed for
    127.0.0.1 and localhost; and a second authority that signed nothing. Returns the paths
    (ca, other_ca, cert, key)."""
    def openssl(*args):
        subprocess.run(["openssl", *args], cwd=folder, check=True, capture_output=True)

    for name in ("ca", "other"):
        openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                "-nodes", "-keyout", name + ".key", "-out", name + ".pem", "-days", "30",
                "-subj", "/CN=Test authority " + name,
                "-addext", "basicConstraints=critical,CA:TRUE",
                "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=localhost")
    with open(os.path.join(folder, "server.ext"), "w") as f:
        f.write("subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                "keyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
            "-CAcreateserial", "-out", "server.pem", "-days", "30", "-extfile", "server.ext")
    return tuple(os.path.join(folder, n) for n in ("ca.pem", "other.pem", "server.pem", "server.key"))


class Server:
    """slapd in the foreground, in its own folder, as long as the object is used.

    tls: also listen on ldaps://, and offer StartTLS, with a certificate of the test's own
    authority (self.ca). provider: replicate to consumers (syncprov). consumer_of: a
    provider Server to replicate from (syncrepl) instead of taking writes. durable: wait
    for the disk after every change, as a production server does.
    """

    def __init__(self, folder, tls=False, provider=False, consumer_of=None, durable=False):
        self.folder = folder
        os.makedirs(folder + "/db")
        self.url = "ldap://127.0.0.1:%d/" % free_port()
        self.ldaps_url = None
        self.ldapi_url = "ldapi://" + (folder + "/ldapi").replace("/", "%2F")
        urls = [self.url, self.ldapi_url]
        config = folder + "/slapd.conf"
        with open(config, "w") as f:
            for schema in ("core", "cosine", "inetorgperson"):
                f.write("include %s/%s.schema\n" % (SCHEMA, schema))
            f.write("pidfile %s/slapd.pid\n" % folder)
            f.write("modulepath %s\nmoduleload back_mdb\n" % MODULES)
            if provider:
                f.write("moduleload syncprov\n")
            if tls:
                self.ca, self.other_ca, cert, key = make_certificates(folder)
                f.write("TLSCACertificateFile %s\nTLSCertificateFile %s\nTLSCertificateKeyFile %s\n"
                        % (self.ca, cert, key))
                self.ldaps_url = "ldaps://127.0.0.1:%d/" % free_port()
                urls.append(self.ldaps_url)
            f.write("database mdb\nmaxsize 4294967296\n")
            if not durable:
                # A throwaway database need not wait for the disk after every entry.
                f.write("dbnosync\n")
            f.write('suffix "%s"\nrootdn "%s"\nrootpw %s\n' % (SUFFIX, ADMIN, PASSWORD))
            f.write("directory %s/db\n" % folder)
            f.write("index objectClass,uid eq\n")
            # The README's rule for the sync account, and one for the replicas.
            for account in (SYNC, READER, peer_dn()):
                f.write('limits dn.exact="%s" size.prtotal=unlimited\n' % account)
            f.write('limits dn.exact="%s" size=unlimited time=unlimited\n' % REPLICATOR)
            f.write("access to attrs=userPassword\n  by anonymous auth\n  by * none\n")
            f.write('access to dn.subtree="%s"\n' % BASE)
            for writer in (SYNC, LIMITED):
                f.write('  by dn.exact="%s" write\n' % writer)
            f.write('  by dn.exact="%s" write\n' % peer_dn())
            f.write("  by * read\n")
            f.write("access to * by * read\n")
            if provider:
                f.write("index entryCSN,entryUUID eq\noverlay syncprov\nsyncprov-checkpoint 100 1\n")
            if consumer_of:
                f.write("index entryCSN,entryUUID eq\n")
                f.write('syncrepl rid=001 provider=%s bindmethod=simple binddn="%s" credentials="%s" '
                        'searchbase="%s" type=refreshAndPersist retry="1 +"\n'
                        % (consumer_of.url, REPLICATOR, ACCOUNT_PASSWORD, SUFFIX))
            f.write("database monitor\naccess to * by * read\n")
        self.log = open(folder + "/slapd.log", "w")
        self.process = subprocess.Popen([SLAPD, "-f", config, "-h", " ".join(urls), "-d", "0"],
                                        stdout=self.log, stderr=subprocess.STDOUT)

    def __enter__(self):
        for _ in range(100):
            if self.process.poll() is not None:
                break
            if subprocess.run(["ldapsearch", "-x", "-H", self.url, "-b", "", "-s", "base"],
                              capture_output=True).returncode == 0:
                return self
            time.sleep(0.1)
        self.stop()
        with open(self.folder + "/slapd.log") as f:
            sys.exit("slapd did not start:\n" + f.read())

    def __exit__(self, *exc):
        self.stop()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=30)
        self.log.close()

    def tool(self, name, *args, stdin=None, check=True):
        """Runs an LDAP tool as the administrator; its output, or the exit on failure."""
        command = [name, "-x", "-H", self.url, "-D", ADMIN, "-w", PASSWORD, *args]
        result = subprocess.run(command, input=stdin, capture_output=True)
        if check and result.returncode != 0:
            sys.exit("%s failed (%d): %s" % (name, result.returncode, result.stderr.decode()))
        return result.stdout.decode("utf-8")

    def load(self, ldif):
        """Adds the entries of an LDIF text."""
        self.tool("ldapadd", stdin=ldif.encode())

    def setup_directory(self):
        """The suffix, the accounts and an empty phone book."""
        accounts = "".join(account_ldif(dn) for dn in (SYNC, LIMITED, READER, REPLICATOR))
        self.load(SUFFIX_LDIF + accounts + BASE_LDIF)

    def reset_base(self, entries_ldif=""):
        """The phone book as it was: emptied, then the entries of an LDIF added."""
        self.tool("ldapdelete", "-r", BASE, check=False)
        self.load(BASE_LDIF + entries_ldif)

    def search(self, ldap_filter="(objectClass=*)", *attributes, base=BASE, scope="one"):
        """The entries under the base that match, as dicts of attribute: [values], each with
        its "dn"."""
        return parse_ldif(self.tool("ldapsearch", "-LLL", "-o", "ldif-wrap=no", "-b", base,
                                    "-s", scope, ldap_filter, *attributes))

    def dump(self):
        """Every entry under the base with every attribute and value, in a form to compare:
        {dn: {attribute: sorted values}}."""
        return {e["dn"][0].lower(): {k: sorted(v) for k, v in e.items() if k != "dn"}
                for e in self.search("(objectClass=*)", "*", scope="sub")}

    def operations(self):
        """How many adds, modifies and deletes the server has done since it started."""
        counts = {}
        for kind in ("Add", "Modify", "Delete"):
            found = parse_ldif(self.tool("ldapsearch", "-LLL", "-b",
                                         "cn=%s,cn=Operations,cn=Monitor" % kind, "-s", "base",
                                         "monitorOpCompleted"))
            counts[kind.lower()] = int(found[0]["monitorOpCompleted"][0])
        return counts


def parse_ldif(text):
    """Entries of ldapsearch -LLL -o ldif-wrap=no output as dicts of attribute: [values]."""
    entries = []
    text = text.replace("\n ", "")  # folded lines
    for block in text.strip().split("\n\n"):
        if not block.strip():
            continue
        entry = {}
        for line in block.split("\n"):
            if line.startswith("#"):
                continue
            name, _, value = line.partition(":")
            if value.startswith(":"):
                value = base64.b64decode(value[1:].strip()).decode("utf-8")
            else:
                value = value.strip()
            entry.setdefault(name, []).append(value)
        entries.append(entry)
    return entries


def delta(before, after):
    return {k: after[k] - before[k] for k in before}
