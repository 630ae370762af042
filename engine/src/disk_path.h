#pragma once

// Paths: from the 1251 text that callers of the engine give to the name of a file on the
// disk, and back for messages.

#include <string>

#include "fileio.h"

namespace dbe {

// The folder part of a path, with its final '/' ("" when there is none), and the name part.
std::string folderOf(const std::string &path);
std::string nameOf(const std::string &path);
// The path with the extension of its name (from the last '.') replaced by `extension`
// (".cpg"), or with `extension` added when the name has none.
std::string withExtension(const std::string &path, const char *extension);

// The path on disk of a path as callers of the engine give it, in 1251. File names on disk
// are UTF-8, so the path's UTF-8 form is tried first, then its bytes as given (a name
// written in 1251 by an older tool). When neither exists, an entry of the folder (in either
// form) whose name differs only in letter case, Latin or Cyrillic, is taken (the first in
// folder order); names on disk are compared as 1251 text, a UTF-8 name converted. When
// nothing matches, the UTF-8 form: where a new file goes.
std::string resolvePath(FileSystem &fs, const std::string &path);

// A path on disk as text for a message, which callers read as 1251: a UTF-8 name is
// converted back, bytes that are not UTF-8 (already 1251) stay as they are.
std::string shownPath(const std::string &diskPath);

} // namespace dbe
