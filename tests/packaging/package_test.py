#!/usr/bin/python3
"""Checks of what makes the installed system: the Debian package, its menu entries,
AppStream metadata and manual pages.

    package_test.py contents  BUILD_DIR VERSION   the package built from BUILD_DIR with CPack
    package_test.py desktop   PACKAGING_DIR       desktop-file-validate and the icons named
    package_test.py appstream PACKAGING_DIR       appstreamcli validate and the entries named
    package_test.py manpages  MAN_DIR TELBASE     groff's warnings; telbase.1 covers every
                                                  command and option that telbase's help shows

Exits 0 when every check holds, 1 with the failures listed, and 77 (skipped) when a tool
the check needs is missing, saying which.
"""

import gzip
import io
import os
import re
import shutil
import stat
import subprocess
import sys
import tarfile
import tempfile

SKIP = 77

PROGRAM_FOLDER = "/opt/fonvik"
PROGRAMS = ["fonvik", "fonred", "telbase"]
APP_IDS = ["ru.fonvik.fonvik", "ru.fonvik.fonred"]
ICON_SIZES = ["16x16", "22x22", "24x24", "32x32", "48x48", "64x64", "128x128", "256x256"]
STORE = "/etc/fonvik/machine.reg"
SYSTEMD_UNITS = "/lib/systemd/system"
SYNC_UNITS = ["fonvik-ldap-sync.service", "fonvik-ldap-sync.timer"]
SYNC_SETTINGS = "/etc/fonvik/ldap-sync.conf"


class Checks:
    def __init__(self):
        self.failures = []

    def expect(self, ok, what):
        if not ok:
            self.failures.append(what)
        return ok

    def equal(self, got, expected, what):
        return self.expect(got == expected, f"{what}: got {got!r}, expected {expected!r}")

    def finish(self):
        for f in self.failures:
            print("FAILED:", f)
        if not self.failures:
            print("all checks hold")
        return 1 if self.failures else 0


def skip(reason):
    print("SKIPPED:", reason)
    sys.exit(SKIP)


def need(*tools):
    for tool in tools:
        if shutil.which(tool) is None:
            skip(f"{tool} is not installed (scripts/install-deps package installs it)")


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, **kw)


# ---- The package ---------------------------------------------------------------------------

def expected_files():
    """Every entry of the package that is not a folder: path -> ("file", mode) or
    ("link", target)."""
    files = {}
    for p in PROGRAMS:
        files[f"{PROGRAM_FOLDER}/{p}"] = ("file", 0o755)
        files[f"/usr/bin/{p}"] = ("link", f"{PROGRAM_FOLDER}/{p}")
        files[f"/usr/share/man/man1/{p}.1.gz"] = ("file", 0o644)
    files[f"{PROGRAM_FOLDER}/dll/libdbengine.so"] = ("file", 0o644)
    files[f"{PROGRAM_FOLDER}/fonvik.ini"] = ("link", "/var/lib/fonvik/fonvik.ini")
    for app in APP_IDS:
        files[f"/usr/share/applications/{app}.desktop"] = ("file", 0o644)
        files[f"/usr/share/metainfo/{app}.metainfo.xml"] = ("file", 0o644)
        for size in ICON_SIZES:
            files[f"/usr/share/icons/hicolor/{size}/apps/{app}.png"] = ("file", 0o644)
        files[f"/usr/share/icons/hicolor/scalable/apps/{app}.svg"] = ("file", 0o644)
    for doc in ["copyright", "changelog.gz"]:
        files[f"/usr/share/doc/fonvik/{doc}"] = ("file", 0o644)
    files["/usr/share/lintian/overrides/fonvik"] = ("file", 0o644)
    for unit in SYNC_UNITS:
        files[f"{SYSTEMD_UNITS}/{unit}"] = ("file", 0o644)
    return files


def tar_members(deb, part):
    """The members of the package's data (part "--fsys-tarfile") or control
    ("--ctrl-tarfile") archive, with their bytes: {path: (TarInfo, bytes or None)}."""
    raw = subprocess.run(["dpkg-deb", part, deb], capture_output=True, check=True).stdout
    members = {}
    with tarfile.open(fileobj=io.BytesIO(raw)) as tar:
        for m in tar.getmembers():
            path = "/" + m.name.lstrip("./") if m.name not in (".", "./") else "/"
            data = tar.extractfile(m).read() if m.isfile() else None
            members[path.rstrip("/") or "/"] = (m, data)
    return members


def check_gzip_as_debian(c, path, data):
    """gzip -9n: no file name and no time stamp in the header, maximal compression."""
    if not c.expect(data[:2] == b"\x1f\x8b", f"{path} is not gzip data"):
        return b""
    flags, mtime, xfl = data[3], int.from_bytes(data[4:8], "little"), data[8]
    c.expect(not flags & 0x08, f"{path} holds a file name (compress with gzip -n)")
    c.equal(mtime, 0, f"{path}'s time stamp (compress with gzip -n)")
    c.equal(xfl, 2, f"{path}'s compression level flag (compress with gzip -9)")
    return gzip.decompress(data)


def cache_value(build_dir, name):
    """A variable's value in the build's CMakeCache.txt; "" when it is not there."""
    with open(os.path.join(build_dir, "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            key, _, value = line.rstrip("\n").partition("=")
            if key.split(":", 1)[0] == name:
                return value
    return ""


def check_contents(build_dir, version):
    need("dpkg-deb", "dpkg-shlibdeps", "dpkg")
    c = Checks()
    arch = run(["dpkg", "--print-architecture"]).stdout.strip()
    with tempfile.TemporaryDirectory(prefix="fonvik-package-") as out:
        # gzip is enough here and much quicker than the release's xz.
        made = run(["cpack", "-G", "DEB", "--config", os.path.join(build_dir, "CPackConfig.cmake"),
                    "-B", out, "-D", "CPACK_DEBIAN_COMPRESSION_TYPE=gzip"])
        deb = os.path.join(out, f"fonvik_{version}_{arch}.deb")
        if not os.path.exists(deb):
            print(made.stdout, made.stderr)
            c.expect(False, f"cpack made no {os.path.basename(deb)}")
            return c.finish()

        # The control fields.
        fields = {}
        for line in run(["dpkg-deb", "--field", deb]).stdout.splitlines():
            if line and not line[0].isspace() and ":" in line:
                name, value = line.split(":", 1)
                fields[name] = value.strip()
        c.equal(fields.get("Package"), "fonvik", "Package")
        c.equal(fields.get("Version"), version, "Version (project() in CMakeLists.txt)")
        c.equal(fields.get("Architecture"), arch, "Architecture")
        c.equal(fields.get("Section"), "misc", "Section")
        c.equal(fields.get("Priority"), "optional", "Priority")
        c.expect(re.fullmatch(r".+ <[^@<>\s]+@[^@<>\s]+>", fields.get("Maintainer", "")),
                 f"Maintainer is no name with an address: {fields.get('Maintainer')!r}")
        c.expect(fields.get("Installed-Size", "").isdigit(), "Installed-Size is missing")
        depends = [d.strip() for d in fields.get("Depends", "").split(",")]
        names = [d.split()[0] for d in depends if d]
        # Computed from the binaries by dpkg-shlibdeps, with versions.
        for lib in ["libc6", "libstdc++6", "libqt6core6", "libqt6gui6", "libqt6widgets6"]:
            c.expect(any(re.fullmatch(rf"{re.escape(lib)} \(>= [^)]+\)", d) for d in depends),
                     f"Depends lacks {lib} with its version (dpkg-shlibdeps): {depends}")
        c.expect("adduser" in names, f"Depends lacks adduser, which postinst uses: {depends}")
        c.equal(len(names), len(set(names)), "each dependency once in Depends")
        c.equal(fields.get("Recommends"), "fonts-liberation2", "Recommends")
        description = run(["dpkg-deb", "--field", deb, "Description"]).stdout.splitlines()
        c.expect(len(description) > 2 and all(l.startswith(" ") for l in description[1:]),
                 f"Description has no extended description: {description}")

        # The maintainer scripts and the configuration files.
        control = tar_members(deb, "--ctrl-tarfile")
        # No configuration files: dpkg would ask about one that a build or an administrator
        # changed, and a non-interactive install would stop there. postinst makes the store.
        c.expect("/conffiles" not in control, "the package has configuration files")
        for script in ["postinst", "postrm"]:
            member, data = control.get(f"/{script}", (None, None))
            if not c.expect(member is not None, f"the package has no {script}"):
                continue
            c.equal(stat.S_IMODE(member.mode), 0o755, f"{script}'s mode")
            c.expect(data.startswith(b"#!/bin/sh\n"), f"{script} is no /bin/sh script")
            c.expect(not re.search(rb"@[A-Z_]+@", data),
                     f"{script} holds a placeholder that was not configured")
            syntax = subprocess.run(["sh", "-n"], input=data, capture_output=True)
            c.equal(syntax.returncode, 0, f"sh -n {script}: {syntax.stderr.decode()}")
        md5sums = {line.split(None, 1)[1] for line in
                   control.get("/md5sums", (None, b""))[1].decode().splitlines()}

        # The files: exactly these, with these modes and links, all root's.
        data = tar_members(deb, "--fsys-tarfile")
        expected = expected_files()
        got_entries = {p for p, (m, _) in data.items() if not m.isdir()}
        c.equal(sorted(got_entries - expected.keys()), [], "files the package should not hold")
        c.equal(sorted(expected.keys() - got_entries), [], "files the package lacks")
        for path, (member, _) in sorted(data.items()):
            c.expect(member.uid == 0 and member.gid == 0, f"{path} is not root's")
            if member.isdir():
                c.equal(stat.S_IMODE(member.mode), 0o755, f"mode of the folder {path}")
                continue
            kind, value = expected.get(path, (None, None))
            if kind == "link":
                c.expect(member.issym(), f"{path} is not a symbolic link")
                c.equal(member.linkname, value, f"target of {path}")
            elif kind == "file":
                c.expect(member.isfile(), f"{path} is not a regular file")
                c.equal(stat.S_IMODE(member.mode), value, f"mode of {path}")
                c.expect(path.lstrip("/") in md5sums, f"md5sums lacks {path}")

        postinst = control.get("/postinst", (None, b""))[1] or b""
        check_sync_service(c, data, postinst)
        c.expect(f"[SOFTWARE\\Borland\\Database Engine]\nDLLPATH=sz:{PROGRAM_FOLDER}/dll/\\0\n"
                 .encode() in postinst, "postinst makes no store naming the program folder's dll/")
        c.expect(f"store={STORE}\n".encode() in postinst, f"postinst makes no store {STORE}")
        c.expect(not any(p.startswith("/etc/") for p in data), "the package ships files in /etc")
        # The programs packaged are the ones built for installing: they read the store this
        # build was configured with, not the build tree's own.
        installed_store = cache_value(build_dir, "FONVIK_MACHINE_STORE")
        tree_store = os.path.join(build_dir, "etc/fonvik/machine.reg")
        for p in ["fonvik", "fonred"]:
            binary = data.get(f"{PROGRAM_FOLDER}/{p}", (None, b""))[1] or b""
            c.expect(installed_store.encode("utf-16-le") in binary,
                     f"the packaged {p} does not read the store {installed_store}")
            if tree_store != installed_store:
                c.expect(tree_store.encode("utf-16-le") not in binary,
                         f"the packaged {p} reads the build tree's store {tree_store}")
        for p in PROGRAMS:
            path = f"/usr/share/man/man1/{p}.1.gz"
            page = check_gzip_as_debian(c, path, data.get(path, (None, b""))[1])
            c.expect(f".TH {p.upper()} 1 ".encode() in page, f"{path} is not {p}'s page")
            c.expect(not re.search(rb"@[A-Z_]+@", page), f"{path} holds a placeholder")
        changelog = check_gzip_as_debian(c, "changelog.gz",
                                         data.get("/usr/share/doc/fonvik/changelog.gz", (None, b""))[1])
        c.expect(changelog.startswith(f"fonvik ({version}) ".encode()),
                 f"the changelog's first entry is not version {version}")

        # Lintian, where it is installed: no errors.
        if shutil.which("lintian"):
            lint = run(["lintian", "--fail-on", "error", "--tag-display-limit", "0", deb])
            print(lint.stdout, lint.stderr)
            c.equal(lint.returncode, 0, "lintian's verdict (errors are listed above)")
        else:
            print("lintian is not installed: the package was not linted")
    return c.finish()


def unit_keys(text):
    """A systemd unit's keys: {(section, key): [values]}."""
    keys, section = {}, None
    for line in text.splitlines():
        line = line.strip()
        if not line or line.startswith(("#", ";")):
            continue
        if line.startswith("["):
            section = line.strip("[]")
            continue
        key, _, value = line.partition("=")
        keys.setdefault((section, key.strip()), []).append(value.strip())
    return keys


def check_sync_service(c, data, postinst):
    """The LDAP sync's service and timer: the timer is not turned on by the package, and
    the service passes the settings that postinst writes to telbase ldap-sync as its
    options, each value one argument, the account's only where one is named."""
    units = {u: (data.get(f"{SYSTEMD_UNITS}/{u}", (None, b""))[1] or b"").decode() for u in SYNC_UNITS}
    service, timer = (unit_keys(units[u]) for u in SYNC_UNITS)
    c.equal(service.get(("Service", "Type")), ["oneshot"], "the sync service's Type")
    c.equal(service.get(("Service", "EnvironmentFile")), [SYNC_SETTINGS], "the sync service's settings")
    c.equal(service.get(("Service", "DynamicUser")), ["yes"], "the sync service's account")
    c.equal(service.get(("Service", "SupplementaryGroups")), ["fonvik-editors"], "the sync service's group")
    c.expect(("Install", "WantedBy") not in service, "the sync service is turned on by itself")
    c.equal(timer.get(("Install", "WantedBy")), ["timers.target"], "the sync timer's WantedBy")
    commands = [l for l in postinst.decode().splitlines() if not l.lstrip().startswith("#")]
    c.expect(not any(re.search(r"systemctl\s.*\b(enable|start)\b|deb-systemd-helper\s+enable", l)
                     for l in commands), "postinst turns the sync timer on")
    if shutil.which("systemd-analyze"):
        with tempfile.TemporaryDirectory() as units_dir:
            for unit, text in units.items():
                with open(os.path.join(units_dir, unit), "w") as f:
                    f.write(text.replace(f"{PROGRAM_FOLDER}/telbase", "/bin/true"))
            settings = os.path.join(units_dir, "settings")
            open(settings, "w").close()
            paths = [os.path.join(units_dir, u) for u in SYNC_UNITS]
            for path in paths:
                with open(path) as f:
                    text = f.read().replace(SYNC_SETTINGS, settings)
                with open(path, "w") as f:
                    f.write(text)
            v = run(["systemd-analyze", "verify", "--man=no", *paths])
            problems = [l for l in (v.stdout + v.stderr).splitlines() if units_dir in l]
            c.equal(problems, [], "systemd-analyze verify of the sync units")
    else:
        print("systemd-analyze is not installed: the sync units were not verified")

    # The settings as postinst writes them, then with a DN with blanks and no account.
    found = re.search(rb"<<'END'\n(# Settings of telbase ldap-sync.*?)\nEND\n", postinst, re.S)
    if not c.expect(found is not None, "postinst writes no settings of the sync"):
        return
    written = found.group(1).decode()
    exec_start = service.get(("Service", "ExecStart"), [""])[0]
    sh = re.fullmatch(r"/bin/sh -c '(.*)'", exec_start)
    if not c.expect(sh is not None, f"the sync service's ExecStart is no sh -c: {exec_start}"):
        return
    script = sh.group(1).replace("$$", "$").replace(f"{PROGRAM_FOLDER}/telbase", "printf '%s\\n'")

    def arguments(settings):
        env = {"PATH": "/usr/bin:/bin"}
        for line in settings.splitlines():
            if line and not line.startswith("#"):
                name, _, value = line.partition("=")
                env[name] = value
        return run(["sh", "-c", script], env=env).stdout.splitlines()

    c.equal(arguments(written),
            ["ldap-sync", "/srv/fonvik/TelBase.dbf", "-H", "ldap://ldap.example.org",
             "-b", "ou=phonebook,dc=example,dc=org", "-D", "cn=phonebook-sync,dc=example,dc=org",
             "-y", "/etc/fonvik/ldap-sync.secret", "-Z"],
            "the options the sync service gives telbase")
    local = "\n".join(["TABLE=/srv/a b/TelBase.dbf", "URI=ldapi:///", "BASE_DN=ou=Phone book,dc=x",
                       "BIND_DN=", "PASSWORD_FILE=/x", "OPTIONS=--delete-share 20 --page-size 200"])
    c.equal(arguments(local),
            ["ldap-sync", "/srv/a b/TelBase.dbf", "-H", "ldapi:///", "-b", "ou=Phone book,dc=x",
             "--delete-share", "20", "--page-size", "200"],
            "the options the sync service gives telbase for SASL EXTERNAL")


# ---- Menu entries and AppStream metadata ----------------------------------------------------

def desktop_keys(path):
    keys = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if "=" in line and not line.startswith("#"):
                k, v = line.rstrip("\n").split("=", 1)
                keys[k] = v
    return keys


def check_desktop(packaging):
    need("desktop-file-validate")
    c = Checks()
    titles = {"ru.fonvik.fonvik": "Телефонный справочник",
              "ru.fonvik.fonred": "Редактирование справочника"}
    for app in APP_IDS:
        path = os.path.join(packaging, "desktop", f"{app}.desktop")
        v = run(["desktop-file-validate", path])
        c.expect(v.returncode == 0 and not v.stdout.strip(), f"desktop-file-validate {path}: {v.stdout}")
        keys = desktop_keys(path)
        program = app.rsplit(".", 1)[1]
        c.equal(keys.get("Exec"), program, f"{app}: Exec")
        c.equal(keys.get("Icon"), app, f"{app}: Icon")
        # The windows' class is the program's name; docks match windows to entries by it.
        c.equal(keys.get("StartupWMClass"), program, f"{app}: StartupWMClass")
        # The Russian name is the window's own title.
        c.equal(keys.get("Name[ru]"), titles[app], f"{app}: Name[ru]")
        c.expect("Comment[ru]" in keys, f"{app}: no Comment[ru]")
        for size in ICON_SIZES:
            c.expect(os.path.exists(os.path.join(packaging, "icons", "hicolor", size, "apps", f"{app}.png")),
                     f"{app}: no {size} icon")
    return c.finish()


def check_appstream(packaging):
    need("appstreamcli")
    c = Checks()
    for app in APP_IDS:
        path = os.path.join(packaging, "metainfo", f"{app}.metainfo.xml")
        v = run(["appstreamcli", "validate", "--no-net", "--pedantic", path])
        print(v.stdout)
        c.equal(v.returncode, 0, f"appstreamcli validate {path}")
        # Only pedantic notes may remain (a release list, which would repeat the version).
        notes = [l for l in v.stdout.splitlines() if re.match(r"\s*[EWI]:", l)]
        c.equal(notes, [], f"{app}: errors, warnings or infos from appstreamcli")
        text = open(path, encoding="utf-8").read()
        c.expect(f"<id>{app}</id>" in text, f"{path}: the id is not {app}")
        c.expect(f'<launchable type="desktop-id">{app}.desktop</launchable>' in text,
                 f"{path}: does not launch {app}.desktop")
        c.expect(os.path.exists(os.path.join(packaging, "desktop", f"{app}.desktop")),
                 f"{app}.desktop is missing")
    return c.finish()


# ---- Manual pages ---------------------------------------------------------------------------

def check_manpages(man_dir, telbase):
    need("man", "groff")
    c = Checks()
    env = dict(os.environ, LC_ALL="C.UTF-8", MANROFFSEQ="", MANWIDTH="80")
    for p in PROGRAMS:
        page = os.path.join(man_dir, f"{p}.1")
        # What lintian runs: every warning of groff and the man macros.
        r = run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", page], env=env)
        c.equal(r.returncode, 0, f"man {page}")
        c.equal(r.stderr.strip(), "", f"warnings of {page}")

    # Every command and option telbase's help names appears in its page.
    page = open(os.path.join(man_dir, "telbase.1"), encoding="utf-8").read()
    usage = run([telbase, "--help"]).stdout
    commands = re.findall(r"^  ([a-z][a-z-]*) ", usage, re.M)
    c.expect(len(commands) >= 8, f"no commands found in telbase --help:\n{usage}")
    options = set(re.findall(r"--[a-z0-9][a-z0-9-]*", usage))
    for command in commands:
        roff = re.escape(command.replace("-", "\\-"))
        c.expect(re.search(rf"^\.BI? {roff}\b", page, re.M) is not None,
                 f"telbase.1 does not describe the command {command}")
        options |= set(re.findall(r"--[a-z0-9][a-z0-9-]*", run([telbase, command, "--help"]).stdout))
    described = page.split(".SH OPTIONS\n", 1)[-1].split("\n.SH ", 1)[0]
    for option in sorted(options):
        roff = option.replace("-", "\\-")
        c.expect(re.search(rf"^\.\w+ .*{re.escape(roff)}(?![\w\\])", described, re.M) is not None,
                 f"telbase.1 does not describe the option {option} under OPTIONS")
    for section in ["SYNOPSIS", "COMMANDS", "OPTIONS", "EXIT STATUS", "EXAMPLES"]:
        c.expect(f".SH {section}\n" in page, f"telbase.1 has no section {section}")
    return c.finish()


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    what, args = sys.argv[1], sys.argv[2:]
    if what == "contents":
        return check_contents(*args)
    if what == "desktop":
        return check_desktop(*args)
    if what == "appstream":
        return check_appstream(*args)
    if what == "manpages":
        return check_manpages(*args)
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
