#pragma once

// The small dBASE files of tinydbf.h for tests that hold their texts as QString: values are
// stored in code page 1251, as the programs' tables hold them.

#include <filesystem>
#include <vector>

#include <QString>
#include <QStringList>

#include "tinydbf.h"

namespace tinydbf {

// One entry: its texts in field order (missing ones empty), and whether it is deleted.
struct Row
{
    std::vector<QString> values;
    bool deleted = false;
};

// Writes a dBASE III table in code page 1251 with these fields and rows, replacing the file.
// Throws as record() and writeFile() do.
void writeTable(const QString &path, const std::vector<FieldDef> &fields,
                const std::vector<Row> &rows);

// The texts of the entries that are not deleted, in stored order. Throws as read() does.
std::vector<QStringList> liveTexts(const QString &path);

// A path as the file system names it.
std::filesystem::path fsPath(const QString &path);

} // namespace tinydbf
