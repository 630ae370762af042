// telbase keeps its own copy of the directory table's definition, free of Qt; it must
// say what the programs say.

#include "directory_table.h"

#include <cstring>

#include <gtest/gtest.h>

#include "directory.h"

namespace telbase {
namespace {

TEST(DirectoryTable, MatchesWhatTheProgramsShow)
{
    static_assert(DirectoryFieldCount == Directory::FieldCount);
    for (std::size_t f = 0; f < kDirectoryFields.size(); ++f) {
        SCOPED_TRACE(kDirectoryFields[f].name);
        const Directory::FieldInfo &shown = Directory::Fields[f];
        const Directory::FieldLayout &layout = Directory::Layout[f];
        EXPECT_STREQ(kDirectoryFields[f].name, shown.name);
        EXPECT_STREQ(kDirectoryTitles[f].viewer, shown.viewerTitle);
        EXPECT_STREQ(kDirectoryTitles[f].editor, shown.editorTitle);
        EXPECT_STREQ(kDirectoryFields[f].name, layout.name);
        EXPECT_EQ(kDirectoryFields[f].type, layout.type);
        EXPECT_EQ(kDirectoryFields[f].length, layout.length);
        EXPECT_EQ(kDirectoryFields[f].decimals, layout.decimals);
    }
}

} // namespace
} // namespace telbase
