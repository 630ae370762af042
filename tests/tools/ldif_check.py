#!/usr/bin/python3
"""Loads the LDIF that telbase writes into a real OpenLDAP server (Debian's slapd), started
on a loopback port with a configuration and a database of its own, and finds the entries
back with ldapsearch: by a fragment of a Cyrillic name and by a number. Then replaces the
whole subtree with a new export (deleted, then loaded again), and stops the server.

Usage: ldif_check.py TELBASE
Exit status 0 when the server takes every entry and finds the right ones, 77 (skipped)
where slapd or the LDAP tools are not installed.
"""
import os
import sys
import tempfile

from directory_fixture import display_name, make_directory, telbase
from slapd_fixture import BASE, BASE_LDIF, SUFFIX_LDIF, Server, missing_tools


def names(entries):
    return sorted(e["cn"][0] for e in entries)


def main():
    if missing_tools():
        print("skipped:", missing_tools())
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

            # The whole subtree replaced with a new export: the export loads again.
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
