// The navigator over the editor's table: enabled states in each state of the entry, the
// repeat of prior and next, and an entry locked by another process.

#include <algorithm>
#include <memory>

#include <QImage>

#include "editortest.h"
#include "lockholder.h"
#include "navigatorglyphs.h"
#include "query.h"

namespace {

struct StateCase
{
    const char *name;
    bool empty;          // start from an empty table
    const char *keys;    // keys pressed first: D down, U up, E ctrl+end, I insert, T types "x"
    const char *enabled; // per button First..Cancel: 1 enabled, 0 disabled
};

std::ostream &operator<<(std::ostream &out, const StateCase &c)
{
    return out << c.name;
}

class NavigatorStates : public EditorTest, public ::testing::WithParamInterface<StateCase>
{
};

TEST_P(NavigatorStates, EnableTheirButtons)
{
    const StateCase c = GetParam();
    if (c.empty)
        writeTable({});
    else
        writeAbc();
    start();
    for (const char *k = c.keys; *k; ++k) {
        switch (*k) {
        case 'D':
            key(Qt::Key_Down);
            break;
        case 'U':
            key(Qt::Key_Up);
            break;
        case 'E':
            key(Qt::Key_End, Qt::ControlModifier);
            break;
        case 'I':
            key(Qt::Key_Insert);
            break;
        case 'T':
            type(QStringLiteral("x"));
            break;
        case 'P':
            nav(nbPrior);
            break;
        case 'N':
            nav(nbNext);
            break;
        }
    }
    std::string enabled;
    for (int i = nbFirst; i <= nbCancel; ++i)
        enabled += form->DBNavigator1->button(TNavigateBtn(i))->isEnabled() ? '1' : '0';
    EXPECT_EQ(enabled, c.enabled);
}

INSTANTIATE_TEST_SUITE_P(
    States, NavigatorStates,
    ::testing::Values(
        //                       First Prior Next Last Insert Delete Edit Post Cancel
        StateCase{"AfterOpen", false, "", "001111100"},
        StateCase{"InTheMiddle", false, "D", "111111100"},
        StateCase{"BackOnTheFirstWithoutTryingBeyond", false, "DU", "111111100"},
        StateCase{"PriorTriedAtTheFirst", false, "NPP", "001111100"},
        StateCase{"OnTheLastWithoutTryingBeyond", false, "DD", "111111100"},
        StateCase{"AfterLast", false, "E", "110011100"},
        StateCase{"NextTriedAtTheLast", false, "NNN", "110011100"},
        StateCase{"Editing", false, "T", "001111011"},
        StateCase{"Inserting", false, "DI", "111111011"},
        StateCase{"Appending", false, "ED", "110011011"},
        StateCase{"EmptyTable", true, "", "000010100"},
        StateCase{"FirstEntryOfAnEmptyTable", true, "T", "111111011"}),
    [](const auto &info) { return std::string(info.param.name); });

// The darkest pixel of a button's picture, and whether any pixel there has a colour.
struct PictureInk
{
    int darkest = 255;
    bool coloured = false;
    bool hasShadowGrey = false;
};

PictureInk inkOf(QWidget *button)
{
    const QImage image = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int size = NavigatorGlyphs::kSize;
    const QRect picture((image.width() - size) / 2, (image.height() - size) / 2, size, size);
    PictureInk ink;
    for (int y = picture.top(); y <= picture.bottom(); ++y) {
        for (int x = picture.left(); x <= picture.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            ink.darkest = std::min({ink.darkest, qRed(p), qGreen(p), qBlue(p)});
            ink.coloured |= std::abs(qRed(p) - qGreen(p)) > 8 || std::abs(qGreen(p) - qBlue(p)) > 8;
            ink.hasShadowGrey |= (p & 0xffffff) == (NavigatorGlyphs::kDisabledShadow & 0xffffff);
        }
    }
    return ink;
}

// Enabled pictures are dark; disabled ones grey and flat, with no colour and nothing darker
// than the shadow's grey, so that the two can be told apart at a glance.
TEST_F(EditorTest, DisabledButtonsShowGreyFlatPictures)
{
    writeAbc();
    start();
    type(QStringLiteral("x")); // editing: first, prior and edit disabled, the rest enabled
    QApplication::processEvents();
    int enabled = 0;
    int disabled = 0;
    for (int i = nbFirst; i <= nbCancel; ++i) {
        QWidget *button = form->DBNavigator1->button(TNavigateBtn(i));
        const PictureInk ink = inkOf(button);
        if (button->isEnabled()) {
            ++enabled;
            EXPECT_LT(ink.darkest, 0x40) << "button " << i;
        } else {
            ++disabled;
            EXPECT_GE(ink.darkest, 0x78) << "button " << i;
            EXPECT_FALSE(ink.coloured) << "button " << i;
            EXPECT_TRUE(ink.hasShadowGrey) << "button " << i;
        }
    }
    EXPECT_EQ(disabled, 3);
    EXPECT_EQ(enabled, 6);
    key(Qt::Key_Escape);
    key(Qt::Key_Escape);
    // Cancel's red cross turns grey as well.
    ASSERT_FALSE(form->DBNavigator1->button(nbCancel)->isEnabled());
    EXPECT_FALSE(inkOf(form->DBNavigator1->button(nbCancel)).coloured);
}

// nbNext held down moves on repeatedly, and stops disabled at the table's end.
TEST_F(EditorTest, HeldNextRepeatsUntilTheEnd)
{
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < 6; ++i)
        rows.push_back({"Entry" + std::to_string(i)});
    writeTable(rows);
    start();
    QToolButton *next = form->DBNavigator1->button(nbNext);
    EXPECT_TRUE(next->autoRepeat());
    EXPECT_EQ(next->autoRepeatDelay(), 400);
    EXPECT_EQ(next->autoRepeatInterval(), 100);
    EXPECT_EQ(form->DBNavigator1->button(nbPrior)->autoRepeatDelay(), 400);
    EXPECT_FALSE(form->DBNavigator1->button(nbFirst)->autoRepeat());

    QTest::mousePress(next, Qt::LeftButton);
    QTest::qWait(200);
    EXPECT_EQ(form->Table1->RecNo(), 0) << "a button acts when released, or after the delay";
    // Long enough for the delay and more repeats than there are entries.
    QTest::qWait(1600);
    QTest::mouseRelease(next, Qt::LeftButton);
    EXPECT_EQ(form->Table1->RecNo(), 5);
    EXPECT_TRUE(form->Table1->Eof());
    EXPECT_FALSE(next->isEnabled());
    EXPECT_TRUE(errors().empty()) << errors().front();
}

// Another process holds the lock of the first entry.
class LockedEntry : public EditorTest
{
protected:
    void TearDown() override
    {
        release();
        EditorTest::TearDown();
    }

    void lockInAnotherProcess(uint32_t recno)
    {
        m_holder = std::make_unique<RecordLockHolder>(tablePath(), recno);
        ASSERT_TRUE(m_holder->locked()) << "the other process could not lock the entry";
    }

    void release() { m_holder.reset(); }

private:
    std::unique_ptr<RecordLockHolder> m_holder;
};

TEST_F(LockedEntry, ShowsTheEnginesErrorAndKeepsTheEntry)
{
    writeAbc();
    start();
    lockInAnotherProcess(1);

    // Each typed letter tries to edit the entry and is refused.
    type(QStringLiteral("Zed"));
    const std::string lockError = "Record locked by another user.";
    EXPECT_EQ(errors(), std::vector<std::string>(3, lockError));
    EXPECT_EQ(state(), dsBrowse);
    nav(nbEdit);
    EXPECT_EQ(errors(), std::vector<std::string>(4, lockError));
    EXPECT_EQ(state(), dsBrowse);

    // Another entry can be edited meanwhile.
    key(Qt::Key_Down);
    const size_t before = errors().size();
    type(QStringLiteral("Yo"));
    nav(nbPost);
    EXPECT_EQ(errors().size(), before) << errors().back();
    EXPECT_EQ(fileNames(), "Alpha,Yo,Charlie");

    release();
    key(Qt::Key_Up);
    type(QStringLiteral("Zed"));
    nav(nbPost);
    EXPECT_EQ(errors().size(), before) << errors().back();
    EXPECT_EQ(fileNames(), "Zed,Yo,Charlie");
}

// An entry posted in the editor is found by the viewer's statement that runs afterwards.
TEST_F(EditorTest, ViewerSeesAPostedEntry)
{
    writeAbc();
    start();
    key(Qt::Key_End, Qt::ControlModifier);
    key(Qt::Key_Down);
    type(QStringLiteral("Borisov"));
    key(Qt::Key_Tab);
    type(QStringLiteral("Works"));
    nav(nbPost);
    ASSERT_TRUE(errors().empty()) << errors().front();

    TQuery query;
    query.SQL.Add(QStringLiteral("select * from '") + folder() + QStringLiteral("TelBase.dbf'"));
    query.SQL.Add(QStringLiteral("ORDER BY FIO"));
    query.Open();
    std::string names;
    for (int r = 0; r < query.RecordCount(); ++r)
        names += (r ? "," : "") + query.DisplayText(r, 0).toStdString();
    EXPECT_EQ(names, "Alpha,Borisov,Bravo,Charlie");
    EXPECT_EQ(query.DisplayText(1, 1).toStdString(), "Works");
}

} // namespace
