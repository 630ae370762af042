/*
 * Passes the dataset's signals on under the source's own, so controls connect to one object that
 * outlives dataset swaps; the connections are kept in m_links so that SetDataSet or the dataset's
 * destruction can drop them all. Without a dataset, State is dsInactive and Edit returns false.
 */
#include "datasource.h"

TDataSource::TDataSource(QObject *parent) : QObject(parent) {}

void TDataSource::SetDataSet(TDataSet *dataSet)
{
    // Setting the same dataset again does nothing, so no duplicate connections and no
    // DataSetChanged.
    if (dataSet == m_dataSet)
        return;
    for (const auto &link : m_links)
        disconnect(link);
    m_links.clear();
    m_dataSet = dataSet;
    if (m_dataSet) {
        m_links << connect(m_dataSet, &TDataSet::StateChanged, this, &TDataSource::StateChanged)
                << connect(m_dataSet, &TDataSet::DataChanged, this, &TDataSource::DataChanged)
                << connect(m_dataSet, &TDataSet::RowsAboutToChange, this,
                           &TDataSource::RowsAboutToChange)
                << connect(m_dataSet, &TDataSet::RowsChanged, this, &TDataSource::RowsChanged)
                << connect(m_dataSet, &TDataSet::CurrentChanged, this, &TDataSource::CurrentChanged)
                << connect(m_dataSet, &QObject::destroyed, this, [this] {
                       // Qt has already broken the dead dataset's connections, so the handles are
                       // only dropped.
                       m_dataSet = nullptr;
                       m_links.clear();
                       emit DataSetChanged();
                   });
    }
    emit DataSetChanged();
}

TDataSetState TDataSource::State() const
{
    return m_dataSet ? m_dataSet->State() : dsInactive;
}

bool TDataSource::Edit()
{
    // A dataset already editing or inserting skips Edit and returns true; a refused Edit raises
    // out of here.
    if (m_dataSet && m_autoEdit && m_dataSet->State() == dsBrowse)
        m_dataSet->Edit();
    const TDataSetState state = State();
    return state == dsEdit || state == dsInsert;
}
