/*
 * Checks the open dialog's filter conversion and how it passes file names to and from a
 * replaceable presenter. The filter is a '|'-separated list of description and pattern pairs, with
 * ';' between patterns; it becomes Qt's "description (patterns)" form joined by ";;", and a
 * description without a pattern gives nothing. A confirmed answer replaces the file name, and the
 * next opening starts from it.
 */
#include "opendialog.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace {

struct FilterCase
{
    const char *name;
    const char *filter;
    const char *qtFilter;
};

class OpenDialogFilter : public ::testing::TestWithParam<FilterCase>
{
};

TEST_P(OpenDialogFilter, TranslatesToQtNameFilters)
{
    EXPECT_EQ(TOpenDialog::toQtNameFilter(QString::fromUtf8(GetParam().filter)),
              QString::fromUtf8(GetParam().qtFilter));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenDialogFilter,
    ::testing::Values(FilterCase{"OneFilter", "База справочника номеров|Telbase.dbf",
                                 "База справочника номеров (Telbase.dbf)"},
                      FilterCase{"SeveralFiltersAndPatterns", "Tables|*.dbf;*.DBF|All|*",
                                 "Tables (*.dbf *.DBF);;All (*)"},
                      FilterCase{"Empty", "", ""},
                      FilterCase{"DescriptionWithoutPattern", "Description without pattern", ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(OpenDialog, ConfirmKeepsTheFullNameAndCancelChangesNothing)
{
    TOpenDialog dialog;
    dialog.setFilter(QStringLiteral("Tables|Telbase.dbf"));
    dialog.setFileName(QStringLiteral("TelBASE.DBF"));
    std::vector<TOpenDialog::Request> asked;
    auto previous = TOpenDialog::setPresenter([&](const TOpenDialog::Request &r) {
        asked.push_back(r);
        // The answer pairs whether the choice was confirmed with the chosen path.
        return TOpenDialog::Answer{true, QStringLiteral("/data/phones/Telbase.dbf")};
    });
    EXPECT_TRUE(dialog.execute());
    EXPECT_EQ(dialog.fileName(), QStringLiteral("/data/phones/Telbase.dbf"));

    TOpenDialog::setPresenter([&](const TOpenDialog::Request &r) {
        asked.push_back(r);
        return TOpenDialog::Answer{false, QStringLiteral("/elsewhere/x.dbf")};
    });
    EXPECT_FALSE(dialog.execute());
    // A cancelled answer leaves the earlier name, though it carries another path.
    EXPECT_EQ(dialog.fileName(), QStringLiteral("/data/phones/Telbase.dbf"));
    TOpenDialog::setPresenter(previous);

    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].fileName, QStringLiteral("TelBASE.DBF"));
    EXPECT_EQ(asked[0].nameFilter, QStringLiteral("Tables (Telbase.dbf)"));
    // The second opening starts from the first choice.
    EXPECT_EQ(asked[1].fileName, QStringLiteral("/data/phones/Telbase.dbf"));
}

} // namespace
