/*
 * Converts between code page 1251 bytes and QString one character at a time through win1251's
 * tables; ASCII passes straight through and anything the code page cannot hold becomes '?'.
 */
#include "cp1251.h"

#include "win1251.h"

namespace {

constexpr char kReplacement = '?';

} // namespace

namespace Cp1251 {

QString toUnicode(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = QChar(win1251::toUnicode(static_cast<std::uint8_t>(bytes[i])));
    return text;
}

QByteArray fromUnicode(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            bytes.append(static_cast<char>(c));
            continue;
        }
        // The low half is skipped, so a surrogate pair is looked up once, by its high half, and
        // yields a single byte.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        const int b = win1251::fromUnicode(c);
        bytes.append(b < 0 ? kReplacement : static_cast<char>(b));
    }
    return bytes;
}

} // namespace Cp1251
