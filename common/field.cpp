/*
 * Maps dBASE type letters, widths and decimals to field kinds, and converts between the user's
 * text and the engine's stored text. AsString passes the dataset's current raw value back to the
 * dataset for display. SetAsString checks that the dataset is editing or inserting, then stores
 * what Validate returns. Validate produces the engine's form for each kind: 1251 bytes cut to
 * size, plain decimal integers, fixed-decimal numbers, "T" or "F", or yyyyMMdd dates. Text that
 * does not convert raises EDatabaseError naming the field.
 */
#include "field.h"

#include "dataset.h"

#include <cmath>
#include <limits>

#include <QDate>
#include <QLocale>

#include "cp1251.h"
#include "messages.h"

namespace {

// dBASE type letters.
constexpr char TypeCharacter = 'C';
constexpr char TypeNumeric = 'N';
constexpr char TypeFloat = 'F';
constexpr char TypeLogical = 'L';
constexpr char TypeDate = 'D';

// Widths at which a whole-number N field stops fitting a small integer and an integer.
constexpr int SmallintMaxWidth = 4;
// Four digits reach at most 9999 and nine at most 999999999, which fit the 16-bit and 32-bit
// kinds.
constexpr int IntegerMaxWidth = 9;
constexpr qint32 SmallintMin = -32768;
constexpr qint32 SmallintMax = 32767;

constexpr int NumberDisplayWidth = 10;
constexpr int BooleanDisplayWidth = 5;
constexpr int DateDisplayWidth = 10;

// An N field of width 10 with no decimals gives ftFloat, width 4 gives ftSmallint, and width 5
// with 2 decimals gives ftFloat.
TFieldType fieldTypeOf(char type, int size, int decimals)
{
    switch (type) {
    case TypeCharacter:
        return ftString;
    case TypeNumeric:
        if (decimals > 0)
            return ftFloat;
        if (size <= SmallintMaxWidth)
            return ftSmallint;
        return size <= IntegerMaxWidth ? ftInteger : ftFloat;
    case TypeFloat:
        return ftFloat;
    case TypeLogical:
        return ftBoolean;
    case TypeDate:
        return ftDate;
    default:
        return ftUnknown;
    }
}

// The integer rule of the platform's string-to-integer conversion: leading blanks, one
// sign, decimal digits or hexadecimal ones after "$", "x", "X", "0x", "0X", nothing after.
std::optional<qint32> parseInteger(const QString &text)
{
    // Hex text is read as 32 bits and reinterpreted, so "$FFFFFFFF" gives -1 and "-$1" gives -1.
    // Decimal text must fit qint32 after its sign. Trailing blanks are rejected.
    int i = 0;
    const int n = int(text.size());
    while (i < n && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i < n && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    // Empty or all-blank text, or a sign or prefix with no digits after it, is rejected.
    if (i >= n)
        return std::nullopt;
    quint64 value = 0;
    for (; i < n; ++i) {
        // Only ASCII digits count; digits from other scripts give -1 and reject the text.
        const int digit =
            QChar(text[i]).isDigit() && text[i].unicode() < 0x80
                ? text[i].unicode() - u'0'
                : (base == 16 && text[i].toLower() >= u'a' && text[i].toLower() <= u'f'
                       ? text[i].toLower().unicode() - u'a' + 10
                       : -1);
        if (digit < 0 || digit >= base)
            return std::nullopt;
        value = value * quint64(base) + quint64(digit);
        // Stopping past 32 bits keeps the quint64 far from overflow, since the next step is at
        // most 0xFFFFFFFF*16+15.
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
    }
    if (base == 16) {
        const auto bits = qint32(quint32(value));
        return negative ? qint32(-qint64(bits)) : bits;
    }
    const qint64 signedValue = negative ? -qint64(value) : qint64(value);
    if (signedValue < std::numeric_limits<qint32>::min() ||
        signedValue > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(signedValue);
}

std::optional<double> parseFloat(const QString &text)
{
    // A comma counts as the separator only when the text has no dot, so "3,5" reads 3.5. Infinite
    // and NaN results are rejected.
    QString t = text.trimmed();
    // Either decimal separator is taken: users of the directory write a comma.
    if (!t.contains(u'.'))
        t.replace(u',', u'.');
    bool ok = false;
    const double value = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString formatG(double value)
{
    // %g keeps six significant digits: -32768 prints as is, 1234567 as "1.23457e+06".
    return QString::asprintf("%g", value);
}

} // namespace

TField::TField(TDataSet *dataSet, int index, const QString &name, char type, int size, int decimals)
    : m_dataSet(dataSet), m_index(index), m_name(name), m_type(type), m_size(size),
      m_decimals(decimals), m_dataType(fieldTypeOf(type, size, decimals))
{
}

int TField::DisplayWidth() const
{
    switch (m_dataType) {
    case ftSmallint:
    case ftInteger:
    case ftFloat:
        return NumberDisplayWidth;
    case ftBoolean:
        return BooleanDisplayWidth;
    case ftDate:
        return DateDisplayWidth;
    default:
        return m_size;
    }
}

bool TField::IsNumeric() const
{
    return m_dataType == ftSmallint || m_dataType == ftInteger || m_dataType == ftFloat;
}

QString TField::AsString() const
{
    return m_dataSet->displayFromEngine(*this, m_dataSet->currentValue(m_index));
}

// Empty text yields empty bytes before the switch, so clearing works for every kind, ftUnknown
// included.
QByteArray TField::Validate(const QString &text) const
{
    if (text.isEmpty())
        return QByteArray("");
    switch (m_dataType) {
    case ftString: {
        QByteArray bytes = Cp1251::fromUnicode(text);
        // The cut counts encoded bytes; a size-0 field is never cut.
        if (m_size > 0 && bytes.size() > m_size)
            bytes.truncate(m_size);
        return bytes;
    }
    case ftSmallint:
    case ftInteger: {
        const std::optional<qint32> value = parseInteger(text);
        if (!value)
            throw EDatabaseError(DbMessages::text(DbMessages::InvalidInteger).arg(text, m_name));
        // Only the small kind needs this check; "40000" in a width-4 field raises OutOfRange
        // naming -32768 and 32767.
        if (m_dataType == ftSmallint && (*value < SmallintMin || *value > SmallintMax))
            throw EDatabaseError(
                DbMessages::text(DbMessages::OutOfRange)
                    .arg(formatG(*value), m_name, formatG(SmallintMin), formatG(SmallintMax)));
        // The engine gets a plain decimal, so "$1F" is stored as "31" and " +7" as "7".
        return QByteArray::number(*value);
    }
    case ftFloat: {
        std::optional<double> value = parseFloat(text);
        if (!value)
            throw EDatabaseError(DbMessages::text(DbMessages::InvalidFloat).arg(text, m_name));
        if (*value == 0)
            *value = 0; // no "-0"
        // Fixed notation with the field's decimals, rounded: "3,456" with 2 decimals gives "3.46",
        // and "12.7" with 0 gives "13".
        return QByteArray::number(*value, 'f', std::max(0, m_decimals));
    }
    case ftBoolean: {
        // Trimmed and upper-cased, so " yes" gives "T".
        const QString t = text.trimmed().toUpper();
        if (t == u"T" || t == u"Y" || t == u"TRUE" || t == u"YES")
            return QByteArray("T");
        if (t == u"F" || t == u"N" || t == u"FALSE" || t == u"NO")
            return QByteArray("F");
        throw EDatabaseError(DbMessages::text(DbMessages::InvalidBoolean).arg(text, m_name));
    }
    case ftDate: {
        const QString t = text.trimmed();
        // The first format that yields a valid date wins. "dd.MM.yyyy" needs two-digit parts,
        // while "d.M.yyyy" accepts one-digit ones.
        for (const char *format : {"dd.MM.yyyy", "d.M.yyyy", "yyyy-MM-dd", "yyyyMMdd"}) {
            const QDate date = QDate::fromString(t, QLatin1String(format));
            if (date.isValid())
                return date.toString(QStringLiteral("yyyyMMdd")).toLatin1();
        }
        throw EDatabaseError(DbMessages::text(DbMessages::InvalidDate).arg(text, m_name));
    }
    case ftUnknown:
        break;
    }
    // Reached only for ftUnknown with non-empty text.
    throw EDatabaseError(DbMessages::text(DbMessages::FieldReadOnly).arg(m_name));
}

void TField::SetAsString(const QString &text)
{
    const TDataSetState state = m_dataSet->State();
    // The state is checked before Validate, so a bad text in the wrong state reports NotEditing. A
    // Validate error leaves the entry unchanged.
    if (state != dsEdit && state != dsInsert)
        throw EDatabaseError(DbMessages::text(DbMessages::NotEditing));
    m_dataSet->setCurrentValue(m_index, Validate(text));
}
