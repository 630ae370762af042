#pragma once

// The settings file that both programs read from their program folder: its name, its
// section and its keys, named once for both.

#include <QString>

namespace SettingsFile {

inline const QString FileName = QStringLiteral("fonvik.ini");
inline const QString Section = QStringLiteral("param");
// The table's folder.
inline const QString BaseKey = QStringLiteral("base");
// The organization's name: the viewer reads "name", the editor reads and writes "Name";
// one key, since the file's names match without regard to case.
inline const QString ViewerNameKey = QStringLiteral("name");
inline const QString EditorNameKey = QStringLiteral("Name");

} // namespace SettingsFile
