#pragma once

// What every test of a program's window starts from: a program folder of its own (in a
// temporary folder) for the settings file and the table, an engine location store there
// naming the engine this build made, the process-wide engine loader pointed at it, and the
// error box and the message dialog answered by recorders instead of modal boxes.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include "errorbox.h"
#include "messagedlg.h"
#include "qstringprinter.h"

class ProgramFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    // Restores the process-wide seams. A test that builds windows closes them first.
    void TearDown() override;

    // The program folder, with its final '/'.
    const QString &folder() const { return m_folder; }

    // The settings file in the program folder: its path, new contents, and its bytes (empty
    // when there is none).
    QString settingsPath() const;
    void writeSettings(const QByteArray &text);
    QByteArray readSettings() const;

    // Replaces the engine location store with one value line under the engine's key, such
    // as "DLLPATH=dword:5".
    void writeStore(const QString &valueLine);

    // What the error box showed, in order, and whether a window of the program was on the
    // screen at that moment.
    struct Shown
    {
        QString caption;
        QString text;
        bool formVisible = false;
    };
    std::vector<Shown> shown;
    // The texts of `shown`, in UTF-8.
    std::vector<std::string> errors() const;

    // The texts of the questions the message dialog was asked, and the answer every one of
    // them gets (OK by default).
    std::vector<std::string> confirmations;
    bool confirmAnswer = true;

private:
    QTemporaryDir m_dir;
    QString m_folder;
    ErrorBoxPresenter m_previousErrorBox;
    MessageDlgPresenter m_previousDlg;
};
