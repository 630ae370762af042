#!/usr/bin/python3
"""Reads the vCards that telbase writes with a reader no one here wrote: Debian's
python3-vobject. Every entry with a name to show must come back as a card of its own,
with its name, department, position, room and numbers.

Usage: vcard_check.py TELBASE
Exit status 0 when every card is right, 77 (skipped) without python3-vobject.
"""
import os
import sys
import tempfile

from directory_fixture import BLANKS, display_name, make_directory, telbase

try:
    import vobject
except ImportError:
    print("skipped: python3-vobject is not installed")
    sys.exit(77)

MAX_LINE_BYTES = 75


def expected_card(entry):
    tels = []
    if entry["NVNUTR"]:
        tels.append((entry["NVNUTR"], ("work", "voice"), "item1"))
    if entry["NGOROD"]:
        tels.append((entry["NGOROD"], ("work", "voice"), None))
    mobile = entry["NSOT"].strip(BLANKS)
    if mobile:
        tels.append((mobile, ("cell", "voice"), None))
    return {
        "fn": display_name(entry),
        "org": ["", entry["OTDEL"].strip(BLANKS)] if entry["OTDEL"].strip(BLANKS) else None,
        "title": entry["DOLJ"].strip(BLANKS) or None,
        "note": "Кабинет " + entry["KAB"] if entry["KAB"] else None,
        "tels": tels,
        "labels": [("item1", "Внутренний номер")] if entry["NVNUTR"] else [],
    }


def got_card(card):
    def one(name):
        return card.contents[name][0].value if name in card.contents else None
    return {
        "fn": one("fn"),
        "org": one("org"),
        "title": one("title"),
        "note": one("note"),
        "tels": [(t.value, tuple(t.params.get("TYPE", [])), t.group) for t in card.contents.get("tel", [])],
        "labels": [(label.group, label.value) for label in card.contents.get("x-ablabel", [])],
    }


def check_name(card, entry, failures):
    """N, where written, holds the words of the full name in their order."""
    if "n" not in card.contents:
        return
    n = card.n.value
    words = [w for w in (n.family, n.given, n.additional) if w]
    fio = " ".join(entry["FIO"].replace("\xa0", " ").split())
    if " ".join(words) != fio:
        failures.append("N %r for the name %r" % (words, fio))
    if len(fio.split()) < 2:
        failures.append("N for a name of one word: %r" % fio)


def main():
    exe = os.path.abspath(sys.argv[1])
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        entries = make_directory(exe, folder)
        shown = [e for e in entries if display_name(e)]
        result = telbase(exe, folder, "export", "D.dbf", "D.vcf", "--format", "vcard")
        if b"skipped 1 empty entry" not in result.stderr:
            failures.append("no word of the empty entry: %r" % result.stderr)
        with open(folder + "/D.vcf", "rb") as f:
            raw = f.read()

    for line in raw.split(b"\r\n"):
        if len(line) > MAX_LINE_BYTES:
            failures.append("a line of %d bytes: %r" % (len(line), line))
    text = raw.decode("utf-8")
    cards = list(vobject.readComponents(text, validate=True))
    if len(cards) != len(shown):
        failures.append("%d cards for %d entries" % (len(cards), len(shown)))
    for card, entry in zip(cards, shown):
        if card.version.value != "4.0":
            failures.append("version %r" % card.version.value)
        got, want = got_card(card), expected_card(entry)
        if got != want:
            failures.append("card %r, expected %r" % (got, want))
        check_name(card, entry, failures)
    named = sum(1 for card in cards if "n" in card.contents)
    if named < len(cards) * 9 // 10:
        failures.append("only %d of %d cards have their name split" % (named, len(cards)))

    # Each card stands on its own.
    for piece in text.split("END:VCARD\r\n")[:-1]:
        vobject.readOne(piece + "END:VCARD\r\n", validate=True)

    for f in failures[:20]:
        print(f)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
