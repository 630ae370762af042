#!/usr/bin/python3
"""telbase ldap-sync against a real OpenLDAP server of the tests' own (slapd_fixture.py):
what it sends (counted by the server itself), what the server holds afterwards (held
against telbase's own LDIF export of the table), what it leaves alone, its guard, its
dry run, readers during a sync, syncs killed half-way, binds, TLS, the errors, and a
replica.

Usage: ldap_sync_check.py TELBASE [TEST-CLASS ...]
Exit status 0 when every test passes, 77 (skipped) where slapd or the LDAP tools are not
installed.
"""
import csv
import os
import pty
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from directory_fixture import BLANKS, FIELDS, telbase
from slapd_fixture import (ACCOUNT_PASSWORD, ADMIN, BASE, LIMITED, PASSWORD, READER, SYNC,
                           Server, delta, free_port, missing_tools, parse_ldif)

EXE = None
NOTHING = {"add": 0, "modify": 0, "delete": 0}
# The DN of an entry the sync owns: uid=<16 hex digits>[-N from 2 on] right under the base.
OWNED = re.compile(r"^uid=[0-9a-f]{16}(-([2-9]|[1-9][0-9]+))?,ou=phonebook,dc=example,dc=org$")


# ---- Tables --------------------------------------------------------------------------------

def demo_rows(folder, entries):
    """The rows of a demo table of that many entries, as dicts of the seven fields."""
    telbase(EXE, folder, "demo", "demo.dbf", "--entries", str(entries), "--force")
    text = telbase(EXE, folder, "export", "demo.dbf").stdout.decode("utf-8")
    return list(csv.DictReader(text.splitlines()))


def write_table(folder, name, rows):
    """Makes the table folder/name with these rows, in this order; returns its path."""
    with open(os.path.join(folder, name + ".csv"), "w", encoding="utf-8", newline="") as f:
        writer = csv.DictWriter(f, FIELDS)
        writer.writeheader()
        writer.writerows(rows)
    telbase(EXE, folder, "create", name, "--force")
    if rows:
        telbase(EXE, folder, "import", name, name + ".csv")
    return os.path.join(folder, name)


def unique_rows(rows):
    """Indexes of rows with a name whose name and department no other row shares: their
    entries keep their DN whatever happens to the other rows."""
    seen = {}
    for r in rows:
        key = (r["FIO"].strip(), r["OTDEL"].strip())
        seen[key] = seen.get(key, 0) + 1
    return [i for i, r in enumerate(rows)
            if r["FIO"].strip() and seen[(r["FIO"].strip(), r["OTDEL"].strip())] == 1]


def changed_rows(rows, changed=10, added=2, deleted=1):
    """The rows with `changed` entries changed (each in another attribute than its DN
    depends on), `added` new ones and `deleted` taken away."""
    rows = [dict(r) for r in rows]
    picks = unique_rows(rows)[:changed + deleted]
    edits = [
        ("DOLJ", lambda r, n: "Новая должность %d" % n),
        ("NVNUTR", lambda r, n: str(9000 + n)),
        ("NSOT", lambda r, n: ""),
        ("KAB", lambda r, n: str(700 + n)),
        ("NGOROD", lambda r, n: "49500%05d" % n),
        ("NSOT", lambda r, n: "+7 900 000-00-%02d" % n),
    ]
    for n, i in enumerate(picks[:changed]):
        field, value = edits[n % len(edits)]
        before = rows[i][field]
        rows[i][field] = value(rows[i], n)
        if rows[i][field] == before:  # the edit changed nothing: change the position too
            rows[i]["DOLJ"] = "Другая должность %d" % n
    for i in sorted(picks[changed:], reverse=True):
        del rows[i]
    for n in range(added):
        rows.append({"FIO": "Новиков Новый Новович %d" % n, "OTDEL": "Отдел новых", "DOLJ": "Стажёр",
                     "KAB": "", "NVNUTR": str(8800 + n), "NGOROD": "", "NSOT": ""})
    return rows


def dn_of(row):
    """The DN of the entry of a row whose name and department no other row has: uid= the
    64-bit FNV-1a hash of the name, a NUL and the department (code page 1251)."""
    h = 0xcbf29ce484222325
    key = (row["FIO"].strip(BLANKS).encode("cp1251") + b"\0" +
           row["OTDEL"].strip(BLANKS).encode("cp1251"))
    for byte in key:
        h = ((h ^ byte) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return "uid=%016x,%s" % (h, BASE)


def exported(folder, table):
    """The entries telbase's LDIF export gives for a table: {dn: {attribute: values}}."""
    text = telbase(EXE, folder, "export", table, "--format", "ldif", "--base-dn", BASE).stdout
    return {e["dn"][0].lower(): {k: sorted(v) for k, v in e.items() if k != "dn"}
            for e in parse_ldif(text.decode("utf-8")) if "dn" in e}


def export_ldif(folder, table):
    """The table's LDIF export without its version line, to load with ldapadd."""
    text = telbase(EXE, folder, "export", table, "--format", "ldif", "--base-dn", BASE).stdout
    return text.decode("utf-8").split("\n", 1)[1].lstrip("\n")


def is_owned(dn, attributes):
    return bool(OWNED.match(dn)) and "inetOrgPerson" in attributes.get("objectClass", [])


def owned(dump):
    return {dn: a for dn, a in dump.items() if is_owned(dn, a)}


def others(dump):
    return {dn: a for dn, a in dump.items() if not is_owned(dn, a)}


# ---- Running the sync ----------------------------------------------------------------------

def password_file(folder, text=ACCOUNT_PASSWORD, name="password"):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write(text)
    return path


def quiet_env(**more):
    """The environment of a sync under strace, where LeakSanitizer cannot work."""
    env = dict(os.environ, **more)
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    return env


class SyncRun:
    """How the tests run telbase ldap-sync against a server."""

    def __init__(self, folder, server):
        self.folder = folder
        self.server = server
        self.password = password_file(folder)

    def args(self, table, *extra, account=SYNC, uri=None, password=None):
        bind = [] if account is None else ["-D", account, "-y", password or self.password]
        return [EXE, "ldap-sync", table, "-H", uri or self.server.url, "-b", BASE, *bind, *extra]

    def run(self, table, *extra, env=None, prefix=(), **kw):
        return subprocess.run([*prefix, *self.args(table, *extra, **kw)], capture_output=True,
                              env=env, cwd=self.folder)

    def ok(self, test, table, *extra, **kw):
        result = self.run(table, *extra, **kw)
        test.assertEqual(result.returncode, 0, result.stderr.decode())
        test.assertEqual(result.stderr, b"", "a sync off a terminal prints nothing")
        return result

    def on_terminal(self, table, *extra, **kw):
        """Runs the sync with its standard error on a terminal; its exit status and what the
        terminal showed."""
        master, slave = pty.openpty()
        with tempfile.TemporaryFile() as out:
            process = subprocess.Popen(self.args(table, *extra, **kw), stdout=out, stderr=slave,
                                       cwd=self.folder)
            os.close(slave)
            shown = b""
            while True:
                try:
                    data = os.read(master, 65536)
                except OSError:  # the terminal's other side closed
                    break
                if not data:
                    break
                shown += data
            os.close(master)
            return process.wait(), shown.decode("utf-8")


def final_lines(shown):
    """The lines a terminal shows in the end: progress lines are overwritten."""
    return [line.split("\r")[-1].strip() for line in shown.replace("\r\n", "\n").split("\n")
            if line.split("\r")[-1].strip()]


class ServerCase(unittest.TestCase):
    """A test class with a server and a folder of its own, and a 2000-entry demo table."""
    SERVER_OPTIONS = {}
    ENTRIES = 2000

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="ldap-sync-")
        cls.folder = cls.tmp.name
        cls.server = Server(os.path.join(cls.folder, "server"), **cls.SERVER_OPTIONS).__enter__()
        cls.server.setup_directory()
        cls.sync = SyncRun(cls.folder, cls.server)
        cls.rows = demo_rows(cls.folder, cls.ENTRIES)
        cls.t0 = write_table(cls.folder, "T0.dbf", cls.rows)
        cls.t0_ldif = export_ldif(cls.folder, cls.t0)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        cls.tmp.cleanup()

    def setUp(self):
        self.server.reset_base(self.t0_ldif)

    def sent(self, action):
        """What the server was sent while action ran: adds, modifies, deletes."""
        before = self.server.operations()
        result = action()
        return delta(before, self.server.operations()), result


# ---- What a sync sends and leaves -----------------------------------------------------------

class SyncTest(ServerCase):

    def test_first_sync_adds_every_entry_and_a_second_sends_nothing(self):
        self.server.reset_base()
        expected = exported(self.folder, self.t0)
        sent, _ = self.sent(lambda: self.sync.ok(self, self.t0))
        self.assertEqual(sent, {"add": len(expected), "modify": 0, "delete": 0})
        self.assertEqual(owned(self.server.dump()), expected)

        sent, _ = self.sent(lambda: self.sync.ok(self, self.t0))
        self.assertEqual(sent, NOTHING)
        sent, (status, shown) = self.sent(lambda: self.sync.on_terminal(self.t0))
        self.assertEqual((status, sent), (0, NOTHING))
        self.assertIn("telbase: in step: nothing to send (unchanged %s)" % f"{len(expected):,}".replace(",", " "),
                      final_lines(shown))

    def test_ten_changed_two_added_one_deleted_are_thirteen_operations(self):
        t1 = write_table(self.folder, "T1.dbf", changed_rows(self.rows))
        expected = exported(self.folder, t1)
        sent, (status, shown) = self.sent(lambda: self.sync.on_terminal(t1))
        self.assertEqual(status, 0, shown)
        self.assertEqual(sent, {"add": 2, "modify": 10, "delete": 1})
        self.assertEqual(owned(self.server.dump()), expected)
        unchanged = f"{len(expected) - 12:,}".replace(",", " ")
        self.assertEqual(final_lines(shown)[-1],
                         "telbase: added 2, changed 10, deleted 1, unchanged " + unchanged)
        sent, _ = self.sent(lambda: self.sync.ok(self, t1))
        self.assertEqual(sent, NOTHING)

    def test_entries_of_others_and_attributes_added_by_hand_stay(self):
        expected0 = exported(self.folder, self.t0)
        index = unique_rows(self.rows)[40]
        kept = dn_of(self.rows[index])
        any_uid = kept.split(",")[0].split("=")[1]
        self.server.load(f"""dn: cn=Reception,{BASE}
objectClass: inetOrgPerson
cn: Reception
sn: Reception
telephoneNumber: 100

dn: uid=jdoe,{BASE}
objectClass: inetOrgPerson
uid: jdoe
cn: John Doe
sn: Doe

dn: uid=0123456789abcdef-1,{BASE}
objectClass: inetOrgPerson
uid: 0123456789abcdef-1
cn: Not of the scheme
sn: Scheme

dn: uid=fedcba9876543210,{BASE}
objectClass: account
uid: fedcba9876543210

dn: ou=Branch,{BASE}
objectClass: organizationalUnit
ou: Branch

dn: uid={any_uid},ou=Branch,{BASE}
objectClass: inetOrgPerson
uid: {any_uid}
cn: Deeper down
sn: Down

""")
        self.server.tool("ldapmodify", stdin=f"""dn: {kept}
changetype: modify
add: mail
mail: person@example.org
-
add: description
description: added by hand
-
add: cn;lang-en
cn;lang-en: Somebody
-
add: objectClass
objectClass: labeledURIObject
-
add: labeledURI
labeledURI: http://example.org/
""".encode())
        theirs = others(self.server.dump())
        hand = {k: v for k, v in self.server.dump()[kept].items() if k not in expected0[kept]}
        hand["objectClass"] = ["labeledURIObject"]

        # The entry with the hand-added attributes changes its position too.
        rows = [dict(r) for r in self.rows]
        rows[index]["DOLJ"] = "Должность после правки"
        t1 = write_table(self.folder, "T1.dbf", rows)
        sent, _ = self.sent(lambda: self.sync.ok(self, t1))
        self.assertEqual(sent, {"add": 0, "modify": 1, "delete": 0})
        dump = self.server.dump()
        self.assertEqual(others(dump), theirs)
        entry = dump[kept]
        self.assertEqual(entry["title"], ["Должность после правки"])
        for attribute, values in hand.items():
            self.assertTrue(set(values) <= set(entry[attribute]), (attribute, entry))
        for attribute, values in exported(self.folder, t1)[kept].items():
            if attribute != "objectClass":
                self.assertEqual(entry[attribute], values, attribute)

        # Even a sync from an empty table, told to go on, takes only what is ours.
        empty = write_table(self.folder, "empty.dbf", [])
        self.sync.ok(self, empty, "--allow-deletes")
        dump = self.server.dump()
        self.assertEqual(owned(dump), {})
        self.assertEqual(others(dump), theirs)

    def test_the_guard_stops_large_deletes_before_anything_changes(self):
        owned_count = len(exported(self.folder, self.t0))
        unique = unique_rows(self.rows)

        def without(count):
            drop = set(unique[:count])
            return [r for i, r in enumerate(self.rows) if i not in drop]

        eleven = owned_count * 11 // 100
        nine = owned_count * 9 // 100
        damaged = os.path.join(self.folder, "damaged.dbf")
        with open(damaged, "wb") as f:
            f.write(b"\x03\x7c\x01\x01" + b"\xff" * 60)
        empty = write_table(self.folder, "empty.dbf", [])
        cases = [
            # name, table, options, stops, message
            ("11 %", without(eleven), [], True, "more than 10%"),
            ("11 % allowed", without(eleven), ["--allow-deletes"], False, None),
            ("11 % within a share of 12", without(eleven), ["--delete-share", "12"], False, None),
            ("9 %", without(nine), [], False, None),
            ("1 % with a share of 0", without(1), ["--delete-share", "0"], True, "more than 0%"),
            ("empty table", empty, [], True, "the table gives no entries"),
            ("empty table, share 100", empty, ["--delete-share", "100"], True, "the table gives no entries"),
            ("empty table allowed", empty, ["--allow-deletes"], False, None),
            ("no table", os.path.join(self.folder, "absent.dbf"), ["--allow-deletes"], True, "absent.dbf"),
            ("damaged table", damaged, ["--allow-deletes"], True, None),
        ]
        for name, table, options, stops, message in cases:
            with self.subTest(name):
                self.server.reset_base(self.t0_ldif)
                if isinstance(table, list):
                    table = write_table(self.folder, "guarded.dbf", table)
                before = self.server.dump()
                sent, result = self.sent(lambda: self.sync.run(table, *options))
                error = result.stderr.decode()
                if stops:
                    self.assertEqual(result.returncode, 1, error)
                    self.assertEqual(sent, NOTHING)
                    self.assertEqual(self.server.dump(), before)
                    self.assertTrue(error.startswith("telbase: "), error)
                    if message:
                        self.assertIn(message, error)
                else:
                    self.assertEqual(result.returncode, 0, error)
                    self.assertEqual(owned(self.server.dump()), exported(self.folder, table))

    def test_a_dry_run_applied_by_ldapmodify_gives_what_a_sync_gives(self):
        unique = unique_rows(self.rows)
        first = dn_of(self.rows[unique[60]])
        rows = [dict(r) for r in self.rows]
        # A name changed is a new DN: an add and a delete.
        rows[unique[50]]["FIO"] = "Переименованный Пётр Петрович"
        rows = changed_rows(rows, changed=12, added=3, deleted=2)
        t1 = write_table(self.folder, "T1.dbf", rows)

        def prepare():
            self.server.reset_base(self.t0_ldif)
            # An entry of ours with a hand-added attribute and without two of its classes.
            self.server.tool("ldapmodify", stdin=f"""dn: {first}
changetype: modify
add: description
description: by hand
-
delete: objectClass
objectClass: top
objectClass: organizationalPerson
""".encode())

        prepare()
        sent, result = self.sent(lambda: self.sync.ok(self, t1, "--dry-run"))
        self.assertEqual(sent, NOTHING)
        ldif = result.stdout.decode("utf-8")
        self.assertTrue(ldif.startswith("version: 1\n\n"), ldif[:100])
        # Only what differs: the class the entry lacks is added; nothing of the rest.
        self.assertIn(f"dn: {first}\nchangetype: modify\nadd: objectClass\nobjectClass: top\n"
                      "objectClass: organizationalPerson\n-\n", ldif)
        adds = ldif.count("changetype: add\n")
        modifies = ldif.count("changetype: modify\n")
        deletes = ldif.count("changetype: delete\n")
        self.assertEqual((adds, modifies, deletes), (4, 13, 3))
        # Adds and modifies come before every delete.
        self.assertLess(ldif.rindex("changetype: modify"), ldif.index("changetype: delete"))
        applied, _ = self.sent(lambda: self.server.tool("ldapmodify", stdin=result.stdout))
        self.assertEqual(applied, {"add": 4, "modify": 13, "delete": 3})
        by_ldapmodify = self.server.dump()

        prepare()
        sent, _ = self.sent(lambda: self.sync.ok(self, t1))
        self.assertEqual(sent, applied)
        self.assertEqual(self.server.dump(), by_ldapmodify)
        self.assertEqual(by_ldapmodify[first]["description"], ["by hand"])
        expected = exported(self.folder, t1)
        self.assertEqual({dn: {k: v for k, v in a.items() if k != "description"}
                          for dn, a in owned(by_ldapmodify).items()}, expected)

    def test_a_dry_run_over_the_guard_prints_nothing(self):
        empty = write_table(self.folder, "empty.dbf", [])
        result = self.sync.run(empty, "--dry-run")
        self.assertEqual((result.returncode, result.stdout), (1, b""))
        self.assertIn("the table gives no entries", result.stderr.decode())


# ---- Readers during a sync, and a sync cut off -----------------------------------------------

class ConsistencyTest(ServerCase):
    """The table goes from T0 to T1: of 2000 entries 1000 stay (300 of them changed), 100
    move to another department (so to another DN), 900 go and 1000 come."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        unique = unique_rows(cls.rows)
        gone = set(unique[:900])
        changed = set(unique[1000:1300])
        cls.moved = []  # (DN before, DN after)
        rows = []
        for i, r in enumerate(cls.rows):
            if i in gone:
                continue
            r = dict(r)
            if i in changed:
                r["DOLJ"] = "Переведён %d" % i
            if i in unique[900:1000]:
                before = dn_of(r)
                r["OTDEL"] = "Переехавший отдел"
                cls.moved.append((before.lower(), dn_of(r).lower()))
            rows.append(r)
        for n in range(1000):
            rows.append({"FIO": "Пришедший Сотрудник %04d" % n, "OTDEL": "Отдел %d" % (n % 17),
                         "DOLJ": "Инженер", "KAB": str(n % 300), "NVNUTR": str(3000 + n),
                         "NGOROD": "", "NSOT": ""})
        cls.t1 = write_table(cls.folder, "T1.dbf", rows)
        cls.old = exported(cls.folder, cls.t0)
        cls.new = exported(cls.folder, cls.t1)
        cls.common = set(cls.old) & set(cls.new)
        assert all(b in cls.old and a in cls.new for b, a in cls.moved), "dn_of is not the export's DN"
        assert len(cls.common) >= 1000 - 10, len(cls.common)

    def setUp(self):
        if not shutil.which("strace"):
            self.skipTest("strace is not installed")
        super().setUp()

    def owned_dns(self):
        text = self.server.tool("ldapsearch", "-LLL", "-o", "ldif-wrap=no", "-b", BASE, "-s", "one",
                                "(objectClass=inetOrgPerson)", "1.1")
        return {line[4:].lower() for line in text.splitlines() if line.startswith("dn: ")}

    def test_a_reader_during_a_sync_always_finds_the_common_entries(self):
        # Every message telbase sends waits a moment, so the reader's searches fall
        # throughout the sync, between its adds, its modifies and its deletes.
        slow = ["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=write",
                "-e", "inject=write:delay_enter=2000"]
        process = subprocess.Popen(slow + self.sync.args(self.t1, "--allow-deletes"),
                                   stderr=subprocess.PIPE, env=quiet_env())
        seen = []
        while process.poll() is None:
            seen.append(self.owned_dns())
        error = process.stderr.read().decode()
        self.assertEqual(process.wait(), 0, error)
        seen.append(self.owned_dns())

        for found in seen:
            self.assertEqual(self.common - found, set(), "a reader missed entries of both tables")
            lost = [pair for pair in self.moved if not set(pair) & found]
            self.assertEqual(lost, [], "a reader found a person who moved under neither DN")
        new_only = set(self.new) - self.common
        old_only = set(self.old) - self.common
        # Searches between the first add and the last delete: some new entries are there and
        # some old ones not yet gone.
        midway = [f for f in seen if f & new_only and f & old_only]
        self.assertGreaterEqual(len(midway), 3, "the reader saw the sync under way %d times" % len(midway))
        self.assertEqual(seen[-1], set(self.new))

    def test_a_sync_killed_half_way_converges_when_run_again(self):
        counted = os.path.join(self.folder, "writes.log")
        trace = ["strace", "-f", "-qq", "-o", counted, "-e", "trace=write"]
        result = self.sync.run(self.t1, "--allow-deletes", prefix=trace, env=quiet_env())
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        with open(counted) as f:
            writes = sum(1 for line in f if "write(" in line)
        self.assertGreater(writes, 2300)

        versions = {dn: [a for a in (self.old.get(dn), self.new.get(dn)) if a] for dn in set(self.old) | set(self.new)}
        # The kill falls on the adds, the modifies, the deletes, and at their borders.
        for share in (0.05, 0.3, 0.44, 0.5, 0.55, 0.6, 0.8, 0.97):
            at = max(1, int(writes * share))
            with self.subTest(killed_at_write=at):
                self.server.reset_base(self.t0_ldif)
                kill = ["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=write",
                        "-e", "inject=write:signal=SIGKILL:when=%d" % at]
                result = self.sync.run(self.t1, "--allow-deletes", prefix=kill, env=quiet_env())
                self.assertNotEqual(result.returncode, 0, "the sync was not killed")
                state = owned(self.server.dump())
                self.assertEqual(self.common - set(state), set())
                for dn, attributes in state.items():
                    self.assertIn(dn, versions, "an entry of neither table")
                    self.assertIn(attributes, versions[dn], "an entry half changed")

                self.sync.ok(self, self.t1, "--allow-deletes")
                self.assertEqual(owned(self.server.dump()), self.new)
                sent, _ = self.sent(lambda: self.sync.ok(self, self.t1))
                self.assertEqual(sent, NOTHING)


# ---- Binds, TLS and the server's refusals -----------------------------------------------------

class ServerTest(ServerCase):
    SERVER_OPTIONS = {"tls": True}

    def test_binds_and_connections(self):
        server = self.server
        trusted = {"LDAPTLS_CACERT": server.ca}
        cases = [
            # name, extra options, account, environment, uri
            ("simple bind", [], SYNC, {}, server.url),
            ("SASL EXTERNAL over ldapi", [], None, {}, server.ldapi_url),
            ("StartTLS", ["-Z"], SYNC, trusted, server.url),
            ("StartTLS by its long name", ["--starttls"], SYNC, trusted, server.url),
            ("ldaps", [], SYNC, trusted, server.ldaps_url),
        ]
        t1 = write_table(self.folder, "T1.dbf", changed_rows(self.rows))
        for name, options, account, env, uri in cases:
            with self.subTest(name):
                self.server.reset_base(self.t0_ldif)
                sent, result = self.sent(lambda: self.sync.run(t1, *options, account=account, uri=uri,
                                                               env=dict(os.environ, **env)))
                self.assertEqual(result.returncode, 0, result.stderr.decode())
                self.assertEqual(sent, {"add": 2, "modify": 10, "delete": 1})
                self.assertEqual(owned(self.server.dump()), exported(self.folder, t1))

    def test_each_failure_is_one_line_and_changes_nothing(self):
        server = self.server
        t1 = write_table(self.folder, "T1.dbf", changed_rows(self.rows))
        wrong = password_file(self.folder, "not the password", "wrong")
        line_break = password_file(self.folder, ACCOUNT_PASSWORD + "\n", "with-line-break")
        closed = "ldap://127.0.0.1:%d/" % free_port()
        untrusted = {"LDAPTLS_CACERT": server.other_ca}
        # The library's own configuration left out: only the system's store is trusted.
        system_store = {"LDAPNOINIT": "1"}
        cases = [
            # name, keyword arguments of the run, extra options, environment, what the line says
            ("wrong password", {"password": wrong}, [], {},
             "the LDAP server refused the bind as cn=sync,dc=example,dc=org: Invalid credentials"),
            ("password file with a line break", {"password": line_break}, [], {},
             "the password file ends in a line break"),
            ("unreachable server", {"uri": closed}, [], {},
             "cannot reach the LDAP server " + closed + ": Can't contact LDAP server"),
            ("certificate of another authority, StartTLS", {}, ["-Z"], untrusted, "cannot reach"),
            ("certificate of another authority, ldaps", {"uri": server.ldaps_url}, [], untrusted,
             "cannot reach"),
            ("certificate not in the system's store", {}, ["-Z"], system_store, "cannot reach"),
            ("missing base DN", {}, ["-b", "ou=nowhere,dc=example,dc=org"], {},
             "the base DN ou=nowhere,dc=example,dc=org does not exist on the LDAP server"),
            # The server counts the add it refused.
            ("account that may only read", {"account": READER}, [], {},
             "the LDAP server refused to add uid="),
            ("size limit of a stock server", {"account": LIMITED}, [], {},
             "stopped the read at its size limit, after 500 entries"),
            ("size limit, pages larger than it", {"account": LIMITED}, ["--page-size", "1000"], {},
             "stopped the read at its size limit"),
        ]
        if shutil.which("strace"):
            # The connection reset while the entries are read: about half of them are.
            reset = ["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=read",
                     "-e", "inject=read:error=ECONNRESET:when=2000"]
            cases.append(("connection lost during the read", {"prefix": reset}, [],
                          {"ASAN_OPTIONS": quiet_env()["ASAN_OPTIONS"]},
                          "the read of the LDAP server's entries failed after "))
        for name, run, options, env, message in cases:
            with self.subTest(name):
                before = self.server.dump()
                sent, result = self.sent(lambda: self.sync.run(t1, *options, env=dict(os.environ, **env),
                                                               **run))
                error = result.stderr.decode()
                self.assertEqual(result.returncode, 1, error)
                self.assertEqual(len(error.splitlines()), 1, error)
                self.assertTrue(error.startswith("telbase: "), error)
                self.assertIn(message, error)
                self.assertEqual(sent, dict(NOTHING, add=int(run.get("account") == READER)))
                self.assertEqual(self.server.dump(), before)
        # The refused write says how far it came: nowhere.
        result = self.sync.run(t1, account=READER)
        self.assertIn("Insufficient access", result.stderr.decode())
        self.assertIn("; 0 of 13 changes were made before it, none after", result.stderr.decode())


# ---- A replica ------------------------------------------------------------------------------

class ReplicationTest(unittest.TestCase):
    """A second slapd replicates the first (syncrepl, refreshAndPersist): after each sync
    to the provider, the consumer comes to hold the same entries."""

    def test_the_replica_holds_what_the_sync_sent(self):
        with tempfile.TemporaryDirectory(prefix="ldap-sync-replica-") as folder:
            rows = demo_rows(folder, 2000)
            t0 = write_table(folder, "T0.dbf", rows)
            t1 = write_table(folder, "T1.dbf", changed_rows(rows))
            with Server(os.path.join(folder, "provider"), provider=True) as provider:
                provider.setup_directory()
                with Server(os.path.join(folder, "consumer"), consumer_of=provider) as consumer:
                    sync = SyncRun(folder, provider)
                    for table in (t0, t1):
                        sync.ok(self, table)
                        expected = provider.dump()
                        self.assertEqual(owned(expected), exported(folder, table))
                        deadline = time.monotonic() + 60
                        while consumer.dump() != expected and time.monotonic() < deadline:
                            time.sleep(0.2)
                        self.assertEqual(consumer.dump(), expected)


def main():
    global EXE
    if len(sys.argv) < 2:
        print(__doc__)
        sys.exit(2)
    if missing_tools():
        print("skipped:", missing_tools())
        sys.exit(77)
    EXE = os.path.abspath(sys.argv[1])
    names = sys.argv[2:]
    loader = unittest.TestLoader()
    module = sys.modules[__name__]
    suite = (unittest.TestSuite(loader.loadTestsFromName(n, module) for n in names) if names
             else loader.loadTestsFromModule(module))
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
