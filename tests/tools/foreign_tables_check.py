#!/usr/bin/python3
"""Reads tables that other tools wrote: GDAL's ogr2ogr (text in UTF-8, named by a .cpg file)
and Debian's python3-dbf (Visual FoxPro field types with a memo file, dBASE III with a .dbt).

Usage: foreign_tables_check.py TELBASE
Exit status 0 when telbase query shows what the tools wrote and telbase check names what
code page 1251 cannot hold.
"""
import datetime
import decimal
import os
import subprocess
import sys
import tempfile

import dbf


def telbase(exe, folder, *args, status=0):
    result = subprocess.run([exe, *args], cwd=folder, capture_output=True)
    if result.returncode != status:
        sys.exit("telbase %s: status %d, %s" % (" ".join(args), result.returncode,
                                                 result.stderr.decode()))
    return result.stdout.decode("utf-8")


def expect(what, got, want):
    if got != want:
        print("%s:\n  got  %r\n  want %r" % (what, got, want))
        return False
    return True


def gdal_table(exe, folder):
    with open(os.path.join(folder, "in.csv"), "w", encoding="utf-8") as f:
        f.write('FIO,KAB\n"Иванов Ёж €",12\n"Ωмега",3\n"Абрамов",7\n')
    subprocess.run(["ogr2ogr", "-f", "ESRI Shapefile", "Geo.dbf", "in.csv",
                    "-oo", "AUTODETECT_TYPE=YES", "-lco", "ENCODING=UTF-8"],
                   cwd=folder, check=True, capture_output=True)
    with open(os.path.join(folder, "Geo.cpg")) as f:
        cpg = f.read().strip()
    ok = expect("GDAL's .cpg", cpg, "UTF-8")
    ok &= expect("GDAL table, ordered",
                 telbase(exe, folder, "query", "select FIO, KAB from 'Geo.dbf' ORDER BY FIO"),
                 "FIO,KAB\r\n?мега,3\r\nАбрамов,7\r\nИванов Ёж €,12\r\n")
    ok &= expect("GDAL table, a fragment",
                 telbase(exe, folder, "query", "select FIO from 'Geo.dbf' where FIO like '%ёж%'"),
                 "FIO\r\nИванов Ёж €\r\n")
    checked = telbase(exe, folder, "check", "Geo.dbf", status=1)
    ok &= expect("GDAL table, check", checked.splitlines()[0],
                 "Record 2, field FIO: 1 character that code page 1251 cannot hold, shown as '?'.")
    return ok


def foxpro_table(exe, folder):
    table = dbf.Table(os.path.join(folder, "Fox.dbf"),
                      "name C(20); age I; stamp T; cash Y; dbl B; note M", dbf_type="vfp",
                      codepage="cp1251")
    table.open(dbf.READ_WRITE)
    table.append(("Иван", 42, datetime.datetime(2024, 3, 5, 13, 7, 9), decimal.Decimal("12.3456"),
                   2.5, "Заметка\r\nв две строки"))
    table.append(("Пётр", -7, None, decimal.Decimal("-0.5"), -1.25, ""))
    table.close()
    ok = expect("FoxPro table",
                telbase(exe, folder, "query", "select * from 'Fox.dbf' ORDER BY AGE"),
                "NAME,AGE,STAMP,CASH,DBL,NOTE\r\n"
                "Пётр,-7,,-0.5000,-1.25,\r\n"
                "Иван,42,20240305 13:07:09,12.3456,2.5,\"Заметка\r\nв две строки\"\r\n")
    ok &= expect("FoxPro table, by value",
                 telbase(exe, folder, "query", "select NAME from 'Fox.dbf' where CASH > 1"),
                 "NAME\r\nИван\r\n")
    return ok


def dbase3_table(exe, folder):
    table = dbf.Table(os.path.join(folder, "Old.dbf"), "name C(10); note M", dbf_type="db3",
                      codepage="cp866")
    table.open(dbf.READ_WRITE)
    table.append(("Ёж", "Первая заметка"))
    table.close()
    return expect("dBASE III table with a .dbt",
                  telbase(exe, folder, "query", "select * from 'Old.dbf'"),
                  "NAME,NOTE\r\nЁж,Первая заметка\r\n")


def main():
    exe = os.path.abspath(sys.argv[1])
    ok = True
    with tempfile.TemporaryDirectory() as folder:
        ok &= gdal_table(exe, folder)
        ok &= foxpro_table(exe, folder)
        ok &= dbase3_table(exe, folder)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
