/*
 * Checks that a data source bound to a table follows it. Edit starts editing only when auto-edit
 * is on and the table is open, and the source re-sends the table's state, row and data signals. A
 * table destroyed while bound is forgotten. SetUp writes a one-row table file in a fresh temporary
 * folder and binds the source to it, but leaves the table closed, so each test opens it itself.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include "builtengine.h"
#include "datasource.h"
#include "table.h"
#include "tinydbf_qt.h"

namespace {

class DataSourceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        useBuiltEngine();
        m_path = m_dir.path() + QStringLiteral("/Telbase.dbf");
        // One row holding A, so an open table has a record to edit and to change to B.
        tinydbf::writeTable(m_path, tinydbf::directoryFields(), {{{"A"}}});
        m_table.SetTableName(m_path);
        m_source.SetDataSet(&m_table);
    }

    QTemporaryDir m_dir;
    QString m_path;
    TTable m_table;
    TDataSource m_source;
};

TEST_F(DataSourceTest, AutoEditStartsEditing)
{
    m_table.Open();
    EXPECT_TRUE(m_source.AutoEdit());
    EXPECT_TRUE(m_source.Edit());
    EXPECT_EQ(m_source.State(), dsEdit);
}

TEST_F(DataSourceTest, WithoutAutoEditTypingDoesNotEdit)
{
    m_table.Open();
    m_source.SetAutoEdit(false);
    EXPECT_FALSE(m_source.Edit());
    EXPECT_EQ(m_table.State(), dsBrowse);
}

TEST_F(DataSourceTest, ClosedDatasetIsNotEdited)
{
    EXPECT_FALSE(m_source.Edit());
    EXPECT_EQ(m_source.State(), dsInactive);
}

TEST_F(DataSourceTest, ForwardsTheDatasetsSignals)
{
    QSignalSpy state(&m_source, &TDataSource::StateChanged);
    QSignalSpy rows(&m_source, &TDataSource::RowsChanged);
    QSignalSpy data(&m_source, &TDataSource::DataChanged);
    m_table.Open();
    EXPECT_EQ(state.count(), 1);
    EXPECT_EQ(rows.count(), 1);
    m_table.Edit(); // the entry read afresh under its lock
    m_table.Fields(0)->SetAsString(QStringLiteral("B"));
    EXPECT_EQ(data.count(), 2);
}

TEST_F(DataSourceTest, ForgetsADestroyedDataset)
{
    {
        TTable table;
        m_source.SetDataSet(&table);
    }
    // The block's end destroys the table while it is still bound; the source must clear its
    // pointer and report itself inactive.
    EXPECT_EQ(m_source.DataSet(), nullptr);
    EXPECT_EQ(m_source.State(), dsInactive);
}

} // namespace
