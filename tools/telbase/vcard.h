#pragma once

#include <string>

#include "directory_entry.h"

namespace telbase {

// Writes directory entries as vCards 4.0 (RFC 6350), in UTF-8 with CRLF line ends and
// lines folded at 75 bytes, each card valid on its own, so that phones, Thunderbird and
// Evolution import them:
//
//   FN     the full name (else the name displayName() gives)
//   N      surname; given name; patronymic, when splitName() can split the full name
//   ORG    the department, as the unit of an organization left unnamed (";Склад")
//   TITLE  the position
//   NOTE   the room: "Кабинет 12"
//   TEL    TYPE=work,voice for the internal number, labelled "Внутренний номер" the
//          way Apple's and Google's address books label a number (X-ABLabel), and for
//          the city number; TYPE=cell,voice for the mobile number
//
// Values are text, escaped as the RFC requires; numbers as the table holds them.
// Appends the card of one entry to out; the entry must have a name to show
// (displayName() not empty).
void appendVCard(std::string &out, const EntryValues &entry);

} // namespace telbase
