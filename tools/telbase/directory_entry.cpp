#include "directory_entry.h"

#include <vector>

namespace telbase {

namespace {

constexpr char kNoBreakSpace = '\xA0';
constexpr char kRightQuote = '\x92'; // the apostrophe of typeset names (’)

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == kNoBreakSpace;
}

// Latin and Cyrillic letters of the code page.
bool isLetter(char c)
{
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b >= 0xC0) // А..я
        return true;
    // Ђ ђ Ѓ ѓ Љ љ Њ њ Ќ ќ Ћ ћ Џ џ Ў ў Ј ј Ґ ґ Ё ё Є є Ї ї І і Ѕ ѕ
    constexpr std::string_view kOtherLetters = "\x80\x90\x81\x83\x8A\x9A\x8C\x9C\x8D\x9D\x8E\x9E"
                                               "\x8F\x9F\xA1\xA2\xA3\xBC\xA5\xB4\xA8\xB8\xAA\xBA"
                                               "\xAF\xBF\xB2\xB3\xBD\xBE";
    return kOtherLetters.find(c) != std::string_view::npos;
}

bool isNameWord(std::string_view word)
{
    bool letter = false;
    for (const char c : word) {
        if (isLetter(c))
            letter = true;
        else if (c != '-' && c != '\'' && c != kRightQuote && c != '.')
            return false;
    }
    return letter;
}

// "И.И." (two initials written together): the first, and the rest.
bool splitInitials(std::string_view word, std::string &first, std::string &rest)
{
    const std::size_t dot = word.find('.');
    if (dot == std::string_view::npos || dot + 1 >= word.size() || word.back() != '.')
        return false;
    first.assign(word.substr(0, dot + 1));
    rest.assign(word.substr(dot + 1));
    return true;
}

} // namespace

std::string_view trimBlanks(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::optional<PersonName> splitName(std::string_view fio)
{
    std::vector<std::string_view> words;
    std::string_view rest = trimBlanks(fio);
    while (!rest.empty()) {
        std::size_t end = 0;
        while (end < rest.size() && !isBlank(rest[end]))
            ++end;
        words.push_back(rest.substr(0, end));
        rest = trimBlanks(rest.substr(end));
    }
    if (words.size() < 2)
        return std::nullopt;
    for (const std::string_view word : words) {
        if (!isNameWord(word))
            return std::nullopt;
    }
    PersonName name;
    name.surname.assign(words[0]);
    if (words.size() == 2 && splitInitials(words[1], name.given, name.patronymic))
        return name;
    name.given.assign(words[1]);
    for (std::size_t i = 2; i < words.size(); ++i) {
        if (i > 2)
            name.patronymic += ' ';
        name.patronymic.append(words[i]);
    }
    return name;
}

std::string_view displayName(const EntryValues &entry)
{
    for (const directory_table::Field field : {FIO, OTDEL, DOLJ, NVNUTR, NGOROD, NSOT}) {
        const std::string_view value = trimBlanks(entry[field]);
        if (!value.empty())
            return value;
    }
    return {};
}

} // namespace telbase
