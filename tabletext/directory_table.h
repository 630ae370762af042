#pragma once

// The directory table: the one file the programs share, as every part of the system names
// and lays it out. The viewer, the editor and the table tool all take it from here.

#include <array>

namespace directory_table {

// The viewer names the file "TelBase.dbf", the editor "Telbase.dbf"; the engine finds a
// file whose name differs only in letter case, so both reach one file.
inline constexpr const char *kViewerFileName = "TelBase.dbf";
inline constexpr const char *kEditorFileName = "Telbase.dbf";

// The fields in display order: full name (surname, given name, patronymic), department,
// position, room, internal number, city number, mobile number.
enum Field { FIO, OTDEL, DOLJ, KAB, NVNUTR, NGOROD, NSOT };
inline constexpr int kFieldCount = NSOT + 1;

struct FieldDefinition
{
    const char *name;        // as the grids and the file name it
    char type;               // the dBASE type a new table gets: C text, N number
    int length;              // its width in the record, in bytes
    int decimals;            // of an N field
    const char *viewerTitle; // the column title each program shows, UTF-8
    const char *editorTitle;
};

// The room and the two telephone numbers are whole numbers, which the viewer compares
// with a 32-bit integer.
inline constexpr std::array<FieldDefinition, kFieldCount> kFields = {{
    {"FIO", 'C', 60, 0, "ФИО", "ФИО"},
    {"OTDEL", 'C', 60, 0, "Отдел", "Отдел"},
    {"DOLJ", 'C', 50, 0, "Должность", "Должность"},
    {"KAB", 'N', 6, 0, "№ кабинета", "Кабинет"},
    {"NVNUTR", 'N', 6, 0, "№ внутренний", "Внутренний номер"},
    {"NGOROD", 'N', 11, 0, "№ городской", "Городской номер"},
    {"NSOT", 'C', 20, 0, "№ сотовый", "Номер сотового"},
}};

// The code page of the table's text (Windows Cyrillic).
inline constexpr int kCodePage = 1251;

} // namespace directory_table
