"""What the checks of telbase's exports share: running telbase, and a directory table of
demo entries and awkward ones, with the entries as telbase's own CSV export gives them.
"""
import csv
import io
import subprocess
import sys

FIELDS = ["FIO", "OTDEL", "DOLJ", "KAB", "NVNUTR", "NGOROD", "NSOT"]
BLANKS = " \t\xa0"

# Duplicate names, entries without numbers, quotes and separators in names, a department
# with no name, an entry with nothing at all, a mobile number no LDAP server takes.
AWKWARD_CSV = """FIO,OTDEL,DOLJ,KAB,NVNUTR,NGOROD,NSOT
"Кавычкин ""Весёлый"" Пётр","Отдел, который; с запятой","Инженер, ""второй"" по счёту",1,2,3,"+7 (912) 000"
Дубль Иван Петрович,Склад,,,,,
Дубль Иван Петрович,Склад,,,,,
Дубль Иван Петрович,Архив,Кладовщик,5,7001,,
Без Номеров,Архив,Архивариус,,,,
,Приёмная,,,7000,,
,,,,,,
Ивлева Ольга,Отдел\\кадров,,,7002,7002,8 912 000 доб. 5
  Пробелов Впереди,Отдел   ,,,,,8\xa0912\u2014000
"""


def telbase(exe, folder, *args):
    result = subprocess.run([exe, *args], cwd=folder, capture_output=True)
    if result.returncode != 0:
        sys.exit("telbase %s failed: %s" % (" ".join(args), result.stderr.decode()))
    return result


def make_directory(exe, folder, demo_entries=2000):
    """Makes D.dbf in folder; returns its entries (dicts of the seven fields, in record
    order) as telbase's CSV export gives them."""
    telbase(exe, folder, "demo", "D.dbf", "--entries", str(demo_entries))
    with open(folder + "/awkward.csv", "w", encoding="utf-8") as f:
        f.write(AWKWARD_CSV)
    telbase(exe, folder, "import", "D.dbf", "awkward.csv")
    exported = telbase(exe, folder, "export", "D.dbf").stdout.decode("utf-8")
    return list(csv.DictReader(io.StringIO(exported, newline="")))


def display_name(entry):
    """The name an entry is shown under: its name, else its department, position or a number."""
    for field in ["FIO", "OTDEL", "DOLJ", "NVNUTR", "NGOROD", "NSOT"]:
        value = entry[field].strip(BLANKS)
        if value:
            return value
    return ""
