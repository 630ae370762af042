#pragma once

// TField: one field of a dataset, seen through the dataset's current entry.

#include <QByteArray>
#include <QString>

class TDataSet;

// The kind of a field, from its dBASE type:
//   C                                -> ftString
//   N, 0 decimals, width <= 4        -> ftSmallint (-32768 .. 32767, range-checked)
//   N, 0 decimals, width 5 .. 9      -> ftInteger (32-bit)
//   N, 0 decimals, width >= 10       -> ftFloat
//   N with decimals, F               -> ftFloat
//   L                                -> ftBoolean
//   D                                -> ftDate
//   any other letter                 -> ftUnknown (shown as stored, not editable)
enum TFieldType { ftUnknown, ftString, ftSmallint, ftInteger, ftFloat, ftBoolean, ftDate };

// One field of a dataset, seen through its current entry. Owned by its dataset; valid
// from the dataset's Open until its Close.
class TField
{
public:
    TField(TDataSet *dataSet, int index, const QString &name, char type, int size, int decimals);

    QString FieldName() const { return m_name; }
    TFieldType DataType() const { return m_dataType; }
    char Type() const { return m_type; }  // the dBASE type letter
    int Size() const { return m_size; }   // width in the record, in bytes
    int Index() const { return m_index; } // position among the dataset's fields
    TDataSet *DataSet() const { return m_dataSet; }

    // Characters a grid column makes room for: the size for text, 10 for whole-number and
    // floating-point fields, 5 for logical, 10 for dates.
    int DisplayWidth() const;
    // Numbers are right-aligned in grids.
    bool IsNumeric() const;
    // False for fields of an unknown type: they are shown but not written.
    bool CanModify() const { return m_dataType != ftUnknown; }

    // The current entry's value as shown, pending changes included. "" on an empty
    // dataset or an empty value. Dates read dd.MM.yyyy, logicals True / False.
    QString AsString() const;
    // Sets the current entry's value. The dataset must be editing or inserting
    // (EDatabaseError "Dataset not in edit or insert mode"). An empty text empties the
    // field. A text the field cannot take raises EDatabaseError with the field's
    // conversion error and changes nothing. Text longer than a text field is cut to
    // the field's size.
    void SetAsString(const QString &text);
    // Empties the field (as SetAsString("")).
    void Clear() { SetAsString(QString()); }
    bool IsNull() const { return AsString().isEmpty(); }

    // The engine's text for a value typed as `text` (1251), or raises the conversion
    // error. Exposed for grids that validate a cell before it goes into the entry.
    QByteArray Validate(const QString &text) const;

private:
    TDataSet *m_dataSet;
    int m_index;
    QString m_name;
    char m_type;
    int m_size;
    int m_decimals;
    TFieldType m_dataType;
};
