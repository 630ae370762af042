#pragma once

// TDataSource: the link between a dataset and the controls that show and edit it.

#include <QList>
#include <QMetaObject>
#include <QObject>

#include "dataset.h"

// Links a dataset to the controls that show and edit it.
class TDataSource : public QObject
{
    Q_OBJECT
public:
    explicit TDataSource(QObject *parent = nullptr);

    // Not owned; the dataset must outlive the link or be unset first.
    TDataSet *DataSet() const { return m_dataSet; }
    void SetDataSet(TDataSet *dataSet);
    // When on (the default), typing into a control starts editing: see Edit().
    bool AutoEdit() const { return m_autoEdit; }
    void SetAutoEdit(bool on) { m_autoEdit = on; }
    // dsInactive without a dataset.
    TDataSetState State() const;
    // What a control calls before it changes a value: starts editing when AutoEdit is on
    // and the dataset is browsing. Returns whether the dataset is now editing or inserting.
    bool Edit();

signals:
    void DataSetChanged();
    // Forwarded from the dataset.
    void StateChanged();
    void DataChanged();
    void RowsAboutToChange();
    void RowsChanged();
    void CurrentChanged();

private:
    TDataSet *m_dataSet = nullptr;
    bool m_autoEdit = true;
    QList<QMetaObject::Connection> m_links;
};
