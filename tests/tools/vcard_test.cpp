/*
 * Checks appendVCard, which appends one vCard 4.0 card for an entry given as cp1251 fields and
 * writes it as UTF-8 with CRLF line ends. The tests compare whole cards for a full entry and for
 * an entry with only a department. They also check that long lines fold at 75 bytes without
 * splitting a UTF-8 character.
 */
#include "vcard.h"

#include <gtest/gtest.h>

#include "cp1251text.h"
#include "input_text.h"
#include "win1251.h"

namespace telbase {
namespace {

using testtext::cp1251;

TEST(VCard, WritesEveryFieldEscaped)
{
    // The fields go in the order name, department, position, room, inner, city and mobile number.
    // The department, position and mobile number carry ';', CR LF, '\' and ',' so that each escape
    // appears: '\;', '\n', '\\' and '\,'.
    EntryValues entry = {cp1251("Иванов Иван Иванович"),
                         cp1251("Отдел кадров; архив"),
                         cp1251("Инженер\r\nвторой\\"),
                         "12",
                         "2001",
                         "4951234567",
                         cp1251("+7 912, доб. 5")};
    std::string out;
    appendVCard(out, entry);
    // The name splits on blanks into the N parts. The room becomes a NOTE, and the inner number
    // becomes a grouped TEL with its own label.
    EXPECT_EQ(out, "BEGIN:VCARD\r\n"
                   "VERSION:4.0\r\n"
                   "FN:Иванов Иван Иванович\r\n"
                   "N:Иванов;Иван;Иванович;;\r\n"
                   "ORG:;Отдел кадров\\; архив\r\n"
                   "TITLE:Инженер\\nвторой\\\\\r\n"
                   "NOTE:Кабинет 12\r\n"
                   "item1.TEL;TYPE=work,voice:2001\r\n"
                   "item1.X-ABLABEL:Внутренний номер\r\n"
                   "TEL;TYPE=work,voice:4951234567\r\n"
                   "TEL;TYPE=cell,voice:+7 912\\, доб. 5\r\n"
                   "END:VCARD\r\n");
}

TEST(VCard, AnEntryWithoutNumbersOrANameToSplitIsStillACard)
{
    EntryValues entry;
    // The blanks around the department are trimmed. With no name, the department also becomes FN,
    // and no N, NOTE or TEL lines are written.
    entry[OTDEL] = cp1251("  Приёмная ");
    std::string out;
    appendVCard(out, entry);
    EXPECT_EQ(out, "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Приёмная\r\nORG:;Приёмная\r\nEND:VCARD\r\n");
}

// Lines of at most 75 bytes, folded between whole UTF-8 characters; unfolded, the line
// is whole again.
TEST(VCard, FoldsLongLinesBetweenCharacters)
{
    // Each prefix moves the two-byte characters by one byte, so some prefix puts a 75-byte cut
    // inside a character. With no prefix, 60 cp1251 bytes become 120 UTF-8 bytes, which makes a
    // 123-byte FN line.
    for (const std::string prefix : {"", "a", "ab", "abc"}) {
        SCOPED_TRACE(prefix);
        std::string fio = prefix;
        while (fio.size() < 60)
            fio += '\xC6'; // Ж
        EntryValues entry;
        entry[FIO] = fio;
        std::string out;
        appendVCard(out, entry);
        std::string unfolded;
        std::size_t lines = 0;
        for (std::size_t at = 0; at < out.size();) {
            const std::size_t end = out.find("\r\n", at);
            ASSERT_NE(end, std::string::npos);
            const std::string line = out.substr(at, end - at);
            EXPECT_LE(line.size(), 75u) << line;
            std::string ignored;
            EXPECT_EQ(appendUtf8AsCp1251(line, ignored).kind, Cp1251Failure::None)
                << "split character";
            // A leading blank marks a continuation, which is joined without the blank; any other
            // line starts after a newline.
            if (line[0] == ' ')
                unfolded += line.substr(1);
            else
                unfolded += (lines++ ? "\n" : "") + line;
            at = end + 2;
        }
        EXPECT_NE(unfolded.find("\nFN:" + win1251::toUtf8(fio) + "\n"), std::string::npos)
            << unfolded;
    }
}

} // namespace
} // namespace telbase
