#!/usr/bin/python3
"""Loads the LDIF that telbase writes into a real OpenLDAP server (Debian's slapd), started
on a loopback port with a configuration and a database of its own, and finds the entries
back with ldapsearch: by a fragment of a Cyrillic name and by a number. Then replaces the
whole subtree with a new export, as the README shows, and stops the server.

Usage: ldif_check.py TELBASE
Exit status 0 when the server takes every entry and finds the right ones, 77 (skipped)
where slapd or the LDAP tools are not installed.
"""
import base64
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

from directory_fixture import BLANKS, display_name, make_directory, telbase

SLAPD = shutil.which("slapd") or shutil.which("slapd", path="/usr/sbin")
TOOLS = [shutil.which(t) for t in ("ldapadd", "ldapsearch", "ldapdelete")]
SCHEMA = "/etc/ldap/schema"
MODULES = "/usr/lib/ldap"

SUFFIX = "dc=example,dc=org"
BASE = "ou=phonebook," + SUFFIX
ADMIN = "cn=admin," + SUFFIX
PASSWORD = "secret"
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


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Server:
    """slapd in the foreground, in its own folder, as long as the object is used."""

    def __init__(self, folder):
        self.folder = folder
        os.makedirs(folder + "/db")
        config = folder + "/slapd.conf"
        with open(config, "w") as f:
            f.write("include %s/core.schema\n" % SCHEMA)
            f.write("include %s/cosine.schema\n" % SCHEMA)
            f.write("include %s/inetorgperson.schema\n" % SCHEMA)
            f.write("pidfile %s/slapd.pid\n" % folder)
            f.write("modulepath %s\nmoduleload back_mdb\n" % MODULES)
            # A throwaway database need not wait for the disk after every entry.
            f.write("database mdb\nmaxsize 104857600\ndbnosync\n")
            f.write('suffix "%s"\nrootdn "%s"\nrootpw %s\n' % (SUFFIX, ADMIN, PASSWORD))
            f.write("directory %s/db\n" % folder)
        self.url = "ldap://127.0.0.1:%d/" % free_port()
        self.log = open(folder + "/slapd.log", "w")
        self.process = subprocess.Popen([SLAPD, "-f", config, "-h", self.url, "-d", "0"],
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

    def tool(self, name, *args, stdin=None):
        """Runs an LDAP tool as the administrator; its output, or the exit on failure."""
        command = [name, "-x", "-H", self.url, "-D", ADMIN, "-w", PASSWORD, *args]
        result = subprocess.run(command, input=stdin, capture_output=True)
        if result.returncode != 0:
            sys.exit("%s failed (%d): %s" % (name, result.returncode, result.stderr.decode()))
        return result.stdout.decode("utf-8")

    def search(self, ldap_filter, *attributes):
        """The entries under the base that match, as dicts of attribute: [values]."""
        text = self.tool("ldapsearch", "-LLL", "-o", "ldif-wrap=no", "-b", BASE, "-s", "one",
                         ldap_filter, *attributes)
        entries = []
        for block in text.strip().split("\n\n"):
            if not block.strip():
                continue
            entry = {}
            for line in block.split("\n"):
                name, sep, value = line.partition(":")
                if value.startswith(":"):
                    value = base64.b64decode(value[1:].strip()).decode("utf-8")
                else:
                    value = value.strip()
                entry.setdefault(name, []).append(value)
            entries.append(entry)
        return entries


def names(entries):
    return sorted(e["cn"][0] for e in entries)


def main():
    if not SLAPD or not all(TOOLS):
        print("skipped: OpenLDAP's slapd and ldap-utils are not installed (scripts/install-deps test)")
        sys.exit(77)
    exe = os.path.abspath(sys.argv[1])
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        entries = make_directory(exe, folder)
        shown = [e for e in entries if display_name(e)]
        telbase(exe, folder, "export", "D.dbf", "D.ldif", "--format", "ldif", "--base-dn", BASE)
        telbase(exe, folder, "export", "D.dbf", "again.ldif", "--format", "ldif", "--base-dn", BASE)
        with open(folder + "/D.ldif", "rb") as a, open(folder + "/again.ldif", "rb") as b:
            if a.read() != b.read():
                failures.append("two exports of one table differ")

        with Server(folder + "/server") as server:
            server.tool("ldapadd", stdin=(SUFFIX_LDIF + BASE_LDIF).encode())
            server.tool("ldapadd", "-f", folder + "/D.ldif")

            every = server.search("(objectClass=inetOrgPerson)", "cn", "uid")
            if len(every) != len(shown):
                failures.append("%d entries in the server for %d in the table" % (len(every), len(shown)))
            if names(every) != sorted(display_name(e) for e in shown):
                failures.append("the server's names differ from the table's")

            # A fragment of a Cyrillic name, in another letter case than the names have.
            found = server.search("(cn=*иВл*)", "cn")
            expected = sorted(display_name(e) for e in shown if "ивл" in display_name(e).casefold())
            if not expected or names(found) != expected:
                failures.append("cn=*иВл* found %r, expected %r" % (names(found), expected))

            # A number: internal or city, both telephoneNumber.
            number = "7002"
            found = server.search("(telephoneNumber=%s)" % number, "cn", "telephoneNumber", "mobile")
            expected = sorted(display_name(e) for e in shown if number in (e["NVNUTR"], e["NGOROD"]))
            if names(found) != expected or found[0].get("telephoneNumber") != [number]:
                failures.append("telephoneNumber=%s found %r, expected %r" % (number, found, expected))
            if found and "mobile" in found[0]:
                failures.append("a mobile number that no server takes was written: %r" % found[0])

            demo = next(e for e in shown if e["NVNUTR"] and e["FIO"].startswith(("А", "Б", "В")))
            found = server.search("(telephoneNumber=%s)" % demo["NVNUTR"], "cn")
            expected = sorted(display_name(e) for e in shown if demo["NVNUTR"] in (e["NVNUTR"], e["NGOROD"]))
            if names(found) != expected:
                failures.append("telephoneNumber=%s found %r, expected %r" % (demo["NVNUTR"], names(found), expected))

            # A mobile number, written with blanks and hyphens, found by its digits.
            mobile = next(e["NSOT"] for e in shown if e["NSOT"].startswith("+7"))
            found = server.search("(mobile=%s)" % "".join(c for c in mobile if c.isdigit() or c == "+"), "cn")
            expected = sorted(display_name(e) for e in shown if e["NSOT"] == mobile)
            if names(found) != expected:
                failures.append("mobile=%s found %r, expected %r" % (mobile, names(found), expected))

            # The README's replacement of the whole subtree with a new export.
            server.tool("ldapdelete", "-r", BASE)
            server.tool("ldapadd", stdin=BASE_LDIF.encode())
            server.tool("ldapadd", "-f", folder + "/D.ldif")
            if len(server.search("(objectClass=*)", "1.1")) != len(shown):
                failures.append("the replaced subtree lacks entries")

    for f in failures[:20]:
        print(f)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
