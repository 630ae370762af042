#pragma once

// The directory table as the programs show it: the QString face of tabletext's
// directory_table.h, which names its files, fields, titles and layout once for the whole
// system.

#include <QString>

#include "directory_table.h"

namespace Directory {

// The viewer names the file "TelBase.dbf", the editor "Telbase.dbf"; the engine finds a
// file whose name differs only in letter case, so both reach one file.
inline const char *const ViewerTableFileName = directory_table::kViewerFileName;
inline const char *const EditorTableFileName = directory_table::kEditorFileName;

inline constexpr int FieldCount = directory_table::kFieldCount;

// A field's name (as the grids name it) and the column title each program shows over it,
// by its index in display order (directory_table::Field); "" for an index out of range.
QString FieldName(int index);
QString ViewerTitle(int index);
QString EditorTitle(int index);

} // namespace Directory
