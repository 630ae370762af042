#pragma once

// The fixture that the editor's GUI tests share: the programs' fixture (a program folder of
// its own, the engine location pointing at the built engine, the error box and the delete
// confirmation answered by recorders), the directory table in it, and helpers that drive the
// real window like a user.

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "Unit2.h"
#include "cp1251.h"
#include "dbgrid.h"
#include "dbgridediting.h"
#include "dbnavigator.h"
#include "labelededit.h"
#include "programfixture.h"
#include "table.h"
#include "tinydbf_qt.h"

class EditorTest : public ProgramFixture
{
protected:
    void TearDown() override
    {
        form.reset();
        for (const std::string &path : m_immutable)
            std::system(("chattr -i '" + path + "' 2>/dev/null").c_str());
        ProgramFixture::TearDown();
    }

    std::string tablePath() const
    {
        return (folder() + QStringLiteral("Telbase.dbf")).toStdString();
    }

    // Rows of UTF-8 texts, stored in 1251 as the table holds them.
    void writeTable(const std::vector<std::vector<std::string>> &rows,
                    const std::vector<tinydbf::FieldDef> &fields = tinydbf::directoryFields())
    {
        std::vector<tinydbf::Row> stored;
        for (const auto &row : rows) {
            tinydbf::Row &r = stored.emplace_back();
            for (const std::string &v : row)
                r.values.push_back(QString::fromStdString(v));
        }
        tinydbf::writeTable(QString::fromStdString(tablePath()), fields, stored);
    }

    // Three entries: Alpha, Bravo, Charlie.
    void writeAbc()
    {
        writeTable({{"Alpha", "Sales", "Head", "101", "201", "3001", "+7901"},
                    {"Bravo", "Sales", "Clerk", "102", "202", "3002", "+7902"},
                    {"Charlie", "Works", "Fitter", "103", "203", "3003", "+7903"}});
    }

    // Builds the window (its start-up runs), shows it and makes it the active window.
    void start()
    {
        form = std::make_unique<TForm1>();
        form->show();
        QApplication::setActiveWindow(form.get());
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        if (!form->DBGrid1->hasFocus())
            form->DBGrid1->setFocus();
        QApplication::processEvents();
    }

    // The live entries in the file, as UTF-8 texts per field.
    std::vector<std::vector<std::string>> fileRows() const
    {
        std::vector<std::vector<std::string>> rows;
        for (const QStringList &row : tinydbf::liveTexts(QString::fromStdString(tablePath()))) {
            std::vector<std::string> values;
            for (const QString &v : row)
                values.push_back(v.toStdString());
            rows.push_back(values);
        }
        return rows;
    }

    // The first field of each live entry in the file, joined by ",".
    std::string fileNames() const
    {
        std::string out;
        bool first = true;
        for (const auto &row : fileRows()) {
            out += (first ? "" : ",") + row.at(0);
            first = false;
        }
        return out;
    }

    // The first column of each grid row, joined by ",", as the grid shows it.
    std::string gridNames() const
    {
        std::string out;
        TDBGridModel *model = form->DBGrid1->gridModel();
        for (int r = 0; r < model->rowCount(); ++r) {
            out += (r ? "," : "") +
                   model->data(model->index(r, 0), Qt::DisplayRole).toString().toStdString();
        }
        return out;
    }

    // Makes a file read-only, for root too (which writes past permission bits): the
    // immutable attribute where the file system has it. False when neither works.
    bool makeReadOnly(const std::string &path)
    {
        if (::chmod(path.c_str(), 0444) != 0)
            return false;
        if (::geteuid() != 0)
            return true;
        if (std::system(("chattr +i '" + path + "' 2>/dev/null").c_str()) != 0)
            return false;
        m_immutable.push_back(path);
        return true;
    }

    QWidget *focus() const { return QApplication::focusWidget(); }

    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget *target = focus() ? focus() : form->DBGrid1;
        QTest::keyClick(target, k, mods);
    }

    // Types each character as a key press with its text (Cyrillic too).
    void type(const QString &text)
    {
        for (QChar c : text) {
            QWidget *target = focus() ? focus() : form->DBGrid1;
            QTest::sendKeyEvent(QTest::Press, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
            target = focus() ? focus() : form->DBGrid1;
            QTest::sendKeyEvent(QTest::Release, target, Qt::Key_unknown, QString(c),
                                Qt::NoModifier);
        }
    }

    void nav(TNavigateBtn button)
    {
        QTest::mouseClick(form->DBNavigator1->button(button), Qt::LeftButton);
    }

    void clickCell(int row, int column)
    {
        TDBGrid *grid = form->DBGrid1;
        const QRect rect = grid->visualRect(grid->gridModel()->index(row, column));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    }

    void clickBox(QLineEdit *box) { QTest::mouseClick(box, Qt::LeftButton); }

    TDataSetState state() const { return form->Table1->State(); }
    TDBGridEditing *editing() const { return form->gridEditing(); }

    // The error box's texts shown while the window was on the screen.
    std::vector<std::string> errorsWhileShown() const
    {
        std::vector<std::string> texts;
        for (const Shown &s : shown)
            if (s.formVisible)
                texts.push_back(s.text.toStdString());
        return texts;
    }

    std::unique_ptr<TForm1> form;

private:
    std::vector<std::string> m_immutable;
};
