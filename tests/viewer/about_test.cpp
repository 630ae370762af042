/*
 * Tests the about window: a parameterised suite pins the rounding of the centred button position,
 * and fixture tests check its size, texts, fonts, layout, focus, keys and link clicks. The fixture
 * swaps the link opener and the error box presenter for lambdas that only record what they are
 * given, so no link really opens and no message box appears. It also points the global AboutBox at
 * a fresh window for each test. showModal queues the test body to run inside the window's modal
 * loop, and that body must end the loop.
 */
#include "about.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include "errorbox.h"
#include "layoutrules.h"

namespace {

// One width of the window and the left edge expected for a button 75 pixels wide centred in it.
struct CentringCase
{
    int outerWidth;
    int buttonLeft;
};

class ButtonCentring : public ::testing::TestWithParam<CentringCase>
{
};

TEST_P(ButtonCentring, HalvesGoToTheEvenNeighbour)
{
    // The left edge is half of the spare width, and an exact half rounds to the even neighbour:
    // 244 leaves 169, so 84.5 gives 84; 246 leaves 171, so 85.5 gives 86; 248 leaves 173, so 86.5
    // gives 86.
    EXPECT_EQ(CentredButtonLeft(GetParam().outerWidth, 75), GetParam().buttonLeft);
}

INSTANTIATE_TEST_SUITE_P(Widths, ButtonCentring,
                         ::testing::Values(CentringCase{244, 84}, CentringCase{245, 85},
                                           CentringCase{246, 86}, CentringCase{247, 86},
                                           CentringCase{248, 86}, CentringCase{181, 53}),
                         [](const auto &info) {
                             // Naming each instance by its width lets a failing case show which
                             // window width it was.
                             return "Window" + std::to_string(info.param.outerWidth);
                         });

class AboutFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each hook setter returns the hook it replaces, and that hook is kept so TearDown can
        // restore it; the new opener answers with openerAnswer, which a test may change before it
        // clicks.
        previousOpener = SetLinkOpener([this](const QUrl &url) {
            opened.push_back(url);
            return openerAnswer;
        });
        previousPresenter = setErrorBoxPresenter(
            [this](const QString &, const QString &text) { shown.push_back(text); });
        box = new TAboutBox;
        // The global must point at the window under test for as long as it exists, and TearDown
        // clears it.
        AboutBox = box;
    }

    void TearDown() override
    {
        // The window goes first and the hooks are restored after it, so nothing the window does as
        // it is destroyed reaches the previous opener or presenter.
        delete box;
        AboutBox = nullptr;
        SetLinkOpener(previousOpener);
        setErrorBoxPresenter(previousPresenter);
    }

    // Shows the window modally; `whileShown` runs inside the modal showing and must end
    // it. Returns the modal result.
    int showModal(std::function<void()> whileShown)
    {
        // A zero-delay single shot fires only once the modal loop started by showModal processes
        // events, so the checks run while the window is on screen; the timer is tied to box, so it
        // is dropped if the window goes away first.
        QTimer::singleShot(0, box, [this, whileShown] {
            EXPECT_TRUE(box->isVisible());
            EXPECT_TRUE(QTest::qWaitForWindowActive(box));
            whileShown();
        });
        return box->showModal();
    }

    TAboutBox *box = nullptr;
    std::vector<QUrl> opened;
    std::vector<QString> shown;
    bool openerAnswer = true;
    TLinkOpener previousOpener;
    ErrorBoxPresenter previousPresenter;
};

TEST_F(AboutFixture, SizedOnCreationByTheTitleLabel)
{
    // The window's width is taken from the title label: its right edge plus a 20-pixel margin.
    EXPECT_EQ(box->outerWidth(), box->Label1->x() + box->Label1->width() + 20);
    EXPECT_EQ(box->Button1->x(), CentredButtonLeft(box->outerWidth(), box->Button1->width()));
    EXPECT_LE(box->Label1->width(), 149); // wrapped within its laid-out width
    EXPECT_EQ(box->height(), 171);
    EXPECT_EQ(box->pos(), QPoint(290, 188));
    EXPECT_FALSE(box->isVisible());
    // Reopening keeps the size.
    const QSize size = box->size();
    // Two full show-and-close rounds, each ended by a click on the button, must leave the size set
    // at creation unchanged.
    showModal([this] { QTest::mouseClick(box->Button1, Qt::LeftButton); });
    showModal([this] { QTest::mouseClick(box->Button1, Qt::LeftButton); });
    EXPECT_EQ(box->size(), size);
}

TEST_F(AboutFixture, ControlsTextsAndFonts)
{
    EXPECT_EQ(box->caption(), QStringLiteral("О программе..."));
    EXPECT_EQ(box->Label1->text().simplified(),
              QStringLiteral("Телефонный справочник организации"));
    EXPECT_EQ(box->Label2->text(), QStringLiteral("Версия 1.0"));
    EXPECT_TRUE(box->Label4->text().startsWith(QStringLiteral("E-mail: ")));
    EXPECT_EQ(box->Button1->text(), QStringLiteral("Ok"));
    EXPECT_EQ(box->Image1->size(), QSize(71, 71));
    // The expected pixel size and underline for each control; every one of them must also be bold.
    const struct
    {
        QWidget *w;
        int pixels;
        bool underline;
    } fonts[] = {{box->Label1, 12, false}, {box->Label2, 16, false}, {box->Label3, 12, false},
                 {box->Label4, 15, true},  {box->Label5, 12, true},  {box->Button1, 15, false}};
    for (const auto &f : fonts) {
        EXPECT_EQ(f.w->font().pixelSize(), f.pixels);
        EXPECT_TRUE(f.w->font().bold());
        EXPECT_EQ(f.w->font().underline(), f.underline);
    }
    EXPECT_EQ(box->Label5->font().family(), QStringLiteral("Times New Roman"));
    EXPECT_EQ(box->Label1->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(box->Label4->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_EQ(box->Label4->cursor().shape(), Qt::PointingHandCursor);
    // No close box, no caption buttons.
    EXPECT_FALSE(box->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(box->windowFlags() & Qt::WindowSystemMenuHint);
}

// No picture, label or button reaches outside the client area or lies over another, the
// labels as they sized themselves to their texts included.
TEST_F(AboutFixture, ControlsStayInsideTheWindowAndApart)
{
    const std::vector<NamedControl> controls = {
        {"Image1", box->Image1},   {"Label1", box->Label1}, {"Label2", box->Label2},
        {"Label3", box->Label3},   {"Label4", box->Label4}, {"Label5", box->Label5},
        {"Button1", box->Button1},
    };
    EXPECT_EQ(controlsOutsideTheClientArea(box, controls), QStringList());
    EXPECT_EQ(overlappingControls(box, controls), QStringList());
}

// The button is the one control that takes the keyboard focus, so Tab never leaves it.
TEST_F(AboutFixture, OnlyTheButtonTakesTheFocus)
{
    QStringList focusable;
    // findChildren searches all descendants, so a focusable widget nested in another one is
    // counted too.
    for (const QWidget *w : box->findChildren<QWidget *>()) {
        if (w->focusPolicy() != Qt::NoFocus)
            focusable << QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') +
                             w->objectName();
    }
    // On failure the message lists the class and object name of each focusable widget.
    EXPECT_EQ(focusable.size(), 1) << focusable.join(QStringLiteral(", ")).toStdString();
    EXPECT_NE(box->Button1->focusPolicy(), Qt::NoFocus);
    showModal([this] {
        for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
            QWidget *focus = QApplication::focusWidget();
            // With nothing focused the key goes to the window itself, so the check after it still
            // runs.
            QTest::keyClick(focus ? focus : box, key);
            EXPECT_EQ(QApplication::focusWidget(), box->Button1);
        }
        QTest::mouseClick(box->Button1, Qt::LeftButton);
    });
}

struct KeyCase
{
    const char *name;
    Qt::Key key;
    bool closes;
};

class AboutKeys : public AboutFixture, public ::testing::WithParamInterface<KeyCase>
{
};

TEST_P(AboutKeys, EnterAndSpaceCloseEscapeDoesNothing)
{
    bool stillShown = false;
    const int result = showModal([&] {
        QWidget *focus = QApplication::focusWidget();
        EXPECT_EQ(focus, box->Button1);
        QTest::keyClick(focus ? focus : box, GetParam().key);
        // A key that closes the window has ended its modal showing by now.
        stillShown = box->modalResult() == mrNone;
        // The loop is then ended with a click, so the test never hangs on a key that does not
        // close the window.
        if (stillShown)
            QTest::mouseClick(box->Button1, Qt::LeftButton);
    });
    // Each case ends with mrOk, whether the key closed the window or the click did.
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(stillShown, !GetParam().closes);
}

INSTANTIATE_TEST_SUITE_P(Keys, AboutKeys,
                         ::testing::Values(KeyCase{"Enter", Qt::Key_Return, true},
                                           KeyCase{"Space", Qt::Key_Space, true},
                                           KeyCase{"Escape", Qt::Key_Escape, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(AboutFixture, LinksOpenTheMailAndWebAddresses)
{
    box->show();
    QTest::mouseClick(box->Label4, Qt::LeftButton);
    QTest::mouseClick(box->Label5, Qt::LeftButton);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].scheme(), QStringLiteral("mailto"));
    // The mail address is the label text after its 8-character "E-mail: " prefix.
    EXPECT_EQ(opened[0].path(), box->Label4->text().mid(8));
    EXPECT_EQ(opened[1], QUrl(box->Label5->text()));
}

TEST_F(AboutFixture, LinkThatCannotBeOpenedShowsNothing)
{
    // The opener now reports failure for every link.
    openerAnswer = false;
    const QSize size = box->size();
    box->show();
    QTest::mouseClick(box->Label4, Qt::LeftButton);
    QTest::mouseClick(box->Label5, Qt::LeftButton);
    EXPECT_EQ(opened.size(), 2u);
    // A failed open brings up no error box, and the window stays shown at the same size.
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->size(), size);
}

} // namespace
