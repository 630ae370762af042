/*
 * Maps the 1251 paths that engine callers give to file names on disk, and back for messages.
 * resolvePath checks the UTF-8 form of the path and then its raw bytes with FileSystem::stat. Only
 * when neither exists does it list each form's folder through matchNoCase, which compares names as
 * 1251 text after nameAs1251 converts UTF-8 entries. folderOf and nameOf split a path at its last
 * '/', and withExtension and resolvePath build on them.
 */
#include "disk_path.h"

#include <vector>

#include "win1251.h"

namespace dbe {

namespace {

bool equalsNoCase1251(const std::string &a, const std::string &b)
{
    // 1251 uses one byte per letter, so names of different lengths can never match.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (win1251::upper(uint8_t(a[i])) != win1251::upper(uint8_t(b[i])))
            return false;
    }
    return true;
}

// A file name on disk as 1251 text: a UTF-8 name converted, any other bytes taken as 1251.
std::string nameAs1251(const std::string &name)
{
    std::string text;
    // When the conversion fails, the bytes come back untouched, so a name already in 1251 compares
    // as itself.
    return win1251::fromUtf8(name, text) ? text : name;
}

// An entry of the folder whose name, read as 1251 text, equals the 1251 name `name` but
// for letter case; "" when there is none.
std::string matchNoCase(FileSystem &fs, const std::string &folder, const std::string &name)
{
    std::vector<std::string> names;
    // A folder that cannot be listed counts as no match rather than an error.
    if (!fs.list(folder, names).isOk())
        return std::string();
    for (const std::string &candidate : names) {
        if (equalsNoCase1251(nameAs1251(candidate), name))
            return folder + candidate;
    }
    return std::string();
}

} // namespace

std::string folderOf(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string nameOf(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string withExtension(const std::string &path, const char *extension)
{
    const std::string name = nameOf(path);
    const size_t dot = name.rfind('.');
    // For "data/t.dbf" and ".cpg", the name is "t.dbf" with its dot at 1, giving "data/t.cpg".
    // "data/t" has no dot and also gives "data/t.cpg".
    return folderOf(path) + (dot == std::string::npos ? name : name.substr(0, dot)) + extension;
}

std::string resolvePath(FileSystem &fs, const std::string &path)
{
    const std::string onDisk = win1251::toUtf8(path);
    std::vector<std::string> forms = {onDisk};
    // A pure ASCII path converts to itself, so only one form is tried.
    if (onDisk != path)
        forms.push_back(path);
    FileStat st;
    for (const std::string &form : forms) {
        if (fs.stat(form, st).isOk())
            return form;
    }
    const std::string name = nameOf(path);
    if (!name.empty()) {
        for (const std::string &form : forms) {
            const std::string found = matchNoCase(fs, folderOf(form), name);
            if (!found.empty())
                return found;
        }
    }
    return onDisk;
}

std::string shownPath(const std::string &diskPath)
{
    return nameAs1251(diskPath);
}

} // namespace dbe
