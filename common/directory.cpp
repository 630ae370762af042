/*
 * Looks up directory_table::kFields by display index, turning names from Latin-1 and titles from
 * UTF-8.
 */
#include "directory.h"

namespace Directory {

namespace {

// Shared bounds check: an index of -1 or FieldCount yields an empty QString rather than reading
// past kFields.
bool valid(int index)
{
    return index >= 0 && index < FieldCount;
}

const directory_table::FieldDefinition &field(int index)
{
    return directory_table::kFields[size_t(index)];
}

} // namespace

QString FieldName(int index)
{
    return valid(index) ? QString::fromLatin1(field(index).name) : QString();
}

QString ViewerTitle(int index)
{
    return valid(index) ? QString::fromUtf8(field(index).viewerTitle) : QString();
}

QString EditorTitle(int index)
{
    return valid(index) ? QString::fromUtf8(field(index).editorTitle) : QString();
}

} // namespace Directory
