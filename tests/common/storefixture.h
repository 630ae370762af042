/*
 * Points the machine store path, the store file access and the program folder at a temporary
 * folder before each test, and sets them back in TearDown. The store file sits two folders down in
 * etc/fonvik, and the program folder has a non-ASCII name. m_access is cleared in TearDown before
 * the fixture and its members are destroyed.
 */
#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "failingstore.h"
#include "programfolder.h"
#include "registry.h"

// Each test gets its own store file and program folder in a temporary folder.
class StoreTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        setMachineStorePathForTesting(storePath());
        // Store file access goes through m_access for the whole test.
        setStoreFileAccessForTesting(&m_access);
        ProgramFolder::setForTesting(programFolder());
    }
    void TearDown() override
    {
        setStoreFileAccessForTesting(nullptr);
        setMachineStorePathForTesting(QString());
        ProgramFolder::setForTesting(QString());
    }

    QString storePath() const { return m_dir.filePath(QStringLiteral("etc/fonvik/machine.reg")); }
    QString programFolder() const { return m_dir.filePath(QStringLiteral("Телефоны/")); }

    void writeStore(const QByteArray &bytes)
    {
        // Written through a fresh StoreFileAccess rather than m_access.
        ASSERT_TRUE(StoreFileAccess().save(storePath(), bytes));
    }
    QByteArray readStore() const
    {
        QFile f(storePath());
        // "<missing>" tells a store that was never written apart from an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir m_dir;
    FailingStoreAccess m_access;
};
