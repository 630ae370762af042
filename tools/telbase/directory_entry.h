#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "directory_table.h"

namespace telbase {

// The fields by name: entry[FIO], entry[KAB], ...
using enum directory_table::Field;

// One directory entry as the engine gives it: the seven values in field order, in code
// page 1251, numbers as digits, "" for an empty value.
using EntryValues = std::array<std::string, directory_table::kFieldCount>;

// A person's name in its parts (1251), as a Russian full name gives them: surname, given
// name, patronymic.
struct PersonName
{
    std::string surname;
    std::string given;
    std::string patronymic; // "" when the name has none
};

// The parts of a full name, when it can be split: two words or more, each made of
// letters, hyphens, apostrophes and dots. "Иванов Иван Иванович" gives all three;
// "Иванов Иван" no patronymic; initials "Иванов И.И." the given name "И." and the
// patronymic "И."; words past the third belong to the patronymic ("Мамедов Рашид Гейдар
// оглы"). One word, or a word with anything else in it (digits, quotes, brackets), cannot
// be split: nullopt.
std::optional<PersonName> splitName(std::string_view fio);

// The text without the blanks (spaces, tabs, no-break spaces) around it.
std::string_view trimBlanks(std::string_view cp1251);

// The name under which an entry is shown where a name is required: its full name, else
// its department, its position, or its internal, city or mobile number, whichever comes
// first; without blanks around it. "" for an entry with nothing in it.
std::string_view displayName(const EntryValues &entry);

} // namespace telbase
