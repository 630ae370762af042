/*
 * Bridges QString texts to the byte-level tinydbf helpers. writeTable encodes each value to code
 * page 1251 with Cp1251, makes records with record() in a default dBASE III layout and writes
 * them. liveTexts decodes the live rows back the same way.
 */
#include "tinydbf_qt.h"

#include <QFile>

#include "cp1251.h"

namespace tinydbf {

void writeTable(const QString &path, const std::vector<FieldDef> &fields,
                const std::vector<Row> &rows)
{
    DbfLayout layout;
    layout.fields = fields;
    for (const Row &row : rows) {
        std::vector<std::string> values;
        for (const QString &text : row.values)
            values.push_back(Cp1251::fromUnicode(text).toStdString());
        layout.records.push_back(record(fields, values, row.deleted));
    }
    writeFile(fsPath(path), build(layout));
}

std::vector<QStringList> liveTexts(const QString &path)
{
    std::vector<QStringList> rows;
    for (const std::vector<std::string> &stored : liveRows(fsPath(path))) {
        QStringList texts;
        for (const std::string &value : stored)
            texts << Cp1251::toUnicode(QByteArray::fromStdString(value));
        rows.push_back(texts);
    }
    return rows;
}

std::filesystem::path fsPath(const QString &path)
{
    // encodeName gives the file name's local 8-bit bytes, which become the std::filesystem path.
    return QFile::encodeName(path).toStdString();
}

} // namespace tinydbf
