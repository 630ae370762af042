#include "vcard.h"

#include <string_view>

#include "win1251.h"

namespace telbase {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kMaxLineBytes = 75; // RFC 6350 3.2, without the line end
constexpr std::string_view kFoldIndent = " ";

// The room's label, and the label of the internal number: the editor's column titles.
const char *const kRoomLabel = directory_table::kFields[KAB].editorTitle;
const char *const kInternalLabel = directory_table::kFields[NVNUTR].editorTitle;

bool isUtf8Continuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// A text value: UTF-8, with backslash, comma, semicolon and line breaks escaped (RFC
// 6350 3.4). Commas are escaped in every value "for consistency", as the RFC asks.
std::string escaped(std::string_view cp1251)
{
    std::string text;
    for (std::size_t i = 0; i < cp1251.size(); ++i) {
        const char c = cp1251[i];
        switch (c) {
        case '\\':
        case ',':
        case ';':
            text.push_back('\\');
            text.push_back(c);
            break;
        case '\r':
            if (i + 1 < cp1251.size() && cp1251[i + 1] == '\n')
                ++i;
            [[fallthrough]];
        case '\n':
            text += "\\n";
            break;
        default:
            text.push_back(c);
        }
    }
    return win1251::toUtf8(text);
}

// Appends one content line, folded so that no line exceeds kMaxLineBytes and no UTF-8
// character is split (RFC 6350 3.2).
void appendLine(std::string &out, std::string_view line)
{
    std::size_t room = kMaxLineBytes;
    while (line.size() > room) {
        std::size_t cut = room;
        while (cut > 0 && isUtf8Continuation(line[cut]))
            --cut;
        out.append(line.substr(0, cut));
        out.append(kLineEnd);
        out.append(kFoldIndent);
        line.remove_prefix(cut);
        room = kMaxLineBytes - kFoldIndent.size();
    }
    out.append(line);
    out.append(kLineEnd);
}

} // namespace

void appendVCard(std::string &out, const EntryValues &entry)
{
    appendLine(out, "BEGIN:VCARD");
    appendLine(out, "VERSION:4.0");
    const std::string_view fio = trimBlanks(entry[FIO]);
    appendLine(out, "FN:" + escaped(displayName(entry)));
    if (const std::optional<PersonName> name = splitName(fio)) {
        appendLine(out, "N:" + escaped(name->surname) + ";" + escaped(name->given) + ";" +
                            escaped(name->patronymic) + ";;");
    }
    if (const std::string_view unit = trimBlanks(entry[OTDEL]); !unit.empty())
        appendLine(out, "ORG:;" + escaped(unit));
    if (const std::string_view title = trimBlanks(entry[DOLJ]); !title.empty())
        appendLine(out, "TITLE:" + escaped(title));
    if (const std::string_view room = trimBlanks(entry[KAB]); !room.empty())
        appendLine(out, "NOTE:" + std::string(kRoomLabel) + " " + escaped(room));
    if (const std::string_view internal = trimBlanks(entry[NVNUTR]); !internal.empty()) {
        appendLine(out, "item1.TEL;TYPE=work,voice:" + escaped(internal));
        appendLine(out, "item1.X-ABLABEL:" + std::string(kInternalLabel));
    }
    if (const std::string_view city = trimBlanks(entry[NGOROD]); !city.empty())
        appendLine(out, "TEL;TYPE=work,voice:" + escaped(city));
    if (const std::string_view mobile = trimBlanks(entry[NSOT]); !mobile.empty())
        appendLine(out, "TEL;TYPE=cell,voice:" + escaped(mobile));
    appendLine(out, "END:VCARD");
}

} // namespace telbase
